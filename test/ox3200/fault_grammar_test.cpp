// The fault grammar: text into typed faults and back, checked against the
// card; a number is never wrapped into another bit, and one site spelt two
// ways is still one site.
#include "config_fixture.h"

#include "ox3200/faults/faults.h"

namespace ox3200::test {
namespace {

class FaultGrammarTest : public ChipTest {
protected:
    std::string add(std::string const& fault) { return card->faults().add(fault); }
};

TEST_F(FaultGrammarTest, texts_become_typed_faults_of_their_class_and_read_back)
{
    FaultBoard board = fault_board(*card);
    struct Case {
        char const* text;
        FaultClass fault_class;
        char const* site;
    };
    Case const cases[] = {
        { "reg:CRTC_13.bit2=1", FaultClass::RegisterBit, "reg:CRTC_13.bit2=" },
        { "vram:0x1f0.bit7=0", FaultClass::MemoryBit, "vram:1F0.bit7=" },
        { "vram:bank=03", FaultClass::MemoryBank, "vram:bank=3" },
        { "gc:plane=2.bit6=0", FaultClass::DataPath, "gc:plane=2.bit6=" },
        { "display:stopped", FaultClass::Display, "display:stopped" },
        { "sprite:address.bit10=1", FaultClass::Sprite, "sprite:address.bit10=" },
        { "accel:direction.bit07", FaultClass::Accel, "accel:direction.bit7" },
        { "dlist:attr=3.bit31=1", FaultClass::DisplayList, "dlist:attr=3.bit31=" },
        { "crc:swap=GR", FaultClass::Crc, "crc:swap=GR" },
        { "dac:015.bit17=1", FaultClass::Dac, "dac:15.bit17=" },
        { "clock:pll7.bit14=0", FaultClass::Clock, "clock:pll7.bit14=" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto fault = parse_fault(c.text, board);
        ASSERT_TRUE(fault) << fault.error();
        EXPECT_EQ(class_of(*fault), c.fault_class);
        EXPECT_EQ(fault_site(*fault), c.site);
        // Written back and read again, the same fault.
        auto again = parse_fault(fault_text(*fault), board);
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(fault_text(*again), fault_text(*fault));
    }
    auto plane = std::get<DataPathFault>(*parse_fault("gc:plane=2.bit6=0", board));
    EXPECT_EQ(plane.element, DataPathFault::Element::Plane);
    EXPECT_EQ(plane.index, 2u);
    EXPECT_EQ(plane.bit, 6u);
    EXPECT_FALSE(plane.level);
}

TEST_F(FaultGrammarTest, the_form_alone_takes_any_register_and_address_the_board_refuses)
{
    FaultBoard board = fault_board(*card);
    for (char const* text : { "reg:NO_SUCH_REG.bit3=1", "vram:3FFFFF.bit0=1", "vram:bank=40" }) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(parse_fault_form(text));
        EXPECT_FALSE(parse_fault(text, board));
    }
    auto bit = std::get<RegisterBitFault>(*parse_fault_form("reg:NO_SUCH_REG.bit3=1"));
    EXPECT_EQ(bit.name, "NO_SUCH_REG");
    EXPECT_EQ(bit.bit, 3u);
    EXPECT_TRUE(bit.level);
    // What is no fault in any board stays refused.
    for (char const* text : { "reg:.bit1=1", "reg:CRTC_13.bit2=2", "reg:CRTC_13.bit32=1", "vram:1.bit8=0" })
        EXPECT_FALSE(parse_fault_form(text)) << text;
}

// A number past 32 bits once wrapped into a small one (bit 4294967298 stuck
// bit 2): it names no bit and is refused.
TEST_F(FaultGrammarTest, a_bit_number_too_large_for_any_bit_is_refused_not_wrapped)
{
    struct Case {
        char const* text;
        char const* says;
    };
    Case const cases[] = {
        { "reg:CRTC_13.bit4294967298=1", "CRTC_13 has 8 bits, no bit 4294967298" },
        { "vram:100.bit4294967296=1", "a video memory byte has bits 0-7, no bit 4294967296" },
        { "gc:rotator.bit4294967296=1", "the rotator has bits 0-7, no bit 4294967296" },
        { "crc:value.bit4294967297=1", "the CRC value has bits 0-15, no bit 4294967297" },
        { "dac:1.bit4294967296=1", "has bits 0-17, no bit 4294967296" },
        { "clock:pll1.bit4294967299=1", "a PLL word has bits 0-15, no bit 4294967299" },
        { "reg:CRTC_13.bit18446744073709551618=1", "bad bit number '18446744073709551618'" },
    };
    for (auto const& c : cases) {
        std::string error = add(c.text);
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " gave: " << error;
    }
    EXPECT_TRUE(card->faults().active().empty());
    crtc(0x13, 0x00);
    EXPECT_EQ(crtc(0x13), 0x00); // bit 2 is not stuck
}

// One bit has one stuck level and one fault is given once, however its
// numbers are spelt: a second spelling would silently replace the first.
TEST_F(FaultGrammarTest, one_site_spelt_two_ways_is_refused_the_second_time)
{
    struct Case {
        char const* first;
        char const* second;
    };
    Case const cases[] = {
        { "dac:1.bit0=1", "dac:01.bit0=0" },
        { "dlist:attr=0.bit1=1", "dlist:attr=00.bit1=0" },
        { "vram:bank=3", "vram:bank=03" },
        { "accel:direction.bit1", "accel:direction.bit01" },
        { "sprite:x.bit1=1", "sprite:x.bit01=0" },
        { "gc:write_mode=1", "gc:write_mode=01" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.second);
        boot(CardConfig {});
        ASSERT_EQ(add(c.first), "");
        EXPECT_NE(
            add(c.second).find("'" + std::string(c.first) + "' is already given for the same"), std::string::npos);
        EXPECT_EQ(card->faults().active(), std::vector<std::string> { c.first });
    }
}

} // namespace
} // namespace ox3200::test
