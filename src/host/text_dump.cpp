/*
 * Appends screens to a file as the run reaches key waits, row ends and its finish. run_event()
 * keeps the heading and the pass counts up to date, and dump() writes the current heading with the
 * card's current screen. m_row_unseen links the two triggers: key_wait() clears it, so the end of
 * that row adds no second screen.
 */
#include "host/text_dump.h"

#include "host/frontends.h"
#include "host/text.h"
#include "ox3200/card.h"
#include "ox3200/display/scanout.h"
#include "pc/machine.h"

#include <fmt/format.h>

namespace host {

std::string format_text_screen(ox3200::TextScreen const& screen, uint8_t bios_mode)
{
    std::string out;
    if (!screen.text_mode) {
        out += fmt::format("[graphics mode {:02X}h]\n", bios_mode);
    } else {
        for (int r = 0; r < screen.rows; ++r) {
            int end = screen.columns;
            while (end > 0) {
                // The low byte of a cell is its character; the rest is ignored, so coloured blanks
                // at the end of a row are trimmed too.
                uint8_t ch = uint8_t(screen.cell(end - 1, r));
                if (ch != ' ' && ch != 0 && ch != 0xFF)
                    break;
                --end;
            }
            for (int c = 0; c < end; ++c)
                append_cp437(out, uint8_t(screen.cell(c, r)));
            out += '\n';
        }
    }
    out += "\f\n";
    return out;
}

std::string text_dump_heading(std::string const& where) { return "== " + where + " ==\n"; }

// Expects the line without its LF: the string text_dump_heading returns ends in one and would fail
// the second test.
bool is_text_dump_heading(std::string_view line) { return line.starts_with("== ") && line.ends_with(" =="); }

std::string text_dump_screen(pc::Machine& machine, ox3200::Card& card)
{
    return format_text_screen(card.scanout().text_screen(), machine.ram()[0x449]);
}

TextDumpFrontend::TextDumpFrontend(std::string file)
    : m_file(std::move(file))
    , m_out(m_file, std::ios::binary | std::ios::app)
{
    if (!m_out)
        throw OutputError { "cannot write the text dump " + m_file };
}

void TextDumpFrontend::start(pc::Machine& machine, ox3200::Card& card)
{
    m_machine = &machine;
    m_card = &card;
}

void TextDumpFrontend::key_wait()
{
    m_row_unseen = false;
    dump();
}

void TextDumpFrontend::run_event(dos::RunEvent const& event)
{
    using Kind = dos::RunEvent::Kind;
    if (event.kind == Kind::RowStart) {
        m_row_unseen = true;
        // m_passes counts finished passes, hence the + 1: the first pass has 0 there and is headed
        // "pass 1". The & 1 keeps the index inside the two counters.
        m_heading = fmt::format("{} row {} {}, pass {}", event.catalogue == 0 ? "colour" : "mono", event.index,
            dos_text(event.name ? event.name : ""), m_passes[event.catalogue & 1] + 1);
    } else if (event.kind == Kind::RowEnd) {
        // Dumped before the heading changes below, so the screen still carries its row's name.
        if (m_row_unseen) {
            m_row_unseen = false;
            dump();
        }
        m_heading = "menu or prompt";
    } else if (event.kind == Kind::PassEnd) {
        m_passes[event.catalogue & 1] += 1;
    }
}

void TextDumpFrontend::finish()
{
    m_heading = "end of the run";
    dump();
}

void TextDumpFrontend::dump()
{
    if (!m_machine || !m_card)
        return;
    m_out << text_dump_heading(m_heading) << text_dump_screen(*m_machine, *m_card);
    // Flushed per screen, so a failed write is reported at the screen it hit.
    m_out.flush();
    if (!m_out)
        throw OutputError { "cannot write the text dump " + m_file };
}

} // namespace host
