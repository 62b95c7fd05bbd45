// Scan-out: the picture the card displays, built from registers and memory the
// way the display pipeline would (memory fetch, attribute/palette or direct
// colour, pixel mask, DAC), with stages for the sprite and display list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ox3200 {

class Card;
struct ScanRegs;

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
    uint8_t* line(int y) { return rgb.data() + size_t(y) * width * 3; }
    bool operator==(Frame const&) const = default; // the same picture
};

// What the base picture was built from, for the stages that follow it.
struct ScanContext {
    bool blank = false;      // screen off, sync off or palette source clear
    bool linear = false;     // pixels read linearly (chain-4 or direct colour)
    int bytes_per_pixel = 1; // of linear pixels
    uint32_t line_start = 0; // linear byte of line 0 (linear pixels)
    uint32_t pitch = 0;      // bytes from line to line (linear pixels)
    // The 256 palette colours as the DAC drives them (pixel mask applied), R G B.
    std::array<uint8_t, 256 * 3> palette_rgb {};
};

// A stage that changes the picture after the base picture is built. Each
// stage runs over the frame once per render, line by line.
class ScanStage {
public:
    virtual ~ScanStage() = default;
    // Called before the first line; returning false skips the stage this frame.
    virtual bool begin_frame(ScanContext const& context, int width, int height) = 0;
    // Line y: `width` pixels of R, G, B.
    virtual void process_line(int y, uint8_t* rgb, int width) = 0;
};

// Where a stage sits in the pipeline: the display list composes windows over
// the base picture, the sprite overlays the composed picture.
enum class StageSlot : uint8_t { DisplayList = 0, Sprite = 1 };

// The text screen as displayed (characters and attributes from the start
// address on), for hosts that show text rather than pixels.
struct TextScreen {
    bool text_mode = false;
    int columns = 0;
    int rows = 0;
    std::vector<uint16_t> cells; // character | attribute << 8, row-major
    int cursor_column = -1;      // -1: no cursor shown on the screen
    int cursor_row = -1;
    // Attribute bit 7 blinks (else it is background intensity).
    bool blink = false;
    // The sixteen attribute colours as the DAC drives them, R G B.
    std::array<std::array<uint8_t, 3>, 16> colours {};
    uint16_t cell(int column, int row) const { return cells[size_t(row) * columns + column]; }
};

class ScanOut {
public:
    explicit ScanOut(Card& card);
    ~ScanOut();
    // Renders the frame as it is displayed now (blink phase from virtual time).
    Frame render() const;
    // Renders into `frame`, reusing its storage.
    void render_into(Frame& frame) const;
    // The frame as displayed now, rendered again only when something that
    // shapes it changed since the last call (always, with the machine's
    // shortcuts off). Valid until the next call.
    Frame const& current_frame();
    // The same frame, to keep: a later render goes to other storage while
    // anyone holds this one, so it never changes under its holder.
    std::shared_ptr<Frame const> shared_frame();
    // Counts the renders current_frame() made.
    uint64_t frame_generation() const { return m_frame_generation; }
    // The character cells the screen shows.
    TextScreen text_screen() const;

    // Installs (or with nullptr removes) the unit in `slot`; not owned.
    void set_stage(StageSlot slot, ScanStage* stage) { m_stages[size_t(slot)] = stage; }

private:
    void render_regs(ScanRegs const& regs, Frame& frame) const;
    // Storage for the next render: one nobody else holds any more, or new.
    std::shared_ptr<Frame> free_frame();

    Card& m_card;
    std::array<ScanStage*, 2> m_stages {};
    // current_frame(): the picture and what it was rendered from; earlier
    // pictures still held elsewhere, whose storage is reused once let go.
    std::shared_ptr<Frame> m_frame;
    std::vector<std::shared_ptr<Frame>> m_held;
    bool m_frame_valid = false;
    std::unique_ptr<ScanRegs> m_frame_regs;
    uint64_t m_frame_vram = 0;
    uint64_t m_frame_epoch = 0;
    uint64_t m_frame_generation = 0;
};

} // namespace ox3200
