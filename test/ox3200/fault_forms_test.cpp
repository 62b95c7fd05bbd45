// The fault table and the faults of the CRC unit, the DAC's output and the
// clock synthesiser: each changes what the hardware does while the registers
// still read back what was written.
#include "config_fixture.h"

#include "ox3200/vga/display_timing.h"
#include "ox3200/faults/faults.h"
#include "ox3200/display/scanout.h"

#include <fstream>
#include <set>
#include <sstream>

namespace ox3200::test {
namespace {

// Judges faults by what a booted card puts out: picture signatures, rendered pixels and the
// refresh rate. The CRC and clock tests measure a healthy card first and derive the expected
// result from it, while the DAC test keeps the expected colour in a second palette entry of the
// same frame. Per case the order is boot, mode or picture, fault, measurement; the boot drops the
// previous case's fault, so the picture has to be built again after it. The first and last tests
// deal in text alone: the documentation against the fault table, and the messages for refused
// forms.
class FaultFormsTest : public ChipTest {
protected:
    // Returns the error text, empty when the fault was accepted. Tests assert on it before
    // measuring, since a refused fault would leave them looking at a healthy card.
    std::string add(std::string const& fault) { return card->faults().add(fault); }

    // A true-colour picture whose three components differ everywhere.
    void striped_picture()
    {
        mode800x600(3);
        // The low byte follows x, the middle byte y and the high byte their sum, cut to 8 bits: x
        // = 5, y = 3 gives 0x080305, and at x = 260 the low byte is back at 4.
        for (int y = 0; y < 600; y += 3)
            for (int x = 0; x < 800; x += 5)
                put_pixel(x, y, uint32_t((x & 0xFF) | ((y & 0xFF) << 8) | (((x + y) & 0xFF) << 16)));
    }
};

TEST_F(FaultFormsTest, docs_list_every_form_as_the_table_has_it)
{
    // Opened as binary because the comparison is byte for byte, line ends included. A change to
    // the fault table fails here until the document is generated again.
    std::ifstream in(QUELTA_SOURCE_DIR "/docs/faults.md", std::ios::binary);
    ASSERT_TRUE(in) << "docs/faults.md is missing: quelta_campaign --fault-doc > docs/faults.md";
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), fault_forms_markdown())
        << "docs/faults.md is stale: quelta_campaign --fault-doc > docs/faults.md";
    std::string help = fault_forms_help(2);
    for (auto const& f : fault_forms())
        EXPECT_NE(help.find(f.syntax), std::string::npos) << f.syntax;
}

TEST_F(FaultFormsTest, a_stuck_crc_result_bit_shows_in_every_value_read)
{
    striped_picture();
    Triple healthy = capture_triple();
    struct Case {
        char const* fault;
        uint16_t mask;
        bool level;
    };
    for (Case c : { Case { "crc:value.bit0=1", 0x0001, true }, Case { "crc:value.bit15=0", 0x8000, false },
             Case { "crc:value.bit7=1", 0x0080, true } }) {
        SCOPED_TRACE(c.fault);
        boot(CardConfig {});
        striped_picture();
        ASSERT_EQ(add(c.fault), "");
        Triple t = capture_triple();
        // Forces one bit of the healthy value: 0x1234 becomes 0x1235 with bit 0 stuck at 1, and
        // stays 0x1234 with bit 15 stuck at 0, which it already was.
        auto expect = [&](uint16_t v) { return uint16_t(c.level ? v | c.mask : v & ~c.mask); };
        EXPECT_EQ(t.blue, expect(healthy.blue));
        EXPECT_EQ(t.green, expect(healthy.green));
        EXPECT_EQ(t.red, expect(healthy.red));
    }
}

TEST_F(FaultFormsTest, swapped_crc_inputs_sign_the_other_component)
{
    striped_picture();
    Triple h = capture_triple();
    // Two equal signatures would make a swap of their components invisible, so the picture must
    // give three different ones.
    ASSERT_NE(h.red, h.green);
    ASSERT_NE(h.red, h.blue);
    ASSERT_NE(h.green, h.blue);
    // The wanted values stand in the order blue, green, red. For RG, blue keeps its own signature
    // while green gives the healthy red one and red the healthy green one.
    struct Case {
        char const* fault;
        Triple want;
    };
    for (Case c :
        { Case { "crc:swap=RG", { h.blue, h.red, h.green } }, Case { "crc:swap=RB", { h.red, h.green, h.blue } },
            Case { "crc:swap=GB", { h.green, h.blue, h.red } } }) {
        SCOPED_TRACE(c.fault);
        boot(CardConfig {});
        striped_picture();
        ASSERT_EQ(add(c.fault), "");
        Triple t = capture_triple();
        EXPECT_EQ(t.blue, c.want.blue);
        EXPECT_EQ(t.green, c.want.green);
        EXPECT_EQ(t.red, c.want.red);
    }
}

TEST_F(FaultFormsTest, a_stuck_dac_output_bit_changes_the_picture_not_the_read_back)
{
    // The bit number counts through the packed 18-bit entry: bit 7 is green bit 1, so 42 drops to
    // 40, and bit 17 is red bit 5, so 21 rises to 53.
    struct Case {
        char const* fault;
        uint8_t r, g, b; // what entry 1 then shows
    };
    // Entry 1 written as 21, 42, 10; bits 0-5 blue, 6-11 green, 12-17 red.
    Case const cases[] = {
        { "dac:1.bit0=1", 21, 42, 11 }, { "dac:1.bit5=0", 21, 42, 10 }, // already 0
        { "dac:1.bit7=0", 21, 40, 10 },                                 // green bit 1
        { "dac:1.bit17=1", 53, 42, 10 },                                // red bit 5
        { "dac:1.bit12=0", 20, 42, 10 },                                // red bit 0
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.fault);
        boot(CardConfig {});
        mode800x600(1);
        fill(0x00);
        put_pixel(10, 10, 0x01);
        put_pixel(20, 10, 0x02);
        set_dac(1, 21, 42, 10);
        set_dac(2, c.r, c.g, c.b); // what the stuck entry should look like
        ASSERT_EQ(add(c.fault), "");
        Frame f = card->scanout().render();
        // Both pixels take the same way from DAC entry to frame byte, so the comparison does not
        // depend on how six bits become eight.
        EXPECT_EQ(f.r(10, 10), f.r(20, 10));
        EXPECT_EQ(f.g(10, 10), f.g(20, 10));
        EXPECT_EQ(f.b(10, 10), f.b(20, 10));
        // Port 3C7h selects the entry to read, and three reads of 3C9h then give red, green and
        // blue in that order.
        out(0x3C7, 1);
        EXPECT_EQ(in(0x3C9), 21);
        EXPECT_EQ(in(0x3C9), 42);
        EXPECT_EQ(in(0x3C9), 10);
        // Rewritten, the entry still comes out stuck.
        set_dac(1, 21, 42, 10);
        Frame again = card->scanout().render();
        EXPECT_EQ(again.rgb, f.rgb);
    }
}

TEST_F(FaultFormsTest, a_stuck_pll_bit_moves_the_refresh_and_reads_back_as_written)
{
    mode800x600(1);
    double healthy = card->timing().refresh_hz();
    // The clock this mode selects: the PLL word it runs from.
    int pll = -1;
    // Flips bit 0 of one PLL word at a time and watches the refresh rate; the first word that
    // moves it is the one the mode runs from. An exact comparison of doubles will do, as an
    // unrelated word leaves the calculation's inputs alone.
    for (unsigned n = 0; n < 8 && pll < 0; ++n) {
        uint16_t w = clk16(uint8_t(n));
        clk16(uint8_t(n), uint16_t(w ^ 0x0001));
        if (card->timing().refresh_hz() != healthy)
            pll = int(n);
        // Put back even when the word was found: it is read again below as the healthy value, and
        // a changed one would upset the later probes.
        clk16(uint8_t(n), w);
    }
    ASSERT_GE(pll, 0) << "no PLL word moves this mode's refresh";
    uint16_t word = clk16(uint8_t(pll));
    struct Case {
        unsigned bit;
        bool level;
    };
    // Bit 0 is tried at both levels, so one of the two cases matches the written word and must
    // leave the clock alone, while the other changes it.
    for (Case c : { Case { 0, true }, Case { 0, false }, Case { 6, true }, Case { 8, false }, Case { 12, true },
             Case { 14, true } }) {
        std::string fault = "clock:pll" + std::to_string(pll) + ".bit" + std::to_string(c.bit) + "="
            + (c.level ? "1" : "0");
        SCOPED_TRACE(fault);
        boot(CardConfig {});
        mode800x600(1);
        ASSERT_EQ(add(fault), "");
        uint16_t stuck = uint16_t(c.level ? word | (1u << c.bit) : word & ~(1u << c.bit));
        double faulty = card->timing().refresh_hz();
        // The rate must move exactly when the stuck level differs from the written bit. With a
        // word of 0x2A77, bit 0 stuck at 1 changes nothing, but stuck at 0 the synthesiser gets
        // 0x2A76.
        EXPECT_EQ(faulty != healthy, stuck != word) << healthy << " Hz, now " << faulty;
        EXPECT_EQ(clk16(uint8_t(pll)), word);
        // Writing the stuck value itself gives the same clock: the bit is what the synthesiser saw.
        clk16(uint8_t(pll), stuck);
        EXPECT_EQ(card->timing().refresh_hz(), faulty);
        clk16(uint8_t(pll), word);
        EXPECT_EQ(card->timing().refresh_hz(), faulty);
    }
}

TEST_F(FaultFormsTest, malformed_new_faults_are_refused_with_what_is_wrong)
{
    struct Case {
        char const* text;
        char const* says;
    };
    // The numeric cases sit just past their limits, such as bit 16 of a 16-bit word or palette
    // entry 256, to pin the upper bound of each range.
    Case const cases[] = {
        { "crc:value.bit16=1", "the CRC value has bits 0-15" },
        { "crc:value.bit3=2", "stuck level must be 0 or 1" },
        { "crc:swap=RR", "expected crc:value.bitN=0|1 or crc:swap=RG|RB|GB" },
        { "crc:swap=RGB", "expected crc:value.bitN=0|1 or crc:swap" },
        { "dac:256.bit0=1", "the palette entry must be 0-255, got '256'" },
        { "dac:1.bit18=1", "a palette entry (0-5 blue, 6-11 green, 12-17 red) has bits 0-17" },
        { "dac:1", "expected dac:ENTRY.bitN=0|1" },
        { "clock:pll8.bit0=1", "expected clock:pllN.bitB=0|1 with N 0-7" },
        { "clock:pll1.bit16=1", "a PLL word has bits 0-15" },
        { "clock:pll1", "expected clock:pllN.bitB=0|1" },
        { "nosuch:x",
            "unknown fault kind 'nosuch' (reg, vram, gc, display, sprite, accel, dlist, crc, dac, clock)" },
    };
    for (auto const& c : cases) {
        std::string error = add(c.text);
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " gave: " << error;
    }
    EXPECT_TRUE(card->faults().active().empty());
}

} // namespace
} // namespace ox3200::test
