#include "host/snapshot.h"

#include "host/frontends.h"
#include "host/png_writer.h"
#include "ox3200/card.h"
#include "ox3200/scanout.h"

#include <cstdio>
#include <filesystem>

namespace host {

std::array<std::string_view, 42> const colour_row_names = {
    "Regtest", "Screen0", "Screen1", "Screen2", "Screen3", "Screen4", "Screen5a", "Screen5b", "Screen5c",
    "Screen6a", "Screen6b", "Screen8", "Screen0", "640x200 16 Color", "640x350 16 Color", "640x480 16 Color",
    "800x600 16 Color", "1024x768 16 Color", "1280x1024 16 Color", "320x200 256 Color", "640x480 256 Color",
    "1024x768 256 Color", "1280x1024 256 Color", "Vpages", "Scroll", "Two_fonts", "Chpan", "Cvpan",
    "640x480 Hi-Color", "800x600 Hi-Color", "1024x768 Hi-Color", "640x480 True Color", "800x600 True Color",
    "800x600 8 bit Accelerator", "800x600 8 bit Sprite", "800x600 8 bit Displaylist",
    "8 bit XY Exp Displaylist", "16 bit XY Exp Displaylist", "24 bit XY Exp Displaylist", "Line Sweep 1 bpp",
    "Line Sweep 2 bpp", "Line Sweep 3 bpp",
};

int RowTracker::resolve(std::string_view name)
{
    int const count = int(colour_row_names.size());
    int found = -1;
    int matches = 0;
    int adjacent = -1;
    int adjacent_matches = 0;
    for (int i = 0; i < count; ++i) {
        if (colour_row_names[size_t(i)] != name)
            continue;
        ++matches;
        found = i;
        if (m_last >= 0 && (i == m_last + 1 || i == m_last - 1))
            adjacent = i, ++adjacent_matches;
    }
    if (matches == 0)
        return -1;
    int row = found;
    if (matches > 1) {
        if (adjacent_matches == 1) {
            row = adjacent;
        } else {
            // The next row with the name in the walking direction, or from the
            // end where a new pass starts.
            row = -1;
            if (m_direction > 0) {
                for (int i = m_last + 1; i < count && row < 0; ++i)
                    if (colour_row_names[size_t(i)] == name)
                        row = i;
                for (int i = 0; i < count && row < 0; ++i)
                    if (colour_row_names[size_t(i)] == name)
                        row = i;
            } else {
                for (int i = (m_last < 0 ? count : m_last) - 1; i >= 0 && row < 0; --i)
                    if (colour_row_names[size_t(i)] == name)
                        row = i;
                for (int i = count - 1; i >= 0 && row < 0; --i)
                    if (colour_row_names[size_t(i)] == name)
                        row = i;
            }
        }
    }
    if (m_last >= 0 && (row == m_last + 1 || row == m_last - 1))
        m_direction = row > m_last ? 1 : -1;
    m_last = row;
    return row;
}

std::string snapshot_file_name(int row, std::string_view name)
{
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d_", row);
    std::string file = prefix;
    for (char c : name) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.'
            || c == '_' || c == '-';
        file += keep ? c : '_';
    }
    return file + ".png";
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

void SnapshotFrontend::row_started(std::string const& name)
{
    // A row skipped by the runner names itself and is followed at once by the
    // next: only the row that reaches a key poll or wait is pictured.
    m_named = true;
    int row = m_rows.resolve(name);
    if (row >= 0)
        m_pending = snapshot_file_name(row, name);
    else
        m_pending.reset();
}

void SnapshotFrontend::key_poll() { waiting(Trigger::Poll); }
void SnapshotFrontend::key_wait() { waiting(Trigger::Wait); }

void SnapshotFrontend::waiting(Trigger trigger)
{
    if (!m_card)
        return;
    if (m_pending) {
        std::string file = *m_pending;
        m_pending.reset();
        m_card->scanout().render_into(m_frame);
        write(file);
        return;
    }
    pc::Nanos now = m_card->now();
    if (trigger == Trigger::Poll) {
        // Without row names, polls look for a new picture now and then; a
        // picture that keeps changing (an animation) is taken at most every
        // poll_snapshot_gap.
        if (m_named || now - m_last_check < poll_check_interval || now - m_last_time < poll_snapshot_gap)
            return;
        m_last_check = now;
    }
    m_card->scanout().render_into(m_frame);
    if (m_frame.width == m_last.width && m_frame.height == m_last.height && m_frame.rgb == m_last.rgb)
        return;
    char file[32];
    std::snprintf(file, sizeof file, "seq%03u.png", m_sequence++);
    write(file);
}

void SnapshotFrontend::finish()
{
    if (!m_card)
        return;
    m_card->scanout().render_into(m_frame);
    write("exit.png");
}

void SnapshotFrontend::write(std::string const& file)
{
    std::string path = (std::filesystem::path(m_dir) / file).string();
    std::string error;
    if (m_frame.width > 0 && m_frame.height > 0 && !write_png(path, m_frame, error))
        throw OutputError { "cannot write the snapshot " + path + ": " + error };
    m_last = m_frame;
    m_last_time = m_card ? m_card->now() : 0;
}

} // namespace host
