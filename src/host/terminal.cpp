#include "host/terminal.h"

#include "host/frontends.h"
#include "host/signals.h"
#include "host/text.h"
#include "ox3200/card.h"
#include "ox3200/vga/display_timing.h"
#include "pc/machine.h"

#include <fmt/format.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

// An Esc byte alone for this long is the Esc key; long enough that Esc then a
// digit typed by hand is still read as a function key.
constexpr int escape_timeout_ms = 400;

// The terminal's settings before raw mode, restored on every way out.
termios g_saved {};
bool g_saved_valid = false;

void restore_saved_terminal()
{
    if (g_saved_valid)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
}

// A second signal ends the process at once: the terminal gets its settings
// back first (async-signal-safe calls only).
void restore_at_forced_end()
{
    restore_saved_terminal();
    static char const reset[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
    [[maybe_unused]] auto n = ::write(STDOUT_FILENO, reset, sizeof reset - 1);
}

void colour(std::string& out, char const* kind, uint8_t const* rgb)
{
    out += fmt::format("\x1b[{};2;{};{};{}m", kind, rgb[0], rgb[1], rgb[2]);
}

// 0, or the error that stopped the write.
int write_all(std::string const& s)
{
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(STDOUT_FILENO, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += size_t(n);
    }
    return 0;
}

void terminal_size(int& columns, int& rows)
{
    winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        columns = ws.ws_col;
        rows = ws.ws_row;
    } else {
        columns = 80;
        rows = 25;
    }
}

} // namespace

void TerminalKeys::feed(std::string_view bytes)
{
    m_pending.append(bytes);
    decode();
}

void TerminalKeys::flush_escape()
{
    if (m_pending.empty())
        return;
    if (m_pending[0] == 0x1B) {
        m_keys.push_back(pc::key_for_char(0x1B));
        m_pending.erase(0, 1);
    }
    decode();
}

std::optional<pc::KeyStroke> TerminalKeys::take()
{
    if (m_keys.empty())
        return std::nullopt;
    pc::KeyStroke k = m_keys.front();
    m_keys.erase(m_keys.begin());
    return k;
}

void TerminalKeys::decode()
{
    while (!m_pending.empty()) {
        unsigned char c = uint8_t(m_pending[0]);
        if (c != 0x1B) {
            m_pending.erase(0, 1);
            if (c == '\r' || c == '\n')
                m_keys.push_back(pc::key_for_char('\r'));
            else if (c == 0x7F || c == 0x08)
                m_keys.push_back(pc::KeyStroke { 0x08, 0x0E });
            else if (c >= 0x20 && c < 0x7F)
                m_keys.push_back(pc::key_for_char(char(c)));
            continue;
        }
        if (m_pending.size() < 2)
            return; // a lone Esc so far: the key, or the start of a sequence
        char intro = m_pending[1];
        if (intro >= '0' && intro <= '9') {
            // Esc then a digit: F1-F9, Esc 0 F10 (for terminals whose F-keys
            // the desktop keeps for itself).
            int fkey = intro == '0' ? 10 : intro - '0';
            m_keys.push_back(pc::KeyStroke { 0, uint8_t(pc::scan_f1 + fkey - 1) });
            m_pending.erase(0, 2);
            continue;
        }
        if (intro == '[' && m_pending.size() >= 3 && m_pending[2] == '[') {
            // The Linux console's F1-F5: ESC [ [ A to E.
            if (m_pending.size() < 4)
                return;
            char c = m_pending[3];
            m_pending.erase(0, 4);
            if (c >= 'A' && c <= 'E')
                m_keys.push_back(pc::KeyStroke { 0, uint8_t(pc::scan_f1 + (c - 'A')) });
            continue;
        }
        if (intro != '[' && intro != 'O') {
            // Esc followed by an ordinary byte: the Esc key, then that byte.
            m_keys.push_back(pc::key_for_char(0x1B));
            m_pending.erase(0, 1);
            continue;
        }
        // A control sequence: ESC [ params final, or ESC O final.
        size_t end = 2;
        while (end < m_pending.size() && !(m_pending[end] >= 0x40 && m_pending[end] <= 0x7E))
            ++end;
        if (end >= m_pending.size())
            return; // incomplete
        std::string body = m_pending.substr(2, end - 2);
        char final = m_pending[end];
        m_pending.erase(0, end + 1);
        // Modifiers (ESC [ 18 ; 2 ~, ESC [ 1 ; 5 P) do not change the key.
        int number = std::atoi(body.c_str());
        int fkey = 0;
        if (final == '~') {
            // F5 15, F6 17, F7 18, F8 19, F9 20, F10 21.
            static constexpr int codes[] = { 11, 12, 13, 14, 15, 17, 18, 19, 20, 21 };
            for (int i = 0; i < 10; ++i)
                if (codes[i] == number)
                    fkey = i + 1;
        } else if (final >= 'P' && final <= 'S') {
            fkey = final - 'P' + 1; // F1-F4
        } else if (final == 'M' && intro == 'O') {
            m_keys.push_back(pc::key_for_char('\r')); // keypad Enter
        }
        if (fkey)
            m_keys.push_back(pc::KeyStroke { 0, uint8_t(pc::scan_f1 + fkey - 1) });
    }
}

std::string terminal_text(ox3200::TextScreen const& screen, uint64_t frame, int columns, int rows)
{
    bool const blink_phase_on = (frame & 16u) == 0;
    bool const cursor_phase_on = (frame & 8u) == 0;
    bool const clipped = screen.columns > columns || screen.rows > rows;
    // The last line of a terminal too small is the warning's.
    int const shown_rows = std::min(screen.rows, clipped ? rows - 1 : rows);
    int const shown_columns = std::min(screen.columns, columns);
    std::string out;
    for (int r = 0; r < shown_rows; ++r) {
        out += fmt::format("\x1b[{};1H", r + 1);
        int last_fg = -1, last_bg = -1;
        for (int c = 0; c < shown_columns; ++c) {
            uint16_t cell = screen.cell(c, r);
            uint8_t ch = uint8_t(cell);
            uint8_t attr = uint8_t(cell >> 8);
            int fg = attr & 0x0F;
            int bg = attr >> 4;
            if (screen.blink) {
                if ((bg & 8) && !blink_phase_on)
                    fg = bg & 7;
                bg &= 7;
            }
            if (r == screen.cursor_row && c == screen.cursor_column && cursor_phase_on)
                std::swap(fg, bg);
            if (fg != last_fg)
                colour(out, "38", screen.colours[size_t(fg)].data()), last_fg = fg;
            if (bg != last_bg)
                colour(out, "48", screen.colours[size_t(bg)].data()), last_bg = bg;
            append_cp437(out, ch);
        }
        out += "\x1b[0m\x1b[K";
    }
    if (clipped && rows > 0) {
        std::string note = fmt::format(" terminal {}x{} is smaller than the {}x{} screen: enlarge it to see all ",
            columns, rows, screen.columns, screen.rows);
        out += fmt::format("\x1b[{};1H\x1b[7m{}\x1b[0m\x1b[K", rows, note.substr(0, size_t(std::max(0, columns))));
    }
    return out;
}

std::string terminal_picture(ox3200::Frame const& frame, int columns, int rows)
{
    std::string out;
    if (frame.width <= 0 || frame.height <= 0 || columns <= 0 || rows <= 0)
        return out;
    // Each half-block is an s x s square of pixels.
    int s = std::max({ (frame.width + columns - 1) / columns, (frame.height + 2 * rows - 1) / (2 * rows), 1 });
    int const sx = s, sy = s;
    int out_cols = (frame.width + sx - 1) / sx;
    int out_rows = (frame.height + 2 * sy - 1) / (2 * sy);
    auto average = [&](int x0, int y0, uint8_t* rgb) {
        unsigned sum[3] = { 0, 0, 0 };
        unsigned n = 0;
        for (int y = y0; y < std::min(y0 + sy, frame.height); ++y)
            for (int x = x0; x < std::min(x0 + sx, frame.width); ++x, ++n)
                for (int c = 0; c < 3; ++c)
                    sum[c] += frame.rgb[(size_t(y) * frame.width + x) * 3 + c];
        for (int c = 0; c < 3; ++c)
            rgb[c] = uint8_t(n ? sum[c] / n : 0);
    };
    for (int r = 0; r < out_rows; ++r) {
        out += fmt::format("\x1b[{};1H", r + 1);
        for (int c = 0; c < out_cols; ++c) {
            uint8_t top[3], bottom[3];
            average(c * sx, 2 * r * sy, top);
            average(c * sx, (2 * r + 1) * sy, bottom);
            colour(out, "38", top);
            colour(out, "48", bottom);
            out += "\u2580";
        }
        out += "\x1b[0m\x1b[K";
    }
    return out;
}

TerminalFrontend::TerminalFrontend() = default;

TerminalFrontend::~TerminalFrontend() { restore(); }

void TerminalFrontend::start(pc::Machine& machine, ox3200::Card& card)
{
    m_machine = &machine;
    m_card = &card;
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_saved) == 0) {
        g_saved_valid = true;
        termios raw = g_saved;
        raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
        raw.c_iflag &= tcflag_t(~(IXON | ICRNL));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
            m_raw = true;
            on_forced_end(restore_at_forced_end);
        }
    }
    // The alternate screen: the terminal's own lines come back at the end.
    write_screen("\x1b[?1049h\x1b[?25l\x1b[2J");
    redraw();
    m_ticker = std::make_unique<FrameTicker>(machine, card, [this](bool draw) {
        if (!draw)
            return;
        read_keys(Wait::No);
        redraw();
    });
}

// The screen is the run's only output here: when it cannot be shown the run
// ends, as with any other output that cannot be written.
void TerminalFrontend::write_screen(std::string const& text)
{
    if (m_output_failed)
        return;
    if (int error = write_all(text)) {
        m_output_failed = true;
        restore();
        throw OutputError { std::string("cannot show the screen on standard output: ") + std::strerror(error) };
    }
}

void TerminalFrontend::key_poll() { read_keys(Wait::No); }

void TerminalFrontend::key_wait()
{
    redraw();
    read_keys(Wait::Yes);
}

void TerminalFrontend::finish()
{
    redraw();
    restore();
}

void TerminalFrontend::restore()
{
    m_ticker.reset();
    if (m_raw) {
        restore_saved_terminal();
        g_saved_valid = false;
        m_raw = false;
        on_forced_end(nullptr);
    }
    if (m_machine) {
        if (!m_output_failed)
            write_all("\x1b[0m\x1b[?25h\x1b[?1049l");
        m_machine = nullptr;
    }
}

void TerminalFrontend::redraw()
{
    if (!m_card)
        return;
    int columns = 80, rows = 25;
    terminal_size(columns, rows);
    ox3200::TextScreen screen = m_card->scanout().text_screen();
    std::string out;
    std::string kind;
    if (screen.text_mode) {
        // The card's blink phases run on its frames; only a change is drawn.
        uint64_t frame = m_card->timing().position(m_card->now()).frame;
        bool same = m_last_text && screen.cells == m_last_text->cells
            && screen.cursor_row == m_last_text->cursor_row && screen.cursor_column == m_last_text->cursor_column
            && screen.colours == m_last_text->colours && ((frame ^ m_last_blink) & 24u) == 0;
        kind = fmt::format("text {}x{} on {}x{}", screen.columns, screen.rows, columns, rows);
        if (same && kind == m_last_kind)
            return;
        out = terminal_text(screen, frame, columns, rows);
        m_last_blink = frame;
        m_last_text = std::move(screen);
    } else {
        m_last_text.reset();
        // The scan-out renders again only when the picture changed.
        ox3200::Frame const& frame = m_card->scanout().current_frame();
        uint64_t generation = m_card->scanout().frame_generation();
        kind = fmt::format("graphics {}x{} on {}x{}", frame.width, frame.height, columns, rows);
        if (kind == m_last_kind && generation == m_last_generation)
            return;
        m_last_generation = generation;
        out = terminal_picture(frame, columns, rows - 1);
    }
    bool fresh = kind != m_last_kind;
    if (!fresh && out == m_last_output)
        return;
    m_last_kind = kind;
    m_last_output = out;
    // A new mode or terminal size: nothing of the last picture may stay.
    write_screen(fresh ? "\x1b[0m\x1b[2J" + out : out);
}

void TerminalFrontend::read_keys(Wait wait)
{
    if (!m_machine || !m_input_open)
        return;
    // Keys the script still holds come first: only block when it has none.
    if (m_machine->keyboard().script_left() > 0)
        wait = Wait::No;
    bool got_key = false;
    for (;;) {
        int timeout = 0;
        if (m_keys.escape_pending())
            timeout = escape_timeout_ms;
        else if (wait == Wait::Yes && !got_key)
            timeout = -1;
        pollfd p { STDIN_FILENO, POLLIN, 0 };
        int ready = ::poll(&p, 1, timeout);
        if (ready < 0) {
            if (errno != EINTR)
                break;
            stop_if_signalled(); // Ctrl-C, kill, a closed terminal
            continue;
        }
        if (ready > 0) {
            char buf[64];
            ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                m_input_open = false; // end of input: the key script takes over
                m_keys.flush_escape();
            } else {
                m_keys.feed(std::string_view(buf, size_t(n)));
            }
        } else if (m_keys.escape_pending()) {
            m_keys.flush_escape();
        }
        while (auto key = m_keys.take()) {
            m_machine->keyboard().type(*key);
            got_key = true;
        }
        if (!m_input_open)
            break;
        if (m_keys.escape_pending())
            continue;
        if (ready == 0 || (wait == Wait::Yes && got_key))
            break;
    }
}

} // namespace host
