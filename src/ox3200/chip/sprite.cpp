#include "ox3200/chip/sprite.h"

#include "ox3200/card.h"
#include "ox3200/chip/clock_dac.h"
#include "ox3200/chip/config_space.h"
#include "ox3200/vga/crtc.h"
#include "ox3200/vga/video_memory.h"

#include <charconv>

namespace ox3200 {

namespace {

// The register bits the display path reads.
constexpr uint32_t k_colour_bits = 0x3F3F; // two 6-bit colours
constexpr uint32_t k_x_bits = 0xFFFF;
constexpr uint32_t k_y_bits = 0x0FFF;
constexpr uint32_t k_address_bits = 0x03FF'FC00; // CRTC 0Eh/0Fh << 10

} // namespace

Sprite::Sprite(Card& card)
    : m_card(card)
{
}

bool Sprite::enabled() const { return m_card.config_space().sprite_enabled(); }

uint32_t Sprite::image_address() const
{
    auto& crtc = m_card.crtc();
    uint32_t units = (uint32_t(crtc.value(0x0E)) << 8) | crtc.value(0x0F);
    return m_address_fault.apply(units << 10) & k_address_bits;
}

uint16_t Sprite::x() const { return uint16_t(m_x_fault.apply(m_card.config_space().sprite_x()) & k_x_bits); }

uint16_t Sprite::y() const { return uint16_t(m_y_fault.apply(m_card.config_space().sprite_y()) & k_y_bits); }

uint8_t Sprite::h_preset() const { return uint8_t(m_card.config_space().sprite_h_preset() & 0x3F); }

uint8_t Sprite::v_preset() const { return uint8_t(m_card.config_space().sprite_v_preset() & 0x3F); }

uint8_t Sprite::colour(unsigned n) const
{
    auto& dac = m_card.clock_dac();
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
    return { level(value >> 4), level(value >> 2), level(value) };
}

// The DAC complements the six high bits it takes from the palette (or from a
// direct-colour pixel); the two low bits are driven 0.
uint8_t Sprite::invert_component(uint8_t dac8) { return uint8_t(~dac8 & 0xFCu); }

std::string Sprite::add_fault(std::string const& fault, std::string_view rest)
{
    struct Target {
        std::string_view name;
        Stuck* stuck;
        uint32_t bits;
        char const* range;
    };
    Target const targets[] = {
        { "colour", &m_colour_fault, k_colour_bits, "0-5 (colour 0) or 8-13 (colour 1)" },
        { "x", &m_x_fault, k_x_bits, "0-15" },
        { "y", &m_y_fault, k_y_bits, "0-11" },
        { "address", &m_address_fault, k_address_bits, "10-25 (the image address is in 1 KB units)" },
    };
    auto usage = [&] {
        return "fault '" + fault
            + "': expected sprite:colour.bitN=L, sprite:x.bitN=L, sprite:y.bitN=L or "
              "sprite:address.bitN=L (L = 0 or 1)";
    };
    auto dot = rest.find('.');
    if (dot == std::string_view::npos)
        return usage();
    auto name = rest.substr(0, dot);
    auto bit_text = rest.substr(dot + 1);
    Target const* target = nullptr;
    for (auto const& t : targets)
        if (t.name == name)
            target = &t;
    if (!target)
        return "fault '" + fault + "': no sprite signal '" + std::string(name) + "' (colour, x, y or address)";
    auto eq = bit_text.find('=');
    if (!bit_text.starts_with("bit") || eq == std::string_view::npos)
        return usage();
    auto number = bit_text.substr(3, eq - 3);
    unsigned bit = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), bit);
    if (number.empty() || ec != std::errc {} || end != number.data() + number.size())
        return "fault '" + fault + "': bad bit number '" + std::string(number) + "'";
    auto level = bit_text.substr(eq + 1);
    if (level != "0" && level != "1")
        return "fault '" + fault + "': stuck level must be 0 or 1, got '" + std::string(level) + "'";
    if (bit >= 32 || !(target->bits & (1u << bit)))
        return "fault '" + fault + "': the sprite " + std::string(name) + " has bits " + target->range + ", no bit "
            + std::to_string(bit);
    target->stuck->mask |= 1u << bit;
    if (level == "1")
        target->stuck->value |= 1u << bit;
    else
        target->stuck->value &= ~(1u << bit);
    return {};
}

bool Sprite::begin_frame(ScanContext const& context, int width, int height)
{
    if (!enabled() || context.blank)
        return false;
    m_x = x();
    m_y = y();
    m_h_preset = h_preset();
    m_v_preset = v_preset();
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
        if (sx >= width)
            break;
        auto code = Code((bytes[column >> 2] >> (2 * (column & 3))) & 3);
        uint8_t* p = rgb + size_t(sx) * 3;
        switch (code) {
        case Colour0:
        case Colour1:
            p[0] = m_rgb[code][0];
            p[1] = m_rgb[code][1];
            p[2] = m_rgb[code][2];
            break;
        case Transparent: break;
        case Invert:
            for (int c = 0; c < 3; ++c)
                p[c] = invert_component(p[c]);
            break;
        }
    }
}

} // namespace ox3200
