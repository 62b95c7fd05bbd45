// INT 10h AH=0Ch and 0Dh: write and read one pixel.
#include "ox3200/bios/video_bios_internal.h"

#include "ox3200/card.h"

namespace ox3200 {

using namespace bios_detail;

// ---------------------------------------------------------------------------
// Pixels

void VideoBios::set_pixel(uint8_t page, unsigned x, unsigned y, uint8_t colour, bool xor_mode)
{
    // The caller must have a mode set. Points outside the picture are dropped before any register
    // or memory is touched.
    if (x >= m_mode->width || y >= m_mode->height)
        return;
    uint32_t line = line_offset(page, y);
    switch (m_mode->kind) {
    case ModeKind::Planar:
    case ModeKind::MonoPlanar: {
        // Write mode 2 takes the colour from the low four bits of the written byte; function 18h
        // XORs it with the latches.
        prepare_planar_write(xor_mode ? 0x18 : 0x00);
        write_indexed(GC, 0x08, uint8_t(0x80 >> (x & 7)));
        uint32_t off = line + x / 8;
        // The read fills the latches, from which the seven pixels masked off are written back
        // unchanged; x = 10 gives mask 20h.
        vram_read(off);
        vram_write(off, colour);
        break;
    }
    case ModeKind::Cga4: {
        uint32_t off = line + x / 4;
        // The leftmost pixel is in the top bits: x & 3 of 1 gives a shift of 4.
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
        // Selects read mode 0, where a read returns the one plane named by GC 04h, so the colour
        // is gathered in four reads.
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
        // The pixel routines leave sequencer and graphics controller registers changed, hence the
        // save and restore around them.
        auto saved = save_state();
        // Bit 7 asks for XOR except in packed modes, where it belongs to the 256-colour index.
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

} // namespace ox3200
