/*
 * Collects a run's events into a Report in memory and writes it out as three files at the end. The
 * constructor clears the directory, start() hooks into the card, run events open, fill and close
 * rows, and finish() closes a row still open before writing. Most handlers depend on m_open, the
 * index of the running row, and ignore what arrives while it is empty. Frames the CRC unit signs
 * are queued in m_signed first, so that a later comparison event can look back and find its
 * picture.
 */
#include "host/report/frontend.h"

#include "host/frontends.h"
#include "host/picture.h"
#include "host/png_queue.h"
#include "host/report/baseline.h"
#include "host/report/writers.h"
#include "host/snapshot.h"
#include "ox3200/card.h"
#include "ox3200/chip/crc_unit.h"
#include "ox3200/faults/faults.h"
#include "pc/machine.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace host {

namespace {

char const* adapter_name(ox3200::SeparateAdapter a)
{
    switch (a) {
    case ox3200::SeparateAdapter::None: return "none";
    case ox3200::SeparateAdapter::Mda: return "mda";
    case ox3200::SeparateAdapter::Cga: return "cga";
    }
    return "?";
}

} // namespace

void write_report_files(std::string const& dir, Report const& report)
{
    namespace fs = std::filesystem;
    auto write = [&](char const* name, void (*fn)(std::ostream&, Report const&)) {
        fs::path p = fs::path(dir) / name;
        std::ofstream out(p, std::ios::binary);
        // A file that failed to open is not written to. Closing comes before the second test
        // because buffered bytes may fail only when they are flushed.
        if (out)
            fn(out, report);
        out.close();
        if (!out)
            throw OutputError { "cannot write the report " + p.string() };
    };
    write("index.html", write_report_html);
    write("report.json", write_report_json);
    write("junit.xml", write_report_junit);
}

ReportFrontend::ReportFrontend(std::string dir, std::string program, bool picture_hashes)
    : m_dir(std::move(dir))
    , m_picture_hashes(picture_hashes)
{
    m_report.summary.program = std::move(program);
    namespace fs = std::filesystem;
    // Errors from the removals and from creating the directory are ignored, since a missing file
    // is normal here. What decides is whether the pictures directory exists afterwards.
    std::error_code ec;
    // An earlier run's report would leave its pictures among this one's.
    fs::path root(m_dir);
    for (char const* name : { "index.html", "report.json", "junit.xml" })
        fs::remove(root / name, ec);
    fs::remove_all(root / "pictures", ec); // captures/ and differences/ with it
    // With picture hashes no picture is written, nor a signed frame.
    fs::path pictures = m_picture_hashes ? root / "pictures" : root / "pictures" / "captures";
    fs::create_directories(pictures, ec);
    if (!fs::is_directory(pictures, ec))
        throw OutputError { "cannot write the report into " + m_dir };
    m_start_wall = std::chrono::steady_clock::now();
}

// Machine and card are kept by pointer. The destructor still reaches through m_card, so the card
// must outlive this object.
void ReportFrontend::start(pc::Machine& machine, ox3200::Card& card)
{
    m_machine = &machine;
    m_card = &card;
    auto const& c = card.config();
    m_report.summary.board = {
        { "memory", fmt::format("{}K", c.memory_kb) },
        { "vendor_id", fmt::format("{:04X}", c.vendor_id) },
        { "device_id", fmt::format("{:04X}", c.device_id) },
        { "revision", fmt::format("{:02X}", c.revision) },
        { "config_base", fmt::format("{:02X}", c.config_base) },
        { "bios_version", c.bios_version },
        { "bios_date", c.bios_date },
        { "bus", c.bus == ox3200::Bus::Pci ? "pci" : "vl" },
        { "memory_type", c.memory_type == ox3200::MemoryType::Dram ? "dram" : "mdram" },
        { "adapter", adapter_name(c.separate) },
    };
    m_report.summary.faults = card.faults().active();
    // With picture hashes the callback is not installed, so m_signed stays empty and comparisons
    // link to no picture.
    if (!m_picture_hashes)
        card.crc().on_signed = [this](uint16_t value) { frame_signed(value); };
}

// The callback holds this object's address; clearing it keeps the card from calling into a
// destroyed object.
ReportFrontend::~ReportFrontend()
{
    if (m_card)
        m_card->crc().on_signed = nullptr;
}

// Takes one picture per row: at the first key wait, or from row_ended() when the row never waited.
// m_picture_pending turns later calls in the same row into no-ops.
void ReportFrontend::take_picture()
{
    if (!m_open || !m_picture_pending || !m_card)
        return;
    m_picture_pending = false;
    auto& row = m_report.rows[*m_open];
    // The frame the CRC unit signed, when nothing changed since: no second render.
    auto const shared = m_card->scanout().shared_frame();
    ox3200::Frame const& frame = *shared;
    if (m_picture_hashes) {
        row.picture_hash = frame_hash(frame);
        return;
    }
    std::string file = snapshot_file_name(row.catalogue, row.index, row.name);
    // pass counts from 0, so a row run again with pass 1 gets the prefix "pass2_" and does not
    // overwrite the picture of the first pass.
    if (row.pass)
        file = fmt::format("pass{}_{}", row.pass + 1, file);
    std::string rel = "pictures/" + file;
    if (frame.width > 0 && frame.height > 0)
        queue_png((std::filesystem::path(m_dir) / rel).string(), shared, "the snapshot");
    row.picture = rel;
}

void ReportFrontend::frame_signed(uint16_t value)
{
    if (!m_card || !m_open)
        return;
    // The frame the unit signed; hashed again only when it was rendered anew
    // (a triple signs one frame three times).
    auto& scanout = m_card->scanout();
    auto const shared = scanout.shared_frame();
    ox3200::Frame const& frame = *shared;
    if (!m_signed_hash || scanout.frame_generation() != m_signed_generation) {
        m_signed_hash = frame_hash(frame);
        m_signed_generation = scanout.frame_generation();
    }
    // The map lasts for the whole run, so a frame already signed by an earlier row gives fresh ==
    // false and reuses that row's file.
    auto [at, fresh] = m_captures.try_emplace(*m_signed_hash);
    if (fresh) {
        auto const& row = m_report.rows[*m_open];
        std::string stem = snapshot_file_name(row.catalogue, row.index, row.name);
        stem.resize(stem.size() - 4); // ".png"
        // The number is the position among the row's signings, not a count of files: if one frame
        // is signed three times and then a new one, the files end in _000 and _003. m_signed grows
        // with each signing, so numbers do not repeat within a row.
        at->second = fmt::format("pictures/captures/{}{}_{:03d}.png",
            row.pass ? fmt::format("pass{}_", row.pass + 1) : "", stem, m_signed.size());
        queue_png((std::filesystem::path(m_dir) / at->second).string(), shared, "the report picture");
    }
    m_signed.push_back({ value, at->second, fresh });
}

// Slides a window of three back from the newest signing, so the latest match wins: with five
// signings it tries 2-4, then 1-3, then 0-2. Stopping at k == 3 keeps the unsigned index k - 3
// from wrapping. With nothing signed, t.picture is left as it was.
void ReportFrontend::link_capture(CrcTriple& t)
{
    // A triple is signed blue, green, red in turn; a component alone can
    // match many frames (one with no blue at all signs as every other).
    for (size_t k = m_signed.size(); k >= 3; --k)
        if (m_signed[k - 3].value == t.measured[0] && m_signed[k - 2].value == t.measured[1]
            && m_signed[k - 1].value == t.measured[2]) {
            t.picture = m_signed[k - 1].picture;
            return;
        }
    if (!m_signed.empty())
        t.picture = m_signed.back().picture;
}

// Needs an open row, and must run after its last comparison, because the row's triples decide
// which pictures stay.
void ReportFrontend::drop_unlinked_captures()
{
    // The unit also stops when a row only tests its registers; no comparison
    // names what it signed then.
    auto const& triples = m_report.rows[*m_open].triples;
    bool waited = false;
    for (auto const& s : m_signed) {
        bool linked = std::any_of(
            triples.begin(), triples.end(), [&](CrcTriple const& t) { return t.picture == s.picture; });
        // A picture that is not fresh is passed over: an earlier signing wrote it, and an earlier
        // row may link to it.
        if (!s.fresh || linked)
            continue;
        // The picture may still be on its way to disk.
        if (!waited) {
            // One wait is enough, as the row's pictures were all queued before this loop began.
            waited = true;
            if (auto error = wait_pngs(); !error.empty())
                throw OutputError { error };
        }
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(m_dir) / s.picture, ec);
        // Forgetting the hash makes a later signing of the same frame write its picture again
        // instead of linking to the removed file.
        std::erase_if(m_captures, [&](auto const& kv) { return kv.second == s.picture; });
    }
    m_signed.clear();
}

void ReportFrontend::key_wait() { take_picture(); }

void ReportFrontend::row_started(dos::RunEvent const& e, uint64_t now)
{
    // Masking with 1 keeps the index inside the two-element m_passes.
    ReportRow row = ReportRow::begun(e, m_passes[e.catalogue & 1]);
    m_rows_left = e.rows_after;
    m_report.rows.push_back(row);
    if (!row.gated) {
        // An index stays valid when push_back moves the rows to new storage; a pointer or
        // reference would not.
        m_open = m_report.rows.size() - 1;
        m_signed.clear();
        m_picture_pending = true;
        m_row_start_ns = now;
        m_row_wall = std::chrono::steady_clock::now();
    }
}

// The order matters: the picture and the clean-up both need m_open, so it is reset last. The early
// return lets finish() call this even when the last row has already ended.
void ReportFrontend::row_ended(int result)
{
    if (!m_open)
        return;
    take_picture();
    drop_unlinked_captures();
    auto& row = m_report.rows[*m_open];
    row.result = result;
    uint64_t now = m_machine ? m_machine->clock().now() : 0;
    // The clock counts nanoseconds: a difference of 1,500,000,000 becomes 1.5 seconds.
    row.virtual_seconds = double(now - m_row_start_ns) / 1e9;
    row.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_row_wall).count();
    m_open.reset();
}

void ReportFrontend::run_event(dos::RunEvent const& e)
{
    using Kind = dos::RunEvent::Kind;
    uint64_t now = m_machine ? m_machine->clock().now() : 0;
    switch (e.kind) {
    case Kind::RowStart:
    case Kind::RowSkipped: row_started(e, now); break;
    case Kind::RowSetupDone:
        if (m_open)
            m_report.rows[*m_open].setup_result = e.result;
        break;
    case Kind::RowEnd: row_ended(e.result); break;
    case Kind::CrcCompared:
        if (m_open) {
            CrcTriple t;
            // A null name or description becomes an empty text, since a std::string must not be
            // built from a null pointer.
            t.test = e.name ? e.name : "";
            t.screen = e.screen;
            t.description = e.description ? e.description : "";
            for (int c = 0; c < 3; ++c)
                t.expected[c] = e.expected[c], t.measured[c] = e.measured[c];
            // Linking searches by the measured values, so it comes after the loop that copies
            // them.
            link_capture(t);
            m_report.rows[*m_open].triples.push_back(t);
        }
        break;
    case Kind::PassEnd:
        // Between passes no rows are outstanding, so an interruption there reports 0 rows not run.
        m_rows_left.reset();
        // Raised only when the pass ends, so rows of the first pass carry 0 and those of the next
        // carry 1.
        m_passes[e.catalogue & 1] += 1;
        m_report.summary.passes_run += 1;
        if (e.catalogue == 0)
            m_report.summary.colour_passes = e.passes;
        break;
    }
}

void ReportFrontend::file_write(std::string const&, long, std::string_view bytes)
{
    // Only the rows' own lines: the runner rewrites its placeholder lines
    // before a row starts, and the closing line comes after the last.
    if (!m_open)
        return;
    m_report.rows[*m_open].append_log(bytes);
    m_report.summary.data_log_seen = true;
}

void ReportFrontend::interrupted(std::string const& why)
{
    auto& s = m_report.summary;
    s.interrupted = true;
    s.interruption = why;
    if (m_open)
        m_report.rows[*m_open].cut_off = true;
    // The open row is marked cut_off and not counted here, as m_rows_left holds only the rows
    // after it. A negative count becomes 0.
    s.rows_not_run = unsigned(std::max<int>(0, m_rows_left.value_or(0)));
}

void ReportFrontend::finish()
{
    // The run stopped inside a row: it ends here, with no result of its own.
    row_ended(0);
    auto& s = m_report.summary;
    s.virtual_seconds = m_machine ? double(m_machine->clock().now()) / 1e9 : 0;
    s.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start_wall).count();
    // Judged before the files are written, so that they include the outcome. With picture hashes
    // there are no row pictures to compare.
    if (!s.baseline.empty() && !m_picture_hashes)
        judge_against_baseline(m_report, m_dir, s.baseline);
    write_report_files(m_dir, m_report);
}

} // namespace host
