// The configuration window: identifiers at the base CRTC 21h gives, and every
// register of the catalogue's header and chip rows with its reset value, its
// writable bits and the side effects a program relies on.
#include "config_fixture.h"

#include "ox3200/chip/config_space.h"

#include <algorithm>
#include <set>

namespace ox3200::test {
namespace {

class ConfigSpaceTest : public ChipTest { };

TEST_F(ConfigSpaceTest, identifiers_answer_at_the_window_crtc_21_names)
{
    for (uint8_t base : { uint8_t(0xF1), uint8_t(0xE8) }) {
        SCOPED_TRACE(base);
        CardConfig config;
        config.config_base = base;
        config.revision = 0x08;
        boot(config);
        mode03();
        ASSERT_EQ(config_base(), base);
        uint16_t io = uint16_t(base << 8);
        EXPECT_EQ(machine->in16(io | 0x00), 0x6A14);
        EXPECT_EQ(machine->in16(io | 0x02), 0x5C07);
        EXPECT_EQ(in(io | 0x08), 0x08);                    // revision
        EXPECT_EQ(machine->in16(io | 0x08), 0x0008);       // class code's low byte is 00h
        EXPECT_EQ(machine->in16(io | 0x0A), 0x0300);       // display controller, VGA
        EXPECT_EQ(machine->in32(io | 0x00), 0x5C07'6A14u); // a 32-bit read composes the lanes
        EXPECT_EQ(in(io | 0x3D), 0x01);
        // The other base is not decoded.
        uint16_t other = base == 0xF1 ? 0xE800 : 0xF100;
        EXPECT_EQ(machine->in16(other | 0x02), 0xFFFF);
    }
}

TEST_F(ConfigSpaceTest, identifiers_come_from_the_board)
{
    CardConfig config;
    config.device_id = 0x1234;
    config.revision = 0x41;
    boot(config);
    mode03();
    EXPECT_EQ(cfg16(0x02), 0x1234);
    EXPECT_EQ(cfg8(0x08), 0x41);
}

struct CatalogueRow {
    char const* name;
    uint8_t offset;
    uint8_t width;
    uint32_t write_mask; // bits that hold what is written
    uint32_t reset;
    uint32_t read_mask; // bits that read back defined values
};

// Catalogue rows 0-42 (MEMORY_CONFIG's bit 2 depends on the board, tested apart;
// IMA_CONTROL_PORT and DISP_LIST_ADD_HIGH have their own rules below).
constexpr CatalogueRow k_catalogue_rows[] = {
    { "VENDOR_ID", 0x00, 16, 0x0000, 0x6A14, 0xFFFF },
    { "DEVICE_ID", 0x02, 16, 0x0000, 0x5C07, 0xFFFF },
    { "DEVICE_COMMAND", 0x04, 16, 0x0023, 0x0000, 0xFFFF },
    { "DEVICE_STATUS", 0x06, 16, 0x0000, 0x0400, 0xFFFF },
    { "DEVICE_CLASS_CODE", 0x08, 32, 0x0000'0000, 0x0300'0003, 0xFFFF'FFFF },
    { "BASE_ADDR_0", 0x10, 32, 0xFF00'0000, 0x0000'0000, 0xFFFF'FFFF },
    { "EXP_ROM_ADDR", 0x30, 32, 0xFF00'0000, 0x0000'0000, 0xFFFF'FFFF },
    { "DEVICE_INTR_LINE", 0x3C, 8, 0x0F, 0x00, 0xFF },
    { "DEVICE_INTR_PIN", 0x3D, 8, 0x00, 0x01, 0xFF },
    { "MMU_MAP_CONTROL", 0x40, 8, 0x0F, 0x00, 0xFF },
    { "SYS_PERF_CONTROL", 0x41, 8, 0xFF, 0x00, 0xFF },
    { "MCLK_CONTROL", 0x42, 8, 0x83, 0x00, 0xFF },
    { "RAS/CAS_CONFIG", 0x44, 8, 0x3F, 0x00, 0xFF },
    { "CRT_DISP_FEAT", 0x46, 8, 0xC3, 0x00, 0xFF },
    { "TEST_SETUP", 0x47, 8, 0x3F, 0x00, 0xFF },
    { "VESA_DDC_BUS_CTL", 0x4E, 8, 0x33, 0x03, 0xF3 },
    { "CRT_GP_OUTPUT", 0x4F, 8, 0x3F, 0x00, 0xFF },
    { "IMA_START_ADD_LOW", 0x50, 8, 0xFF, 0x00, 0xFF },
    { "IMA_START_ADD_MID", 0x51, 8, 0xFF, 0x00, 0xFF },
    { "IMA_START_ADD_HIGH", 0x52, 8, 0x0F, 0x00, 0xFF },
    { "IMA_TRANS_LEN_LOW", 0x53, 8, 0xFF, 0x00, 0xFF },
    { "IMA_TRANS_LEN_HIGH", 0x54, 8, 0x0F, 0x00, 0xFF },
    { "IMA_ROW_OFF_LOW", 0x55, 8, 0xFF, 0x00, 0xFF },
    { "IMA_ROW_OFF_HIGH", 0x56, 8, 0x0F, 0x00, 0xFF },
    { "VIDEO_CONTROL_1", 0x58, 8, 0xFF, 0x00, 0xFF },
    { "VIDEO_CONTROL_2", 0x59, 8, 0xFF, 0x00, 0xFF },
    { "CHROMA_KEY_COMP_0", 0x5C, 8, 0xFF, 0x00, 0xFF },
    { "CHROMA_KEY_COMP_1", 0x5D, 8, 0xFF, 0x00, 0xFF },
    { "CHROMA_KEY_COMP_2", 0x5E, 8, 0xFF, 0x00, 0xFF },
    { "CLKDAC_PWR_CTRL", 0x66, 8, 0x0F, 0x00, 0xFF },
    { "CLKDAC_RD_INDEX", 0x67, 8, 0x0F, 0x00, 0xFF },
    { "CLKDAC_WR_INDEX", 0x68, 8, 0x0F, 0x00, 0xFF },
    { "DISP_LIST_ADD_MID", 0x80, 8, 0xFF, 0x00, 0xFF },
    { "SPRITE_HOR_PRESET", 0x82, 8, 0x3F, 0x00, 0xFF },
    { "SPRITE_VERT_PRESET", 0x83, 8, 0x3F, 0x00, 0xFF },
    { "SPRITE_HOR_POS_LOW", 0x84, 8, 0xFF, 0x00, 0xFF },
    { "SPRITE_HOR_POS_HIGH", 0x85, 8, 0xFF, 0x00, 0xFF },
    { "SPRITE_VER_POS_LOW", 0x86, 8, 0xFF, 0x00, 0xFF },
    { "SPRITE_VER_POS_HIGH", 0x87, 8, 0x0F, 0x00, 0xFF },
};

class ConfigRows : public ChipTest, public ::testing::WithParamInterface<CatalogueRow> {
protected:
    uint32_t rd(CatalogueRow const& r)
    {
        return r.width == 8 ? cfg8(r.offset) : r.width == 16 ? cfg16(r.offset) : cfg32(r.offset);
    }
    void wr(CatalogueRow const& r, uint32_t v)
    {
        if (r.width == 8)
            cfg8(r.offset, uint8_t(v));
        else if (r.width == 16)
            cfg16(r.offset, uint16_t(v));
        else
            cfg32(r.offset, v);
    }
};

TEST_P(ConfigRows, reset_value_and_write_mask)
{
    auto const& r = GetParam();
    CardConfig config;
    config.revision = 0x03;
    boot(config);
    mode03();
    uint32_t all = r.width == 32 ? 0xFFFF'FFFFu : (1u << r.width) - 1u;
    auto [file, slot] = card->find_register(r.name);
    ASSERT_NE(file, nullptr) << r.name;
    EXPECT_EQ(file->defs()[size_t(slot)].width, r.width);

    EXPECT_EQ(rd(r) & r.read_mask, r.reset & r.read_mask) << r.name << " after reset";
    // Zero, all ones, then each bit alone: written bits hold, the others keep their reset value.
    std::vector<uint32_t> patterns { 0, all };
    for (unsigned b = 0; b < r.width; ++b)
        patterns.push_back(1u << b);
    for (uint32_t p : patterns) {
        wr(r, p);
        uint32_t expected = (p & r.write_mask) | (r.reset & ~r.write_mask);
        ASSERT_EQ(rd(r) & r.read_mask, expected & r.read_mask) << r.name << " wrote " << std::hex << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ConfigRows, ::testing::ValuesIn(k_catalogue_rows), [](auto const& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (c == '/')
            c = '_';
    return n;
});

TEST_F(ConfigSpaceTest, every_register_of_the_space_is_one_of_the_table)
{
    // Registers with rules of their own, tested below.
    std::set<std::string> const own { "MEMORY_CONFIG", "IMA_CONTROL_PORT", "DISP_LIST_ADD_HIGH" };
    auto const& regs = card->config_space().regs();
    EXPECT_EQ(regs.size(), std::size(k_catalogue_rows) + own.size());
    for (auto const& d : regs.defs()) {
        if (own.count(d.name))
            continue;
        auto row = std::find_if(std::begin(k_catalogue_rows), std::end(k_catalogue_rows),
            [&](auto const& r) { return d.name == std::string(r.name); });
        ASSERT_NE(row, std::end(k_catalogue_rows)) << d.name;
        EXPECT_EQ(d.index, row->offset) << d.name;
        EXPECT_EQ(d.width, row->width) << d.name;
        EXPECT_EQ(d.write_mask, row->write_mask) << d.name;
    }
}

TEST_F(ConfigSpaceTest, memory_config_bit_2_is_the_memory_type_and_read_only)
{
    for (uint32_t kb : { 1024u, 2048u }) {
        SCOPED_TRACE(kb);
        CardConfig config;
        config.memory_kb = kb;
        boot(config);
        mode03();
        uint8_t strap = kb >= 2048 ? 0x04 : 0x00;
        EXPECT_EQ(cfg8(0x45), strap);
        for (unsigned p = 0; p < 256; ++p) {
            cfg8(0x45, uint8_t(p));
            ASSERT_EQ(cfg8(0x45), uint8_t((p & 0x83) | strap)) << p;
        }
    }
}

TEST_F(ConfigSpaceTest, ima_control_holds_only_consistent_settings)
{
    mode03();
    // The register test's adjusted patterns all read back.
    for (unsigned p = 0; p < 256; ++p) {
        uint8_t v = uint8_t(p);
        if (v & 0x10)
            v |= 0x08;
        if (v)
            v |= 0x04;
        cfg8(0x57, v);
        ASSERT_EQ(cfg8(0x57), v & 0x3F) << p;
    }
    cfg8(0x57, 0x3B); // port not enabled: the set-up is dropped
    EXPECT_EQ(cfg8(0x57), 0x00);
    cfg8(0x57, 0x14); // direction without the active bit
    EXPECT_EQ(cfg8(0x57), 0x04);
}

TEST_F(ConfigSpaceTest, ddc_lines_read_back_as_driven)
{
    mode03();
    EXPECT_EQ(cfg8(0x4E), 0x0F); // both lines released
    cfg8(0x4E, 0x31);
    EXPECT_EQ(cfg8(0x4E), 0x35);
    cfg8(0x4E, 0x02);
    EXPECT_EQ(cfg8(0x4E), 0x0A);
}

TEST_F(ConfigSpaceTest, display_list_bit_7_waits_for_the_end_of_the_displayed_lines)
{
    mode03();
    // During the displayed lines a change of bit 7 is held; the address bits are not.
    while (!(in(0x3DA) & 0x80)) { }
    cfg8(0x81, 0x85);
    EXPECT_EQ(cfg8(0x81), 0x05);
    // The register test's field wait (key on, bit 3 low, bit 7 low, bit 3 low).
    key_on();
    while (in(0x3DA) & 0x08) { }
    while (in(0x3DA) & 0x80) { }
    while (in(0x3DA) & 0x08) { }
    key_off();
    EXPECT_EQ(cfg8(0x81), 0x85);
    // During vertical blanking a change takes effect at once.
    cfg8(0x81, 0x07);
    EXPECT_EQ(cfg8(0x81), 0x07);
    // Writes that keep bit 7 are immediate wherever the beam is.
    wait_retrace_start();
    while (!(in(0x3DA) & 0x80)) { }
    cfg8(0x81, 0x0C);
    EXPECT_EQ(cfg8(0x81), 0x0C);
    cfg8(0x80, 0xC0);
    EXPECT_EQ(card->config_space().display_list_base(), 0x330000u);
}

TEST_F(ConfigSpaceTest, unimplemented_bytes_read_zero_and_ignore_writes)
{
    mode03();
    for (uint8_t off : { uint8_t(0x0C), uint8_t(0x2C), uint8_t(0x43), uint8_t(0x60), uint8_t(0xFF) }) {
        cfg8(off, 0xFF);
        EXPECT_EQ(cfg8(off), 0x00) << int(off);
    }
}

} // namespace
} // namespace ox3200::test
