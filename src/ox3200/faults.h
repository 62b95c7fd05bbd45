// Faults injected into the hardware: stuck register bits, stuck or lost video
// memory, broken data-path elements. A fault changes what the hardware does,
// never what a program does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ox3200 {

class Card;

// Data-path faults the graphics controller consults (-1 = none).
struct DataPathFaults {
    int rotator_stuck_bit = -1;     // bit of the rotator's output stuck
    bool rotator_stuck_level = false;
    int write_mode_wrong_source = -1; // this write mode stores the CPU byte unprocessed
    int bit_mask_broken_plane = -1; // the bit mask has no effect on this plane
    bool latches_dont_load = false; // reads do not load the latches
    bool odd_even_ignores_odd = false; // odd/even writes to the odd plane are lost
    int plane_stuck_plane = -1;     // one bit of one plane stuck
    int plane_stuck_bit = -1;
    bool plane_stuck_level = false;
};

class Faults {
public:
    explicit Faults(Card& card);
    // Parses and installs one fault; returns an error text, empty on success.
    std::string add(std::string const& spec);
    std::vector<std::string> const& active() const { return m_active; }
    DataPathFaults const& data_path() const { return m_data_path; }
    DataPathFaults& data_path() { return m_data_path; }

private:
    Card& m_card;
    std::vector<std::string> m_active;
    DataPathFaults m_data_path;
};

} // namespace ox3200
