// Headless runs: one line per catalogue row on standard error, as the row
// ends: the row, its name, whether it passed, its result, its virtual and wall
// time; and a line per pass with the count of its failed rows.
#pragma once

#include "host/frontend.h"
#include "host/row_tally.h"

#include <chrono>
#include <iosfwd>

namespace host {

class ProgressFrontend final : public Frontend {
public:
    explicit ProgressFrontend(std::ostream& out);
    void start(pc::Machine& machine, ox3200::Card& card) override;
    void run_event(dos::RunEvent const& event) override;
    void file_write(std::string const& name, long offset, std::string_view bytes) override;

private:
    std::ostream& m_out;
    pc::Machine* m_machine = nullptr;
    uint64_t m_row_start_ns = 0;
    RowTally m_tally;
    std::chrono::steady_clock::time_point m_row_wall {};
};

} // namespace host
