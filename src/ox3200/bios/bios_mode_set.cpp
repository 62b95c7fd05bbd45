// INT 10h AH=00h: mode set from the mode tables (registers, data area,
// memory clear, palette and font); AH=0Fh: the mode in effect.
#include "ox3200/bios/video_bios_internal.h"

#include "ox3200/card.h"
#include "ox3200/chip/config_space.h"
#include "ox3200/bios/fonts.h"
#include "ox3200/regs/fields.h"

#include <algorithm>

namespace ox3200 {

using namespace bios_detail;

// ---------------------------------------------------------------------------
// Mode set (AH=00h) and mode query (AH=0Fh)

void VideoBios::set_mode(dos::REGS& regs)
{
    uint8_t number = regs.h.al & 0x7F;
    auto clear = (regs.h.al & 0x80) ? ClearMemory::No : ClearMemory::Yes;
    auto mode = m_card.config().mode_removed(number) ? std::nullopt : find_mode(number, scan_lines());
    if (!mode || !set_mode_def(*mode, clear)) {
        // Not a mode of this BIOS, or more than the installed memory: nothing changes.
        charge(service_time);
        return;
    }
}

bool VideoBios::set_mode_def(ModeDef const& mode, ClearMemory clear)
{
    uint32_t installed = m_card.config().memory_kb * 1024u;
    if (mode.memory_needed() > installed)
        return false;

    VgaRegs r = mode.regs;
    ExtendedRegs ext {};
    ext.clock_select = uint8_t((r.misc >> 2) & 3);
    bool text = mode.kind == ModeKind::Text || mode.kind == ModeKind::MonoText;
    unsigned char_width = (text && !(r.seq[0] & 0x01)) ? 9 : 8;
    Timing const* timing = mode.timing;
    if (!timing && mode.res_index >= 0) {
        auto table = refresh_timings(unsigned(mode.res_index));
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): res_index is not negative here
        timing = &table[std::min<size_t>(m_refresh[size_t(mode.res_index)], table.size() - 1)];
    }
    if (timing)
        apply_timing(*timing, char_width, r, ext);
    if (mode.chip_mode && !text) {
        uint32_t offset = mode.kind == ModeKind::Packed ? mode.pitch / 8 : mode.pitch / 2;
        r.crtc[0x13] = uint8_t(offset);
        ext.crtc_3f = uint8_t(ext.crtc_3f | bits(offset, 8, 8) << 7); // the offset's bit 8
    }

    // Blank and hold the sequencer while the clock and the timing change.
    screen_off(true);
    write_indexed(SEQ, 0x00, 0x01);
    if (ext.pll_word)
        write_pll1(ext.pll_word);
    out(MISC_WRITE, r.misc);
    write_indexed(SEQ, 0x01, uint8_t(r.seq[0] | 0x20));
    for (uint8_t i = 1; i < 4; ++i)
        write_indexed(SEQ, uint8_t(i + 1), r.seq[i]);
    write_indexed(SEQ, 0x00, 0x03);

    // CRT controller (at the port the new misc output selects).
    write_crtc(0x11, uint8_t(read_crtc(0x11) & 0x7F));
    for (uint8_t i = 0; i <= 0x18; ++i)
        if (i != 0x11)
            write_crtc(i, r.crtc[i]);
    write_crtc(0x33, 0x00);
    write_crtc(0x35, ext.crtc_35);
    write_crtc(0x25, uint8_t((read_crtc(0x25) & ~0x10) | (ext.crtc_25 & 0x10)));
    write_crtc(0x11, r.crtc[0x11]);

    // Keyed extensions: clock select high bits, horizontal overflow, pixel format.
    key_unlock();
    write_crtc(0x34, uint8_t((read_crtc(0x34) & ~0x27) | (ext.crtc_34_clock & 0x03)));
    write_crtc(0x3F, ext.crtc_3f);
    uint8_t atc16 = 0;
    if (mode.kind == ModeKind::Packed && mode.chip_mode)
        atc16 = uint8_t(((mode.bytes_per_pixel - 1) & 3) << 4);
    write_atc(0x16, atc16);
    write_atc(0x17, 0x00);
    key_lock();

    // Attribute controller, graphics controller, banks, DAC.
    uint16_t status = uint16_t(crtc_port() + 6);
    in(status);
    for (uint8_t i = 0; i < 20; ++i) {
        out(ATC, i);
        out(ATC, r.atc[i]);
    }
    out(ATC, 0x14);
    out(ATC, 0x00);
    for (uint8_t i = 0; i < 9; ++i)
        write_indexed(GC, i, r.gc[i]);
    out(BANK_LOW, 0x00);
    out(BANK_HIGH, 0x00);
    m_read_bank = m_write_bank = 0;
    out(DAC_MASK, 0xFF);
    if (!(bda8(INFO_4) & INFO_4_NO_PALETTE_LOAD))
        load_default_palette(mode);

    m_mode = mode;

    // BIOS data area.
    set_bda8(CRT_MODE, mode.number);
    set_bda16(CRT_COLUMNS, mode.columns);
    set_bda16(CRT_LEN, mode.page_size);
    set_bda16(CRT_START, 0);
    for (unsigned p = 0; p < 8; ++p)
        set_bda16(uint16_t(CURSOR_POSN + 2 * p), 0);
    set_bda16(CURSOR_MODE, mode.kind == ModeKind::MonoText ? 0x0B0C : 0x0607);
    set_bda8(ACTIVE_PAGE, 0);
    set_bda16(ADDR_6845, crtc_port());
    set_bda8(CRT_MODE_SET, mode.mode_control);
    set_bda8(CRT_PALETTE, mode.cga_palette);
    set_bda8(ROWS, uint8_t(mode.rows - 1));
    set_bda16(POINTS, mode.char_height);
    set_bda8(INFO, uint8_t((bda8(INFO) & ~INFO_NO_CLEAR) | (clear == ClearMemory::No ? INFO_NO_CLEAR : 0)));
    uint16_t font = mode.char_height == 8 ? rom_font8_offset
        : mode.char_height == 14          ? rom_font14_offset
                                          : rom_font16_offset;
    if (!text)
        set_vector(0x43, rom_segment, font);

    pc::Nanos time = mode_set_time;
    if (clear == ClearMemory::Yes) {
        clear_memory(mode);
        time += pc::Nanos(mode.memory_needed() / 256) * 1'000; // about 1 ms per 256 KB cleared
    }
    if (text) {
        load_font(rom_font(mode.char_height), mode.char_height, 0, 256, 0, FontArea::WholePlane);
        time += font_load_time;
    }

    // A mode set starts from the picture the mode itself scans out: the
    // sprite (which takes its image address from the cursor registers, now
    // the text cursor's again) and the display-list composition are switched
    // off (CRT_DISP_FEAT bits 0 and 1).
    {
        uint16_t base = uint16_t(read_crtc(0x21) << 8);
        pc::PortDevice& window = m_card.config_window();
        uint8_t feat = window.io_read8(uint16_t(base | 0x46));
        window.io_write8(uint16_t(base | 0x46), uint8_t(feat & ~0x03));
    }

    // Cursor at the top of page 0, display on.
    write_crtc(0x0C, 0);
    write_crtc(0x0D, 0);
    write_crtc(0x0E, 0);
    write_crtc(0x0F, 0);
    in(status);
    out(ATC, 0x20);
    in(status);
    write_indexed(SEQ, 0x01, r.seq[0]);
    charge(time);
    return true;
}

void VideoBios::load_default_palette(ModeDef const& mode)
{
    unsigned count = mode.palette == DefaultPalette::Vga248 ? 0xF8 : 0x40;
    bool grey = bda8(INFO_4) & INFO_4_GREY_SUMMING;
    out(DAC_WRITE_INDEX, 0x00);
    for (unsigned i = 0; i < count; ++i) {
        auto rgb = default_dac_entry(mode.palette, i);
        if (grey) {
            uint8_t v = uint8_t((rgb[0] * 30 + rgb[1] * 59 + rgb[2] * 11 + 50) / 100);
            rgb = { v, v, v };
        }
        out(DAC_DATA, rgb[0]);
        out(DAC_DATA, rgb[1]);
        out(DAC_DATA, rgb[2]);
    }
}

void VideoBios::clear_memory(ModeDef const& mode)
{
    switch (mode.kind) {
    case ModeKind::Text:
    case ModeKind::MonoText: {
        // Spaces in white on black.
        m_card.mem_fill_pairs(uint32_t(mode.segment) << 4, 0x8000, 0x20, 0x07);
        break;
    }
    case ModeKind::Cga4:
    case ModeKind::Cga2: m_card.mem_fill(0xB8000, 0x8000, 0x00); break;
    default: {
        // Planar: every write reaches the planes of the map mask; chain-4: one byte.
        uint32_t bytes = mode.kind == ModeKind::Packed ? mode.memory_needed() : mode.memory_needed() / 4;
        bytes = std::max<uint32_t>(0x10000, (bytes + 0xFFFF) & ~0xFFFFu);
        for (uint32_t bank = 0; bank < bytes >> 16; ++bank) {
            select_bank(bank, bank);
            m_card.mem_fill(0xA0000, 0x10000, 0x00);
        }
        select_bank(0, 0);
        break;
    }
    }
}

void VideoBios::get_mode(dos::REGS& regs)
{
    regs.h.al = uint8_t(bda8(CRT_MODE) | (bda8(INFO) & INFO_NO_CLEAR));
    regs.h.ah = uint8_t(bda16(CRT_COLUMNS));
    regs.h.bh = bda8(ACTIVE_PAGE);
    charge(service_time);
}

} // namespace ox3200
