// --display term: the screen on the controlling terminal, on its alternate
// screen (the terminal's own text comes back at the end). Text modes are shown
// cell for cell with 24-bit ANSI colours; graphics modes as a reduced picture of
// half-block characters (two pixels rows per character, each the average colour
// of its block). Cleared at each change of mode or terminal size; a terminal
// smaller than a text screen shows what fits and says so on its last line.
// Redrawn on the display's own beat (frame_ticker.h): every frame when paced
// to the wall clock, else at most 30 times a wall-clock second, whatever the
// program does. The terminal's keys go to the machine's keyboard: F1-F10
// (xterm, rxvt and Linux console encodings, and Esc followed by a digit: Esc 1
// to Esc 9 for F1-F9, Esc 0 for F10), Esc, Enter and the printable characters.
#pragma once

#include "host/frame_ticker.h"
#include "host/frontend.h"
#include "ox3200/display/scanout.h"
#include "pc/keyboard.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Decodes the bytes a terminal sends into keystrokes.
class TerminalKeys {
public:
    // Feeds bytes; complete keys come out of take().
    void feed(std::string_view bytes);
    // An Esc byte with nothing after it for a while is the Esc key.
    void flush_escape();
    bool escape_pending() const { return !m_pending.empty(); }
    std::optional<pc::KeyStroke> take();

private:
    void decode();
    std::string m_pending;
    std::vector<pc::KeyStroke> m_keys;
};

// The picture as terminal text: `columns` x `rows` character cells at most.
std::string terminal_picture(ox3200::Frame const& frame, int columns, int rows);
// The text screen as terminal text in the blink phases of frame `frame`
// (characters: period 32 frames, the cursor shown as an inverted cell: 16),
// on a terminal of `columns` x `rows`: what does not fit is left out, and the
// last line then says so.
std::string terminal_text(ox3200::TextScreen const& screen, uint64_t frame, int columns = 1000, int rows = 1000);

class TerminalFrontend final : public Frontend {
public:
    TerminalFrontend();
    ~TerminalFrontend() override;
    void start(pc::Machine& machine, ox3200::Card& card) override;
    void key_wait() override;
    void key_poll() override;
    void finish() override;

private:
    enum class Wait { No, Yes };
    void redraw();
    void read_keys(Wait wait);
    void restore();

    pc::Machine* m_machine = nullptr;
    ox3200::Card* m_card = nullptr;
    TerminalKeys m_keys;
    bool m_raw = false;
    bool m_output_failed = false; // standard output refused a write: nothing more goes to it
    void write_screen(std::string const& text);
    bool m_input_open = true;
    std::string m_last_output;
    std::string m_last_kind;                       // the mode and terminal size drawn last
    uint64_t m_last_generation = UINT64_MAX;       // graphics: the scan-out's render drawn last
    std::optional<ox3200::TextScreen> m_last_text; // text: the screen drawn last
    uint64_t m_last_blink = 0;                     // and the frame it was drawn in
    std::unique_ptr<FrameTicker> m_ticker;
};

} // namespace host
