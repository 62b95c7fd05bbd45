/*
 * Overlays a 64 x 64 image of 2-bit pixels on the finished RGB lines. begin_frame() copies
 * position, presets, colours and the whole image, and returns false when there is nothing to show.
 * process_line() draws from those copies alone, so it needs a successful begin_frame() first, and
 * register or image changes during a frame wait for the next one. The accessors read the live
 * registers and apply the stuck bits, so faults reach the picture through them.
 */
#include "ox3200/chip/sprite.h"

#include "ox3200/card.h"
#include "ox3200/chip/clock_dac.h"
#include "ox3200/chip/config_space.h"
#include "ox3200/vga/crtc.h"
#include "ox3200/vga/crtc_fields.h"
#include "ox3200/vga/video_memory.h"

namespace ox3200 {

Sprite::Sprite(Card& card)
    : m_card(card)
{
}

bool Sprite::enabled() const { return m_card.config_space().sprite_enabled(); }

uint32_t Sprite::image_address() const
{
    auto const& crtc = m_card.crtc();
    uint32_t units = assemble(crtc_fields::cursor_location, [&](unsigned i) -> uint32_t { return crtc.value(i); });
    // The fault acts on the byte address, after the shift, so its bit numbers count from bit 0 of
    // that address; a stuck bit below 10 is masked away.
    return m_address_fault.apply(units << 10) & k_address_bits;
}

uint16_t Sprite::x() const { return uint16_t(m_x_fault.apply(m_card.config_space().sprite_x()) & k_x_bits); }

uint16_t Sprite::y() const { return uint16_t(m_y_fault.apply(m_card.config_space().sprite_y()) & k_y_bits); }

uint8_t Sprite::h_preset() const { return uint8_t(m_card.config_space().sprite_h_preset() & 0x3F); }

uint8_t Sprite::v_preset() const { return uint8_t(m_card.config_space().sprite_v_preset() & 0x3F); }

uint8_t Sprite::colour(unsigned n) const
{
    auto& dac = m_card.clock_dac();
    // Both colours share one word so that a single fault bit number can address either: bits 0-5
    // colour 0, bits 8-13 colour 1.
    uint32_t both = uint32_t(dac.sprite_colour(0)) | (uint32_t(dac.sprite_colour(1)) << 8);
    both = m_colour_fault.apply(both) & k_colour_bits;
    return uint8_t(both >> (8 * (n & 1)));
}

std::array<uint8_t, 3> Sprite::colour_rgb(uint8_t value)
{
    // Bits 5-4 red, 3-2 green, 1-0 blue. The sprite colour drives all eight
    // DAC bits: each 2-bit field repeated four times (00h, 55h, AAh, FFh; as
    // 6-bit DAC levels 00h, 15h, 2Ah, 3Fh).
    auto level = [](unsigned field) { return uint8_t((field & 3u) * 0x55u); };
    // Example: 36h is 11 01 10, giving FFh, 55h, AAh.
    return { level(value >> 4), level(value >> 2), level(value) };
}

// The DAC complements the six high bits it takes from the palette (or from a
// direct-colour pixel); the two low bits are driven 0.
uint8_t Sprite::invert_component(uint8_t dac8) { return uint8_t(~dac8 & 0xFCu); }

void Sprite::add_fault(SpriteFault const& fault)
{
    using Signal = SpriteFault::Signal;
    // A signal other than colour, X or Y lands on the address.
    Stuck& stuck = fault.signal == Signal::Colour ? m_colour_fault
        : fault.signal == Signal::X               ? m_x_fault
        : fault.signal == Signal::Y               ? m_y_fault
                                                  : m_address_fault;
    uint32_t const m = 1u << fault.bit;
    // Faults add up; a second one on the same bit replaces its level.
    stuck.mask |= m;
    stuck.value = fault.level ? stuck.value | m : stuck.value & ~m;
}

bool Sprite::begin_frame(ScanContext const& context, int width, int height)
{
    if (!enabled() || context.blank)
        return false;
    m_x = x();
    m_y = y();
    m_h_preset = h_preset();
    m_v_preset = v_preset();
    // Positions are never negative, so only the right and bottom edges can hide the sprite
    // entirely.
    if (m_x >= width || m_y >= height)
        return false;
    for (unsigned n = 0; n < 2; ++n)
        m_rgb[n] = colour_rgb(colour(n));
    auto const& vram = m_card.vram();
    uint32_t base = image_address();
    for (uint32_t i = 0; i < k_image_bytes; ++i)
        m_image[i] = vram.read(base + i);
    return true;
}

void Sprite::process_line(int y, uint8_t* rgb, int width)
{
    int line = y - m_y + m_v_preset;
    if (y < m_y || line >= k_size)
        return;
    uint8_t const* bytes = m_image.data() + size_t(line) * k_line_bytes;
    for (int column = m_h_preset; column < k_size; ++column) {
        int sx = m_x + column - m_h_preset;
        // sx only grows along the line, so the rest is off the right edge too.
        if (sx >= width)
            break;
        // Column 6 is in byte 1, bits 4-5.
        auto code = Code((bytes[column >> 2] >> (2 * (column & 3))) & 3);
        uint8_t* p = rgb + size_t(sx) * 3;
        switch (code) {
        case Colour0:
        case Colour1:
            // The code itself, 0 or 1, is the index into m_rgb.
            p[0] = m_rgb[code][0];
            p[1] = m_rgb[code][1];
            p[2] = m_rgb[code][2];
            break;
        case Transparent: break;
        case Invert:
            // Works on what earlier stages left in the line, so the sprite has to be drawn after
            // them.
            for (int c = 0; c < 3; ++c)
                p[c] = invert_component(p[c]);
            break;
        }
    }
}

} // namespace ox3200
