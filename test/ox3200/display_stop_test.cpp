// The timing generator stopped (display:stopped): the beam stays where it was,
// so input status 1 never shows a vertical retrace again and no frame is
// counted; a healthy board shows one retrace per frame.
#include "config_fixture.h"

#include "ox3200/vga/display_timing.h"
#include "ox3200/faults/faults.h"

namespace ox3200::test {
namespace {

class DisplayStopTest : public ChipTest {
protected:
    // Retraces begun while input status 1 is polled for `frames` frame times.
    int retraces_seen(int frames)
    {
        pc::Nanos end = machine->clock().now() + pc::Nanos(frames) * card->timing().frame_nanos();
        int begun = 0;
        bool was = false;
        while (machine->clock().now() < end) {
            bool in_retrace = in(0x3DA) & 0x08;
            begun += in_retrace && !was;
            was = in_retrace;
        }
        return begun;
    }
};

TEST_F(DisplayStopTest, a_stopped_timing_generator_shows_no_more_retraces)
{
    mode800x600(1);
    int healthy = retraces_seen(5);
    EXPECT_GE(healthy, 4);
    EXPECT_LE(healthy, 6);
    uint64_t counted = card->timing().retrace_count(machine->clock().now());
    ASSERT_EQ(card->faults().add("display:stopped"), "");
    EXPECT_EQ(retraces_seen(5), 0);
    EXPECT_EQ(card->timing().retrace_count(machine->clock().now()), counted);
    EXPECT_EQ(card->timing().next_retrace_start(machine->clock().now()), std::numeric_limits<pc::Nanos>::max());
}

TEST_F(DisplayStopTest, malformed_display_fault_is_refused)
{
    EXPECT_NE(card->faults().add("display:slow"), "");
    EXPECT_FALSE(card->timing().stopped());
}

} // namespace
} // namespace ox3200::test
