// The data-path and memory tests on the virtual board: silent on a healthy
// card, and each injected fault reported once by the test that meets it first,
// with its own message, whichever key answers the prompt.
#include "vga_core_fixture.h"

#include "param_names.h"
#include "shell/catalogue.h"
#include "shell/failure.h"
#include "tests/vga_core/vga_core.h"

#include <cstdio>

namespace {

using quelta::test::BoardTest;

class VgaCoreTest : public BoardTest { };

TEST_F(VgaCoreTest, healthy_board_passes_every_data_path_test_and_the_memory_test_silently)
{
    keys({});
    EXPECT_EQ(internal_test(), NO_ERRORS);
    EXPECT_EQ(printed("rror"), 0u) << console;
    EXPECT_EQ(printed("Hit any key"), 0u);
    // test_ram leaves mode 2Eh with the screen blanked.
    EXPECT_EQ(machine->peek8(0x449), 0x2E);
}

TEST_F(VgaCoreTest, each_data_path_test_passes_alone_after_the_test_mode_is_set)
{
    int16_t (*const tests[])() = { test_rot_write_read, test_write_mode1, test_write_mode2, test_write_mode3,
        test_read_bits, test_bit_mask, test_read_mode1, test_gdc_latches, test_even_odd };
    for (auto* t : tests) {
        setup_test_mode();
        EXPECT_EQ(t(), NO_ERRORS);
    }
    EXPECT_EQ(printed("rror"), 0u) << console;
}

struct FaultCase {
    char const* fault;
    char const* message; // the one report the sequence makes
};

void PrintTo(FaultCase const& c, std::ostream* os) { *os << c.fault; }

class DataPathFault : public VgaCoreTest, public ::testing::WithParamInterface<FaultCase> { };

// Runs the sequence with the fault, answering the prompt with `key`.
TEST_P(DataPathFault, is_reported_once_by_its_test_and_ends_the_sequence_whichever_key_answers)
{
    for (char const* key : { "Space", "Esc" }) {
        SCOPED_TRACE(key);
        boot(ox3200::CardConfig {});
        fault(GetParam().fault);
        keys({ key, "Space", "Space" });
        int16_t result = internal_test();
        EXPECT_EQ(result, std::string(key) == "Esc" ? USER_ESC : 99);
        EXPECT_EQ(printed(GetParam().message), 1u) << console;
        // One prompt, one key read: nothing after the first report ran.
        EXPECT_EQ(printed("Hit any key to continue tests, Esc to end"), 1u) << console;
        EXPECT_EQ(reports(), 1u) << console;
        EXPECT_EQ(keys_left(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, DataPathFault,
    ::testing::Values(
        // A rotator bit stuck at 0 loses the rotated one bit on the written plane.
        FaultCase { "gc:rotator.bit1=0", "Error 10: Error reading active plane (3)\n" },
        // Stuck at 1 it adds a bit to the rotated byte.
        FaultCase { "gc:rotator.bit3=1", "Error 11: Rotation does not match (Read: a,Expect: 2)\n" },
        // Write mode 0 storing the CPU byte unrotated.
        FaultCase { "gc:write_mode=0", "Error 11: Rotation does not match (Read: 1,Expect: 2)\n" },
        // A plane bit stuck at 1 shows on a plane that was not written.
        FaultCase { "gc:plane=2.bit5=1", "Error 9: Error reading inactive plane (2)\n" },
        FaultCase { "gc:write_mode=1", "Error 5: Write mode 1 error\n" },
        FaultCase { "gc:write_mode=2", "Error 6: Write mode 2 error\n" },
        FaultCase { "gc:write_mode=3", "Error 7: Write mode 3 error\n" },
        // Write mode 1 is the first user of the latches.
        FaultCase { "gc:latches", "Error 5: Write mode 1 error\n" },
        FaultCase { "reg:CRTC_D.bit4=0", "Error 12: Linear starting address bits 0-7 error\n" },
        FaultCase { "reg:CRTC_C.bit7=1", "Error 13: Lienar starting address bits 8-15 error\n" },
        FaultCase { "reg:CRTC_F.bit0=0", "Error 14: Cursor starting address bits 0-7 error\n" },
        FaultCase { "reg:CRTC_E.bit2=1", "Error 15: Cursor starting address bits 8-15 error\n" },
        FaultCase { "gc:bit_mask_plane=2", "ERROR 17 : Data mismatch at GDC bit masking test\n" },
        FaultCase { "gc:odd_even", "Error 14: Data mismatch at Even/odd mode\n" }),
    [](auto const& info) { return test_names::identifier(info.param.fault); });

TEST_F(VgaCoreTest, latch_test_alone_reports_latches_that_do_not_load)
{
    fault("gc:latches");
    keys({ "Space" });
    setup_test_mode();
    EXPECT_EQ(test_gdc_latches(), 99);
    EXPECT_EQ(printed("Error 13: Latched data mismatch at GDC XOR function\n"), 1u) << console;
}

// Every named fault that colour compare would see is met by an earlier test;
// alone, read mode 1 reports a plane bit stuck.
TEST_F(VgaCoreTest, read_mode_1_test_alone_reports_a_stuck_plane_bit)
{
    fault("gc:plane=1.bit3=1");
    keys({ "Esc" });
    setup_test_mode();
    EXPECT_EQ(test_read_mode1(), USER_ESC);
    EXPECT_EQ(printed("Error 3: Read mode 1 error\n"), 1u) << console;
}

// Plane 0 is never read back by the bit-mask test.
TEST_F(VgaCoreTest, bit_mask_test_misses_a_broken_plane_0_and_reports_planes_1_to_3)
{
    for (int plane = 0; plane < 4; ++plane) {
        SCOPED_TRACE(plane);
        boot(ox3200::CardConfig {});
        fault("gc:bit_mask_plane=" + std::to_string(plane));
        keys({ "Space" });
        setup_test_mode();
        EXPECT_EQ(test_bit_mask(), plane == 0 ? NO_ERRORS : 99);
        EXPECT_EQ(printed("ERROR 17 : Data mismatch at GDC bit masking test\n"), plane == 0 ? 0u : 1u);
    }
}

TEST_F(VgaCoreTest, whole_sequence_passes_with_a_broken_plane_0_bit_mask)
{
    fault("gc:bit_mask_plane=0");
    keys({});
    EXPECT_EQ(internal_test(), NO_ERRORS);
    EXPECT_EQ(printed("rror"), 0u) << console;
}

// ---- Video memory --------------------------------------------------------

std::string memory_message(unsigned bank, unsigned offset, unsigned wrote, unsigned read)
{
    char text[128];
    std::snprintf(text, sizeof text,
        "Error 1: Memory test failed in segment %02Xh loc A000:%04X. Wrote %04X, Read %04X\n", bank, offset, wrote,
        read);
    return text;
}

struct StuckBit {
    unsigned memory_kb;
    unsigned bank;
    unsigned offset; // byte offset within the bank
    unsigned bit;
    unsigned pattern; // the bank's pattern, as the design gives it
};

void PrintTo(StuckBit const& c, std::ostream* os) { *os << c.memory_kb << "K bank " << c.bank; }

class MemoryFault : public VgaCoreTest, public ::testing::WithParamInterface<StuckBit> { };

TEST_P(MemoryFault, stuck_bit_is_reported_with_its_bank_offset_pattern_and_the_word_read)
{
    auto const& c = GetParam();
    for (char const* key : { "Space", "Esc" }) {
        SCOPED_TRACE(key);
        ox3200::CardConfig config;
        config.memory_kb = c.memory_kb;
        boot(config);
        unsigned linear = c.bank * 0x10000u + c.offset;
        char text[64];
        std::snprintf(text, sizeof text, "vram:%X.bit%u=%u", linear, c.bit,
            (c.pattern >> (8 * (c.offset & 1) + c.bit) & 1) ^ 1);
        fault(text);
        keys({ key, "Space" });
        int16_t result = test_ram(Mem_size);
        unsigned read = c.pattern ^ (1u << (8 * (c.offset & 1) + c.bit));
        EXPECT_EQ(printed(memory_message(c.bank, c.offset & ~1u, c.pattern, read)), 1u) << console;
        // Esc stops the test (result 1); another key goes on through the last bank
        // without a second report, and the test then passes.
        EXPECT_EQ(result, std::string(key) == "Esc" ? 1 : 0);
        EXPECT_EQ(printed("Memory test failed"), 1u) << console;
        EXPECT_EQ(keys_left(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Banks, MemoryFault,
    ::testing::Values(StuckBit { 512, 0, 0x0000, 0, 0x5AA5 },
        StuckBit { 512, 7, 0xFFFF, 7, 0x5AA5 >> 7 | (0x5AA5 << 9 & 0xFFFF) },
        StuckBit { 1024, 4, 0x1235, 3, 0x55AA }, StuckBit { 2048, 20, 0x8000, 6, 0x55AA },
        StuckBit { 4096, 63, 0xFFFE, 2, 0x5AA5 >> 15 | (0x5AA5 << 1 & 0xFFFF) }),
    [](auto const& info) {
        return std::to_string(info.param.memory_kb) + "K_bank_" + std::to_string(info.param.bank);
    });

TEST_F(VgaCoreTest, lost_bank_is_reported_at_its_first_word)
{
    fault("vram:bank=3");
    keys({ "Space" });
    EXPECT_EQ(test_ram(Mem_size), 0);
    EXPECT_EQ(printed("Error 1: Memory test failed in segment 03h loc A000:0000. Wrote AB54, Read "), 1u)
        << console;
    EXPECT_EQ(printed("Memory test failed"), 1u);
}

TEST_F(VgaCoreTest, memory_test_of_no_banks_only_sets_the_mode)
{
    keys({});
    EXPECT_EQ(test_ram(0), 0);
    EXPECT_EQ(machine->peek8(0x449), 0x2E);
    EXPECT_EQ(printed("rror"), 0u);
}

} // namespace
