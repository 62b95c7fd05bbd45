// Headless runs: one line per catalogue row on standard error, as the row
// ends: the row, its name, its result, its virtual and wall time.
#pragma once

#include "host/frontend.h"

#include <chrono>
#include <iosfwd>

namespace host {

class ProgressFrontend final : public Frontend {
public:
    explicit ProgressFrontend(std::ostream& out);
    void start(pc::Machine& machine, ox3200::Card& card) override;
    void run_event(dos::RunEvent const& event) override;

private:
    std::ostream& m_out;
    pc::Machine* m_machine = nullptr;
    uint64_t m_row_start_ns = 0;
    int m_setup_result = 0;
    bool m_have_setup = false;
    std::chrono::steady_clock::time_point m_row_wall {};
};

} // namespace host
