// Input status bits over frames, on virtual time, for the 640x480 mode's totals
// at 25.175 MHz: 800 dots a line, 525 lines, display end 480, retrace 490-491.
#include "vga_fixture.h"

#include "ox3200/vga/display_timing.h"

#include <cmath>
#include <vector>

namespace ox3200::test {
namespace {

constexpr double k_line_ns = 800.0 / 25.175e6 * 1e9; // 31777.56 ns
constexpr double k_frame_ns = 525 * k_line_ns;

struct Edge {
    pc::Nanos when;
    bool level;
};

class TimingTest : public VgaTest {
public:
    void SetUp() override
    {
        VgaTest::SetUp();
        mode12();
    }
    // Polls 3DAh until `count` changes of `bit` were seen.
    std::vector<Edge> edges(uint8_t bit, size_t count)
    {
        std::vector<Edge> found;
        bool last = in(0x3DA) & bit;
        while (found.size() < count) {
            bool now = in(0x3DA) & bit;
            if (now != last)
                found.push_back({ machine->clock().now(), now });
            last = now;
        }
        return found;
    }
};

TEST_F(TimingTest, geometry_comes_from_the_crtc_and_the_clock)
{
    auto const& t = card->timing();
    EXPECT_EQ(t.active_width(), 640);
    EXPECT_EQ(t.active_height(), 480);
    EXPECT_EQ(t.total_dots(), 800);
    EXPECT_EQ(t.total_lines(), 525);
    EXPECT_NEAR(t.refresh_hz(), 59.94, 0.01);
}

TEST_F(TimingTest, retrace_bit_3_rises_once_a_frame_for_two_lines)
{
    auto e = edges(0x08, 5);
    // Skip to the first rising edge.
    size_t i = e[0].level ? 0 : 1;
    double period = double(e[i + 2].when - e[i].when);
    double width = double(e[i + 1].when - e[i].when);
    EXPECT_NEAR(period, k_frame_ns, 700);
    EXPECT_NEAR(width, 2 * k_line_ns, 700);
}

TEST_F(TimingTest, bit_7_falls_at_display_end_ten_lines_before_retrace)
{
    auto falls = edges(0x80, 4);
    size_t i = falls[0].level ? 1 : 0; // a falling edge
    pc::Nanos display_end = falls[i].when;
    pc::Nanos display_start = falls[i + 1].when;
    // Bit 7 stays low from line 480 to the frame's end (45 lines).
    EXPECT_NEAR(double(display_start - display_end), 45 * k_line_ns, 700);
    auto retrace = edges(0x08, 1);
    ASSERT_TRUE(retrace[0].level);
    // The next display end is one frame after the first; retrace starts 10 lines after it.
    double from_end = double(retrace[0].when - display_end);
    from_end = std::fmod(from_end, k_frame_ns);
    EXPECT_NEAR(from_end, 10 * k_line_ns, 700);
    // Bit 7 is low throughout the retrace.
    EXPECT_EQ(in(0x3DA) & 0x88, 0x08);
}

TEST_F(TimingTest, bit_0_marks_the_undisplayed_part_of_each_line)
{
    // Wait for a displayed line start, then measure one line.
    while (!(in(0x3DA) & 0x80)) { }
    auto e = edges(0x01, 3);
    size_t i = e[0].level ? 0 : 1; // blanking starts
    double blank = double(e[i + 1].when - e[i].when);
    double line = double(e[i + 2].when - e[i].when);
    EXPECT_NEAR(line, k_line_ns, 700);
    EXPECT_NEAR(blank, k_line_ns * 160 / 800, 700);
}

TEST_F(TimingTest, frame_times_match_the_status_edges)
{
    auto const& t = card->timing();
    auto rise = edges(0x08, 2);
    size_t i = rise[0].level ? 0 : 1;
    uint64_t frame = t.position(rise[i].when).frame;
    pc::Nanos predicted = t.retrace_start_time(frame);
    EXPECT_LE(predicted, rise[i].when);
    EXPECT_LT(rise[i].when - predicted, 700u);
    EXPECT_NEAR(double(t.frame_start_time(frame + 1) - t.frame_start_time(frame)), k_frame_ns, 1.0);
}

TEST_F(TimingTest, status_follows_the_timing_with_the_screen_off)
{
    seq(1, 0x21);
    auto e = edges(0x08, 3);
    size_t i = e[0].level ? 0 : 1;
    EXPECT_NEAR(double(e[i + 2].when - e[i].when), k_frame_ns, 700);
}

TEST_F(TimingTest, a_geometry_change_keeps_the_beam_moving_forward)
{
    auto const& t = card->timing();
    machine->clock().advance(5'000'000);
    BeamPosition before = t.position(machine->clock().now());
    mode03(); // new totals, 28.322 MHz, 9-dot characters
    BeamPosition after = t.position(machine->clock().now());
    EXPECT_GE(after.frame, before.frame);
    EXPECT_EQ(t.total_dots(), 900);
    EXPECT_EQ(t.total_lines(), 449);
    EXPECT_NEAR(t.refresh_hz(), 70.08, 0.05);
    pc::Nanos now = machine->clock().now();
    for (int k = 0; k < 200; ++k) {
        machine->clock().advance(123'457);
        BeamPosition p = t.position(machine->clock().now());
        EXPECT_TRUE(p.frame > after.frame || (p.frame == after.frame && p.line >= after.line));
        after = p;
    }
    EXPECT_GT(machine->clock().now(), now);
}

TEST_F(TimingTest, extended_bits_and_vertical_doubling_reach_the_geometry)
{
    key_on();
    unprotect();
    crtc(0x35, 0x06); // vertical total and display end bit 10
    EXPECT_EQ(card->timing().total_lines(), 525 + 1024);
    EXPECT_EQ(card->timing().active_height(), 480 + 1024);
    crtc(0x35, 0x00);
    crtc(0x3F, 0x01); // horizontal total bit 8
    EXPECT_EQ(card->timing().total_dots(), (0x15F + 5) * 8);
    crtc(0x3F, 0x00);
    crtc(0x17, 0xE7); // vertical values count two lines
    EXPECT_EQ(card->timing().total_lines(), 2 * 525);
    crtc(0x17, 0xE3);
    crtc(0x35, 0x80); // interlace: fields alternate
    auto const& t = card->timing();
    EXPECT_TRUE(t.interlaced());
    uint64_t f = t.position(machine->clock().now()).frame;
    EXPECT_NE(
        t.position(t.frame_start_time(f + 1)).second_field, t.position(t.frame_start_time(f + 2)).second_field);
}

TEST_F(TimingTest, eight_bit_pixels_halve_the_width)
{
    mode13();
    EXPECT_EQ(card->timing().active_width(), 320);
    EXPECT_EQ(card->timing().active_height(), 400);
    atc(0x10, 0x01);
    EXPECT_EQ(card->timing().active_width(), 640);
}

TEST_F(TimingTest, clock_select_picks_the_dot_clock)
{
    out(0x3C2, 0xE7); // clock 1: 28.322 MHz
    EXPECT_NEAR(card->timing().dot_clock_hz(), 28.322e6, 1e3);
    seq(1, 0x09); // dot clock halved
    EXPECT_NEAR(card->timing().dot_clock_hz(), 14.161e6, 1e3);
}

TEST_F(TimingTest, crt_interrupt_pends_after_a_retrace_once_armed)
{
    unprotect();
    crtc(0x11, uint8_t(crtc(0x11) & ~0x10)); // clear
    EXPECT_EQ(in(0x3C2) & 0x80, 0);
    crtc(0x11, uint8_t(crtc(0x11) | 0x10)); // arm
    while (in(0x3DA) & 0x08) { }
    while (!(in(0x3DA) & 0x08)) { }
    EXPECT_EQ(in(0x3C2) & 0x80, 0x80);
    crtc(0x11, uint8_t(crtc(0x11) & ~0x10));
    EXPECT_EQ(in(0x3C2) & 0x80, 0);
}

} // namespace
} // namespace ox3200::test
