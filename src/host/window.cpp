// --display window: the displayed frame in an SDL window, each pixel a square
// of whole pixels (optionally stretched to a 4:3 picture the way a monitor
// shows it), never larger than the desktop. The title names the row being run
// and the pass. Redrawn on the display's own beat (frame_ticker.h): every
// frame when paced to the wall clock, else at most 30 times a wall-clock
// second, whatever the program does. The window's keys go to the machine's
// keyboard: F1-F10, Esc, Enter, Backspace and the printable characters; F12
// is the host's: it saves a PNG of the picture. Closing the window stops the
// run within a frame (exit status 0, or 1 when a row failed; the program's
// files are closed).
//
// Built as a module of its own (quelta_window.so beside the programs), loaded
// only when a window is asked for, so that a run without one loads no SDL.
#include "host/frontends.h"

#include "host/frame_ticker.h"
#include "host/signals.h"
#include "host/snapshot.h"
#include "host/window_x11.h"
#include "ox3200/card.h"
#include "ox3200/display/scanout.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

#include <SDL.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

namespace host {

namespace {

constexpr auto redraw_interval = std::chrono::milliseconds(33);

// SIGINT and SIGTERM stop the run through the host (host/signals.h), not as
// SDL's quit event, which would count as a closed window.
void keep_signals_to_the_host() { SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }

class WindowFrontend final : public Frontend {
public:
    explicit WindowFrontend(WindowSettings settings)
        : m_settings(std::move(settings))
    {
    }
    ~WindowFrontend() override { close(); }

    void start(pc::Machine& machine, ox3200::Card& card) override
    {
        m_machine = &machine;
        m_card = &card;
        keep_signals_to_the_host();
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            throw OutputError { std::string("cannot open a window: ") + SDL_GetError() };
        m_window = SDL_CreateWindow(
            "OX3200", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 400, SDL_WINDOW_RESIZABLE);
        if (!m_window)
            throw OutputError { std::string("cannot open a window: ") + SDL_GetError() };
        m_renderer = SDL_CreateRenderer(m_window, -1, 0);
        if (!m_renderer)
            throw OutputError { std::string("cannot draw in the window: ") + SDL_GetError() };
        SDL_StartTextInput();
        set_title();
        redraw(true);
        m_ticker = std::make_unique<FrameTicker>(machine, card, [this](bool draw) {
            if (!draw)
                return;
            pump();
            redraw(true);
        });
    }

    void run_event(dos::RunEvent const& e) override
    {
        using Kind = dos::RunEvent::Kind;
        if (e.kind == Kind::RowStart) {
            m_row = (e.catalogue == 0 ? "colour " : "mono ") + std::to_string(e.index) + " "
                + (e.name ? e.name : "");
            m_catalogue = e.catalogue;
        } else if (e.kind == Kind::RowEnd) {
            redraw(true);
            m_row.clear();
        } else if (e.kind == Kind::PassEnd) {
            m_passes[e.catalogue & 1] += 1;
        }
        set_title();
    }

    void key_poll() override { pump(); }

    void key_wait() override
    {
        redraw(true);
        // Keys the script still holds come first: only wait when it has none.
        if (m_machine->keyboard().script_left() > 0)
            return pump();
        while (!m_machine->keyboard().key_ready()) {
            SDL_WaitEventTimeout(nullptr, 33);
            stop_if_signalled();
            pump();
            redraw(false);
        }
    }

    void finish() override
    {
        redraw(true);
        close();
    }

private:
    void set_title()
    {
        if (!m_window)
            return;
        std::string title = "OX3200";
        if (!m_row.empty())
            title += " - " + m_row + " - pass " + std::to_string(m_passes[m_catalogue & 1] + 1);
        else
            title += " - menu";
        if (title != m_title) {
            m_title = title;
            SDL_SetWindowTitle(m_window, title.c_str());
        }
    }

    void close()
    {
        QuietWindowTeardown quiet;
        m_ticker.reset();
        if (m_texture)
            SDL_DestroyTexture(m_texture);
        if (m_renderer)
            SDL_DestroyRenderer(m_renderer);
        if (m_window) {
            SDL_DestroyWindow(m_window);
            SDL_Quit();
        }
        m_texture = nullptr;
        m_renderer = nullptr;
        m_window = nullptr;
    }

    void type(pc::KeyStroke key) { m_machine->keyboard().type(key); }

    void save_snapshot()
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::create_directories(m_settings.snapshot_dir, ec);
        for (;; ++m_saved) {
            fs::path p = fs::path(m_settings.snapshot_dir) / fmt::format("quelta_{:03d}.png", m_saved);
            if (fs::exists(p, ec))
                continue;
            write_snapshot(*m_card, p.string());
            std::fprintf(stderr, "snapshot %s\n", p.string().c_str());
            ++m_saved;
            return;
        }
    }

    void pump()
    {
        if (!m_window)
            return;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_QUIT: throw pc::HostStop { 0, "the window was closed" };
            case SDL_TEXTINPUT:
                for (char const* c = e.text.text; *c; ++c)
                    if (uint8_t(*c) >= 0x20 && uint8_t(*c) < 0x7F)
                        type(pc::key_for_char(*c));
                break;
            case SDL_KEYDOWN: {
                SDL_Keycode k = e.key.keysym.sym;
                if (k >= SDLK_F1 && k <= SDLK_F10)
                    type(pc::KeyStroke { 0, uint8_t(pc::scan_f1 + (k - SDLK_F1)) });
                else if (k == SDLK_F12)
                    save_snapshot();
                else if (k == SDLK_ESCAPE)
                    type(pc::key_for_char(0x1B));
                else if (k == SDLK_RETURN || k == SDLK_KP_ENTER)
                    type(pc::key_for_char('\r'));
                else if (k == SDLK_BACKSPACE)
                    type(pc::KeyStroke { 0x08, 0x0E });
                break;
            }
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                    throw pc::HostStop { 0, "the window was closed" };
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_RESIZED)
                    m_force = m_force_next = true;
                break;
            default: break;
            }
        }
    }

    // The picture's size in the window for a frame of w x h pixels: the
    // scale asked for, or the largest that fits; never larger than the
    // desktop (a scale that does not fit is lowered, with a note).
    void picture_size(int w, int h, int& pw, int& ph)
    {
        SDL_Rect usable { 0, 0, 0, 0 };
        bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
        auto fits = [&](int scale) {
            int sw = w * scale;
            int sh = m_settings.aspect_4_3 ? sw * 3 / 4 : h * scale;
            return !known || (sw <= usable.w && sh <= usable.h - 40);
        };
        int scale = m_settings.scale > 0 ? m_settings.scale : 8;
        while (scale > 1 && !fits(scale))
            --scale;
        if (m_settings.scale > 0 && scale != m_settings.scale && !m_noted.count(w * 65536 + h)) {
            m_noted.insert(w * 65536 + h);
            std::fprintf(stderr, "--scale %d: the %dx%d picture would not fit the desktop (%dx%d); shown at %d\n",
                m_settings.scale, w, h, usable.w, usable.h, scale);
        }
        pw = w * scale;
        ph = m_settings.aspect_4_3 ? pw * 3 / 4 : h * scale;
        m_usable = usable;
    }

    // The window at the picture's size, centred on the desktop and wholly on it.
    void place_window(int pw, int ph)
    {
        SDL_SetWindowSize(m_window, pw, ph);
        if (m_usable.w <= 0 || m_usable.h <= 0) {
            SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
            return;
        }
        int x = m_usable.x + std::max(0, (m_usable.w - pw) / 2);
        int y = m_usable.y + std::max(0, (m_usable.h - ph) / 2);
        SDL_SetWindowPosition(m_window, x, y);
    }

    void redraw(bool force)
    {
        if (!m_window)
            return;
        auto now = std::chrono::steady_clock::now();
        if (!force && !m_force && now - m_last_draw < redraw_interval)
            return;
        m_last_draw = now;
        m_force = false;
        // Only a change is drawn (and what the window system asks for): the
        // scan-out renders again only when the picture changed.
        ox3200::Frame const& frame = m_card->scanout().current_frame();
        if (frame.width <= 0 || frame.height <= 0)
            return;
        uint64_t generation = m_card->scanout().frame_generation();
        bool exposed = m_force_next;
        m_force_next = false;
        if (!exposed && generation == m_drawn_generation)
            return;
        m_drawn_generation = generation;
        if (!m_texture || frame.width != m_texture_width || frame.height != m_texture_height) {
            if (m_texture)
                SDL_DestroyTexture(m_texture);
            m_texture = SDL_CreateTexture(
                m_renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
            m_texture_width = frame.width;
            m_texture_height = frame.height;
            // A new mode: the window takes the picture's size.
            picture_size(frame.width, frame.height, m_picture_w, m_picture_h);
            place_window(m_picture_w, m_picture_h);
        }
        if (!m_texture)
            return;
        SDL_UpdateTexture(m_texture, nullptr, frame.rgb.data(), frame.width * 3);
        SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
        SDL_RenderClear(m_renderer);
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(m_renderer, &w, &h);
        int pw = m_picture_w, ph = m_picture_h;
        if (pw > w || ph > h) {
            // A window made smaller than the picture: the largest whole multiple that fits.
            int scale = std::max(1, std::min(w / frame.width, h / frame.height));
            pw = frame.width * scale;
            ph = m_settings.aspect_4_3 ? pw * 3 / 4 : frame.height * scale;
        }
        SDL_Rect dst { (w - pw) / 2, (h - ph) / 2, pw, ph };
        SDL_RenderCopy(m_renderer, m_texture, nullptr, &dst);
        SDL_RenderPresent(m_renderer);
    }

    WindowSettings m_settings;
    pc::Machine* m_machine = nullptr;
    ox3200::Card* m_card = nullptr;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    int m_texture_width = 0;
    int m_texture_height = 0;
    bool m_force = false;
    std::string m_row;
    std::string m_title;
    int m_catalogue = 0;
    unsigned m_passes[2] = { 0, 0 };
    unsigned m_saved = 0;
    std::chrono::steady_clock::time_point m_last_draw {};
    uint64_t m_drawn_generation = UINT64_MAX; // the scan-out's render in the window now
    bool m_force_next = false;                // the window system wants it drawn again
    int m_picture_w = 0, m_picture_h = 0;
    SDL_Rect m_usable { 0, 0, 0, 0 };
    std::set<int> m_noted; // picture sizes whose lowered scale was noted
    std::unique_ptr<FrameTicker> m_ticker;
};

} // namespace

} // namespace host

// The module's two entry points, looked up by name when it is loaded.
extern "C" host::Frontend* quelta_make_window_frontend(host::WindowSettings const* settings)
{
    return new host::WindowFrontend(*settings);
}

extern "C" void quelta_window_problem(std::string* problem)
{
    // Opening the video subsystem is what tells: it fails without a server.
    host::keep_signals_to_the_host();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *problem = std::string("SDL: ") + SDL_GetError();
        return;
    }
    // Without a server SDL falls back to a driver that draws nowhere
    // (offscreen, dummy); only a driver the user chose counts then.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    char const* chosen = std::getenv("SDL_VIDEODRIVER");
    bool shows = (chosen && *chosen) || driver == "x11" || driver == "wayland";
    bool screens = SDL_GetNumVideoDisplays() > 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!shows)
        *problem = "no X11 or Wayland server answers; SDL fell back to its " + driver + " driver";
    else
        *problem = screens ? std::string() : "SDL finds no screen on it";
}
