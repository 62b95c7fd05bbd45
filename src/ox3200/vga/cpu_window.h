// The CPU's window onto video memory as an access plan: where a write or a
// read at each offset of the A000h-BFFFFh window lands (bank, chain-4, planar
// or odd/even layout, the planes written, the plane read), worked out from
// the registers and faults in force. While a write is a plain store (write
// mode 0 with nothing on the way) and a read loads the latches and returns a
// plane byte, the machine takes the plan instead of the card's memory path.
// Every change of a register or fault it rests on empties it; the card's own
// path builds it again at the next access.
#pragma once

#include "pc/machine.h"

#include <cstdint>

namespace ox3200 {

class Card;

class CpuWindow {
public:
    explicit CpuWindow(Card& card);

    // Something the plan rests on changed: no shortcut until it is built again.
    void changed()
    {
        m_stale = true;
        m_plan.write_size = 0;
        m_plan.read_size = 0;
    }
    // Builds the plan if it is stale.
    pc::DirectAccess const& plan()
    {
        if (m_stale)
            build();
        return m_plan;
    }
    // The shortcut as the machine takes it (empty while stale).
    pc::DirectAccess const& shortcut() const { return m_plan; }

    // `count` writes from `linear` on as the plan stores them, byte i of the
    // stretch taking `even` or `odd` by the parity of i (a fill: both alike),
    // or `bytes`: false, and nothing stored, unless the plan covers them all.
    bool fill(uint32_t linear, uint32_t count, uint8_t even, uint8_t odd);
    bool write_block(uint32_t linear, uint8_t const* bytes, uint32_t count);

private:
    struct Plan : pc::DirectAccess {
        uint8_t* bytes = nullptr;    // video memory
        uint64_t* version = nullptr; // its change count
        uint8_t* latches = nullptr;  // the graphics controller's four
        uint32_t write_base = 0;     // byte of write offset 0 (chain-4) or its plane offset
        uint32_t lanes[2] = {};      // planes written at even and odd offsets, one byte each
        uint32_t read_base = 0;
        uint32_t read_plane = 0; // planar: the plane read; odd/even: plus address bit 0
    };
    void build();
    bool covers_writes(uint32_t linear, uint32_t count);
    struct Reach {
        uint32_t offsets;    // from offset 0 on
        uint32_t first_byte; // of video memory
        uint64_t bytes;
    };
    Reach reach(uint32_t bank, uint32_t size, bool chain4) const;
    void build_write(uint32_t first, uint32_t size);
    void build_read(uint32_t first, uint32_t size);

    static void write_linear(pc::DirectAccess const& access, uint32_t offset, uint8_t value);
    static void write_planes(pc::DirectAccess const& access, uint32_t offset, uint8_t value);
    static void write_odd_even(pc::DirectAccess const& access, uint32_t offset, uint8_t value);
    static uint8_t read_linear(pc::DirectAccess const& access, uint32_t offset);
    static uint8_t read_planes(pc::DirectAccess const& access, uint32_t offset);
    static uint8_t read_odd_even(pc::DirectAccess const& access, uint32_t offset);

    Card& m_card;
    Plan m_plan;
    bool m_stale = true;
};

} // namespace ox3200
