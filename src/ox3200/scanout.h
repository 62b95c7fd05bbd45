// Scan-out: the picture the card displays, built from registers and memory the
// way the display pipeline would (memory fetch, attribute/palette or direct
// colour, pixel mask, DAC), with stages for the sprite and display list.
#pragma once

#include <cstdint>
#include <vector>

namespace ox3200 {

class Card;

// One displayed frame: the active area only. Each pixel is the 8-bit value the
// DAC drives for red, green and blue (6-bit palette entries shifted left by 2,
// 5-bit hi-colour fields shifted left by 3, true-colour bytes as they are).
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // width * height * 3, R, G, B
    uint8_t r(int x, int y) const { return rgb[(size_t(y) * width + x) * 3 + 0]; }
    uint8_t g(int x, int y) const { return rgb[(size_t(y) * width + x) * 3 + 1]; }
    uint8_t b(int x, int y) const { return rgb[(size_t(y) * width + x) * 3 + 2]; }
};

class ScanOut {
public:
    explicit ScanOut(Card& card);
    // Renders the frame as it is displayed now (blink phase from virtual time).
    Frame render() const;

private:
    Card& m_card;
};

} // namespace ox3200
