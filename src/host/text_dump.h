// --text-dump FILE: appends the text screen as UTF-8 each time the program
// blocks waiting for a key, at the end of every catalogue row that waited for
// none, and once at the end of the run. One line per text
// row (code page 437 mapped to Unicode; trailing blank cells, characters 00h,
// 20h and FFh, trimmed), each screen ended by a line holding a single form
// feed. In graphics modes the screen is the line "[graphics mode XXh]" (the
// BIOS mode number) and the form feed.
#pragma once

#include "host/frontend.h"
#include "ox3200/display/scanout.h"

#include <fstream>
#include <string>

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
};

// One screen of the dump, form feed line included; `bios_mode` names graphics modes.
std::string format_text_screen(ox3200::TextScreen const& screen, uint8_t bios_mode);
// The dump text of the card's current screen.
std::string text_dump_screen(pc::Machine& machine, ox3200::Card& card);

} // namespace host
