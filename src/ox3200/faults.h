// Faults injected into the hardware: stuck register bits, stuck or lost video
// memory, broken data-path elements. A fault changes what the hardware does,
// never what a program does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ox3200 {

class Card;

// Data-path faults the graphics controller consults (-1 = none).
struct DataPathFaults {
    int rotator_stuck_bit = -1;     // bit of the rotator's output stuck
    bool rotator_stuck_level = false;
    int write_mode_wrong_source = -1; // this write mode stores the CPU byte unprocessed
    int bit_mask_broken_plane = -1; // the bit mask has no effect on this plane (write modes 0 and 2)
    bool latches_dont_load = false; // reads do not load the latches
    bool odd_even_ignores_odd = false; // odd/even writes of odd bytes land on the even plane
    int plane_stuck_plane = -1;     // one bit of one plane stuck
    int plane_stuck_bit = -1;
    bool plane_stuck_level = false;
    int compare_ignores_plane = -1; // the colour comparator treats this plane as "don't care" (read mode 1)
};

class Faults {
public:
    explicit Faults(Card& card);
    // Parses and installs one fault; returns an error text naming what is
    // wrong, empty on success. Forms:
    //   reg:NAME.bitN=0|1     bit N of register NAME reads stuck
    //   vram:ADDR.bitN=0|1    bit N of the video memory byte at ADDR (hex) reads stuck
    //   vram:bank=N           writes to 64 KB bank N are lost
    //   gc:rotator.bitN=0|1, gc:write_mode=N, gc:bit_mask_plane=P, gc:latches,
    //   gc:odd_even, gc:plane=P.bitN=0|1, gc:compare_plane=P
    //                         graphics-controller data-path faults
    //   display:stopped       the timing generator stops: no more retraces
    //   sprite:colour.bitN=0|1, sprite:x.bitN=0|1, sprite:y.bitN=0|1,
    //   sprite:address.bitN=0|1
    //                         a sprite signal's bit stuck as the display sees it
    //   accel:rop.bitN=0|1, accel:pattern_y_wrap, accel:direction.bitN,
    //   accel:line_last_pixel, accel:hang
    //                         accelerator engine faults
    //   dlist:...             display-list engine faults (see DisplayList::add_fault)
    std::string add(std::string const& fault);
    std::vector<std::string> const& active() const { return m_active; }
    DataPathFaults const& data_path() const { return m_data_path; }
    DataPathFaults& data_path() { return m_data_path; }

private:
    std::string add_register(std::string const& fault, std::string_view rest);
    std::string add_memory(std::string const& fault, std::string_view rest);
    std::string add_data_path(std::string const& fault, std::string_view rest);
    std::string add_display(std::string const& fault, std::string_view rest);

    Card& m_card;
    std::vector<std::string> m_active;
    DataPathFaults m_data_path;
};

} // namespace ox3200
