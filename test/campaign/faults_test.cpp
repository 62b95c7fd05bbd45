// The campaign's faults from the register catalogue, and its reading of run logs.
#include "campaign/catalogue.h"
#include "campaign/detection.h"
#include "campaign/faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace host::campaign;

// The catalogue is turned into one fault for each writable bit and stuck level, so four bits at
// two levels make the 8 counted below. If the second row of the shared register added its bits
// again, the count would be higher.
TEST(RegtestCampaign, register_bit_faults_cover_the_writable_bits_of_read_write_rows)
{
    auto cat = register_catalogue();
    auto faults = all_register_bit_faults(cat);
    auto has = [&](std::string const& text) {
        return std::any_of(faults.begin(), faults.end(), [&](Fault const& f) { return f.text == text; });
    };
    // The two MMU_MAP_CONTROL rows share one register: bits 0-3, once each.
    EXPECT_EQ(std::count_if(faults.begin(), faults.end(),
                  [](Fault const& f) { return f.register_name == "MMU_MAP_CONTROL"; }),
        8);
    // Bit 24 is listed and bit 25 is not, which pins the upper edge of this register's writable
    // bits.
    EXPECT_TRUE(has("reg:ACL_MIX_ADDRESS.bit24=1"));
    EXPECT_TRUE(has("reg:CLK0_PLL1.bit14=0"));
    EXPECT_FALSE(has("reg:ACL_MIX_ADDRESS.bit25=1"));
    EXPECT_FALSE(has("reg:VENDOR_ID.bit2=0")); // read-only rows are not read-write rows
    EXPECT_FALSE(has("reg:CLKDAC_ID.bit2=0"));
    // An empty reason means the fault is not ruled out as invisible. Bits 3 and 0 are the two ends
    // of the shared register, so both rows are consulted.
    EXPECT_TRUE(invisible_reason(*parse_fault("reg:MMU_MAP_CONTROL.bit3=1"), cat).empty());
    EXPECT_TRUE(invisible_reason(*parse_fault("reg:MMU_MAP_CONTROL.bit0=0"), cat).empty());
}

TEST(RegtestCampaign, log_comparison_takes_test_lines_only_and_counts_repeats)
{
    // Thirteen CRLF-ended lines stand in for the header, which test_lines must drop along with the
    // blank lines and the closing line. That closing line carries the time, 13:58:11 against
    // 13:58:12 here, and would otherwise differ between healthy runs.
    std::string header;
    for (int i = 0; i < 13; ++i)
        header += "header " + std::to_string(i) + "\r\n";
    std::string healthy = header + "\r\nAll Register Tests PASS!\r\n\r\n\r\nQUELTA finished 0 loops at 13:58:11";
    std::string faulty = header + "\r\nX FAILED\r\nX FAILED\r\n\r\n\r\nQUELTA finished 0 loops at 13:58:12";
    EXPECT_EQ(test_lines(healthy), std::vector<std::string> { "All Register Tests PASS!" });
    // Lines are matched one for one: the healthy log's single X FAILED cancels one of the faulty
    // log's two, and the other is new.
    EXPECT_EQ(new_lines({ "X FAILED" }, test_lines(faulty)), std::vector<std::string> { "X FAILED" });
    EXPECT_EQ(row_of_line("800x600 8 bit Sprite CRC FAILED on loop 0"), "800x600 8 bit Sprite");
    EXPECT_EQ(row_of_line("Register TS_2: FAILED. Wrote 0x2, Read 0x0"), "Regtest");

    // The comment and the blank line yield no fault, and the spaces around the vram line are
    // trimmed, so two faults come out of four lines.
    std::istringstream file("# comment\n\nreg:TS_2.bit1=1\n  vram:1000.bit3=0  \n");
    std::string error;
    auto parsed = parse_fault_file(file, error);
    ASSERT_TRUE(parsed) << error;
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[0].register_name, "TS_2");
    EXPECT_EQ((*parsed)[0].bit, 1u);
    EXPECT_TRUE((*parsed)[0].level);
    EXPECT_EQ((*parsed)[1].text, "vram:1000.bit3=0");
    // A stuck level is 0 or 1, so 2 fails the whole parse. Lines are counted from 1 in the
    // message.
    std::istringstream bad("reg:TS_2.bit1=2\n");
    EXPECT_FALSE(parse_fault_file(bad, error));
    EXPECT_NE(error.find("line 1"), std::string::npos);
}

} // namespace
