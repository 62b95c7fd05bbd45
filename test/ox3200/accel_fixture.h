// The accelerator as a program drives it: registers of the block at B800:7F00
// written through the CPU, an operation started by the top byte of
// ACL_DEST_ADDRESS, and the status polled until the engine is idle.
#pragma once

#include "config_fixture.h"

#include "ox3200/chip/accelerator.h"
#include "ox3200/vga/video_memory.h"

#include <cstdint>
#include <random>
#include <vector>

namespace ox3200::test {

// One operation's registers (the defaults: a 1-byte-per-pixel pattern fill on
// an 800-byte pitch, every byte foreground).
struct AccelOp {
    uint32_t destination = 0;
    uint16_t x_count = 0;
    uint16_t y_count = 0;
    uint8_t rop = 0xF0;
    uint8_t direction = 0;
    uint32_t pattern = 0;
    uint16_t pattern_y_offset = 0x3F;
    uint8_t pattern_wrap = 0x03;
    uint32_t source = 0;
    uint16_t source_y_offset = 799;
    uint8_t source_wrap = 0x77;
    uint16_t destination_y_offset = 799;
    uint8_t depth = 0x00;
    uint8_t mix_control = 0x33;
    uint8_t load_disable = 0x00;
    uint8_t background_rop = 0x00;
    uint16_t delta_minor = 0;
    uint16_t delta_major = 0;
    uint16_t error_term = 0;
    uint32_t mix_address = 0;
    uint16_t mix_y_offset = 0;
};

class AccelTest : public ChipTest {
protected:
    void SetUp() override
    {
        ChipTest::SetUp();
        mode800x600(1); // A000h 64K map: B8000h is the chip's
    }

    VideoMemory& vram() { return card->vram(); }
    uint8_t status() { return blk8(0x36); }

    // Writes every register of `op` (the engine takes them with the start).
    void load(AccelOp const& op)
    {
        blk32(0x80, op.pattern);
        blk32(0x84, op.source);
        blk16(0x88, op.pattern_y_offset);
        blk16(0x8A, op.source_y_offset);
        blk16(0x8C, op.destination_y_offset);
        blk8(0x8E, op.depth);
        blk8(0x8F, op.direction);
        blk8(0x90, op.pattern_wrap);
        blk8(0x91, op.load_disable);
        blk8(0x92, op.source_wrap);
        blk16(0x98, op.x_count);
        blk16(0x9A, op.y_count);
        blk8(0x9C, op.mix_control);
        blk8(0x9E, op.background_rop);
        blk8(0x9F, op.rop);
        blk32(0xA4, op.mix_address);
        blk16(0xA8, op.mix_y_offset);
        blk16(0xAA, op.error_term);
        blk16(0xAC, op.delta_minor);
        blk16(0xAE, op.delta_major);
    }
    void start(uint32_t destination) { blk32(0xA0, destination); }
    void run(AccelOp const& op)
    {
        wait_idle();
        load(op);
        start(op.destination);
    }
    // Polls the status as a program does; bounded so that a test cannot hang.
    // Returns false if the engine did not go idle within `limit` virtual time.
    bool wait_idle(pc::Nanos limit = 2'000'000'000)
    {
        pc::Nanos until = card->now() + limit;
        while (status() & 0x03)
            if (card->now() > until)
                return false;
        return true;
    }

    // Fills [from, from + size) with bytes from a fixed random sequence.
    std::vector<uint8_t> scramble(uint32_t from, uint32_t size, unsigned seed = 1)
    {
        std::mt19937 gen(seed);
        std::vector<uint8_t> bytes(size);
        for (uint32_t i = 0; i < size; ++i) {
            bytes[i] = uint8_t(gen());
            vram().write(from + i, bytes[i]);
        }
        return bytes;
    }
    std::vector<uint8_t> snapshot_vram()
    {
        return std::vector<uint8_t>(vram().raw(), vram().raw() + vram().size());
    }
};

} // namespace ox3200::test
