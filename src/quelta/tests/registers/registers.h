// The register test: the catalogue of the chip's registers and the table-driven
// write/read-back procedure over it.
#pragma once

#include <cstdint>

#include "pc/platform.h"

// One register of the catalogue.
struct OX3200_REG {
    char name[24];          // the chip's name of the register, printed in the log
    int16_t width;          // 8, 16 or 32: access width and pattern scheme
    uint16_t read_addr;     // port, configuration offset (high byte replaced), block offset,
                            // or for clock/DAC rows the read-index port (cfg:67)
    uint16_t write_addr;    // the same forms; clock/DAC rows: the write-index port (cfg:68)
    uint32_t read_mask;     // bits compared after a read
    uint32_t write_mask;    // bits the patterns may set; 0 = row skipped
    uint32_t ones_mask;     // bits set in every pattern
    uint32_t default_value; // what a read-only row must read (masked)
    int16_t indexed;        // 1: behind an index port
    uint8_t index;          // index, clock/DAC register number or selector; FFh = none
    uint16_t index_addr;    // index port of a VGA row; data port (cfg:69) of a clock/DAC row
    uint8_t mode_used;      // BIOS mode set before the row: 03h or 2Eh
    int16_t norm_io;        // 1: read-write test; 0: read-only (rows not memory-mapped)
    int16_t memory_mapped;  // 1: in the memory-mapped block at B800:7F00
    int16_t queued;         // 1: queued accelerator register (01h to ACL_OP_STATE after writes)
    int16_t extended;       // 1: clock/DAC register behind cfg:67/68/69
    int16_t config;         // 1: addresses are configuration-space offsets
    int16_t pci;            // 1: standard PCI configuration header
    int16_t atc_reset;      // 1: attribute controller: read 3DAh before index writes
    int16_t protect;        // 1: write-protected by CRTC 11h bit 7
    int16_t keyed;          // 1: needs the extension key (A0h to 3D8h)
    int16_t read_only;      // 1: read-only (descriptive)
};

constexpr int16_t REG_ARRAY_LEN = 166;

// Initialised, writable: the test rewrites some fields while it runs and a
// later run sees what it wrote.
extern OX3200_REG Reg_array[REG_ARRAY_LEN];

// The memory-mapped register block, B800:7F00, and ACL_OP_STATE within it.
extern dos::FarPtr const mm_8_base;
extern dos::FarPtr const mm_16_base;
extern dos::FarPtr const mm_32_base;
extern dos::FarPtr const opstate;

// 1 once the failure title has been written in the current run.
extern int16_t Wrote_error_title;

int16_t regtest();
int16_t run_test(OX3200_REG* array_base, int16_t num_lines, int16_t* curr_err, uint8_t config_upper_byte);
void setup_io_test(OX3200_REG* array_base, int16_t curr_line, uint32_t* orig_reg_val, uint8_t* orig_prot_val,
    uint8_t config_upper_byte);
int16_t io_reg_test(OX3200_REG* array_base, int16_t line_num);
int16_t ext_reg_test(OX3200_REG* array_base, int16_t line_num);
int16_t read_only_io(OX3200_REG* array_base, int16_t line_num);
void cleanup_io_test(OX3200_REG* array_base, int16_t curr_line, uint32_t orig_reg_val, uint8_t orig_prot_val);
void setup_mem_test(OX3200_REG* array_base, int16_t curr_line, uint32_t* orig_reg_val);
int16_t mem_reg_test(OX3200_REG* array_base, int16_t line_num);
void cleanup_mem_test(OX3200_REG* array_base, int16_t curr_line, uint32_t orig_reg_val);
void print_results(
    int16_t test_result, uint32_t read_val, uint32_t write_val, OX3200_REG* array_base, int16_t line_num);
void get_next_field();
int16_t pci_bios_pres();
void get_bus_info(OX3200_REG* array_base, int16_t current_line);
