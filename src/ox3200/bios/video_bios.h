// The card's video BIOS: INT 10h services and the ROM image at C000h.
//
// It runs natively but works like a ROM BIOS: it programs the card through the
// card's own port decode and writes video memory through the CPU window, keeps
// the BIOS data area at 0040h true, and charges virtual time for each service.
#pragma once

#include "ox3200/bios/bios_modes.h"
#include "pc/machine.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ox3200 {

class Card;

class VideoBios final : public pc::InterruptHandler {
public:
    explicit VideoBios(Card& card);
    // The ROM at C000h: signature, version and date bytes, font tables.
    std::vector<uint8_t> rom_image() const;
    // Power-on: the BIOS data area's video fields and mode 03h (07h for mono start).
    void power_on();
    void interrupt(uint8_t vector, dos::REGS& regs) override;

    // Called for every BEL (07h) the teletype service receives; it shows nothing.
    std::function<void()> on_bell;

    // Where the ROM keeps its tables (offsets in segment C000h).
    static constexpr uint16_t rom_segment = 0xC000;
    static constexpr uint32_t rom_size = 0x8000;
    static constexpr uint16_t rom_date_offset = 0x0087;
    static constexpr uint16_t rom_version_offset = 0x0091;
    static constexpr uint16_t rom_font8_offset = 0x1000;  // 256 x 8
    static constexpr uint16_t rom_font14_offset = 0x1800; // 256 x 14
    static constexpr uint16_t rom_font16_offset = 0x2600; // 256 x 16
    static constexpr uint16_t rom_alt14_offset = 0x3600;  // 9-dot replacements (none: the terminator)
    static constexpr uint16_t rom_alt16_offset = 0x3610;

    // Virtual time each kind of service takes.
    static constexpr pc::Nanos mode_set_time = 4'000'000;
    static constexpr pc::Nanos service_time = 5'000;
    static constexpr pc::Nanos per_char_time = 2'000;
    static constexpr pc::Nanos scroll_time = 400'000;
    static constexpr pc::Nanos per_dac_entry_time = 1'000;
    static constexpr pc::Nanos font_load_time = 1'500'000;

private:
    enum class ClearMemory : uint8_t { No, Yes };
    enum class FontArea : uint8_t { Block, WholePlane };
    enum class ScrollDirection : uint8_t { Up, Down };
    struct PixelBytes {
        uint8_t b[3];
    };
    struct SavedState;

    // ---- video_bios.cpp: dispatch, the card's ports as the BIOS reaches
    // them, video memory through the CPU window, the BIOS data area ----
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);
    uint16_t crtc_port();
    uint8_t read_indexed(uint16_t port, uint8_t index);
    void write_indexed(uint16_t port, uint8_t index, uint8_t value);
    void write_crtc(uint8_t index, uint8_t value) { write_indexed(crtc_port(), index, value); }
    uint8_t read_crtc(uint8_t index) { return read_indexed(crtc_port(), index); }
    void write_atc(uint8_t index, uint8_t value);
    uint8_t read_atc(uint8_t index);
    void key_unlock();
    void key_lock();
    void write_dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
    std::array<uint8_t, 3> read_dac(uint8_t index);
    void write_pll1(uint16_t word);
    void screen_off(bool off);
    SavedState save_state();
    void restore_state(SavedState const& s);
    uint8_t mem_read(uint32_t linear);
    void mem_write(uint32_t linear, uint8_t value);
    void select_bank(unsigned read_bank, unsigned write_bank);
    uint8_t vram_read(uint32_t offset);
    void vram_write(uint32_t offset, uint8_t value);
    uint8_t bda8(uint16_t offset);
    uint16_t bda16(uint16_t offset);
    void set_bda8(uint16_t offset, uint8_t value);
    void set_bda16(uint16_t offset, uint16_t value);
    void set_vector(uint8_t vector, uint16_t segment, uint16_t offset);
    uint32_t vector_linear(uint8_t vector);
    unsigned columns();
    unsigned rows();
    ScanLines scan_lines();
    void charge(pc::Nanos time);

    // ---- bios_mode_set.cpp: AH=00h, 0Fh ----
    void set_mode(dos::REGS& regs);
    bool set_mode_def(ModeDef const& mode, ClearMemory clear);
    void get_mode(dos::REGS& regs);
    void clear_memory(ModeDef const& mode);
    void load_default_palette(ModeDef const& mode);

    // ---- bios_text.cpp: AH=01h-0Ah, 0Eh, 13h and the character cells ----
    void set_cursor_shape(dos::REGS& regs);
    void set_cursor_position(dos::REGS& regs);
    void get_cursor(dos::REGS& regs);
    void select_page(dos::REGS& regs);
    void scroll(dos::REGS& regs, bool up);
    void read_char_attr(dos::REGS& regs);
    void write_char(dos::REGS& regs, bool with_attr);
    void write_string(dos::REGS& regs);
    bool graphics() const;
    uint32_t page_start(uint8_t page);
    uint32_t text_offset(uint8_t page, unsigned row, unsigned col);
    unsigned bytes_per_cell() const;
    uint32_t line_offset(uint8_t page, unsigned y);
    unsigned char_height();
    uint32_t glyph_address(uint8_t ch);
    PixelBytes pixel_bytes(uint8_t index);
    void prepare_planar_write(uint8_t function);
    void draw_glyph(
        uint8_t page, unsigned row, unsigned col, uint8_t ch, uint8_t colour, uint8_t background, bool xor_mode);
    std::vector<uint8_t> cell_pattern(uint8_t page, unsigned row, unsigned col, PixelBytes background);
    void fill_cells(uint8_t page, unsigned row, unsigned left, unsigned right, uint8_t fill);
    void copy_cells(uint8_t page, unsigned from_row, unsigned to_row, unsigned left, unsigned right);
    void scroll_window(uint8_t page, unsigned top, unsigned left, unsigned bottom, unsigned right, unsigned lines,
        uint8_t fill, ScrollDirection direction);
    uint8_t graphics_page(uint8_t bh) const;
    void teletype(uint8_t ch, uint8_t page, uint8_t colour, std::optional<uint8_t> attr);
    void update_cursor_crtc();
    void set_cursor_to(uint8_t page, unsigned row, unsigned col);

    // ---- bios_pixel.cpp: AH=0Ch, 0Dh ----
    void write_pixel(dos::REGS& regs);
    void read_pixel(dos::REGS& regs);
    void set_pixel(uint8_t page, unsigned x, unsigned y, uint8_t colour, bool xor_mode);
    uint8_t get_pixel(uint8_t page, unsigned x, unsigned y);

    // ---- bios_palette_font.cpp: AH=0Bh, 10h, 11h ----
    void cga_palette(dos::REGS& regs);
    void palette_service(dos::REGS& regs);
    void font_service(dos::REGS& regs);
    void load_font_rows(std::function<uint8_t(unsigned, unsigned)> const& glyph_row, unsigned height,
        unsigned first, unsigned count, unsigned block, FontArea area);
    void load_font(
        uint8_t const* glyphs, unsigned height, unsigned first, unsigned count, unsigned block, FontArea area);
    void load_font_from(uint32_t linear, unsigned height, unsigned first, unsigned count, unsigned block);
    void set_text_geometry(unsigned points);

    // ---- bios_display_config.cpp: AH=12h, 1Ah ----
    void alternate_select(dos::REGS& regs);
    void display_combination(dos::REGS& regs);

    // ---- bios_chip_services.cpp: the chip's own functions ----
    void chip_colour_mode(dos::REGS& regs);
    void refresh_service(dos::REGS& regs);
    void memory_size(dos::REGS& regs);

    Card& m_card;
    std::optional<ModeDef> m_mode; // the mode in effect (what the data area describes)
    int m_read_bank = -1;          // bank registers as last written here (-1 unknown)
    int m_write_bank = -1;
    std::array<uint8_t, 4> m_refresh {}; // per resolution index: entry of its timing table
    uint8_t m_dcc_active = 0x08;
    uint8_t m_dcc_alternate = 0x00;
};

} // namespace ox3200
