/*
 * Saves the card's picture as PNG files at moments chosen by row events and key waits. A row start
 * only sets a pending file name, which the first key wait or the row's end uses up. Those pictures
 * go to a PNG queue as shared frames, while write_snapshot renders and writes its own at once.
 * Until start has given the card, nothing is saved.
 */
#include "host/snapshot.h"

#include "host/frontends.h"
#include "host/png_queue.h"
#include "host/png_writer.h"
#include "ox3200/card.h"
#include "ox3200/display/scanout.h"

#include <fmt/format.h>

#include <filesystem>

namespace host {

std::string snapshot_file_name(int catalogue, int row, std::string_view name)
{
    // Row 7 named "A/B" gives "07_A_B.png" in colour and "mono_7_A_B.png" in mono, where the
    // number is not padded.
    std::string file = catalogue == 0 ? fmt::format("{:02d}_", row) : fmt::format("mono_{}_", row);
    for (char c : name) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.'
            || c == '_' || c == '-';
        file += keep ? c : '_';
    }
    return file + ".png";
}

void write_snapshot(ox3200::Card& card, std::string const& path)
{
    ox3200::Frame frame;
    card.scanout().render_into(frame);
    std::string error;
    // A frame without area writes nothing and is no error.
    if (frame.width > 0 && frame.height > 0 && !write_png(path, frame, error))
        throw OutputError { "cannot write the snapshot " + path + ": " + error };
}

SnapshotFrontend::SnapshotFrontend(std::string dir)
    : m_dir(std::move(dir))
{
    std::error_code ec;
    std::filesystem::create_directories(m_dir, ec);
    if (!std::filesystem::is_directory(m_dir, ec))
        throw OutputError { "cannot write snapshots into " + m_dir + ": not a directory" };
}

void SnapshotFrontend::start(pc::Machine&, ox3200::Card& card) { m_card = &card; }

void SnapshotFrontend::run_event(dos::RunEvent const& event)
{
    using Kind = dos::RunEvent::Kind;
    switch (event.kind) {
    case Kind::RowStart:
        m_in_row = true;
        m_pending = snapshot_file_name(event.catalogue, event.index, event.name ? event.name : "");
        break;
    case Kind::RowEnd:
        take_pending();
        m_in_row = false;
        break;
    default: break;
    }
}

void SnapshotFrontend::key_wait()
{
    if (!m_card)
        return;
    if (m_pending)
        return take_pending();
    if (m_in_row)
        return; // the row's picture is taken; later waits in the row add nothing
    // Nothing rendered anew since the last picture: the same frame, unread.
    auto const frame = m_card->scanout().shared_frame();
    // Pixels are compared only when the frame is a different object. m_last also holds row
    // pictures, so a screen unchanged since a row ended is not saved again.
    if (m_last && (frame == m_last || *frame == *m_last))
        return;
    write(fmt::format("seq{:03d}.png", m_sequence++));
}

void SnapshotFrontend::take_pending()
{
    if (!m_card || !m_pending)
        return;
    std::string file = *m_pending;
    // Cleared once taken, so the row's end saves nothing more after a key wait.
    m_pending.reset();
    write(file);
}

void SnapshotFrontend::finish()
{
    if (!m_card)
        return;
    write("exit.png");
}

void SnapshotFrontend::write(std::string const& file)
{
    m_last = m_card->scanout().shared_frame();
    std::string path = (std::filesystem::path(m_dir) / file).string();
    if (m_last->width > 0 && m_last->height > 0)
        queue_png(path, m_last, "the snapshot");
}

} // namespace host
