// Faults injected into the hardware: stuck register bits, stuck or lost video
// memory, broken data-path elements, engine, sprite, display-list, CRC, DAC
// and clock faults. A fault changes what the hardware does, never what a
// program does.
//
// One table (fault_forms()) holds every form a fault takes: its kind, its
// syntax, the hardware it breaks and how a campaign lists its instances. The
// parser dispatches on it, the help text and docs/faults.md are made from it,
// and the fault campaign draws its lists from it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ox3200 {

class Card;

// Data-path faults the graphics controller consults (-1 = none).
struct DataPathFaults {
    int rotator_stuck_bit = -1; // bit of the rotator's output stuck
    bool rotator_stuck_level = false;
    int write_mode_wrong_source = -1;  // this write mode stores the CPU byte unprocessed
    int bit_mask_broken_plane = -1;    // the bit mask has no effect on this plane (write modes 0 and 2)
    bool latches_dont_load = false;    // reads do not load the latches
    bool odd_even_ignores_odd = false; // odd/even writes of odd bytes land on the even plane
    int plane_stuck_plane = -1;        // one bit of one plane stuck
    int plane_stuck_bit = -1;
    bool plane_stuck_level = false;
    int compare_ignores_plane = -1; // the colour comparator treats this plane as "don't care" (read mode 1)
};

// How a campaign samples the forms whose instances are too many to run all.
struct FaultSampling {
    uint64_t seed = 1;            // video-memory addresses and DAC entries drawn from it
    unsigned vram_addresses = 96; // stuck-bit addresses drawn over the installed memory
    unsigned dac_entries = 6;     // palette entries beyond 0-15 whose bits are all stuck
};

class Faults;

struct FaultForm {
    std::string_view kind;      // before the ':'
    std::string_view syntax;    // as --fault takes it
    std::string_view breaks;    // the hardware it breaks
    std::string_view instances; // what a campaign runs of it
    // Installs a fault of this kind (`rest` follows the ':'); an error text or empty.
    std::string (*add)(Faults& faults, std::string const& fault, std::string_view rest);
    // The instances a campaign runs on this card.
    std::vector<std::string> (*enumerate)(Card& card, FaultSampling const& sampling);
};

// Every form, grouped by kind in the order the kinds are documented.
std::span<FaultForm const> fault_forms();
// The kinds in table order, without repeats.
std::vector<std::string_view> fault_kinds();
// docs/faults.md as made from the table.
std::string fault_forms_markdown();
// The one-line-per-form summary for --help (each line indented by `indent`).
std::string fault_forms_help(int indent);
// The campaign's fault list for `kind` (every kind when empty), in table order.
std::vector<std::string> fault_instances(Card& card, FaultSampling const& sampling, std::string_view kind = {});

// "bitN=0|1" with N below `bits`: sets `bit` and `level`, or returns an error
// text naming `what` (the units' own fault parsers share it).
std::string parse_stuck_bit(
    std::string_view text, unsigned bits, char const* what, std::string const& fault, unsigned& bit, bool& level);

class Faults {
public:
    explicit Faults(Card& card);
    // Parses and installs one fault (any form of fault_forms()); returns an
    // error text naming what is wrong, empty on success.
    std::string add(std::string const& fault);
    std::vector<std::string> const& active() const { return m_active; }
    DataPathFaults const& data_path() const { return m_data_path; }
    // For a change: the CPU window's plan is built again after it.
    DataPathFaults& data_path();
    Card& card() { return m_card; }

private:
    Card& m_card;
    std::vector<std::string> m_active;
    std::vector<std::string> m_sites; // what each active fault breaks (same order)
    DataPathFaults m_data_path;
};

} // namespace ox3200
