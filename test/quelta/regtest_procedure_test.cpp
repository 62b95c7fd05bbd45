// The register test run in-process on a virtual PC with an OX3200 card: the
// healthy board, stuck bits it must report, the bus-probe paths and the data
// log switch.
#include "board_fixture.h"
#include "chip/bios.h"
#include "chip/driver.h"
#include "ox3200/card.h"
#include "ox3200/chip/config_space.h"
#include "param_names.h"
#include "pc/machine.h"
#include "pc/platform.h"
#include "shell/globals.h"
#include "tests/registers/registers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// The catalogue as initialised; each run starts from it.
std::array<OX3200_REG, REG_ARRAY_LEN> const pristine = [] {
    std::array<OX3200_REG, REG_ARRAY_LEN> a {};
    std::copy(Reg_array, Reg_array + REG_ARRAY_LEN, a.begin());
    return a;
}();

// Counts the bus writes to a range of ports and hands every access on to the
// device that decodes them.
class PortSpy final : public pc::PortDevice {
public:
    explicit PortSpy(pc::PortDevice& device)
        : m_device(device)
    {
    }
    uint8_t io_read8(uint16_t port) override { return m_device.io_read8(port); }
    void io_write8(uint16_t port, uint8_t value) override
    {
        ++writes;
        m_device.io_write8(port, value);
    }
    int writes = 0;

private:
    pc::PortDevice& m_device;
};

struct RunResult {
    int16_t result = 0;
    std::string log; // as on disk, CR LF line ends
};

class RegtestBoard : public quelta::test::BoardFixture {
protected:
    void TearDown() override
    {
        BoardFixture::TearDown();
        machine.reset();
        card.reset();
    }

    void boot(std::vector<std::string> faults = {}, uint8_t config_base = 0xF1, uint32_t memory_kb = 2048)
    {
        pc::MachineConfig mc;
        mc.max_virtual_time = 600ull * 1'000'000'000ull;
        ox3200::CardConfig cc;
        cc.config_base = config_base;
        cc.memory_kb = memory_kb;
        cc.faults = std::move(faults);
        boot_board(std::move(cc), mc);

        std::copy(pristine.begin(), pristine.end(), Reg_array);
        config_msbyte = config_base;
        Loopcount = 0;
        Data_log = 1;
        Wrote_error_title = 0;
        set_mode(0x03);
    }

    RunResult run()
    {
        std::string name = "RT" + std::to_string(getpid() % 100000) + ".OUT";
        fhout = dos::fopen(name.c_str(), "w");
        RunResult r;
        r.result = regtest();
        dos::fclose(fhout);
        fhout = nullptr;
        std::ifstream in(name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        r.log = s.str();
        in.close();
        std::filesystem::remove(name);
        return r;
    }

    // Text row of page 0 in mode 03h, characters only.
    std::string screen_row(int row)
    {
        std::string s;
        for (int col = 0; col < 80; ++col)
            s += char(machine->peek8(0xB8000 + uint32_t(row * 80 + col) * 2));
        return s;
    }
    uint8_t screen_attr(int row, int col) { return machine->peek8(0xB8000 + uint32_t(row * 80 + col) * 2 + 1); }
    std::vector<std::string> summary_rows()
    {
        std::vector<std::string> rows;
        for (int r = 8; r <= 14; ++r)
            rows.push_back(screen_row(r));
        return rows;
    }

    // What the board holds in every register the catalogue names.
    std::map<std::string, uint32_t> held_values()
    {
        std::map<std::string, uint32_t> values;
        for (auto const& reg : pristine) {
            // The cursor location follows the summary the BIOS teletype printed.
            if (std::string_view(reg.name) == "CRTC_E" || std::string_view(reg.name) == "CRTC_F")
                continue;
            auto [file, slot] = card->find_register(reg.name);
            if (file)
                values[reg.name] = file->value(slot);
        }
        return values;
    }
    uint32_t held(char const* name)
    {
        auto [file, slot] = card->find_register(name);
        EXPECT_NE(file, nullptr) << name;
        return file ? file->value(slot) : 0;
    }
};

// The registers whose held values differ, as NAME a->b.
std::string differences(std::map<std::string, uint32_t> const& a, std::map<std::string, uint32_t> const& b)
{
    std::ostringstream out;
    for (auto const& [name, value] : a) {
        auto at = b.find(name);
        if (at == b.end())
            out << name << " missing; ";
        else if (at->second != value)
            out << name << " " << std::hex << value << "->" << at->second << "; ";
    }
    return out.str();
}

std::string dos_text(std::string const& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string title(int loop) { return "\nREGISTER DIAGNOSTIC FAILED on loop " + std::to_string(loop) + "\n"; }

TEST_F(RegtestBoard, healthy_board_passes_and_logs_the_pass_line_on_the_first_loop_only)
{
    boot();
    uint8_t pic_mask = dos::inp(0x21);
    RunResult first = run();
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(dos::inp(0x21), pic_mask);
    EXPECT_EQ(first.log, dos_text("\nAll Register Tests PASS!\n"));

    // The framed box from row 9, the coloured word over PASSED.
    EXPECT_EQ(uint8_t(screen_row(9)[17]), 0xC9);
    EXPECT_EQ(uint8_t(screen_row(9)[62]), 0xBB);
    EXPECT_EQ(screen_row(10).substr(17, 46), "\xBA     All OX3200 Register Tests  PASSED      \xBA");
    EXPECT_EQ(screen_row(11).substr(18, 44), "        No register errors detected         ");
    EXPECT_EQ(uint8_t(screen_row(12)[17]), 0xC8);
    for (int col = 49; col < 57; ++col)
        EXPECT_EQ(screen_attr(10, col), 0x20) << col;
    EXPECT_EQ(screen_attr(10, 48), 0x07);
    EXPECT_EQ(dos::peekb(CRT_MODE), 0x03);

    Loopcount = 1;
    RunResult later = run();
    EXPECT_EQ(later.result, 0);
    EXPECT_EQ(later.log, "");
}

TEST(RegCatalogue, holds_166_rows_that_keep_the_invariants_the_procedure_relies_on)
{
    ASSERT_EQ(REG_ARRAY_LEN, 166);
    // Mode 03h for rows 0-130, 2Eh for 131-165: the mode changes twice in a run.
    for (int i = 0; i < REG_ARRAY_LEN; ++i)
        EXPECT_EQ(pristine[i].mode_used, i <= 130 ? 0x03 : 0x2E) << i;
    std::vector<std::string> read_only;
    for (int i = 0; i < REG_ARRAY_LEN; ++i) {
        auto const& r = pristine[i];
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(r.width == 8 || r.width == 16 || r.width == 32);
        EXPECT_EQ(r.memory_mapped, i >= 131 && i <= 164 ? 1 : 0);
        if (!r.norm_io && !r.memory_mapped) {
            read_only.push_back(r.name);
            EXPECT_EQ(r.write_mask, r.default_value);
            EXPECT_EQ(r.read_only, 1);
        }
        if (!r.indexed) {
            bool selector = r.pci
                && (r.index == 0x00 || r.index == 0x02 || r.index == 0x04 || r.index == 0x30 || r.index == 0x3C);
            if (!selector && std::string_view(r.name) != "MEMORY_CONFIG") {
                EXPECT_EQ(r.index, 0xFF);
            }
        }
        if (r.config) {
            EXPECT_EQ(r.read_addr >> 8, r.extended ? 0xF1 : 0x00);
        }
        // Every pattern bit is a bit the test compares.
        EXPECT_EQ((r.write_mask | r.ones_mask) & ~r.read_mask, 0u);
    }
    EXPECT_EQ(read_only,
        (std::vector<std::string> {
            "VENDOR_ID", "DEVICE_ID", "DEVICE_STATUS", "DEVICE_CLASS_CODE", "DEVICE_INTR_PIN", "CLKDAC_ID" }));
    // The boundaries of the ranges.
    EXPECT_STREQ(pristine[54].name, "CRTC_INDEX");
    EXPECT_STREQ(pristine[65].name, "CRTC_A");
    EXPECT_STREQ(pristine[74].name, "CRTC_13");
    EXPECT_STREQ(pristine[100].name, "ATC_F");
    EXPECT_STREQ(pristine[108].name, "TS_INDEX");
    EXPECT_STREQ(pristine[127].name, "MISC_OUT");
    EXPECT_STREQ(pristine[131].name, "MMU_MEM_BP_0");
    EXPECT_STREQ(pristine[164].name, "ACL_DEL_MAJOR_SEC");
    EXPECT_STREQ(pristine[165].name, "CLK0_PLL1");
}

TEST_F(RegtestBoard, a_healthy_run_puts_back_every_catalogue_register_it_tests)
{
    boot();
    auto before = held_values();
    run();
    auto after_one = held_values();
    // The clock/DAC index ports are the access path of the clock/DAC rows: the
    // procedure leaves them at the last such row's register (CLK0_PLL1, 01h).
    EXPECT_EQ(after_one["CLKDAC_RD_INDEX"], 0x01u);
    EXPECT_EQ(after_one["CLKDAC_WR_INDEX"], 0x01u);
    for (char const* path : { "CLKDAC_RD_INDEX", "CLKDAC_WR_INDEX" }) {
        before.erase(path);
        after_one.erase(path);
    }
    EXPECT_EQ(differences(before, after_one), "");
    run();
    EXPECT_EQ(differences(after_one, held_values()), "");
}

struct StuckBit {
    char const* fault;
    char const* line; // the failure line the log must hold
};

class RegtestStuckBit : public RegtestBoard, public ::testing::WithParamInterface<StuckBit> { };

// One stuck bit: exactly that register, with the first mismatch (the last one
// for the 8-bit walking-bit rows of the clock/DAC and the block), one error, and
// every register back where a healthy run leaves it.
TEST_P(RegtestStuckBit, is_reported_by_name_once_and_everything_else_is_restored)
{
    boot();
    run();
    auto healthy = held_values();

    boot({ GetParam().fault });
    RunResult r = run();
    // The faulty register itself gets back what it was read as.
    std::string faulty(GetParam().fault + 4);
    faulty = faulty.substr(0, faulty.rfind(".bit"));
    healthy.erase(faulty);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.log, dos_text(title(0) + GetParam().line));
    EXPECT_EQ(screen_row(10).substr(18, 44), "       OX3200 Register Test  FAILED         ");
    EXPECT_EQ(screen_row(11).substr(18, 44), "           Errors detected:   1             ");
    EXPECT_EQ(screen_row(12).substr(18, 44), "      See file QUELTA.OUT for results       ");
    for (int col = 46; col < 54; ++col)
        EXPECT_EQ(screen_attr(10, col), 0x40) << col;
    auto after = held_values();
    after.erase(faulty);
    EXPECT_EQ(differences(healthy, after), "");
}

INSTANTIATE_TEST_SUITE_P(Rows, RegtestStuckBit,
    ::testing::Values(
        // 8-bit I/O rows: p runs 00h..FFh.
        StuckBit { "reg:CRTC_13.bit2=1", "Register CRTC_13: FAILED. Wrote 0x0, Read 0x4\n" },
        StuckBit { "reg:CRTC_13.bit2=0", "Register CRTC_13: FAILED. Wrote 0x4, Read 0x0\n" },
        StuckBit { "reg:CRTC_7.bit4=1", "Register CRTC_7: FAILED. Wrote 0x0, Read 0x10\n" },
        StuckBit { "reg:CRTC_34.bit5=0", "Register CRTC_34: FAILED. Wrote 0x20, Read 0x0\n" },
        StuckBit { "reg:ATC_11.bit7=1", "Register ATC_11: FAILED. Wrote 0x0, Read 0x80\n" },
        StuckBit { "reg:GDC_5.bit6=0", "Register GDC_5: FAILED. Wrote 0x40, Read 0x0\n" },
        // Configuration rows, including the adjusted and field-waiting ones.
        StuckBit { "reg:IMA_CONTROL_PORT.bit2=0", "Register IMA_CONTROL_PORT: FAILED. Wrote 0x5, Read 0x1\n" },
        StuckBit { "reg:DISP_LIST_ADD_HIGH.bit7=0", "Register DISP_LIST_ADD_HIGH: FAILED. Wrote 0x80, Read 0x0\n" },
        StuckBit { "reg:DEVICE_COMMAND.bit1=0", "Register DEVICE_COMMAND: FAILED. Wrote 0x3, Read 0x1\n" },
        StuckBit { "reg:BASE_ADDR_0.bit24=0", "Register BASE_ADDR_0: FAILED. Wrote 0x1000000, Read 0x0\n" },
        // Clock/DAC rows: 16-bit first mismatch, 8-bit last mismatch.
        StuckBit { "reg:CLK0_PLL3.bit9=1", "Register CLK0_PLL3: FAILED. Wrote 0x0, Read 0x200\n" },
        StuckBit { "reg:CLK0_PLL1.bit14=0", "Register CLK0_PLL1: FAILED. Wrote 0x4000, Read 0x0\n" },
        StuckBit { "reg:CLKDAC_CRC_CTRL.bit1=1", "Register CLKDAC_CRC_CTRL: FAILED. Wrote 0x0, Read 0x2\n" },
        // Read-only clock/DAC row.
        StuckBit { "reg:CLKDAC_ID.bit3=1", "Register CLKDAC_ID: FAILED. Wrote 0x0, Read 0x8c\n" },
        // Memory-mapped rows: 16/32-bit first mismatch, 8-bit last mismatch.
        StuckBit { "reg:ACL_X_COUNT.bit12=0", "Register ACL_X_COUNT: FAILED. Wrote 0x1000, Read 0x0\n" },
        StuckBit { "reg:MMU_MEM_BP_1.bit2=1", "Register MMU_MEM_BP_1: FAILED. Wrote 0x0, Read 0x4\n" },
        StuckBit { "reg:ACL_MIX_CONTROL.bit0=1", "Register ACL_MIX_CONTROL: FAILED. Wrote 0x80, Read 0x81\n" },
        StuckBit { "reg:ACL_INT_MASK.bit7=0", "Register ACL_INT_MASK: FAILED. Wrote 0x80, Read 0x0\n" }),
    [](auto const& info) { return test_names::identifier(info.param.fault + 4); });

TEST_F(RegtestBoard, two_failing_rows_give_one_title_and_two_lines_and_the_count_two)
{
    boot({ "reg:CRTC_13.bit2=1", "reg:ACL_X_COUNT.bit12=0" });
    RunResult r = run();
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.log,
        dos_text(title(0) + "Register CRTC_13: FAILED. Wrote 0x0, Read 0x4\n"
            + "Register ACL_X_COUNT: FAILED. Wrote 0x1000, Read 0x0\n"));
    EXPECT_EQ(screen_row(11).substr(18, 44), "           Errors detected:   2             ");

    // The title comes once per run: a second failing run writes it again.
    Loopcount = 3;
    RunResult again = run();
    EXPECT_EQ(again.log.substr(0, dos_text(title(3)).size()), dos_text(title(3)));
}

TEST_F(RegtestBoard, with_the_data_log_off_nothing_is_logged_and_the_summary_is_the_same)
{
    for (auto const& faults : { std::vector<std::string> {}, std::vector<std::string> { "reg:TS_2.bit1=1" } }) {
        boot(faults);
        RunResult on = run();
        auto screen_on = summary_rows();
        EXPECT_FALSE(on.log.empty());

        boot(faults);
        Data_log = 0;
        RunResult off = run();
        EXPECT_EQ(off.result, on.result);
        EXPECT_EQ(off.log, "");
        EXPECT_EQ(summary_rows(), screen_on);
    }
}

TEST_F(RegtestBoard, memory_config_keeps_its_bit_2_as_found)
{
    for (uint32_t kb : { 1024u, 2048u }) {
        boot({}, 0xF1, kb);
        uint32_t found = held("MEMORY_CONFIG") & 0x04;
        RunResult r = run();
        EXPECT_EQ(r.result, 0) << kb;
        EXPECT_EQ(Reg_array[14].ones_mask, found) << kb;
    }
}

// The bus probe answers 0 when 3CAh bit 5 reads 1; bits 0-1 of 3CAh choose the
// identifier row whose masks get_bus_info rewrites.
constexpr char const* probe_zero = "reg:FEATURE_CTRL.bit5=1";

TEST_F(RegtestBoard, probe_one_tests_and_restores_the_rom_base_and_restores_the_command_word_as_found)
{
    boot();
    dos::outpw(0xF104, 0x0000);
    PortSpy spy(card->config_window());
    machine->map_ports(0xF130, 4, &spy);
    RunResult r = run();
    EXPECT_EQ(r.result, 0) << r.log;
    EXPECT_GT(spy.writes, 0);
    EXPECT_EQ(held("DEVICE_COMMAND") & 1, 0u);
    EXPECT_EQ(Reg_array[6].write_mask, 0xFF000000u);
    EXPECT_EQ(Reg_array[0].write_mask, 0x6A14u);
}

TEST_F(RegtestBoard, probe_zero_at_base_f1_skips_the_rom_base_rewrites_vendor_id_and_sets_command_bit_0)
{
    boot({ probe_zero, "reg:EXP_ROM_ADDR.bit24=0" });
    dos::outpw(0xF104, 0x0000);
    PortSpy spy(card->config_window());
    machine->map_ports(0xF130, 4, &spy);
    RunResult r = run();
    // EXP_ROM_ADDR is neither written nor compared, so its stuck bit goes unseen.
    EXPECT_EQ(r.result, 0) << r.log;
    EXPECT_EQ(spy.writes, 0);
    EXPECT_EQ(Reg_array[6].write_mask, 0u);
    EXPECT_EQ(held("DEVICE_COMMAND") & 1, 1u);
    // s = 0: VENDOR_ID tests its high byte with ones_mask 0001h.
    EXPECT_EQ(Reg_array[0].write_mask, 0x6A00u);
    EXPECT_EQ(Reg_array[0].read_mask, 0xFF00u);
    EXPECT_EQ(Reg_array[0].ones_mask, 0x0001u);
    EXPECT_EQ(Reg_array[1].write_mask, 0x5C07u);

    // The table keeps what the run wrote: a second run skips the row again.
    machine->unmap_ports(0xF130, 4);
    RunResult again = run();
    EXPECT_EQ(again.result, 0);
    EXPECT_EQ(Reg_array[6].write_mask, 0u);
}

TEST_F(RegtestBoard, probe_zero_with_bus_state_2_rewrites_device_id_and_its_check_can_fail)
{
    boot({ probe_zero, "reg:FEATURE_CTRL.bit1=1" });
    RunResult r = run();
    EXPECT_EQ(r.result, 0) << r.log;
    EXPECT_EQ(Reg_array[0].write_mask, 0x6A14u);
    EXPECT_EQ(Reg_array[1].write_mask, 0x5C00u);
    EXPECT_EQ(Reg_array[1].read_mask, 0xFF00u);
    EXPECT_EQ(Reg_array[1].ones_mask, 0x0001u);

    // With ones_mask bit 0 set the 16-bit identifier check counts mismatches.
    boot({ probe_zero, "reg:FEATURE_CTRL.bit1=1", "reg:DEVICE_ID.bit12=0" });
    RunResult bad = run();
    EXPECT_EQ(bad.result, 1);
    EXPECT_EQ(bad.log, dos_text(title(0) + "Register DEVICE_ID: FAILED. Wrote 0x1, Read 0x4c00\n"));
}

TEST_F(RegtestBoard, probe_zero_at_another_base_leaves_the_identifier_masks_alone)
{
    boot({ probe_zero }, 0xE8);
    dos::outpw(0xE804, 0x0000);
    PortSpy spy(card->config_window());
    machine->map_ports(0xE830, 4, &spy);
    RunResult r = run();
    EXPECT_EQ(r.result, 0) << r.log;
    EXPECT_EQ(spy.writes, 0);
    EXPECT_EQ(Reg_array[0].read_addr, 0xE800);
    EXPECT_EQ(Reg_array[0].write_mask, 0x6A14u);
    EXPECT_EQ(Reg_array[0].read_mask, 0xFFFFu);
    EXPECT_EQ(Reg_array[1].read_mask, 0xFFFFu);
    EXPECT_EQ(Reg_array[165].index_addr, 0xE869);
    EXPECT_EQ(Reg_array[165].read_addr, 0xE867);
    EXPECT_EQ(held("DEVICE_COMMAND") & 1, 1u);
}

TEST_F(RegtestBoard, every_catalogue_register_exists_on_the_board)
{
    boot();
    for (auto const& reg : pristine) {
        auto [file, slot] = card->find_register(reg.name);
        EXPECT_NE(file, nullptr) << reg.name;
    }
}

} // namespace
