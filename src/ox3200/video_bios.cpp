/*
 * Carries out the INT 10h video services natively, driving the card through its ports and memory
 * windows, and builds the ROM image that holds the fonts. interrupt() picks a service by AH; the
 * services keep their shared state in the BIOS data area in the machine's RAM, while m_mode holds
 * a copy of the current mode's definition. set_mode_def() programs the card and fills m_mode,
 * which the drawing helpers dereference, so they need an earlier successful mode set. Services
 * that draw wrap the work in save_state() and restore_state(), because drawing changes graphics
 * controller registers, the map mask and the banks. Time is accounted through charge(), which
 * advances the machine's clock.
 */
#include "ox3200/video_bios.h"

#include "ox3200/card.h"
#include "ox3200/config_space.h"
#include "ox3200/fonts.h"

#include <algorithm>
#include <cstring>

namespace ox3200 {

namespace {

// BIOS data area offsets (segment 0040h).
constexpr uint16_t EQUIP_FLAG = 0x10;
constexpr uint16_t CRT_MODE = 0x49;
constexpr uint16_t CRT_COLUMNS = 0x4A;
constexpr uint16_t CRT_LEN = 0x4C;
constexpr uint16_t CRT_START = 0x4E;
constexpr uint16_t CURSOR_POSN = 0x50;
constexpr uint16_t CURSOR_MODE = 0x60;
constexpr uint16_t ACTIVE_PAGE = 0x62;
constexpr uint16_t ADDR_6845 = 0x63;
constexpr uint16_t CRT_MODE_SET = 0x65;
constexpr uint16_t CRT_PALETTE = 0x66;
constexpr uint16_t ROWS = 0x84;
constexpr uint16_t POINTS = 0x85;
constexpr uint16_t INFO = 0x87;
constexpr uint16_t INFO_3 = 0x88;
constexpr uint16_t INFO_4 = 0x89;

constexpr uint8_t INFO_4_400_LINES = 0x10;
constexpr uint8_t INFO_4_200_LINES = 0x80;
constexpr uint8_t INFO_4_NO_PALETTE_LOAD = 0x08;
constexpr uint8_t INFO_4_GREY_SUMMING = 0x02;
constexpr uint8_t INFO_NO_CLEAR = 0x80;
constexpr uint8_t INFO_NO_CURSOR_EMULATION = 0x01;

constexpr uint16_t SEQ = 0x3C4;
constexpr uint16_t GC = 0x3CE;
constexpr uint16_t ATC = 0x3C0;
constexpr uint16_t MISC_WRITE = 0x3C2;
constexpr uint16_t MISC_READ = 0x3CC;
constexpr uint16_t DAC_MASK = 0x3C6;
constexpr uint16_t DAC_READ_INDEX = 0x3C7;
constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t DAC_DATA = 0x3C9;
constexpr uint16_t BANK_LOW = 0x3CD;
constexpr uint16_t BANK_HIGH = 0x3CB;
constexpr uint16_t KEY_PORT = 0x3BF;

// Where character block n lies in plane 2.
constexpr uint16_t font_block_offset[8] = { 0x0000, 0x4000, 0x8000, 0xC000, 0x2000, 0x6000, 0xA000, 0xE000 };

} // namespace

// The registers that drawing disturbs and the calling program may count on. The sequencer's memory
// mode (index 4) is not among them, so load_font_rows(), which changes it, has to put it back by
// itself.
struct VideoBios::SavedState {
    uint8_t seq_index, gc_index, crtc_index;
    uint8_t map_mask;
    std::array<uint8_t, 9> gc;
    uint8_t bank_low, bank_high;
};

VideoBios::VideoBios(Card& card)
    : m_card(card)
{
    for (unsigned i = 0; i < 4; ++i)
        m_refresh[i] = uint8_t(default_refresh(i));
}

// ---------------------------------------------------------------------------
// ROM image

std::vector<uint8_t> VideoBios::rom_image() const
{
    // The gaps between the pieces stay zero and so add nothing to the checksum at the end.
    std::vector<uint8_t> rom(rom_size, 0x00);
    // The header of a PC option ROM: the signature 55h AAh, then the length in units of 512 bytes.
    // An image of 32 KB would have 64 here.
    rom[0] = 0x55;
    rom[1] = 0xAA;
    rom[2] = uint8_t(rom_size / 512);
    // Initialisation entry: a near jump to a far return (the BIOS runs natively).
    constexpr uint16_t init = 0x00A0;
    // The jump's displacement counts from the byte after the 3-byte instruction at offset 3, which
    // is offset 6. With the target at A0h it is 9Ah.
    rom[3] = 0xE9;
    rom[4] = uint8_t((init - 6) & 0xFF);
    rom[5] = uint8_t((init - 6) >> 8);
    rom[init] = 0xCB;
    char const* id = "Orvik OX3200 Video BIOS";
    std::memcpy(rom.data() + 0x40, id, std::strlen(id));
    // Writes a field of fixed length: short text is filled up with spaces and long text is cut, so
    // a configured string cannot run into what follows it.
    auto put = [&](uint16_t at, std::string const& text, size_t length) {
        for (size_t i = 0; i < length; ++i)
            rom[at + i] = i < text.size() ? uint8_t(text[i]) : uint8_t(' ');
    };
    put(rom_date_offset, m_card.config().bios_date, 8);
    put(rom_version_offset, m_card.config().bios_version, 4);
    std::memcpy(rom.data() + rom_font8_offset, font8x8, sizeof font8x8);
    std::memcpy(rom.data() + rom_font14_offset, font8x14, sizeof font8x14);
    std::memcpy(rom.data() + rom_font16_offset, font8x16, sizeof font8x16);
    rom[rom_alt14_offset] = 0x00; // no 9-dot replacement glyphs: the list ends at once
    rom[rom_alt16_offset] = 0x00;
    // The last byte makes the whole image add up to 0 modulo 256, the test a system BIOS applies
    // to an option ROM. A sum of 3Ah gives C6h. It has to come last, as any later change to the
    // image would upset the sum.
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < rom.size(); ++i)
        sum = uint8_t(sum + rom[i]);
    rom.back() = uint8_t(0x100 - sum);
    return rom;
}

// ---------------------------------------------------------------------------
// Hardware access

uint8_t VideoBios::in(uint16_t port) { return m_card.io_read8(port); }
void VideoBios::out(uint16_t port, uint8_t value) { m_card.io_write8(port, value); }

// Asked anew from bit 0 of the misc output at each use, since a mode set or the running program
// can move the CRTC between 3B4h and 3D4h.
uint16_t VideoBios::crtc_port() { return (in(MISC_READ) & 0x01) ? 0x3D4 : 0x3B4; }

// Leaves the port's index at `index`. Code that runs on behalf of a program therefore saves the
// index registers first and restores them last.
uint8_t VideoBios::read_indexed(uint16_t port, uint8_t index)
{
    out(port, index);
    return in(uint16_t(port + 1));
}

void VideoBios::write_indexed(uint16_t port, uint8_t index, uint8_t value)
{
    out(port, index);
    out(uint16_t(port + 1), value);
}

// Index and data share port 3C0h, and a flip-flop tells them apart. Reading input status 1 (CRTC
// port + 6, so 3DAh or 3BAh) puts it in the index state, without which the index could be taken as
// data. The closing 20h sets the index bit that gives the palette back to the display; without it
// the screen would stay blank.
void VideoBios::write_atc(uint8_t index, uint8_t value)
{
    uint16_t status = uint16_t(crtc_port() + 6);
    in(status);
    out(ATC, index);
    out(ATC, value);
    in(status);
    out(ATC, 0x20);
    in(status);
}

// The value is read at 3C1h. Reading it does not move the flip-flop on, so the status port is read
// again before 20h is written as an index. As in write_atc(), that 20h hands the palette back to
// the display.
uint8_t VideoBios::read_atc(uint8_t index)
{
    uint16_t status = uint16_t(crtc_port() + 6);
    in(status);
    out(ATC, index);
    uint8_t v = in(ATC + 1);
    in(status);
    out(ATC, 0x20);
    in(status);
    return v;
}

// The extension key: 03h at 3BFh arms it, A0h at the mode port opens it, 29h
// there closes it again. The BIOS leaves 3BFh armed, as the chip's own BIOS does,
// so that A0h alone reopens the registers.
void VideoBios::key_unlock()
{
    out(KEY_PORT, 0x03);
    out(crtc_port() == 0x3D4 ? 0x3D8 : 0x3B8, 0xA0);
}

void VideoBios::key_lock() { out(crtc_port() == 0x3D4 ? 0x3D8 : 0x3B8, 0x29); }

// The DAC takes red, green and blue in that order through one port and steps to the next entry
// after the third byte. The bulk loads rely on this step and set the index once.
void VideoBios::write_dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b)
{
    out(DAC_WRITE_INDEX, index);
    out(DAC_DATA, r);
    out(DAC_DATA, g);
    out(DAC_DATA, b);
}

std::array<uint8_t, 3> VideoBios::read_dac(uint8_t index)
{
    out(DAC_READ_INDEX, index);
    uint8_t r = in(DAC_DATA);
    uint8_t g = in(DAC_DATA);
    uint8_t b = in(DAC_DATA);
    return { r, g, b };
}

// CLK0_PLL1 through the clock/DAC behind the configuration window, whose port
// base CRTC 21h gives: write index at 68h, the word low byte first at 69h.
void VideoBios::write_pll1(uint16_t word)
{
    // CRTC 21h supplies the high byte of the port addresses: a value of 12h puts the pair at 1268h
    // and 1269h. The accesses go to the configuration window itself and not through out().
    uint16_t base = uint16_t(read_crtc(0x21) << 8);
    pc::PortDevice& window = m_card.config_space();
    window.io_write8(uint16_t(base | 0x68), 0x01);
    window.io_write8(uint16_t(base | 0x69), uint8_t(word & 0xFF));
    window.io_write8(uint16_t(base | 0x69), uint8_t(word >> 8));
}

// Bit 5 of the clocking mode stops the display. The other bits are read back and kept because they
// hold the character width and the dot clock divider.
void VideoBios::screen_off(bool off)
{
    uint8_t v = read_indexed(SEQ, 0x01);
    write_indexed(SEQ, 0x01, off ? uint8_t(v | 0x20) : uint8_t(v & ~0x20));
}

uint8_t VideoBios::mem_read(uint32_t linear) { return m_card.mem_read8(linear); }
void VideoBios::mem_write(uint32_t linear, uint8_t value) { m_card.mem_write8(linear, value); }

// The three index registers are read before anything else, as read_indexed() overwrites them. The
// cached banks are set to -1, meaning unknown, because the program may have switched banks since
// the last service; the next select_bank() then does write the ports.
VideoBios::SavedState VideoBios::save_state()
{
    SavedState s {};
    uint16_t crtc = crtc_port();
    s.seq_index = in(SEQ);
    s.gc_index = in(GC);
    s.crtc_index = in(crtc);
    s.map_mask = read_indexed(SEQ, 0x02);
    for (uint8_t i = 0; i < 9; ++i)
        s.gc[i] = read_indexed(GC, i);
    s.bank_low = in(BANK_LOW);
    s.bank_high = in(BANK_HIGH);
    m_read_bank = m_write_bank = -1;
    return s;
}

// The index registers go back last, since the indexed writes before them move the indices. The
// bank cache is forgotten again: from here on the program owns the bank ports.
void VideoBios::restore_state(SavedState const& s)
{
    uint16_t crtc = crtc_port();
    out(BANK_LOW, s.bank_low);
    out(BANK_HIGH, s.bank_high);
    for (uint8_t i = 0; i < 9; ++i)
        write_indexed(GC, i, s.gc[i]);
    write_indexed(SEQ, 0x02, s.map_mask);
    out(SEQ, s.seq_index);
    out(GC, s.gc_index);
    out(crtc, s.crtc_index);
    m_read_bank = m_write_bank = -1;
}

// ---------------------------------------------------------------------------
// BIOS data area

uint8_t VideoBios::bda8(uint16_t offset) { return m_card.machine().ram()[0x400 + offset]; }
uint16_t VideoBios::bda16(uint16_t offset)
{
    uint8_t const* p = m_card.machine().ram() + 0x400 + offset;
    return uint16_t(p[0] | p[1] << 8);
}
void VideoBios::set_bda8(uint16_t offset, uint8_t value) { m_card.machine().ram()[0x400 + offset] = value; }
void VideoBios::set_bda16(uint16_t offset, uint16_t value)
{
    uint8_t* p = m_card.machine().ram() + 0x400 + offset;
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

// At least 1, because callers divide the screen by it or subtract 1 from it, and a program may
// have put 0 in the data area. rows() cannot be 0 either, as the stored byte is the row count less
// one.
unsigned VideoBios::columns() { return std::max<unsigned>(1, bda16(CRT_COLUMNS)); }
unsigned VideoBios::rows() { return unsigned(bda8(ROWS)) + 1; }

ScanLines VideoBios::scan_lines()
{
    // The 400-line bit wins if both bits are set, and neither bit means 350 lines.
    // alternate_select() with BL=30h is what changes them.
    uint8_t info = bda8(INFO_4);
    if (info & INFO_4_400_LINES)
        return ScanLines::L400;
    if (info & INFO_4_200_LINES)
        return ScanLines::L200;
    return ScanLines::L350;
}

void VideoBios::charge(pc::Nanos time) { m_card.machine().clock().advance(time); }

// An interrupt vector is four bytes at vector * 4: offset low, offset high, segment low, segment
// high. Vector 43h lies at 10Ch.
void VideoBios::set_vector(uint8_t vector, uint16_t segment, uint16_t offset)
{
    uint8_t* p = m_card.machine().ram() + vector * 4u;
    p[0] = uint8_t(offset);
    p[1] = uint8_t(offset >> 8);
    p[2] = uint8_t(segment);
    p[3] = uint8_t(segment >> 8);
}

// Reads a vector back as a linear address. Font tables are found this way, so a table a program
// installs in 1Fh or 43h takes effect with the next glyph drawn.
uint32_t VideoBios::vector_linear(uint8_t vector)
{
    uint8_t const* p = m_card.machine().ram() + vector * 4u;
    uint16_t offset = uint16_t(p[0] | p[1] << 8);
    uint16_t segment = uint16_t(p[2] | p[3] << 8);
    return pc::linear(segment, offset);
}

// ---------------------------------------------------------------------------
// Power-on

void VideoBios::power_on()
{
    auto& machine = m_card.machine();
    uint8_t equip = bda8(EQUIP_FLAG);
    // Bits 4-5 of the equipment byte name the initial display. Zero means nobody has chosen one,
    // and the machine's configured value is filled in; a value already there is kept. Both bits
    // set (30h) means monochrome.
    if ((equip & 0x30) == 0) {
        equip = uint8_t((equip & ~0x30) | ((machine.config().initial_video & 3) << 4));
        set_bda8(EQUIP_FLAG, equip);
    }
    bool mono = (equip & 0x30) == 0x30;
    set_bda8(INFO, mono ? 0x62 : 0x60);
    set_bda8(INFO_3, mono ? 0xFB : 0xF9);
    set_bda8(INFO_4, INFO_4_400_LINES | 0x01);
    // The pair of codes display_combination() hands out: the active display here, the other
    // adapter in the switch below, 0 if there is none.
    m_dcc_active = mono ? 0x07 : 0x08;
    switch (m_card.config().separate) {
    case SeparateAdapter::Mda: m_dcc_alternate = 0x01; break;
    case SeparateAdapter::Cga: m_dcc_alternate = 0x02; break;
    case SeparateAdapter::None: m_dcc_alternate = 0x00; break;
    }
    for (unsigned i = 0; i < 4; ++i)
        m_refresh[i] = uint8_t(default_refresh(i));
    // INT 1Fh points at the upper 128 characters of the 8x8 font. They start 128 * 8 = 400h bytes
    // into it.
    set_vector(0x1F, rom_segment, uint16_t(rom_font8_offset + 0x400));
    set_vector(0x43, rom_segment, rom_font8_offset);
    // The first mode set comes after the data area is filled in, since it reads INFO and INFO_4
    // from there.
    auto mode = find_mode(mono ? 0x07 : 0x03, ScanLines::L400);
    set_mode_def(*mode, ClearMemory::Yes);
}

// ---------------------------------------------------------------------------
// Dispatch

void VideoBios::interrupt(uint8_t vector, dos::REGS& regs)
{
    // Any other vector is left alone, and no time is charged for it.
    if (vector != 0x10)
        return;
    switch (regs.h.ah) {
    case 0x00: set_mode(regs); break;
    case 0x01: set_cursor_shape(regs); break;
    case 0x02: set_cursor_position(regs); break;
    case 0x03: get_cursor(regs); break;
    case 0x05: select_page(regs); break;
    case 0x06: scroll(regs, true); break;
    case 0x07: scroll(regs, false); break;
    case 0x08: read_char_attr(regs); break;
    case 0x09: write_char(regs, true); break;
    case 0x0A: write_char(regs, false); break;
    case 0x0B: cga_palette(regs); break;
    case 0x0C: write_pixel(regs); break;
    case 0x0D: read_pixel(regs); break;
    case 0x0E: {
        // teletype() does not save the card's registers itself, so that write_string() can save
        // once for a whole string. A single character is wrapped here.
        auto saved = save_state();
        teletype(regs.h.al, bda8(ACTIVE_PAGE), regs.h.bl, std::nullopt);
        restore_state(saved);
        charge(service_time + per_char_time);
        break;
    }
    case 0x0F: get_mode(regs); break;
    case 0x10: palette_service(regs); break;
    case 0x11: font_service(regs); break;
    case 0x12: alternate_select(regs); break;
    case 0x13: write_string(regs); break;
    case 0x1A: display_combination(regs); break;
    default: charge(service_time); break;
    }
}


// ---------------------------------------------------------------------------
// Mode set

void VideoBios::set_mode(dos::REGS& regs)
{
    // Bit 7 of AL asks for video memory to be left as it is and is not part of the mode number:
    // 83h is mode 3 without clearing.
    uint8_t number = regs.h.al & 0x7F;
    auto clear = (regs.h.al & 0x80) ? ClearMemory::No : ClearMemory::Yes;
    auto mode = m_card.config().mode_removed(number) ? std::nullopt : find_mode(number, scan_lines());
    // A mode the configuration has removed is treated just like an unknown number. On success
    // set_mode_def() has already charged the time, so service_time is charged on failure alone.
    if (!mode || !set_mode_def(*mode, clear)) {
        // Not a mode of this BIOS, or more than the installed memory: nothing changes.
        charge(service_time);
        return;
    }
}

void VideoBios::chip_colour_mode(dos::REGS& regs)
{
    // BL=FFh selects 24-bit colour, with the mode number in BH; otherwise BL itself is the number,
    // for 15-bit colour. BL=2Eh thus asks for mode 2Eh in 15-bit form. AH returns 0 on success and
    // 1 on failure.
    bool true_colour = regs.h.bl == 0xFF;
    uint8_t number = true_colour ? regs.h.bh : regs.h.bl;
    auto mode = m_card.config().mode_removed(number)
        ? std::nullopt
        : find_mode(number, scan_lines(), true_colour ? PixelFormat::TrueColour24 : PixelFormat::HiColour15);
    // Success returns at once because set_mode_def() has charged for the mode set.
    if (mode && set_mode_def(*mode, ClearMemory::Yes)) {
        regs.h.ah = 0x00;
        return;
    }
    regs.h.ah = 0x01;
    charge(service_time);
}

// Programs the card for `mode`, then the data area, memory and font. It returns false before the
// first register write if the mode needs more memory than is installed, so a refused mode leaves
// the screen and the data area as they were.
bool VideoBios::set_mode_def(ModeDef const& mode, ClearMemory clear)
{
    uint32_t installed = m_card.config().memory_kb * 1024u;
    if (mode.memory_needed() > installed)
        return false;

    // A working copy, which the timing and pitch may alter below. m_mode later keeps the mode's
    // own register values, not these.
    VgaRegs r = mode.regs;
    ExtendedRegs ext {};
    ext.clock_select = uint8_t((r.misc >> 2) & 3);
    bool text = mode.kind == ModeKind::Text || mode.kind == ModeKind::MonoText;
    // Text characters are 9 dots wide unless bit 0 of the clocking mode asks for 8; graphics modes
    // count 8. The CRTC's horizontal values are in characters, so the timing calculation needs the
    // width.
    unsigned char_width = (text && !(r.seq[0] & 0x01)) ? 9 : 8;
    Timing const* timing = mode.timing;
    // A mode with no fixed timing but a resolution index takes the refresh rate chosen for that
    // resolution by refresh_service(). The choice is limited to the table's last entry.
    if (!timing && mode.res_index >= 0) {
        auto table = refresh_timings(unsigned(mode.res_index));
        timing = &table[std::min<size_t>(m_refresh[size_t(mode.res_index)], table.size() - 1)];
    }
    if (timing)
        apply_timing(*timing, char_width, r, ext);
    // The line pitch as the CRTC wants it: bytes / 8 in packed modes, bytes / 2 in planar ones. A
    // packed pitch of 2400 gives 300 = 12Ch, so 2Ch goes to CRTC 13h and the ninth bit to bit 7 of
    // 3Fh. This follows apply_timing() so that the bit is added to the value of 3Fh already there.
    if (mode.chip_mode && !text) {
        uint32_t offset = mode.kind == ModeKind::Packed ? mode.pitch / 8 : mode.pitch / 2;
        r.crtc[0x13] = uint8_t(offset);
        ext.crtc_3f = uint8_t(ext.crtc_3f | ((offset >> 8) & 1) << 7);
    }

    // Blank and hold the sequencer while the clock and the timing change.
    screen_off(true);
    // Sequencer 0 with bit 1 clear holds the sequencer in synchronous reset; 03h lets it run again
    // once the clock and sequencer registers are in place.
    write_indexed(SEQ, 0x00, 0x01);
    if (ext.pll_word)
        write_pll1(ext.pll_word);
    // Bit 0 of this value decides whether the CRTC answers at 3D4h or 3B4h, so the CRTC is
    // programmed after it.
    out(MISC_WRITE, r.misc);
    // Bit 5 is kept set so that the picture stays off until the very end, when the plain value is
    // written.
    write_indexed(SEQ, 0x01, uint8_t(r.seq[0] | 0x20));
    for (uint8_t i = 1; i < 4; ++i)
        write_indexed(SEQ, uint8_t(i + 1), r.seq[i]);
    write_indexed(SEQ, 0x00, 0x03);

    // CRT controller (at the port the new misc output selects).
    write_crtc(0x11, uint8_t(read_crtc(0x11) & 0x7F));
    // Register 11h is left out because its bit 7 write-protects registers 0-7. The protection was
    // lifted just above, and the mode's own value for 11h follows after the loop, which may
    // protect them again.
    for (uint8_t i = 0; i <= 0x18; ++i)
        if (i != 0x11)
            write_crtc(i, r.crtc[i]);
    write_crtc(0x33, 0x00);
    write_crtc(0x35, ext.crtc_35);
    write_crtc(0x25, uint8_t((read_crtc(0x25) & ~0x10) | (ext.crtc_25 & 0x10)));
    write_crtc(0x11, r.crtc[0x11]);

    // Keyed extensions: clock select high bits, horizontal overflow, pixel format.
    key_unlock();
    // Bits outside the mask 27h keep what they held, so the mode set does not disturb them.
    write_crtc(0x34, uint8_t((read_crtc(0x34) & ~0x27) | (ext.crtc_34_clock & 0x03)));
    write_crtc(0x3F, ext.crtc_3f);
    // Bytes per pixel less one, in bits 4-5: 1 byte gives 00h, 2 bytes 10h, 3 bytes 20h. Other
    // modes write 0, which also removes the format a previous mode left.
    uint8_t atc16 = 0;
    if (mode.kind == ModeKind::Packed && mode.chip_mode)
        atc16 = uint8_t(((mode.bytes_per_pixel - 1) & 3) << 4);
    write_atc(0x16, atc16);
    write_atc(0x17, 0x00);
    // write_crtc() and write_atc() above reach keyed registers, so the key is closed after the
    // last of them.
    key_lock();

    // Attribute controller, graphics controller, banks, DAC.
    uint16_t status = uint16_t(crtc_port() + 6);
    // Puts the flip-flop in the index state; after that each index and data pair returns it there.
    // Indices below 20h keep the palette away from the display, which allows the palette registers
    // to be loaded, until 20h is written near the end.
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
    // Both banks were just written as 0, so the cache can say so and the first select_bank(0, 0)
    // is skipped.
    m_read_bank = m_write_bank = 0;
    out(DAC_MASK, 0xFF);
    // A program can turn this off with AH=12h, BL=31h to keep its own colours over a mode set.
    if (!(bda8(INFO_4) & INFO_4_NO_PALETTE_LOAD))
        load_default_palette(mode);

    // Set before the font is loaded: load_font_rows() ends by restoring the memory registers from
    // m_mode and would otherwise use the old mode's.
    m_mode = mode;

    // BIOS data area.
    set_bda8(CRT_MODE, mode.number);
    set_bda16(CRT_COLUMNS, mode.columns);
    set_bda16(CRT_LEN, mode.page_size);
    set_bda16(CRT_START, 0);
    // A mode set sends the cursor home on all eight pages, whether or not the mode has that many.
    for (unsigned p = 0; p < 8; ++p)
        set_bda16(uint16_t(CURSOR_POSN + 2 * p), 0);
    set_bda16(CURSOR_MODE, mode.kind == ModeKind::MonoText ? 0x0B0C : 0x0607);
    set_bda8(ACTIVE_PAGE, 0);
    set_bda16(ADDR_6845, crtc_port());
    set_bda8(CRT_MODE_SET, mode.mode_control);
    set_bda8(CRT_PALETTE, mode.cga_palette);
    set_bda8(ROWS, uint8_t(mode.rows - 1));
    set_bda16(POINTS, mode.char_height);
    // Bit 7 records whether memory was left uncleared, and get_mode() returns it in AL along with
    // the mode number.
    set_bda8(INFO, uint8_t((bda8(INFO) & ~INFO_NO_CLEAR) | (clear == ClearMemory::No ? INFO_NO_CLEAR : 0)));
    uint16_t font = mode.char_height == 8 ? rom_font8_offset : mode.char_height == 14 ? rom_font14_offset : rom_font16_offset;
    // Graphics characters are drawn through INT 43h, so it must point at a font of the mode's
    // height. Text modes show the copy in plane 2 instead, and the vector is left alone.
    if (!text)
        set_vector(0x43, rom_segment, font);

    pc::Nanos time = mode_set_time;
    if (clear == ClearMemory::Yes) {
        clear_memory(mode);
        time += pc::Nanos(mode.memory_needed() / 256) * 1'000; // about 1 ms per 256 KB cleared
    }
    // Text memory is cleared through the mode's own window before this, as loading the font
    // switches the window over to plane 2 for a while.
    if (text) {
        load_font(rom_font(mode.char_height), mode.char_height, 0, 256, 0, FontArea::WholePlane);
        time += font_load_time;
    }

    // Cursor at the top of page 0, display on.
    write_crtc(0x0C, 0);
    write_crtc(0x0D, 0);
    write_crtc(0x0E, 0);
    write_crtc(0x0F, 0);
    in(status);
    // Gives the palette back to the display. The clocking mode without bit 5 then turns the
    // picture on, after memory, font and palette are complete.
    out(ATC, 0x20);
    in(status);
    write_indexed(SEQ, 0x01, r.seq[0]);
    charge(time);
    return true;
}

void VideoBios::load_default_palette(ModeDef const& mode)
{
    // Either 248 entries or the first 64 are loaded; the DAC entries above keep what they held.
    unsigned count = mode.palette == DefaultPalette::Vga248 ? 0xF8 : 0x40;
    bool grey = bda8(INFO_4) & INFO_4_GREY_SUMMING;
    out(DAC_WRITE_INDEX, 0x00);
    for (unsigned i = 0; i < count; ++i) {
        auto rgb = default_dac_entry(mode.palette, i);
        if (grey) {
            // Weights of 30, 59 and 11 percent, with 50 added to round to the nearest. Pure red at
            // 63 gives (1890 + 50) / 100 = 19 for all three parts.
            uint8_t v = uint8_t((rgb[0] * 30 + rgb[1] * 59 + rgb[2] * 11 + 50) / 100);
            rgb = { v, v, v };
        }
        out(DAC_DATA, rgb[0]);
        out(DAC_DATA, rgb[1]);
        out(DAC_DATA, rgb[2]);
    }
}

// Bank registers: 3CDh read bank low in bits 7-4, write bank low in bits 3-0;
// 3CBh the high bits in bits 5-4 (read) and 1-0 (write).
void VideoBios::select_bank(unsigned read_bank, unsigned write_bank)
{
    // Port writes are skipped if both banks are already in place, which matters as this runs for
    // each byte drawn at A000h. A cached -1 never equals a real bank and so forces the write.
    if (int(read_bank) == m_read_bank && int(write_bank) == m_write_bank)
        return;
    // Each bank number is split: read bank 12h with write bank 03h gives 23h at 3CDh and 10h at
    // 3CBh.
    out(BANK_LOW, uint8_t((read_bank & 0x0F) << 4 | (write_bank & 0x0F)));
    out(BANK_HIGH, uint8_t((read_bank & 0x30) | (write_bank & 0x30) >> 4));
    m_read_bank = int(read_bank);
    m_write_bank = int(write_bank);
}

// Byte `offset` of the mode's memory (planar: of each plane) through the CPU
// window: the A000h window through the banks, the B800h/B000h windows directly.
uint8_t VideoBios::vram_read(uint32_t offset)
{
    if (m_mode && m_mode->segment == 0xA000) {
        unsigned bank = offset >> 16;
        // A read moves the read bank alone. The write bank keeps its place, so a copy between two
        // banks does not have to switch back and forth; if it is not known, it is set to the same
        // bank.
        select_bank(bank, m_write_bank < 0 ? bank : unsigned(m_write_bank));
        return mem_read(0xA0000 + (offset & 0xFFFF));
    }
    // The B000h and B800h windows hold 32 KB, and a larger offset wraps within them. With no mode
    // set, B800h is assumed.
    return mem_read((uint32_t(m_mode ? m_mode->segment : 0xB800) << 4) + (offset & 0x7FFF));
}

void VideoBios::vram_write(uint32_t offset, uint8_t value)
{
    if (m_mode && m_mode->segment == 0xA000) {
        unsigned bank = offset >> 16;
        // The mirror of vram_read(): the write bank follows the offset and the read bank stays
        // where it is.
        select_bank(m_read_bank < 0 ? bank : unsigned(m_read_bank), bank);
        mem_write(0xA0000 + (offset & 0xFFFF), value);
        return;
    }
    mem_write((uint32_t(m_mode ? m_mode->segment : 0xB800) << 4) + (offset & 0x7FFF), value);
}

void VideoBios::clear_memory(ModeDef const& mode)
{
    switch (mode.kind) {
    case ModeKind::Text:
    case ModeKind::MonoText: {
        uint32_t base = uint32_t(mode.segment) << 4;
        // Fills 32 KB with blanks of attribute 07h, light grey on black, so the pages of the mode
        // that are not shown are clean as well.
        for (uint32_t a = 0; a < 0x8000; a += 2) {
            mem_write(base + a, 0x20);
            mem_write(base + a + 1, 0x07);
        }
        break;
    }
    case ModeKind::Cga4:
    case ModeKind::Cga2:
        for (uint32_t a = 0; a < 0x8000; ++a)
            mem_write(0xB8000 + a, 0x00);
        break;
    default: {
        // Planar: every write reaches the planes of the map mask; chain-4: one byte.
        uint32_t bytes = mode.kind == ModeKind::Packed ? mode.memory_needed() : mode.memory_needed() / 4;
        // Rounded up to whole 64 KB banks, one at the least. A planar mode of 480,000 bytes has
        // 120,000 a plane, which becomes 131,072, so banks 0 and 1 are cleared.
        bytes = std::max<uint32_t>(0x10000, (bytes + 0xFFFF) & ~0xFFFFu);
        for (uint32_t bank = 0; bank < bytes >> 16; ++bank) {
            select_bank(bank, bank);
            for (uint32_t a = 0; a < 0x10000; ++a)
                mem_write(0xA0000 + a, 0x00);
        }
        select_bank(0, 0);
        break;
    }
    }
}

// Loads `count` glyphs of `height` rows, from character `first`, into character
// block `block` of plane 2 (32 bytes a character, the rows below the glyph cleared).
void VideoBios::load_font_rows(std::function<uint8_t(unsigned char_index, unsigned row)> const& glyph_row,
    unsigned height, unsigned first, unsigned count, unsigned block, FontArea area)
{
    // Opens plane 2 as a plain run of bytes at A000h: map mask 4, odd/even and chain-4 addressing
    // off, write mode 0, a 64 KB window. The sequencer is held in reset while its registers
    // change. Function, bit mask and set/reset are not touched here and stay as the caller or the
    // mode left them.
    write_indexed(SEQ, 0x00, 0x01);
    write_indexed(SEQ, 0x02, 0x04);
    write_indexed(SEQ, 0x04, 0x07);
    write_indexed(SEQ, 0x00, 0x03);
    write_indexed(GC, 0x04, 0x02);
    write_indexed(GC, 0x05, 0x00);
    write_indexed(GC, 0x06, 0x04);
    out(BANK_LOW, 0x00);
    out(BANK_HIGH, 0x00);
    m_read_bank = m_write_bank = 0;
    // Clearing the plane also empties the other character blocks, so this is for a mode set. A
    // program loading one block must not lose the rest, hence FontArea::Block.
    if (area == FontArea::WholePlane)
        for (uint32_t a = 0; a < 0x10000; ++a)
            mem_write(0xA0000 + a, 0x00);
    // The blocks do not lie in order: block 1 starts at 4000h and block 4 at 2000h. Character 41h
    // of block 1 is at 4000h + 41h * 32 = 4820h.
    uint32_t base = 0xA0000 + font_block_offset[block & 7];
    for (unsigned i = 0; i < count; ++i) {
        // Character codes wrap past 255, while `i` keeps counting. The callback is given `i`, not
        // the code, and decides itself how its table is laid out.
        unsigned c = (first + i) & 0xFF;
        for (unsigned row = 0; row < 32; ++row)
            mem_write(base + c * 32 + row, row < height ? glyph_row(i, row) : 0x00);
    }
    // Back to the mode's own memory set-up.
    VgaRegs const r = m_mode ? m_mode->regs : find_mode(3, ScanLines::L400)->regs;
    // With no mode set yet, the registers of text mode 3 serve instead.
    write_indexed(SEQ, 0x00, 0x01);
    write_indexed(SEQ, 0x02, r.seq[1]);
    write_indexed(SEQ, 0x04, r.seq[3]);
    write_indexed(SEQ, 0x00, 0x03);
    write_indexed(GC, 0x04, r.gc[4]);
    write_indexed(GC, 0x05, r.gc[5]);
    write_indexed(GC, 0x06, r.gc[6]);
}

void VideoBios::load_font(uint8_t const* glyphs, unsigned height, unsigned first, unsigned count, unsigned block,
    FontArea area)
{
    // The table here covers the whole character set, so glyphs are looked up by character code:
    // with `first` 65, glyph 0 comes from entry 65.
    load_font_rows([&](unsigned i, unsigned row) { return glyphs[size_t(first + i) % 256 * height + row]; }, height,
        first, count, block, area);
}

void VideoBios::load_font_from(uint32_t linear, unsigned height, unsigned first, unsigned count, unsigned block)
{
    auto& machine = m_card.machine();
    // A program's table holds just the characters it loads, so it is indexed from its own start:
    // with `first` 65, glyph 0 is the table's first entry.
    load_font_rows([&](unsigned i, unsigned row) { return machine.peek8(linear + i * height + row); }, height, first,
        count, block, FontArea::Block);
}

// After a font of `points` rows replaces the mode's own: character height, rows,
// display end, cursor and the data area follow it.
void VideoBios::set_text_geometry(unsigned points)
{
    // The character height field has 5 bits and a font cell 32 rows, so other heights are ignored
    // and the old geometry stays.
    if (points == 0 || points > 32)
        return;
    uint8_t max_scan = read_crtc(0x09);
    write_crtc(0x09, uint8_t((max_scan & 0xE0) | (points - 1)));
    uint8_t overflow = read_crtc(0x07);
    // The display end is spread over three places: bits 0-7 in 12h, bit 8 in bit 1 of 07h, bit 9
    // in bit 6 of 07h. It holds the last line, hence the + 1 below.
    unsigned vde = read_crtc(0x12) | (overflow & 0x02) << 7 | (overflow & 0x40) << 3;
    unsigned lines = vde + 1;
    if (max_scan & 0x80)
        lines /= 2;
    // The number of rows that fit whole. 400 lines with a 14-line font give 28 rows, which cover
    // 392 lines, so the display end becomes 391 (187h) and no part of a row shows at the bottom.
    // With scan doubling the lines are halved first and doubled again in the result.
    unsigned text_rows = std::max(1u, lines / points);
    unsigned new_vde = text_rows * points * ((max_scan & 0x80) ? 2 : 1) - 1;
    // Register 07h lies behind the write protection in bit 7 of 11h. It is lifted for the change
    // and set again afterwards.
    write_crtc(0x11, uint8_t(read_crtc(0x11) & 0x7F));
    write_crtc(0x12, uint8_t(new_vde));
    write_crtc(0x07, uint8_t((read_crtc(0x07) & ~0x42) | ((new_vde >> 8) & 1) << 1 | ((new_vde >> 9) & 1) << 6));
    write_crtc(0x11, uint8_t(read_crtc(0x11) | 0x80));
    write_crtc(0x0A, uint8_t(points > 8 ? points - 3 : points - 2));
    write_crtc(0x0B, uint8_t(points > 8 ? points - 2 : points - 1));
    if (m_mode && m_mode->kind == ModeKind::MonoText)
        write_crtc(0x14, uint8_t(points - 1));
    set_bda8(ROWS, uint8_t(text_rows - 1));
    set_bda16(POINTS, uint16_t(points));
    uint32_t size = columns() * text_rows * 2;
    // The page size is rounded up to 256 bytes: 80 * 25 * 2 = 4000 becomes 4096.
    set_bda16(CRT_LEN, uint16_t((size + 0xFF) & ~0xFFu));
    // The copy of the mode is changed as well, because select_page() checks the page number
    // against it. 32 KB hold 8 pages of 4096 bytes, and 8 is also the limit, as the data area has
    // eight cursor positions.
    if (m_mode) {
        m_mode->rows = uint8_t(text_rows);
        m_mode->char_height = uint8_t(points);
        m_mode->page_size = uint16_t((size + 0xFF) & ~0xFFu);
        m_mode->pages = uint8_t(std::clamp<uint32_t>(0x8000 / m_mode->page_size, 1, 8));
    }
}


// ---------------------------------------------------------------------------
// Cursor and pages

bool VideoBios::graphics() const
{
    // Also false if no mode is set, so a service that sees true may dereference m_mode.
    return m_mode && m_mode->kind != ModeKind::Text && m_mode->kind != ModeKind::MonoText;
}

void VideoBios::set_cursor_shape(dos::REGS& regs)
{
    // The shape is stored as the caller gave it, before any scaling, and get_cursor() returns it
    // that way.
    set_bda16(CURSOR_MODE, regs.x.cx);
    if (!graphics()) {
        uint8_t start = regs.h.ch;
        uint8_t end = regs.h.cl;
        unsigned points = bda16(POINTS);
        bool emulate = !(bda8(INFO) & INFO_NO_CURSOR_EMULATION);
        if (emulate && (start & 0x60) != 0x20 && points > 8 && start < 8 && end < 8) {
            // A shape given for 8-line characters, moved to the same place in taller ones.
            auto scale = [&](uint8_t v) { return v >= 3 ? uint8_t(v + points - 9) : v; };
            start = scale(start);
            end = scale(end);
        }
        // Bits 6-7 of the start and bits 5-7 of the end register are kept; the end's upper bits
        // include the cursor skew.
        write_crtc(0x0A, uint8_t((read_crtc(0x0A) & 0xC0) | (start & 0x3F)));
        write_crtc(0x0B, uint8_t((read_crtc(0x0B) & 0xE0) | (end & 0x1F)));
    }
    charge(service_time);
}

void VideoBios::update_cursor_crtc()
{
    if (graphics())
        return;
    uint8_t page = bda8(ACTIVE_PAGE) & 7;
    uint16_t pos = bda16(uint16_t(CURSOR_POSN + 2 * page));
    // The CRTC counts character cells, so the page start in bytes is halved. Page start 1000h, row
    // 2, column 5 at 80 columns: 800h + 165 = 8A5h.
    unsigned address = bda16(CRT_START) / 2 + (pos >> 8) * columns() + (pos & 0xFF);
    write_crtc(0x0E, uint8_t(address >> 8));
    write_crtc(0x0F, uint8_t(address));
}

void VideoBios::set_cursor_to(uint8_t page, unsigned row, unsigned col)
{
    page &= 7;
    // One word for each page, row in the high byte and column in the low one. The hardware cursor
    // moves just when the page is the one shown; for another page the position waits until
    // select_page().
    set_bda16(uint16_t(CURSOR_POSN + 2 * page), uint16_t((row & 0xFF) << 8 | (col & 0xFF)));
    if (page == bda8(ACTIVE_PAGE))
        update_cursor_crtc();
}

void VideoBios::set_cursor_position(dos::REGS& regs)
{
    set_cursor_to(regs.h.bh, regs.h.dh, regs.h.dl);
    charge(service_time);
}

void VideoBios::get_cursor(dos::REGS& regs)
{
    uint16_t pos = bda16(uint16_t(CURSOR_POSN + 2 * (regs.h.bh & 7)));
    regs.h.dh = uint8_t(pos >> 8);
    regs.h.dl = uint8_t(pos);
    regs.x.cx = bda16(CURSOR_MODE);
    charge(service_time);
}

void VideoBios::select_page(dos::REGS& regs)
{
    uint8_t page = regs.h.al;
    // A page the mode does not have is ignored, so the display start stays put.
    if (m_mode && page < m_mode->pages) {
        uint16_t start = uint16_t(page * bda16(CRT_LEN));
        set_bda8(ACTIVE_PAGE, page);
        set_bda16(CRT_START, start);
        // The CRTC start address counts bytes of a plane in graphics modes, but character cells of
        // two bytes in text modes. The cursor address is worked out from CRT_START, so it is
        // updated after that is stored.
        unsigned address = graphics() ? start : start / 2u;
        write_crtc(0x0C, uint8_t(address >> 8));
        write_crtc(0x0D, uint8_t(address));
        update_cursor_crtc();
    }
    charge(service_time);
}

void VideoBios::get_mode(dos::REGS& regs)
{
    // Bit 7 tells whether the last mode set left memory uncleared, just as the caller passed it in
    // AL.
    regs.h.al = uint8_t(bda8(CRT_MODE) | (bda8(INFO) & INFO_NO_CLEAR));
    regs.h.ah = uint8_t(bda16(CRT_COLUMNS));
    regs.h.bh = bda8(ACTIVE_PAGE);
    charge(service_time);
}

// ---------------------------------------------------------------------------
// Character cells: text

uint32_t VideoBios::page_start(uint8_t page) { return uint32_t(page & 7) * bda16(CRT_LEN); }

uint32_t VideoBios::text_offset(uint8_t page, unsigned row, unsigned col)
{
    // Page 1, row 2, column 3 with 80 columns and pages of 1000h bytes: 1000h + 163 * 2 = 1146h.
    // The attribute is the byte after.
    return page_start(page) + (row * columns() + col) * 2u;
}

// ---------------------------------------------------------------------------
// Character cells: graphics

unsigned VideoBios::bytes_per_cell() const
{
    // Bytes one line of an 8-dot character takes: 2 at two bits a dot, 8 times the pixel size in
    // packed modes, and 1 if a byte holds eight dots, as it does in each plane.
    switch (m_mode->kind) {
    case ModeKind::Cga4: return 2;
    case ModeKind::Packed: return 8u * m_mode->bytes_per_pixel;
    default: return 1;
    }
}

uint32_t VideoBios::line_offset(uint8_t page, unsigned y)
{
    switch (m_mode->kind) {
    case ModeKind::Cga4:
    case ModeKind::Cga2: return (y & 1) * 0x2000u + (y >> 1) * 80u;
    case ModeKind::Packed: return y * m_mode->pitch;
    default: return (m_mode->pages > 1 ? page_start(page) : 0) + y * m_mode->pitch;
    }
}

unsigned VideoBios::char_height()
{
    unsigned h = bda16(POINTS);
    // The data area can be changed by any program. A height of 0 or above 32 is read as 8.
    return h == 0 || h > 32 ? 8 : h;
}

uint32_t VideoBios::glyph_address(uint8_t ch)
{
    unsigned h = char_height();
    // Fonts 8 lines high come in two halves, the upper one behind INT 1Fh: character 81h is 8
    // bytes into that table. Taller fonts are one table behind INT 43h.
    if (h == 8 && ch >= 0x80)
        return vector_linear(0x1F) + (ch - 0x80u) * 8u;
    return vector_linear(0x43) + ch * h;
}

// The bytes a packed pixel of palette colour `index` is stored as.
VideoBios::PixelBytes VideoBios::pixel_bytes(uint8_t index)
{
    PixelBytes p {};
    unsigned bpp = m_mode->bytes_per_pixel;
    // With one byte a pixel the colour number itself is stored. Deeper modes have no palette
    // lookup on the way out, so the number is turned into the colour the DAC now holds for it.
    if (bpp <= 1) {
        p.b[0] = index;
        return p;
    }
    auto rgb = read_dac(index);
    if (bpp == 2) {
        // DAC parts have 6 bits, and the lowest is dropped to make 5. White (63, 63, 63) becomes
        // 7FFFh, stored FFh 7Fh.
        uint16_t w = uint16_t((rgb[0] >> 1) << 10 | (rgb[1] >> 1) << 5 | (rgb[2] >> 1));
        p.b[0] = uint8_t(w);
        p.b[1] = uint8_t(w >> 8);
    } else {
        // Widens 6 bits to 8 by repeating the top bits at the bottom, so that 63 reaches 255 and
        // 32 gives 130. Blue is stored first.
        auto up = [](uint8_t v) { return uint8_t(v << 2 | v >> 4); };
        p.b[0] = up(rgb[2]);
        p.b[1] = up(rgb[1]);
        p.b[2] = up(rgb[0]);
    }
    return p;
}

void VideoBios::prepare_planar_write(uint8_t function)
{
    // Write mode 2: the low four bits of a written byte are the colour, one for each plane, and
    // the bit mask says which of the eight dots take it. `function` combines it with the latches,
    // 18h being XOR. The mode's own bits 4-6 of register 5 are kept.
    write_indexed(SEQ, 0x02, m_mode->regs.seq[1]);
    write_indexed(GC, 0x03, function);
    write_indexed(GC, 0x05, uint8_t((m_mode->regs.gc[5] & 0x70) | 0x02));
}

void VideoBios::draw_glyph(uint8_t page, unsigned row, unsigned col, uint8_t ch, uint8_t colour, uint8_t background,
    bool xor_mode)
{
    auto& machine = m_card.machine();
    unsigned h = char_height();
    uint32_t glyph = glyph_address(ch);
    ModeKind kind = m_mode->kind;
    if (kind == ModeKind::Planar || kind == ModeKind::MonoPlanar)
        prepare_planar_write(xor_mode ? 0x18 : 0x00);
    PixelBytes fg {}, bg {};
    if (kind == ModeKind::Packed) {
        fg = pixel_bytes(colour);
        bg = pixel_bytes(background);
    }
    unsigned bpp = std::max<unsigned>(1, m_mode->bytes_per_pixel);
    for (unsigned r = 0; r < h; ++r) {
        uint8_t bits = machine.peek8(glyph + r);
        unsigned y = row * h + r;
        // Rows below the picture are dropped, so a character at the bottom edge does not write
        // past the last line.
        if (y >= m_mode->height)
            break;
        uint32_t line = line_offset(page, y);
        switch (kind) {
        case ModeKind::Planar:
        case ModeKind::MonoPlanar: {
            uint32_t off = line + col;
            write_indexed(GC, 0x08, bits);
            // The value is of no use; the read loads the latches, from which the dots outside the
            // bit mask are written back.
            vram_read(off);
            vram_write(off, colour);
            if (!xor_mode) {
                // The clear dots get the background in a second pass with the inverted mask. The
                // read must be repeated, since the latches still hold the byte from before the
                // first write and would wipe out the dots just drawn. XOR skips this pass, so
                // clear dots leave the screen as it is.
                write_indexed(GC, 0x08, uint8_t(~bits));
                vram_read(off);
                vram_write(off, background);
            }
            break;
        }
        case ModeKind::Cga4: {
            // One row is 16 bits, leftmost dot in bits 15-14. Pattern 80h in colour 2 gives 8000h.
            // Without XOR the clear dots are written as colour 0.
            uint16_t w = 0;
            for (unsigned px = 0; px < 8; ++px)
                if (bits & (0x80 >> px))
                    w = uint16_t(w | (colour & 3) << (14 - 2 * px));
            uint32_t off = line + col * 2;
            if (xor_mode)
                w = uint16_t(w ^ (vram_read(off) << 8 | vram_read(off + 1)));
            vram_write(off, uint8_t(w >> 8));
            vram_write(off + 1, uint8_t(w));
            break;
        }
        case ModeKind::Cga2: {
            uint8_t v = (colour & 1) ? bits : 0;
            uint32_t off = line + col;
            if (xor_mode)
                v = uint8_t(v ^ vram_read(off));
            vram_write(off, v);
            break;
        }
        case ModeKind::Packed: {
            uint32_t off = line + col * 8u * bpp;
            for (unsigned px = 0; px < 8; ++px) {
                PixelBytes const& p = (bits & (0x80 >> px)) ? fg : bg;
                for (unsigned k = 0; k < bpp; ++k)
                    vram_write(off + px * bpp + k, p.b[k]);
            }
            break;
        }
        default: break;
        }
    }
}

// The dot pattern of one character cell: a bit set where the pixel is not 0
// (packed modes: not the `background` bytes).
std::vector<uint8_t> VideoBios::cell_pattern(uint8_t page, unsigned row, unsigned col, PixelBytes background)
{
    unsigned h = char_height();
    std::vector<uint8_t> rows(h, 0);
    ModeKind kind = m_mode->kind;
    unsigned bpp = std::max<unsigned>(1, m_mode->bytes_per_pixel);
    if (kind == ModeKind::Planar || kind == ModeKind::MonoPlanar) {
        // Read mode 1 compares all the planes at once and returns a 1 for each dot of colour 0, so
        // the loop inverts the byte. Register 7 is given the mode's map mask, and planes it leaves
        // out do not count.
        write_indexed(GC, 0x02, 0x00);
        write_indexed(GC, 0x07, m_mode->regs.seq[1]);
        write_indexed(GC, 0x05, uint8_t((m_mode->regs.gc[5] & 0x70) | 0x08));
    }
    for (unsigned r = 0; r < h; ++r) {
        unsigned y = row * h + r;
        if (y >= m_mode->height)
            break;
        uint32_t line = line_offset(page, y);
        uint8_t bits = 0;
        switch (kind) {
        case ModeKind::Planar:
        case ModeKind::MonoPlanar: bits = uint8_t(~vram_read(line + col)); break;
        case ModeKind::Cga4: {
            uint16_t w = uint16_t(vram_read(line + col * 2) << 8 | vram_read(line + col * 2 + 1));
            for (unsigned px = 0; px < 8; ++px)
                if ((w >> (14 - 2 * px)) & 3)
                    bits = uint8_t(bits | 0x80 >> px);
            break;
        }
        case ModeKind::Cga2: bits = vram_read(line + col); break;
        case ModeKind::Packed: {
            uint32_t off = line + col * 8u * bpp;
            for (unsigned px = 0; px < 8; ++px) {
                bool set = false;
                for (unsigned k = 0; k < bpp; ++k)
                    set = set || vram_read(off + px * bpp + k) != background.b[k];
                if (set)
                    bits = uint8_t(bits | 0x80 >> px);
            }
            break;
        }
        default: break;
        }
        // Rows beyond the picture's last line are not read and stay 0.
        rows[r] = bits;
    }
    return rows;
}

void VideoBios::fill_cells(uint8_t page, unsigned row, unsigned left, unsigned right, uint8_t fill)
{
    // `right` is included. Text cells get a blank with `fill` as attribute; in graphics `fill` is
    // the colour of the dots.
    if (!graphics()) {
        for (unsigned c = left; c <= right; ++c) {
            uint32_t off = text_offset(page, row, c);
            vram_write(off, 0x20);
            vram_write(off + 1, fill);
        }
        return;
    }
    unsigned h = char_height();
    unsigned bpc = bytes_per_cell();
    ModeKind kind = m_mode->kind;
    PixelBytes colour {};
    if (kind == ModeKind::Planar || kind == ModeKind::MonoPlanar) {
        write_indexed(SEQ, 0x02, m_mode->regs.seq[1]);
        // Set/reset is enabled for all four planes and supplies the colour, so the byte the CPU
        // writes does not matter and no latches have to be loaded.
        write_indexed(GC, 0x00, fill);
        write_indexed(GC, 0x01, 0x0F);
        write_indexed(GC, 0x03, 0x00);
        write_indexed(GC, 0x05, uint8_t(m_mode->regs.gc[5] & 0x70));
        write_indexed(GC, 0x08, 0xFF);
    } else if (kind == ModeKind::Packed) {
        colour = pixel_bytes(fill);
    } else if (kind == ModeKind::Cga4) {
        // Repeats the 2-bit colour over the four dots of a byte: colour 2 gives AAh.
        colour.b[0] = uint8_t((fill & 3) * 0x55);
    } else {
        colour.b[0] = (fill & 1) ? 0xFF : 0x00;
    }
    unsigned bpp = std::max<unsigned>(1, m_mode->bytes_per_pixel);
    for (unsigned r = 0; r < h; ++r) {
        unsigned y = row * h + r;
        if (y >= m_mode->height)
            break;
        uint32_t line = line_offset(page, y);
        // `b` starts at a multiple of the cell's size, which is itself a multiple of the pixel's,
        // so b % bpp is 0 at the first byte of a pixel.
        for (uint32_t b = left * bpc; b < (right + 1) * bpc; ++b)
            vram_write(line + b, kind == ModeKind::Packed ? colour.b[b % bpp] : colour.b[0]);
    }
    // Turns set/reset off again, so that later writes in mode 0 store the CPU's byte.
    if (kind == ModeKind::Planar || kind == ModeKind::MonoPlanar)
        write_indexed(GC, 0x01, 0x00);
}

void VideoBios::copy_cells(uint8_t page, unsigned from_row, unsigned to_row, unsigned left, unsigned right)
{
    if (!graphics()) {
        for (unsigned c = left; c <= right; ++c) {
            uint32_t src = text_offset(page, from_row, c);
            uint32_t dst = text_offset(page, to_row, c);
            vram_write(dst, vram_read(src));
            vram_write(dst + 1, vram_read(src + 1));
        }
        return;
    }
    unsigned h = char_height();
    unsigned bpc = bytes_per_cell();
    bool planar = m_mode->kind == ModeKind::Planar || m_mode->kind == ModeKind::MonoPlanar;
    if (planar) {
        // Write mode 1: each read loads the four latches, each write stores them.
        write_indexed(SEQ, 0x02, m_mode->regs.seq[1]);
        write_indexed(GC, 0x05, uint8_t((m_mode->regs.gc[5] & 0x70) | 0x01));
    }
    for (unsigned r = 0; r < h; ++r) {
        unsigned ys = from_row * h + r;
        unsigned yd = to_row * h + r;
        if (ys >= m_mode->height || yd >= m_mode->height)
            break;
        uint32_t src = line_offset(page, ys);
        uint32_t dst = line_offset(page, yd);
        for (uint32_t b = left * bpc; b < (right + 1) * bpc; ++b) {
            uint8_t v = vram_read(src + b);
            // In write mode 1 the latches are stored and the CPU's byte is ignored, hence the 0.
            // All planes move with one read and one write.
            vram_write(dst + b, planar ? 0 : v);
        }
    }
}

void VideoBios::scroll_window(uint8_t page, unsigned top, unsigned left, unsigned bottom, unsigned right,
    unsigned lines, uint8_t fill, ScrollDirection direction)
{
    unsigned last_col = columns() - 1;
    unsigned last_row = rows() - 1;
    // The window is cut to the screen, as programs often pass large values for the lower right
    // corner. One that starts outside, or is inside out, changes nothing.
    right = std::min(right, last_col);
    bottom = std::min(bottom, last_row);
    if (top > bottom || left > right)
        return;
    unsigned height = bottom - top + 1;
    // 0 lines means clear the window, and more lines than it has comes to the same: no row is
    // copied and each is filled.
    if (lines == 0 || lines > height)
        lines = height;
    if (direction == ScrollDirection::Up) {
        // Moving up works from the top down, so a row is copied before it is overwritten. With
        // rows 0-24 and 1 line, row 1 goes to 0 and so on, and row 24 is filled.
        for (unsigned r = top; r <= bottom; ++r) {
            if (r + lines <= bottom)
                copy_cells(page, r + lines, r, left, right);
            else
                fill_cells(page, r, left, right, fill);
        }
    } else {
        // Moving down works from the bottom up for the same reason. The test comes before the
        // decrement, so the last pass has r equal to `top` and the unsigned counter ends properly
        // even at 0.
        for (unsigned r = bottom + 1; r-- > top;) {
            if (r >= top + lines)
                copy_cells(page, r - lines, r, left, right);
            else
                fill_cells(page, r, left, right, fill);
        }
    }
}

void VideoBios::scroll(dos::REGS& regs, bool up)
{
    if (m_mode) {
        auto saved = save_state();
        // CH, CL is the upper left corner and DH, DL the lower right; AL is the number of lines
        // and BH the fill. The call has no page argument, so text uses the active page and
        // graphics page 0.
        scroll_window(graphics() ? 0 : bda8(ACTIVE_PAGE), regs.h.ch, regs.h.cl, regs.h.dh, regs.h.dl, regs.h.al,
            regs.h.bh, up ? ScrollDirection::Up : ScrollDirection::Down);
        restore_state(saved);
    }
    charge(scroll_time);
}

// The page a graphics character service draws on: BH in the planar modes with
// several pages, else page 0 (BH is the background colour in the chip's
// 256-colour modes).
uint8_t VideoBios::graphics_page(uint8_t bh) const
{
    // The page number is taken modulo the mode's pages: 5 in a mode with 2 pages means page 1.
    return (m_mode->kind == ModeKind::Planar || m_mode->kind == ModeKind::MonoPlanar) && m_mode->pages > 1
        ? uint8_t(bh % m_mode->pages)
        : 0;
}

void VideoBios::read_char_attr(dos::REGS& regs)
{
    if (!m_mode)
        return;
    auto saved = save_state();
    uint8_t page = regs.h.bh & 7;
    uint16_t pos = bda16(uint16_t(CURSOR_POSN + 2 * page));
    unsigned row = pos >> 8, col = pos & 0xFF;
    if (!graphics()) {
        uint32_t off = text_offset(page, row, col);
        regs.h.al = vram_read(off);
        regs.h.ah = vram_read(off + 1);
    } else {
        page = graphics_page(regs.h.bh);
        regs.x.ax = 0;
        // Background 0 first; in the packed modes, where characters may have
        // been drawn on a background colour, also the colours of two cell corners.
        std::vector<PixelBytes> backgrounds { PixelBytes {} };
        if (m_mode->kind == ModeKind::Packed) {
            unsigned bpp = std::max<unsigned>(1, m_mode->bytes_per_pixel);
            unsigned h = char_height();
            for (unsigned corner : { 0u, 1u }) {
                unsigned y = row * h + corner * (h - 1);
                // The two corners are the cell's top left dot and its bottom right one (7 dots
                // across, h - 1 down), with the line held inside the picture.
                uint32_t off = line_offset(page, std::min<unsigned>(y, m_mode->height - 1u)) + (col * 8u + corner * 7u) * bpp;
                PixelBytes p {};
                for (unsigned k = 0; k < bpp; ++k)
                    p.b[k] = vram_read(off + k);
                backgrounds.push_back(p);
            }
        }
        // A cell all of one colour matches a blank or a full block for any
        // background; a glyph with set and clear dots settles it.
        auto& machine = m_card.machine();
        int uniform = -1; // a blank or solid cell's code, when no other matched
        for (auto const& background : backgrounds) {
            auto pattern = cell_pattern(page, row, col, background);
            bool blank = std::all_of(pattern.begin(), pattern.end(), [](uint8_t v) { return v == 0x00; });
            bool full = std::all_of(pattern.begin(), pattern.end(), [](uint8_t v) { return v == 0xFF; });
            std::optional<uint8_t> found;
            // The search goes through the font now in use, and the lowest code wins if two glyphs
            // look alike.
            for (unsigned c = 0; c < 256 && !found; ++c) {
                uint32_t glyph = glyph_address(uint8_t(c));
                bool same = true;
                for (unsigned r = 0; r < pattern.size() && same; ++r)
                    same = machine.peek8(glyph + r) == pattern[r];
                if (same)
                    found = uint8_t(c);
            }
            // A glyph with both set and clear dots ends the search and discards any blank or solid
            // match found earlier.
            if (found && !blank && !full) {
                uniform = -1;
                regs.h.al = *found;
                break;
            }
            if (found && uniform < 0)
                uniform = *found;
        }
        // If nothing matched, AL stays 0 from the clearing of AX above, which tells the caller
        // that the cell holds no known character.
        if (uniform >= 0)
            regs.h.al = uint8_t(uniform);
    }
    restore_state(saved);
    charge(service_time + per_char_time);
}

void VideoBios::write_char(dos::REGS& regs, bool with_attr)
{
    if (!m_mode)
        return;
    auto saved = save_state();
    unsigned count = regs.x.cx;
    uint8_t ch = regs.h.al;
    if (!graphics()) {
        uint8_t page = regs.h.bh & 7;
        uint16_t pos = bda16(uint16_t(CURSOR_POSN + 2 * page));
        unsigned cell = (pos >> 8) * columns() + (pos & 0xFF);
        unsigned page_cells = columns() * rows();
        // Text repeats run on from one row to the next and stop at the end of the page, so a large
        // CX cannot reach the following page.
        for (unsigned i = 0; i < count && cell + i < page_cells; ++i) {
            uint32_t off = page_start(page) + (cell + i) * 2u;
            vram_write(off, ch);
            if (with_attr)
                vram_write(off + 1, regs.h.bl);
        }
    } else {
        uint8_t page = graphics_page(regs.h.bh);
        uint16_t pos = bda16(uint16_t(CURSOR_POSN + 2 * (bda8(ACTIVE_PAGE) & 7)));
        // With several pages the cursor of the page drawn on counts; a mode of one page uses the
        // active page's.
        if (m_mode->pages > 1)
            pos = bda16(uint16_t(CURSOR_POSN + 2 * page));
        unsigned row = pos >> 8, col = pos & 0xFF;
        bool packed = m_mode->kind == ModeKind::Packed;
        // Bit 7 of the colour asks for XOR, except in packed modes, where it is part of the colour
        // number.
        bool xor_mode = !packed && (regs.h.bl & 0x80);
        uint8_t background = packed && m_mode->chip_mode ? regs.h.bh : 0;
        // Unlike text, graphics repeats stop at the right edge of the row.
        for (unsigned i = 0; i < count && col + i < columns(); ++i)
            draw_glyph(page, row, col + i, ch, regs.h.bl, background, xor_mode);
    }
    restore_state(saved);
    // The charge is capped at 4000 characters, so a huge CX, which the loops cut short anyway,
    // does not stall the clock.
    charge(service_time + per_char_time * std::min(count, 4000u));
}

// Teletype output of one character on `page`; with `attr` the character is
// written with that attribute, else it keeps the cell's own (text) or is drawn in
// `colour` (graphics).
void VideoBios::teletype(uint8_t ch, uint8_t page, uint8_t colour, std::optional<uint8_t> attr)
{
    if (!m_mode)
        return;
    // Needs the caller to have saved the card's registers, and moves the cursor of `page` itself
    // at the end.
    page &= 7;
    uint16_t pos = bda16(uint16_t(CURSOR_POSN + 2 * page));
    unsigned row = pos >> 8, col = pos & 0xFF;
    switch (ch) {
    case 0x07:
        // The bell neither draws nor moves the cursor, so it leaves at once.
        if (on_bell)
            on_bell();
        return;
    case 0x08:
        // Backspace stops at the left edge and erases nothing; line feed and carriage return each
        // change one coordinate.
        if (col > 0)
            --col;
        break;
    case 0x0D:
        col = 0;
        break;
    case 0x0A:
        ++row;
        break;
    default:
        if (!graphics()) {
            uint32_t off = text_offset(page, row, col);
            vram_write(off, ch);
            if (attr)
                vram_write(off + 1, *attr);
        } else {
            uint8_t c = attr ? *attr : colour;
            bool packed = m_mode->kind == ModeKind::Packed;
            // Bit 7 selects XOR as in write_char(), and the background is always 0 here.
            draw_glyph(graphics_page(page), row, col, ch, c, 0, !packed && (c & 0x80));
        }
        if (++col >= columns()) {
            col = 0;
            ++row;
        }
        break;
    }
    // Past the last row the page moves up by one. The new row takes the attribute found in the old
    // last row at the cursor's column, read before the scroll; in graphics it is cleared to colour
    // 0.
    if (row >= rows()) {
        row = rows() - 1;
        uint8_t fill = 0;
        if (!graphics())
            fill = vram_read(text_offset(page, row, col) + 1);
        scroll_window(graphics() ? graphics_page(page) : page, 0, 0, rows() - 1, columns() - 1, 1, fill,
            ScrollDirection::Up);
    }
    set_cursor_to(page, row, col);
}

void VideoBios::write_string(dos::REGS& regs)
{
    uint8_t mode = regs.h.al;
    // AL bit 0 moves the cursor along with the string and bit 1 says that attributes are mixed
    // into it; values above 3 are refused.
    if (mode > 3 || !m_mode) {
        charge(service_time);
        return;
    }
    auto saved = save_state();
    auto& machine = m_card.machine();
    uint8_t page = regs.h.bh & 7;
    uint16_t old_pos = bda16(uint16_t(CURSOR_POSN + 2 * page));
    set_cursor_to(page, regs.h.dh, regs.h.dl);
    bool with_attrs = mode & 0x02;
    uint16_t off = regs.x.bp;
    for (unsigned i = 0; i < regs.x.cx; ++i) {
        // The 16-bit offset wraps within the segment, as it would for code running on the CPU.
        uint8_t ch = machine.peek8(pc::linear(regs.x.es, off++));
        uint8_t attr = regs.h.bl;
        // The attribute byte is read even after a control character, so the string holds two bytes
        // for each character without exception.
        if (with_attrs)
            attr = machine.peek8(pc::linear(regs.x.es, off++));
        bool control = ch == 0x07 || ch == 0x08 || ch == 0x0A || ch == 0x0D;
        // Control characters act as they do in teletype output and carry no attribute.
        teletype(ch, page, attr, control ? std::nullopt : std::optional<uint8_t>(attr));
    }
    // teletype() has moved the cursor along to place the characters, so without bit 0 the old
    // position is put back.
    if (!(mode & 0x01)) {
        set_cursor_to(page, old_pos >> 8, old_pos & 0xFF);
    }
    restore_state(saved);
    charge(service_time + per_char_time * std::min<unsigned>(regs.x.cx, 4000u));
}

// ---------------------------------------------------------------------------
// Pixels

void VideoBios::set_pixel(uint8_t page, unsigned x, unsigned y, uint8_t colour, bool xor_mode)
{
    // Points outside the picture are ignored here, which keeps x and y from the caller's registers
    // within a line and within the mode.
    if (x >= m_mode->width || y >= m_mode->height)
        return;
    uint32_t line = line_offset(page, y);
    switch (m_mode->kind) {
    case ModeKind::Planar:
    case ModeKind::MonoPlanar: {
        prepare_planar_write(xor_mode ? 0x18 : 0x00);
        // Picks the one dot: x = 10 is bit 5 (mask 20h) of the line's second byte. The read that
        // follows loads the latches with the other seven.
        write_indexed(GC, 0x08, uint8_t(0x80 >> (x & 7)));
        uint32_t off = line + x / 8;
        vram_read(off);
        vram_write(off, colour);
        break;
    }
    case ModeKind::Cga4: {
        uint32_t off = line + x / 4;
        // The leftmost of four dots lies in bits 7-6: x = 5 is in byte 1 with a shift of 4.
        unsigned shift = 6 - 2 * (x & 3);
        uint8_t v = vram_read(off);
        uint8_t bits = uint8_t((colour & 3) << shift);
        v = xor_mode ? uint8_t(v ^ bits) : uint8_t((v & ~(3 << shift)) | bits);
        vram_write(off, v);
        break;
    }
    case ModeKind::Cga2: {
        uint32_t off = line + x / 8;
        uint8_t mask = uint8_t(0x80 >> (x & 7));
        uint8_t v = vram_read(off);
        uint8_t bit = (colour & 1) ? mask : 0;
        v = xor_mode ? uint8_t(v ^ bit) : uint8_t((v & ~mask) | bit);
        vram_write(off, v);
        break;
    }
    case ModeKind::Packed: {
        unsigned bpp = std::max<unsigned>(1, m_mode->bytes_per_pixel);
        PixelBytes p = pixel_bytes(colour);
        for (unsigned k = 0; k < bpp; ++k)
            vram_write(line + x * bpp + k, p.b[k]);
        break;
    }
    default: break;
    }
}

uint8_t VideoBios::get_pixel(uint8_t page, unsigned x, unsigned y)
{
    if (x >= m_mode->width || y >= m_mode->height)
        return 0;
    uint32_t line = line_offset(page, y);
    switch (m_mode->kind) {
    case ModeKind::Planar:
    case ModeKind::MonoPlanar: {
        // Read mode 0 returns one plane at a time, so the colour is put together from four reads,
        // plane p giving bit p.
        write_indexed(GC, 0x05, uint8_t(m_mode->regs.gc[5] & 0x70));
        uint8_t colour = 0;
        for (uint8_t p = 0; p < 4; ++p) {
            write_indexed(GC, 0x04, p);
            if (vram_read(line + x / 8) & (0x80 >> (x & 7)))
                colour = uint8_t(colour | 1 << p);
        }
        return colour;
    }
    case ModeKind::Cga4: return uint8_t((vram_read(line + x / 4) >> (6 - 2 * (x & 3))) & 3);
    case ModeKind::Cga2: return (vram_read(line + x / 8) & (0x80 >> (x & 7))) ? 1 : 0;
    case ModeKind::Packed: return vram_read(line + x * std::max<unsigned>(1, m_mode->bytes_per_pixel));
    default: return 0;
    }
}

void VideoBios::write_pixel(dos::REGS& regs)
{
    if (graphics()) {
        auto saved = save_state();
        // In packed modes all eight bits of AL are the colour; elsewhere bit 7 asks for XOR.
        bool xor_mode = m_mode->kind != ModeKind::Packed && (regs.h.al & 0x80);
        set_pixel(graphics_page(regs.h.bh), regs.x.cx, regs.x.dx, regs.h.al, xor_mode);
        restore_state(saved);
    }
    charge(service_time);
}

void VideoBios::read_pixel(dos::REGS& regs)
{
    if (graphics()) {
        auto saved = save_state();
        regs.h.al = get_pixel(graphics_page(regs.h.bh), regs.x.cx, regs.x.dx);
        restore_state(saved);
    }
    charge(service_time);
}


// ---------------------------------------------------------------------------
// Palettes

void VideoBios::cga_palette(dos::REGS& regs)
{
    if (!m_mode) {
        charge(service_time);
        return;
    }
    // CRT_PALETTE keeps the CGA colour choice: bits 0-4 the background and intensity, bit 5 the
    // colour set. Each call changes its own bits and stores the byte again, so the other call
    // finds them.
    uint8_t cga = bda8(CRT_PALETTE);
    if (regs.h.bh == 0x00) {
        // Background (graphics) or border (text): colour bits 0-3, bit 4 the intensity set.
        uint8_t colour = uint8_t((regs.h.bl & 0x07) | ((regs.h.bl & 0x08) << 1));
        cga = uint8_t((cga & 0xE0) | (regs.h.bl & 0x1F));
        // Intensity moves from bit 3 of the caller's colour to bit 4 of the attribute value, so
        // colour 9 becomes 11h. The border takes it in any mode, palette register 0 in graphics
        // modes alone.
        write_atc(0x11, colour);
        if (graphics()) {
            write_atc(0x00, colour);
            if (m_mode->kind == ModeKind::Cga4) {
                uint8_t intensity = (regs.h.bl & 0x10) ? 0x10 : 0x00;
                for (uint8_t i = 1; i < 4; ++i)
                    write_atc(i, uint8_t((read_atc(i) & 0x0F) | intensity));
            }
        }
    } else if (regs.h.bh == 0x01 && m_mode->kind == ModeKind::Cga4) {
        // Colour set 0 (green, red, brown) or 1 (cyan, magenta, white).
        uint8_t set = regs.h.bl & 0x01;
        uint8_t intensity = (cga & 0x10) ? 0x10 : 0x00;
        // Dots 1 to 3 get 2, 4, 6 for set 0 and 3, 5, 7 for set 1, plus 10h if the intensity bit
        // was set earlier.
        for (uint8_t i = 1; i < 4; ++i)
            write_atc(i, uint8_t(2 * i + set + intensity));
        cga = uint8_t((cga & ~0x20) | (set << 5));
    }
    set_bda8(CRT_PALETTE, cga);
    charge(service_time);
}

void VideoBios::palette_service(dos::REGS& regs)
{
    auto& machine = m_card.machine();
    // The address of byte i of the caller's table at ES:DX; the offset wraps within the segment.
    auto table = [&](unsigned i) { return pc::linear(regs.x.es, uint16_t(regs.x.dx + i)); };
    switch (regs.h.al) {
    case 0x00: write_atc(regs.h.bl & 0x1F, regs.h.bh); break;
    case 0x01: write_atc(0x11, regs.h.bh); break;
    case 0x02:
        // The table has 17 bytes: the 16 palette registers, then the border. Function 09h writes
        // the same layout back.
        for (uint8_t i = 0; i < 16; ++i)
            write_atc(i, machine.peek8(table(i)));
        write_atc(0x11, machine.peek8(table(16)));
        break;
    case 0x03: {
        uint8_t mc = read_atc(0x10);
        bool blink = regs.h.bl & 0x01;
        write_atc(0x10, blink ? uint8_t(mc | 0x08) : uint8_t(mc & ~0x08));
        // The blink choice is mirrored in bit 5 of the mode set byte, as programs read that in
        // place of the hardware.
        set_bda8(CRT_MODE_SET, blink ? uint8_t(bda8(CRT_MODE_SET) | 0x20) : uint8_t(bda8(CRT_MODE_SET) & ~0x20));
        break;
    }
    case 0x07: regs.h.bh = read_atc(regs.h.bl & 0x1F); break;
    case 0x08: regs.h.bh = read_atc(0x11); break;
    case 0x09:
        for (uint8_t i = 0; i < 16; ++i)
            machine.poke8(table(i), read_atc(i));
        machine.poke8(table(16), read_atc(0x11));
        break;
    case 0x10: write_dac(regs.h.bl, regs.h.dh, regs.h.ch, regs.h.cl); break;
    case 0x12: {
        // The block is cut at entry 255, so it does not wrap round to entry 0. BL=F0h with CX=32
        // loads 16 entries. The index is written once and the DAC steps on by itself.
        unsigned count = std::min<unsigned>(regs.x.cx, 256u - regs.h.bl);
        out(DAC_WRITE_INDEX, regs.h.bl);
        for (unsigned i = 0; i < count * 3; ++i)
            out(DAC_DATA, machine.peek8(table(i)));
        charge(per_dac_entry_time * count);
        break;
    }
    case 0x13: {
        uint8_t mc = read_atc(0x10);
        // BL=0 picks the way the DAC is divided, bit 7 of the mode control: 4 blocks of 64 entries
        // or 16 blocks of 16. BL=1 selects a block, so its number takes 4 bits in the second case
        // and 2 bits, placed in bits 2-3, in the first. Function 1Ah undoes the same placing.
        if (regs.h.bl == 0x00)
            write_atc(0x10, (regs.h.bh & 1) ? uint8_t(mc | 0x80) : uint8_t(mc & ~0x80));
        else if (regs.h.bl == 0x01)
            write_atc(0x14, (mc & 0x80) ? uint8_t(regs.h.bh & 0x0F) : uint8_t((regs.h.bh & 0x03) << 2));
        break;
    }
    case 0x15: {
        auto rgb = read_dac(regs.h.bl);
        regs.h.dh = rgb[0];
        regs.h.ch = rgb[1];
        regs.h.cl = rgb[2];
        break;
    }
    case 0x17: {
        unsigned count = std::min<unsigned>(regs.x.cx, 256u - regs.h.bl);
        out(DAC_READ_INDEX, regs.h.bl);
        for (unsigned i = 0; i < count * 3; ++i)
            machine.poke8(table(i), in(DAC_DATA));
        charge(per_dac_entry_time * count);
        break;
    }
    case 0x18: out(DAC_MASK, regs.h.bl); break;
    case 0x19: regs.h.bl = in(DAC_MASK); break;
    case 0x1A: {
        uint8_t mc = read_atc(0x10);
        uint8_t select = read_atc(0x14);
        regs.h.bl = (mc & 0x80) ? 1 : 0;
        regs.h.bh = (mc & 0x80) ? uint8_t(select & 0x0F) : uint8_t((select >> 2) & 0x03);
        break;
    }
    // chip_colour_mode() charges its own time, so this returns without adding more.
    case 0xF0: chip_colour_mode(regs); return;
    default: break;
    }
    charge(service_time);
}

// ---------------------------------------------------------------------------
// Fonts

void VideoBios::font_service(dos::REGS& regs)
{
    uint8_t al = regs.h.al;
    uint8_t block = regs.h.bl & 7;
    // Functions 10h-14h load the same fonts as 00h-04h but also fit the screen's rows and the data
    // area to the font's height.
    bool recalc = al >= 0x10 && al < 0x20;
    switch (al) {
    case 0x00:
    case 0x10:
        // BH is the height, CX the number of characters, DX the first one and ES:BP the table.
        load_font_from(pc::linear(regs.x.es, regs.x.bp), regs.h.bh, regs.x.dx & 0xFF, regs.x.cx, block);
        if (recalc)
            set_text_geometry(regs.h.bh);
        charge(font_load_time);
        return;
    case 0x01:
    case 0x11:
    case 0x02:
    case 0x12:
    case 0x04:
    case 0x14: {
        // The low digit names the ROM font: 1 is 8x14, 2 is 8x8, 4 is 8x16.
        unsigned h = (al & 0x0F) == 0x01 ? 14 : (al & 0x0F) == 0x02 ? 8 : 16;
        load_font(rom_font(h), h, 0, 256, block, FontArea::Block);
        if (recalc)
            set_text_geometry(h);
        charge(font_load_time);
        return;
    }
    case 0x03: write_indexed(SEQ, 0x03, regs.h.bl); break;
    case 0x20: set_vector(0x1F, regs.x.es, regs.x.bp); break;
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24: {
        // Graphics-mode character set through INT 43h, and the rows it gives.
        unsigned points = al == 0x21 ? regs.x.cx : al == 0x22 ? 14 : al == 0x23 ? 8 : 16;
        // Function 21h uses the caller's table with CX as its height; the other three use ROM
        // fonts. Nothing is loaded into the card, since graphics characters are drawn from the
        // table itself.
        if (al == 0x21)
            set_vector(0x43, regs.x.es, regs.x.bp);
        else
            set_vector(0x43, rom_segment, al == 0x22 ? rom_font14_offset : al == 0x23 ? rom_font8_offset : rom_font16_offset);
        // BL 0 takes the number of rows from DL, 1 means 14, 2 means 25, and other values 43.
        // Heights that char_height() could not use, or 0 rows, leave the data area unchanged.
        unsigned text_rows = regs.h.bl == 0 ? regs.h.dl : regs.h.bl == 1 ? 14 : regs.h.bl == 2 ? 25 : 43;
        if (points > 0 && points <= 32 && text_rows > 0) {
            set_bda16(POINTS, uint16_t(points));
            set_bda8(ROWS, uint8_t(text_rows - 1));
        }
        break;
    }
    case 0x30: {
        // Font information: CX points, DL rows - 1, ES:BP the font BH names.
        regs.x.cx = bda16(POINTS);
        regs.h.dl = bda8(ROWS);
        uint16_t offset = 0;
        switch (regs.h.bh) {
        case 0x00:
        case 0x01: {
            // BH 0 and 1 return the vectors as they stand, so a font installed by a program is
            // reported and not the ROM's.
            uint8_t const* p = m_card.machine().ram() + (regs.h.bh == 0 ? 0x1F : 0x43) * 4;
            regs.x.bp = uint16_t(p[0] | p[1] << 8);
            regs.x.es = uint16_t(p[2] | p[3] << 8);
            charge(service_time);
            return;
        }
        case 0x02: offset = rom_font14_offset; break;
        case 0x03: offset = rom_font8_offset; break;
        // The upper half of the 8x8 font, the same place power_on() gives INT 1Fh.
        case 0x04: offset = uint16_t(rom_font8_offset + 0x400); break;
        case 0x05: offset = rom_alt14_offset; break;
        case 0x06: offset = rom_font16_offset; break;
        case 0x07: offset = rom_alt16_offset; break;
        default: charge(service_time); return;
        }
        regs.x.es = rom_segment;
        regs.x.bp = offset;
        break;
    }
    default: break;
    }
    charge(service_time);
}

// ---------------------------------------------------------------------------
// Alternate select (AH=12h) and display combination (AH=1Ah)

void VideoBios::alternate_select(dos::REGS& regs)
{
    // AL=12h in return tells the caller that the function exists. Values of AL out of range come
    // back unchanged.
    constexpr uint8_t supported = 0x12;
    switch (regs.h.bl) {
    case 0x10: {
        uint8_t switches = bda8(INFO_3);
        regs.h.bh = crtc_port() == 0x3B4 ? 1 : 0;
        regs.h.bl = 0x03; // 256 KB or more
        // The switch byte is split, the upper four bits to CH and the switch settings to CL.
        regs.h.ch = uint8_t(switches >> 4);
        regs.h.cl = uint8_t(switches & 0x0F);
        break;
    }
    case 0x20: regs.h.al = supported; break;
    case 0x30: {
        // Both line bits are cleared first, so AL=1 leaves neither set, which stands for 350
        // lines. The choice takes effect with the next mode set, where scan_lines() reads it.
        uint8_t info = uint8_t(bda8(INFO_4) & ~(INFO_4_400_LINES | INFO_4_200_LINES));
        if (regs.h.al > 2)
            break;
        if (regs.h.al == 0)
            info |= INFO_4_200_LINES;
        else if (regs.h.al == 2)
            info |= INFO_4_400_LINES;
        set_bda8(INFO_4, info);
        regs.h.al = supported;
        break;
    }
    case 0x31:
        if (regs.h.al <= 1) {
            uint8_t info = bda8(INFO_4);
            // AL=1 turns the loading of the default palette off.
            set_bda8(INFO_4, regs.h.al ? uint8_t(info | INFO_4_NO_PALETTE_LOAD) : uint8_t(info & ~INFO_4_NO_PALETTE_LOAD));
            regs.h.al = supported;
        }
        break;
    case 0x32:
        if (regs.h.al <= 1)
            regs.h.al = supported;
        break;
    case 0x33:
        if (regs.h.al <= 1) {
            uint8_t info = bda8(INFO_4);
            // Here the sense is reversed: AL=0 turns grey summing on and AL=1 turns it off. The
            // flag acts on the default palette a mode set loads.
            set_bda8(INFO_4, regs.h.al ? uint8_t(info & ~INFO_4_GREY_SUMMING) : uint8_t(info | INFO_4_GREY_SUMMING));
            regs.h.al = supported;
        }
        break;
    case 0x34:
        if (regs.h.al <= 1) {
            uint8_t info = bda8(INFO);
            // Again AL=0 enables: the stored bit means no emulation.
            set_bda8(INFO, regs.h.al ? uint8_t(info | INFO_NO_CURSOR_EMULATION) : uint8_t(info & ~INFO_NO_CURSOR_EMULATION));
            regs.h.al = supported;
        }
        break;
    case 0x36:
        if (regs.h.al <= 1) {
            screen_off(regs.h.al == 1);
            regs.h.al = supported;
        }
        break;
    case 0xF1: refresh_service(regs); break;
    case 0xF2:
        if (m_card.config().bios_memory_service) {
            regs.x.ax = 0x1212;
            // Memory in units of 64 KB: 2048 KB is reported as 32.
            regs.x.bx = uint16_t(m_card.config().memory_kb / 64);
        }
        break;
    default: break;
    }
    charge(service_time);
}

// The chip's refresh selection: BH the resolution (0 640x480, 1 800x600,
// 2 1024x768, 3 1280x1024); AL 00h or 02h selects CX, AL 03h returns it. CX is
// the rate in Hz; a rate the resolution does not offer selects the nearest one,
// and a small value (below 40, a rate code such as the 1 of the mode records)
// selects the resolution's standard rate. The selection takes effect at the next
// mode set of that resolution.
void VideoBios::refresh_service(dos::REGS& regs)
{
    unsigned index = regs.h.bh;
    auto table = refresh_timings(index);
    // A resolution without a table leaves the registers as they are, and AL without 12h shows that
    // the call was not taken. The check also comes before BH is used as an index into m_refresh.
    if (table.empty())
        return;
    switch (regs.h.al) {
    case 0x00:
    case 0x02: {
        unsigned want = regs.x.cx;
        size_t choice = default_refresh(index);
        if (want >= 40) {
            unsigned best = ~0u;
            for (size_t i = 0; i < table.size(); ++i) {
                // The nearest rate wins, and of two equally near the first in the table. If 60 and
                // 75 were offered, 70 would choose 75, 5 away against 10.
                unsigned d = unsigned(std::abs(int(table[i].refresh_hz) - int(want)));
                if (d < best) {
                    best = d;
                    choice = i;
                }
            }
        }
        m_refresh[index] = uint8_t(choice);
        // CX returns the rate really chosen, which may differ from the one asked for.
        regs.x.cx = table[choice].refresh_hz;
        regs.h.al = 0x12;
        break;
    }
    case 0x03:
        regs.x.cx = table[std::min<size_t>(m_refresh[index], table.size() - 1)].refresh_hz;
        regs.h.al = 0x12;
        break;
    default: break;
    }
}

void VideoBios::display_combination(dos::REGS& regs)
{
    // AL=0 reads the pair and AL=1 replaces it. Only these stored codes change, not the hardware.
    // AL=1Ah in return confirms the call; other values of AL come back as they were.
    if (regs.h.al == 0x00) {
        regs.h.bl = m_dcc_active;
        regs.h.bh = m_dcc_alternate;
        regs.h.al = 0x1A;
    } else if (regs.h.al == 0x01) {
        m_dcc_active = regs.h.bl;
        m_dcc_alternate = regs.h.bh;
        regs.h.al = 0x1A;
    }
    charge(service_time);
}

} // namespace ox3200
