// What a particular board is built with: set by --board KEY=VALUE on the host.
#pragma once

#include "pc/separate_adapter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox3200 {

// A second adapter on the PC's bus, beside the card (none, MDA or CGA).
using SeparateAdapter = pc::SeparateAdapter;

enum class Bus {
    Pci,
    Vl, // VL-bus: 3CAh bit 5 reads 1
};

enum class MemoryType {
    Dram,
    Mdram,
};

struct CardConfig {
    uint32_t memory_kb = 2048; // 512, 1024, 2048 or 4096
    uint16_t vendor_id = 0x6A14;
    uint16_t device_id = 0x5C07;
    uint8_t revision = 0x03;
    uint8_t config_base = 0xF1;         // CRTC 21h: high byte of the configuration I/O window
    std::string bios_version = "1.03";  // 4 bytes at C000:0091
    std::string bios_date = "07/09/96"; // 8 bytes at C000:0087
    bool bios_memory_service = true;    // INT 10h AX=1203h BL=F2h answered
    uint8_t feature_bits = 0;           // feature-connector inputs FEAT0/FEAT1 (input status 0 bits 5-6)
    uint8_t switch_sense = 0x9;         // the four configuration switches, read one per clock select
    SeparateAdapter separate = SeparateAdapter::None;
    Bus bus = Bus::Pci;                        // sensed through 3CAh bit 5
    MemoryType memory_type = MemoryType::Dram; // sensed through input status 0 bits 0-1
    std::vector<std::string> faults;           // faults in force from reset
    // BIOS mode numbers this board's BIOS does not offer: refused by the mode
    // set (INT 10h AH=00h) and by the chip's hi-/true-colour call (AX=10F0h).
    std::vector<uint8_t> removed_modes;

    bool mode_removed(uint8_t number) const
    {
        for (uint8_t m : removed_modes)
            if (m == number)
                return true;
        return false;
    }
};

} // namespace ox3200
