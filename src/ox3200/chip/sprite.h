// The hardware sprite: a 64 x 64 overlay of 2-bit pixels that the DAC mixes
// into the displayed picture after the display-list composition.
//
// While CRT_DISP_FEAT bit 0 is set, CRTC 0Eh/0Fh hold the image address in
// 1 KB units (the text cursor is gone). The image is 64 lines of 16 bytes,
// pixel 0 of a byte in bits 0-1. Codes: 00 colour 0, 01 colour 1, 10
// transparent, 11 the picture under it inverted. The colours are the two bytes
// of CLKDAC_SPRITE_CLR, 6-bit values read as 2-2-2 RGB (each field drives its
// DAC component as the field repeated: 00h, 55h, AAh, FFh); the inverting code
// complements the six high bits of each DAC component under it. The sprite's top-left
// image pixel shown sits at column SPRITE_HOR_POS, line SPRITE_VER_POS; the
// presets (SPRITE_HOR_PRESET, SPRITE_VERT_PRESET) give the first image column
// and line shown, so a sprite can be cut at its left or top edge.
#pragma once

#include "ox3200/display/scanout.h"
#include "ox3200/faults/fault_types.h"

#include <array>
#include <cstdint>

namespace ox3200 {

class Card;

class Sprite final : public ScanStage {
public:
    static constexpr int k_size = 64;            // pixels and lines
    static constexpr uint32_t k_line_bytes = 16; // four pixels a byte
    static constexpr uint32_t k_image_bytes = k_size * k_line_bytes;

    enum Code : uint8_t { Colour0 = 0, Colour1 = 1, Transparent = 2, Invert = 3 };

    explicit Sprite(Card& card);

    // As the display sees them (stuck bits applied).
    bool enabled() const;
    uint32_t image_address() const; // byte address in video memory
    uint16_t x() const;
    uint16_t y() const;
    uint8_t h_preset() const;
    uint8_t v_preset() const;
    uint8_t colour(unsigned n) const; // 6-bit colour 0 or 1

    // The 8-bit R, G, B the DAC drives for a 6-bit 2-2-2 colour value.
    static std::array<uint8_t, 3> colour_rgb(uint8_t value);
    // One 8-bit DAC component as the inverting code shows it.
    static uint8_t invert_component(uint8_t dac8);

    // The register bits the display path reads of each signal.
    static constexpr uint32_t k_colour_bits = 0x3F3F; // two 6-bit colours
    static constexpr uint32_t k_x_bits = 0xFFFF;
    static constexpr uint32_t k_y_bits = 0x0FFF;
    static constexpr uint32_t k_address_bits = 0x03FF'FC00; // CRTC 0Eh/0Fh << 10

    // A bit of a signal stuck on the display path.
    void add_fault(SpriteFault const& fault);

    // ScanStage.
    bool begin_frame(ScanContext const& context, int width, int height) override;
    void process_line(int y, uint8_t* rgb, int width) override;

private:
    struct Stuck {
        uint32_t mask = 0;
        uint32_t value = 0;
        uint32_t apply(uint32_t v) const { return (v & ~mask) | (value & mask); }
    };

    Card& m_card;
    Stuck m_colour_fault;
    Stuck m_x_fault;
    Stuck m_y_fault;
    Stuck m_address_fault;

    // Taken at the start of each frame.
    int m_x = 0;
    int m_y = 0;
    int m_h_preset = 0;
    int m_v_preset = 0;
    std::array<std::array<uint8_t, 3>, 2> m_rgb {};
    std::array<uint8_t, k_image_bytes> m_image {};
};

} // namespace ox3200
