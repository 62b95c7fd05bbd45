// The video BIOS: ROM image, power-on, INT 10h dispatch, and the port,
// memory and data-area access every service uses.
#include "ox3200/bios/video_bios_internal.h"

#include "ox3200/card.h"
#include "ox3200/chip/config_space.h"
#include "ox3200/bios/fonts.h"

#include <algorithm>
#include <cstring>

namespace ox3200 {

using namespace bios_detail;

VideoBios::VideoBios(Card& card)
    : m_card(card)
{
    // Starts each of the four resolution indices on its default timing. power_on() runs the same
    // loop, so refresh choices do not survive a power-on.
    for (unsigned i = 0; i < 4; ++i)
        m_refresh[i] = uint8_t(default_refresh(i));
}

// ---------------------------------------------------------------------------
// ROM image

std::vector<uint8_t> VideoBios::rom_image() const
{
    // Zero filled, so gaps between the tables read as 00h and the checksum is the same for the
    // same configuration.
    std::vector<uint8_t> rom(rom_size, 0x00);
    rom[0] = 0x55;
    rom[1] = 0xAA;
    // Option ROM length in 512-byte units: 8000h / 512 = 64.
    rom[2] = uint8_t(rom_size / 512);
    // Initialisation entry: a near jump to a far return (the BIOS runs natively).
    constexpr uint16_t init = 0x00A0;
    rom[3] = 0xE9;
    // A near jump counts from the byte after its three-byte instruction, here offset 6. A0h - 6 =
    // 9Ah, stored low byte first.
    rom[4] = uint8_t((init - 6) & 0xFF);
    rom[5] = uint8_t((init - 6) >> 8);
    rom[init] = 0xCB;
    char const* id = "Orvik OX3200 Video BIOS";
    std::memcpy(rom.data() + 0x40, id, std::strlen(id));
    // Fixed-width field: longer text is cut and shorter text padded with spaces, so a configured
    // string can't run into the bytes after it.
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
    // The bytes of an option ROM must add up to 0 modulo 256. The last byte makes up the
    // difference, so it has to be computed after everything else is in place. A sum of F0h gives
    // 10h; a sum of 0 gives 100h, which the cast turns into 0.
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

// Bit 0 of the miscellaneous output register moves the CRTC between 3D4h (colour) and 3B4h (mono).
// It is read on every call, so a mode set that flips it needs no cached port updated.
uint16_t VideoBios::crtc_port() { return (in(MISC_READ)&0x01) ? 0x3D4 : 0x3B4; }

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

// The attribute controller takes index and data through one port and toggles between them. Reading
// the status port (CRTC base + 6, so 3DAh or 3BAh) resets the toggle to index. An index without
// bit 5 blanks the display, hence the closing 20h, and the last status read leaves the toggle at
// index for whoever writes next.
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

uint8_t VideoBios::read_atc(uint8_t index)
{
    uint16_t status = uint16_t(crtc_port() + 6);
    in(status);
    out(ATC, index);
    uint8_t v = in(ATC + 1);
    // Reading the data port does not move the toggle, so without this reset the 20h below would be
    // stored as data in the selected register.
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

// The DAC steps to the next entry after the third byte, so all three must be written, in this
// order. Values go out unscaled.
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
    // CRTC 21h supplies the high byte of the port: a value of 02h puts the index at 0268h and the
    // data at 0269h. These writes go to the configuration window directly, not through out().
    uint16_t base = uint16_t(read_crtc(0x21) << 8);
    pc::PortDevice& window = m_card.config_window();
    window.io_write8(uint16_t(base | 0x68), 0x01);
    window.io_write8(uint16_t(base | 0x69), uint8_t(word & 0xFF));
    window.io_write8(uint16_t(base | 0x69), uint8_t(word >> 8));
}

// Changes only bit 5 of the sequencer's clocking mode register; the other bits hold the character
// clock and must survive.
void VideoBios::screen_off(bool off)
{
    uint8_t v = read_indexed(SEQ, 0x01);
    write_indexed(SEQ, 0x01, off ? uint8_t(v | 0x20) : uint8_t(v & ~0x20));
}

uint8_t VideoBios::mem_read(uint32_t linear) { return m_card.mem_read8(linear); }
void VideoBios::mem_write(uint32_t linear, uint8_t value) { m_card.mem_write8(linear, value); }

// Captures what a service may disturb while drawing: index registers, map mask, graphics
// controller and banks. The index registers come first because read_indexed() overwrites them.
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
    // The caller may have written the bank ports itself, so the cached values are dropped and the
    // next select_bank() is sure to write.
    m_read_bank = m_write_bank = -1;
    return s;
}

// Mirror of save_state(): the index registers go last, since each write_indexed() changes them.
// The bank cache is dropped again because the ports now hold the caller's banks.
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

// Never 0, even while the data area is still blank, so the result can be used as a divisor.
unsigned VideoBios::columns() { return std::max<unsigned>(1, bda16(CRT_COLUMNS)); }
// The data area holds the last row number: 24 means 25 rows.
unsigned VideoBios::rows() { return unsigned(bda8(ROWS)) + 1; }

ScanLines VideoBios::scan_lines()
{
    // The 400-line bit wins if both are set; with neither, the answer is 350.
    uint8_t info = bda8(INFO_4);
    if (info & INFO_4_400_LINES)
        return ScanLines::L400;
    if (info & INFO_4_200_LINES)
        return ScanLines::L200;
    return ScanLines::L350;
}

void VideoBios::charge(pc::Nanos time) { m_card.machine().clock().advance(time); }

void VideoBios::set_vector(uint8_t vector, uint16_t segment, uint16_t offset)
{
    // Real-mode vectors are four bytes, offset before segment: vector 43h lies at 10Ch.
    uint8_t* p = m_card.machine().ram() + vector * 4u;
    p[0] = uint8_t(offset);
    p[1] = uint8_t(offset >> 8);
    p[2] = uint8_t(segment);
    p[3] = uint8_t(segment >> 8);
}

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
    // Only an empty display field is filled in from the machine's configuration; a value already
    // there decides between mono (both bits set) and colour.
    if ((equip & 0x30) == 0) {
        equip = uint8_t((equip & ~0x30) | ((machine.config().initial_video & 3) << 4));
        set_bda8(EQUIP_FLAG, equip);
    }
    bool mono = (equip & 0x30) == 0x30;
    set_bda8(INFO, mono ? 0x62 : 0x60);
    set_bda8(INFO_3, mono ? 0xFB : 0xF9);
    set_bda8(INFO_4, INFO_4_400_LINES | 0x01);
    m_dcc_active = mono ? 0x07 : 0x08;
    switch (m_card.config().separate) {
    case SeparateAdapter::Mda: m_dcc_alternate = 0x01; break;
    case SeparateAdapter::Cga: m_dcc_alternate = 0x02; break;
    case SeparateAdapter::None: m_dcc_alternate = 0x00; break;
    }
    for (unsigned i = 0; i < 4; ++i)
        m_refresh[i] = uint8_t(default_refresh(i));
    // Vector 1Fh covers characters 128 to 255 only, hence 128 x 8 = 400h bytes into the 8x8 font;
    // vector 43h points at its start.
    set_vector(0x1F, rom_segment, uint16_t(rom_font8_offset + 0x400));
    set_vector(0x43, rom_segment, rom_font8_offset);
    // The result is dereferenced directly, so the mode table must hold 03h and 07h at 400 lines.
    auto mode = find_mode(mono ? 0x07 : 0x03, ScanLines::L400);
    set_mode_def(*mode, ClearMemory::Yes);
}

// ---------------------------------------------------------------------------
// Dispatch

void VideoBios::interrupt(uint8_t vector, dos::REGS& regs)
{
    m_card.picture_changed();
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
    // teletype() takes plain values instead of registers, so saving state and charging time happen
    // here. The page comes from the data area; BH is ignored.
    case 0x0E: {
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
    // An unknown function costs time but leaves the registers as they were.
    default: charge(service_time); break;
    }
}

// ---------------------------------------------------------------------------
// Video memory through the CPU window

// Bank registers: 3CDh read bank low in bits 7-4, write bank low in bits 3-0;
// 3CBh the high bits in bits 5-4 (read) and 1-0 (write).
void VideoBios::select_bank(unsigned read_bank, unsigned write_bank)
{
    if (int(read_bank) == m_read_bank && int(write_bank) == m_write_bank)
        return;
    // Read bank 12h with write bank 21h gives 21h in the low register and 12h in the high one. The
    // read bank's bits 5-4 are already in position; the write bank's move down by four.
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
        // Keeps the current write bank, so a copy between two banks doesn't reprogram the
        // registers for every byte. If it is unknown, both get the same bank. Offset 2A123h
        // selects bank 2 and reads AA123h.
        select_bank(bank, m_write_bank < 0 ? bank : unsigned(m_write_bank));
        return mem_read(0xA0000 + (offset & 0xFFFF));
    }
    // Outside A000h the offset wraps within 32 KB; before the first mode set, B800h is assumed.
    return mem_read((uint32_t(m_mode ? m_mode->segment : 0xB800) << 4) + (offset & 0x7FFF));
}

void VideoBios::vram_write(uint32_t offset, uint8_t value)
{
    if (m_mode && m_mode->segment == 0xA000) {
        unsigned bank = offset >> 16;
        // As in vram_read() with the roles swapped: the read bank stays where it was.
        select_bank(m_read_bank < 0 ? bank : unsigned(m_read_bank), bank);
        mem_write(0xA0000 + (offset & 0xFFFF), value);
        return;
    }
    mem_write((uint32_t(m_mode ? m_mode->segment : 0xB800) << 4) + (offset & 0x7FFF), value);
}

} // namespace ox3200
