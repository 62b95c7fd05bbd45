// The campaign's generated fault lists: for each class of the board's fault
// table (ox3200::fault_forms()), the instances a campaign runs, made as typed
// faults and written by the fault grammar. Every bit where the count is
// finite; a seeded sample of video-memory addresses and palette entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ox3200 {
class Card;
}

namespace host::campaign {

// How the forms whose instances are too many to run all are sampled.
struct FaultSampling {
    uint64_t seed = 1;            // video-memory addresses and DAC entries drawn from it
    unsigned vram_addresses = 96; // stuck-bit addresses drawn over the installed memory
    unsigned dac_entries = 6;     // palette entries beyond 0-15 whose bits are all stuck
};

// The list for `kind` (every kind when empty) on this card, in table order.
std::vector<std::string> fault_instances(
    ox3200::Card const& card, FaultSampling const& sampling, std::string_view kind = {});

} // namespace host::campaign
