// --display window: the displayed frame in an SDL window, scaled to at least
// 640 pixels across and stretched to a 4:3 picture the way a monitor shows it.
// Redrawn at key polls and waits, at most 30 times a wall-clock second. The
// window's keys go to the machine's keyboard: F1-F10, Esc, Enter, Backspace and
// the printable characters. Closing the window stops the run.
#include "host/frontends.h"

#include "ox3200/card.h"
#include "ox3200/scanout.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

#include <SDL.h>

#include <chrono>

namespace host {

namespace {

constexpr auto redraw_interval = std::chrono::milliseconds(33);

class WindowFrontend final : public Frontend {
public:
    ~WindowFrontend() override { close(); }

    void start(pc::Machine& machine, ox3200::Card& card) override
    {
        m_machine = &machine;
        m_card = &card;
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            throw OutputError { std::string("cannot open a window: ") + SDL_GetError() };
        m_window = SDL_CreateWindow("OX3200", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 800, 600,
            SDL_WINDOW_RESIZABLE);
        if (!m_window)
            throw OutputError { std::string("cannot open a window: ") + SDL_GetError() };
        m_renderer = SDL_CreateRenderer(m_window, -1, 0);
        if (!m_renderer)
            throw OutputError { std::string("cannot draw in the window: ") + SDL_GetError() };
        SDL_StartTextInput();
        redraw(true);
    }

    void key_poll() override
    {
        pump();
        redraw(false);
    }

    void key_wait() override
    {
        redraw(true);
        // Keys the script still holds come first: only wait when it has none.
        if (m_machine->keyboard().script_left() > 0)
            return pump();
        while (!m_machine->keyboard().key_ready()) {
            SDL_WaitEventTimeout(nullptr, 33);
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
    void close()
    {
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

    void pump()
    {
        if (!m_window)
            return;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_QUIT:
                throw pc::HostStop { 0, "the window was closed" };
            case SDL_TEXTINPUT:
                for (char const* c = e.text.text; *c; ++c)
                    if (uint8_t(*c) >= 0x20 && uint8_t(*c) < 0x7F)
                        type(pc::key_for_char(*c));
                break;
            case SDL_KEYDOWN: {
                SDL_Keycode k = e.key.keysym.sym;
                if (k >= SDLK_F1 && k <= SDLK_F10)
                    type(pc::KeyStroke { 0, uint8_t(pc::scan_f1 + (k - SDLK_F1)) });
                else if (k == SDLK_ESCAPE)
                    type(pc::key_for_char(0x1B));
                else if (k == SDLK_RETURN || k == SDLK_KP_ENTER)
                    type(pc::key_for_char('\r'));
                else if (k == SDLK_BACKSPACE)
                    type(pc::KeyStroke { 0x08, 0x0E });
                break;
            }
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_RESIZED)
                    m_force = true;
                break;
            default:
                break;
            }
        }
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
        m_card->scanout().render_into(m_frame);
        if (m_frame.width <= 0 || m_frame.height <= 0)
            return;
        if (!m_texture || m_frame.width != m_texture_width || m_frame.height != m_texture_height) {
            if (m_texture)
                SDL_DestroyTexture(m_texture);
            m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                m_frame.width, m_frame.height);
            m_texture_width = m_frame.width;
            m_texture_height = m_frame.height;
        }
        if (!m_texture)
            return;
        SDL_UpdateTexture(m_texture, nullptr, m_frame.rgb.data(), m_frame.width * 3);
        SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
        SDL_RenderClear(m_renderer);
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(m_renderer, &w, &h);
        // A 4:3 picture, as large as the window allows.
        int pw = w, ph = w * 3 / 4;
        if (ph > h)
            ph = h, pw = h * 4 / 3;
        SDL_Rect dst { (w - pw) / 2, (h - ph) / 2, pw, ph };
        SDL_RenderCopy(m_renderer, m_texture, nullptr, &dst);
        SDL_RenderPresent(m_renderer);
    }

    pc::Machine* m_machine = nullptr;
    ox3200::Card* m_card = nullptr;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    int m_texture_width = 0;
    int m_texture_height = 0;
    bool m_force = false;
    std::chrono::steady_clock::time_point m_last_draw {};
    ox3200::Frame m_frame;
};

} // namespace

std::unique_ptr<Frontend> make_window_frontend() { return std::make_unique<WindowFrontend>(); }

} // namespace host
