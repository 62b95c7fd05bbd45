// --trace CLASSES: logs the accesses no unit of the card claims and the
// classes asked for (ports, mmio, int10) to --trace-file, one line each with
// its virtual time; see ox3200/trace/access_trace.h.
#pragma once

#include "host/frontend.h"

#include <fstream>
#include <memory>
#include <string>

namespace ox3200 {
class AccessTrace;
}

namespace host {

class TraceFrontend final : public Frontend {
public:
    TraceFrontend(unsigned classes, std::string file);
    ~TraceFrontend() override;
    void start(pc::Machine& machine, ox3200::Card& card) override;
    void finish() override;

private:
    unsigned m_classes;
    std::string m_file;
    std::ofstream m_out;
    std::unique_ptr<ox3200::AccessTrace> m_trace;
};

} // namespace host
