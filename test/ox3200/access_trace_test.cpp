// The access trace: what no unit claims, the card's ports, the register
// block and the video BIOS's calls, each as a line with its virtual time;
// nothing while detached, and no change to what the program reads.
#include "config_fixture.h"

#include "ox3200/trace/access_trace.h"

#include <sstream>

namespace ox3200::test {
namespace {

class AccessTraceTest : public ChipTest {
protected:
    std::ostringstream log;

    // The trace's lines without their time stamps.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> all;
        std::istringstream in(log.str());
        for (std::string l; std::getline(in, l);)
            all.push_back(l.substr(l.find(' ') + 1));
        return all;
    }
};

TEST_F(AccessTraceTest, each_class_logs_its_accesses_and_what_no_unit_answers)
{
    mode800x600(1);
    AccessTrace trace(*card, trace_unclaimed | trace_ports | trace_mmio | trace_int10, log);
    trace.attach();
    EXPECT_EQ(in(0x3B5), 0xFF); // colour addressing: the mono CRTC is not the card's
    EXPECT_EQ(in(0x3BF), 0xFF); // the compatibility register takes writes only
    out(0x3D4, 0x13);
    out(0x3D5, 0x64);
    blk8(0x36);
    blk8(0x3F); // a reserved byte of the register block
    dos::REGS r {};
    r.h.ah = 0x0F;
    machine->int86(0x10, r);
    trace.detach();
    EXPECT_EQ(in(0x3B5), 0xFF);
    std::vector<std::string> want = {
        "unclaimed in 03B5 = FF  CRTC data (decoded with mono addressing)",
        "unclaimed in 03BF = FF  compatibility (extension key) (write-only)",
        "ports out 03D4 = 13  CRTC index",
        "ports out 03D5 = 64  CRTC data",
        "mmio rd BFF36 = 00  ACL_ACCEL_STATUS",
        "unclaimed rd BFF3F = 00  (reserved in the register block)",
    };
    auto got = lines();
    ASSERT_GE(got.size(), want.size() + 2) << log.str();
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]);
    EXPECT_EQ(got[want.size()].rfind("int10 call AX=0F00", 0), 0u) << got[want.size()];
    EXPECT_EQ(got[want.size() + 1].rfind("int10 back AX=", 0), 0u) << got[want.size() + 1];
    EXPECT_EQ(got.size(), want.size() + 2) << "nothing after the detach";
}

TEST_F(AccessTraceTest, a_class_left_out_logs_nothing_and_the_program_reads_the_same)
{
    mode800x600(1);
    uint8_t const healthy = crtc(0x13);
    AccessTrace trace(*card, trace_unclaimed, log);
    trace.attach();
    out(0x3D4, 0x13);
    EXPECT_EQ(in(0x3D5), healthy);
    blk8(0x36);
    EXPECT_TRUE(log.str().empty()) << log.str();
    in(0x3B5);
    EXPECT_EQ(
        lines(), std::vector<std::string> { "unclaimed in 03B5 = FF  CRTC data (decoded with mono addressing)" });
}

TEST(TraceClasses, lists_of_names_are_read_and_others_refused)
{
    EXPECT_EQ(*parse_trace_classes("unclaimed"), unsigned(trace_unclaimed));
    EXPECT_EQ(*parse_trace_classes("ports,int10"), unsigned(trace_ports | trace_int10));
    EXPECT_EQ(*parse_trace_classes("all"), unsigned(trace_unclaimed | trace_ports | trace_mmio | trace_int10));
    for (char const* bad : { "", "ports,", "disk", "ports,,mmio" }) {
        auto classes = parse_trace_classes(bad);
        ASSERT_FALSE(classes) << bad;
        EXPECT_NE(classes.error().find("no trace class"), std::string::npos) << classes.error();
    }
}

} // namespace
} // namespace ox3200::test
