// The display-list engine: while CRT_DISP_FEAT bit 1 is set, every displayed
// line is composed from the list in video memory at the display-list base
// (DISP_LIST_ADD_MID/HIGH, 1 KB units): eight window attribute words, then one
// group of 8-byte entries per line, each entry a horizontal span fetched from
// its own address with its window's pixel size and expansion.
#pragma once

#include "ox3200/display/scanout.h"
#include "ox3200/faults/fault_types.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ox3200 {

class Card;

// Window attribute word.
struct DlAttribute {
    unsigned x_scale = 0;         // bits 0-10: source pixels per destination pixel, 1/2048; 0 = 1:1
    unsigned y_scale = 0;         // bits 12-22: source lines per destination line, 1/2048; 0 = 1:1
    unsigned bytes_per_pixel = 1; // bits 24-25 + 1
    unsigned data_type = 0;       // bits 26-27
};
DlAttribute decode_attribute(uint32_t word);

// Display-list entry (word 0 in bits 0-31, word 1 in bits 32-63).
struct DlEntry {
    uint32_t start_addr = 0;    // bits 0-25
    bool eos = false;           // bit 26: last entry of the line
    unsigned attr_id = 0;       // bits 28-30
    unsigned span_length = 0;   // bits 32-47: source bytes - 1
    unsigned xscaler_end = 0;   // bits 54-57: bits 7-10 of the span's final horizontal accumulator
    unsigned linear_offset = 0; // bits 58-62: source pitch code, pitch = 1 << (code + 5)
    bool use_vga = false;       // bit 63: the span shows the VGA's own pixels
};
DlEntry decode_entry(uint64_t entry);

// Destination pixels of a span of `source_pixels` pixels expanded with step
// `x_scale` (non-zero) that ends with `xscaler_end` in its accumulator's bits
// 7-10 (see docs/board.md).
uint32_t span_destination_length(uint32_t source_pixels, unsigned x_scale, unsigned xscaler_end);

// Faults of the engine as it reads its list and fetches its spans.
struct DisplayListFaults {
    bool ignore_y_scale = false; // vertical scaler steps one source line per line
    bool ignore_x_scale = false; // horizontal expander off: spans shown 1:1
    bool off = false;            // the engine never composes: the VGA's picture shows
    std::array<uint32_t, 8> attr_and;
    std::array<uint32_t, 8> attr_or {};
    uint64_t entry_and = ~uint64_t(0);
    uint64_t entry_or = 0;
    uint32_t fetch_and = ~uint32_t(0); // address lines of the span fetcher
    uint32_t fetch_or = 0;
    DisplayListFaults() { attr_and.fill(~uint32_t(0)); }
    bool fetch_faulty() const { return fetch_and != ~uint32_t(0) || fetch_or != 0; }
};

class DisplayList final : public ScanStage {
public:
    // Bounds of the fetcher: entries read for one line and for one frame.
    static constexpr int k_max_entries_per_line = 1024;
    static constexpr int k_max_entries_per_frame = 65536;
    static constexpr uint32_t k_entries_offset = 0x20;

    explicit DisplayList(Card& card);

    bool begin_frame(ScanContext const& context, int width, int height) override;
    void process_line(int y, uint8_t* rgb, int width) override;

    // A fault of the engine as it reads its list and fetches its spans.
    void add_fault(DisplayListFault const& fault);
    DisplayListFaults const& faults() const { return m_faults; }

    // Entries the fetcher read in the frame composed last.
    uint32_t entries_read() const { return m_entries; }

private:
    struct Vertical {
        bool seen = false;        // the id has appeared in this frame
        int line = -1;            // last display line on which it appeared
        uint32_t acc = 0;         // vertical accumulator, 1/2048 source line
        uint32_t latch_addr = 0;  // the list's address taken last
        uint32_t latch_lines = 0; // whole lines of the accumulator then
    };

    uint64_t read_entry();
    uint32_t read_word(uint32_t address) const;
    void fetch(uint32_t address, uint8_t* out, uint32_t count) const;
    void draw_span(DlEntry const& entry, int y, uint8_t* rgb, int width);
    // `count` source pixels to R G B as the DAC drives them.
    void convert(uint8_t const* src, unsigned bpp, uint8_t* out, int count) const;
    uint32_t scaled_line_address(DlEntry const& entry, DlAttribute const& attr, int y, unsigned& fraction);
    void mix_across(uint32_t address, unsigned bpp, uint32_t pixels, unsigned x_scale, int count, uint8_t* out);
    static uint8_t mix(uint8_t a, uint8_t b, unsigned fraction);

    Card& m_card;
    DisplayListFaults m_faults;
    std::array<std::array<uint8_t, 4>, 256> m_palette4 {}; // the DAC's colours this frame, R G B -
    int m_display_bpp = 1;
    uint32_t m_base = 0;
    uint32_t m_next = 0; // address of the next entry
    uint32_t m_entries = 0;
    std::array<uint32_t, 8> m_attr_words {};
    std::array<DlAttribute, 8> m_attrs {};
    std::array<Vertical, 8> m_vertical {};
    int64_t m_x = 0;                    // destination column of the next span
    std::vector<uint8_t> m_vga_line;    // the base picture's line, for pass-through spans
    std::vector<uint8_t> m_fetch;       // source bytes of one span
    std::vector<uint8_t> m_samples;     // its pixels as mixed: indices or R G B
    std::vector<uint8_t> m_mixed;       // a scaled span's output, as mixed
    std::vector<uint8_t> m_mixed_below; // the same from the next source line
};

} // namespace ox3200
