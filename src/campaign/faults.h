// The campaign's faults: fault files (register bits read by the board's
// fault grammar), the register-bit faults generated from the catalogue, and
// why the register test cannot see a bit. The lists of the other classes are
// in fault_lists.h.
#pragma once

#include "campaign/campaign.h"

#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host::campaign {

std::optional<Fault> parse_fault(std::string_view text);
// Reads a fault file: one --fault per line; blank lines and lines starting
// with '#' are skipped. Returns nullopt with `error` set when a line is not a
// fault.
std::optional<std::vector<Fault>> parse_fault_file(std::istream& in, std::string& error);

// A fingerprint of the whole list (its texts in order), so that shards of
// two different lists are told apart.
std::string fault_list_fingerprint(std::vector<Fault> const& faults);

// The class a fault belongs to: its kind, "vram-bank" for a missing bank.
std::string fault_class(std::string_view fault);

// Stuck-at-0 and stuck-at-1 for every writable bit of every read-write row;
// rows of the same name share one register (the union of their write masks).
std::vector<Fault> all_register_bit_faults(std::span<RegisterRow const> catalogue);

// Why the register test cannot see a stuck bit, or empty when it should.
std::string invisible_reason(Fault const& fault, std::span<RegisterRow const> catalogue);

} // namespace host::campaign
