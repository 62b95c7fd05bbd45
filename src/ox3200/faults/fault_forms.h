// Every form a fault takes, in one table: its kind, its syntax, the hardware
// it breaks, what a campaign runs of it, and the class of fault it makes. The
// grammar (fault_grammar.h) reads the forms of the table, the --help text and
// docs/faults.md are made from it, and the fault campaign draws its lists by
// its classes.
#pragma once

#include "ox3200/faults/fault_types.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ox3200 {

struct FaultForm {
    std::string_view kind;      // before the ':'
    std::string_view syntax;    // as --fault takes it
    std::string_view breaks;    // the hardware it breaks
    std::string_view instances; // what a campaign runs of it
    FaultClass fault_class;     // the class of fault the form makes
};

// Every form, grouped by kind in the order the kinds are documented.
std::span<FaultForm const> fault_forms();
// The kinds in table order, without repeats.
std::vector<std::string_view> fault_kinds();
// docs/faults.md as made from the table.
std::string fault_forms_markdown();
// The one-line-per-form summary for --help (each line indented by `indent`).
std::string fault_forms_help(int indent);

} // namespace ox3200
