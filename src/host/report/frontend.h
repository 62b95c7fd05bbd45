// --report DIR: a record of the run for people and for CI. index.html (one
// self-contained page: a summary with the failed rows first, then one line per
// catalogue row run with its result, picture, log lines and signatures),
// report.json (the same data) and junit.xml (one test case per row run), with
// the pictures under DIR/pictures: one per row, and one per distinct frame the
// CRC unit signed (pictures/captures). What an earlier report left in DIR is
// removed first; other files there are left alone.
#pragma once

#include "host/frontend.h"
#include "host/report/model.h"

#include "ox3200/display/scanout.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host {

class ReportFrontend final : public Frontend {
public:
    ReportFrontend(std::string dir, std::string program, bool picture_hashes = false);
    ~ReportFrontend() override;
    void start(pc::Machine& machine, ox3200::Card& card) override;
    void key_wait() override;
    void run_event(dos::RunEvent const& event) override;
    void file_write(std::string const& name, long offset, std::string_view bytes) override;
    void interrupted(std::string const& why) override;
    void exit_status(int status) override { m_report.summary.exit_status = status; }
    void finish() override;
    Report const& report() const { return m_report; }
    // Judge the rows' pictures against an earlier run's (host/report/baseline.h).
    void set_baseline(std::string dir) { m_report.summary.baseline = std::move(dir); }

private:
    void take_picture();
    // The CRC unit stopped: keeps the frame it signed, once per distinct frame.
    void frame_signed(uint16_t value);
    // The picture of the frame whose signature `t` compares: the last signed
    // blue, green and red with its measured values, else the last signed.
    void link_capture(CrcTriple& t);
    // At the end of a row: removes the pictures it signed that no comparison links.
    void drop_unlinked_captures();
    void row_started(dos::RunEvent const& event, uint64_t now);
    void row_ended(int result);

    std::string m_dir;
    pc::Machine* m_machine = nullptr;
    ox3200::Card* m_card = nullptr;
    Report m_report;
    std::optional<size_t> m_open;       // the row being run
    std::optional<int16_t> m_rows_left; // in a pass: its rows after the last one begun
    bool m_picture_pending = false;
    bool m_picture_hashes = false;
    unsigned m_passes[2] = { 0, 0 };
    uint64_t m_row_start_ns = 0;
    std::chrono::steady_clock::time_point m_row_wall {};
    std::chrono::steady_clock::time_point m_start_wall {};
    std::optional<std::string> m_signed_hash;      // of the frame last signed
    uint64_t m_signed_generation = 0;              // and its render
    std::map<std::string, std::string> m_captures; // frame hash -> its picture
    struct Signed {
        uint16_t value;
        std::string picture;
        bool fresh; // its picture was written for this row
    };
    std::vector<Signed> m_signed; // in the open row, in order
};

} // namespace host
