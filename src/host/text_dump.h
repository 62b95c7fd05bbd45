// --text-dump FILE: appends the text screen as UTF-8 each time the program
// blocks waiting for a key, at the end of every catalogue row that waited for
// none, and once at the end of the run. Each screen is headed by a line naming
// where the run was ("== colour row 23 Vpages, pass 1 ==", "== menu or prompt ==",
// "== end of the run =="), then one line per text row (code page 437 mapped
// to Unicode; trailing blank cells, characters 00h, 20h and FFh, trimmed), and
// ended by a line holding a single form feed. In graphics modes the screen is
// the line "[graphics mode XXh]" (the BIOS mode number) and the form feed.
#pragma once

#include "host/frontend.h"
#include "ox3200/display/scanout.h"

#include <fstream>
#include <string>
#include <string_view>

namespace host {

class TextDumpFrontend final : public Frontend {
public:
    explicit TextDumpFrontend(std::string file);
    void start(pc::Machine& machine, ox3200::Card& card) override;
    void key_wait() override;
    void run_event(dos::RunEvent const& event) override;
    void finish() override;

private:
    void dump();

    std::string m_file;
    std::ofstream m_out;
    pc::Machine* m_machine = nullptr;
    ox3200::Card* m_card = nullptr;
    bool m_row_unseen = false; // a row runs and no screen of it is dumped yet
    std::string m_heading = "menu or prompt";
    unsigned m_passes[2] = { 0, 0 };
};

// The heading line of a screen taken at `where` ("menu", "colour row 1 Screen0, pass 1" ...).
std::string text_dump_heading(std::string const& where);
// Whether a dump line is a screen's heading.
bool is_text_dump_heading(std::string_view line);

// One screen of the dump, form feed line included; `bios_mode` names graphics modes.
std::string format_text_screen(ox3200::TextScreen const& screen, uint8_t bios_mode);
// The dump text of the card's current screen.
std::string text_dump_screen(pc::Machine& machine, ox3200::Card& card);

} // namespace host
