// What the host-side shortcuts rely on: the time the input status bits next
// change, as the beam gives them; and the picture kept for the CRC unit is
// rendered again after every kind of change that shapes it.
#include "config_fixture.h"

#include "ox3200/vga/crtc.h"
#include "ox3200/vga/display_timing.h"
#include "ox3200/faults/faults.h"
#include "ox3200/display/scanout.h"
#include "ox3200/vga/sequencer.h"
#include "ox3200/vga/video_memory.h"

#include <functional>
#include <random>
#include <string>

namespace ox3200::test {
namespace {

class StatusChangeTest : public ChipTest, public ::testing::WithParamInterface<int> {
protected:
    void setup(int which)
    {
        switch (which) {
        case 0: mode03(); break;
        case 1: mode12(); break;
        case 2: mode13(); break;
        default: mode800x600(1); break;
        }
    }
    unsigned bits(pc::Nanos t) const
    {
        BeamPosition p = card->timing().position(t);
        return unsigned(p.display) | unsigned(p.vretrace) << 1 | unsigned(p.active_line) << 2;
    }
};

TEST_P(StatusChangeTest, the_next_change_is_the_first_time_the_bits_differ)
{
    setup(GetParam());
    auto& timing = card->timing();
    pc::Nanos const t0 = machine->clock().now() + 1'000'000;
    pc::Nanos const frame = timing.frame_nanos();
    int checked = 0;
    for (pc::Nanos t = t0; t < t0 + frame; t += frame / 2000 + 7) {
        pc::Nanos u = timing.status_change_after(t);
        ASSERT_GT(u, t);
        unsigned b = bits(t);
        ASSERT_NE(bits(u), b) << "at " << t;
        ASSERT_EQ(bits(u - 1), b) << "at " << t;
        for (int k = 1; k < 8; ++k)
            ASSERT_EQ(bits(t + (u - 1 - t) * pc::Nanos(k) / 8), b) << "at " << t;
        ++checked;
    }
    EXPECT_GT(checked, 1000);
    // A stopped generator never changes them.
    timing.stop(t0);
    EXPECT_EQ(timing.status_change_after(t0 + 5), 0u);
}

// The bits a read of input status 1 gets, held from one change of the beam
// to the next, are the beam's at every time: read as a polling program reads
// (one port access apart, with jumps), across geometry changes and a stop.
TEST_P(StatusChangeTest, the_held_status_is_the_beams_at_every_read)
{
    setup(GetParam());
    auto& timing = card->timing();
    auto beam = [&](pc::Nanos t) {
        BeamPosition p = timing.position(t);
        return uint8_t((p.display ? 0 : 0x01) | (p.vretrace ? 0x08 : 0) | (p.active_line ? 0x80 : 0));
    };
    std::mt19937 rng(GetParam());
    pc::Nanos t = machine->clock().now();
    for (int n = 0; n < 60000; ++n) {
        t += rng() % 50 == 0 ? rng() % 2'000'000 : 300;
        if (n == 20000)
            seq(1, uint8_t(card->sequencer().value(1) ^ 0x01)); // 8 or 9 dots: new totals at once
        if (n == 40000)
            crtc(0x12, uint8_t(card->crtc().value(0x12) - 7)); // a shorter display
        machine->clock().advance_to(t);
        ASSERT_EQ(timing.status_bits(t), beam(t)) << "read " << n;
        ASSERT_EQ(timing.status_change(t), timing.status_change_after(t)) << "read " << n;
    }
    timing.stop(t);
    uint8_t const at_stop = beam(t);
    for (int n = 0; n < 5; ++n) {
        t += 10'000'000;
        EXPECT_EQ(timing.status_bits(t), at_stop);
        EXPECT_EQ(timing.status_change(t), 0u);
    }
}

std::string mode_name(::testing::TestParamInfo<int> const& info)
{
    static char const* const names[] = { "text_80x25", "planar_640x480", "mode_13h", "linear_800x600" };
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Modes, StatusChangeTest, ::testing::Values(0, 1, 2, 3), mode_name);

class KeptPictureTest;

struct PictureChange {
    char const* name;
    void (*change)(KeptPictureTest&);
};

class KeptPictureTest : public ChipTest, public ::testing::WithParamInterface<PictureChange> {
protected:
    void SetUp() override
    {
        ChipTest::SetUp();
        mode800x600(1);
        default_palette();
        for (int x = 0; x < 64; ++x)
            put_pixel(x, 10, uint32_t(x & 0x0F));
    }

public:
    using ChipTest::crtc;
    using ChipTest::key_off;
    using ChipTest::key_on;
    using ChipTest::out;
    using ChipTest::put_pixel;
    using ChipTest::seq;
    using ChipTest::set_dac;
    Card& board() { return *card; }
};

TEST_P(KeptPictureTest, a_change_that_shapes_the_picture_renders_it_again)
{
    ScanOut& scanout = card->scanout();
    std::vector<uint8_t> before = scanout.current_frame().rgb;
    // Capturing the CRC of it changes nothing.
    clk8(0x0E, 0x08);
    clk8(0x0E, 0x04);
    EXPECT_EQ(scanout.current_frame().rgb, before);
    GetParam().change(*this);
    std::vector<uint8_t> after = scanout.current_frame().rgb;
    EXPECT_EQ(after, scanout.render().rgb) << "a stale picture";
    EXPECT_NE(after, before) << "the change did not show";
}

INSTANTIATE_TEST_SUITE_P(Changes, KeptPictureTest,
    ::testing::Values(
        PictureChange { "memory_through_the_window", [](KeptPictureTest& t) { t.put_pixel(5, 5, 9); } },
        PictureChange { "dac_entry", [](KeptPictureTest& t) { t.set_dac(3, 63, 0, 0); } },
        PictureChange { "pixel_mask", [](KeptPictureTest& t) { t.out(0x3C6, 0x0E); } },
        PictureChange { "screen_off", [](KeptPictureTest& t) { t.seq(1, 0x21); } },
        PictureChange { "start_address", [](KeptPictureTest& t) { t.crtc(0x0D, 0x64); } },
        PictureChange { "memory_fault",
            [](KeptPictureTest& t) { EXPECT_EQ(t.board().faults().add("vram:0x1F44.bit7=1"), ""); } },
        PictureChange { "accelerator_storage", [](KeptPictureTest& t) { t.board().vram().raw()[800 * 20] = 7; } },
        PictureChange { "bios_palette_service",
            [](KeptPictureTest&) {
                dos::REGS r {};
                r.x.ax = 0x1010; // one DAC register
                r.x.bx = 5;
                r.h.dh = 63;
                r.h.ch = 63;
                r.h.cl = 63;
                dos::int86(0x10, &r, &r);
            } }),
    [](auto const& info) { return std::string(info.param.name); });

// A writer still encoding a picture keeps it as it was; the next render goes
// elsewhere, and once every holder lets go its storage serves again.
TEST_F(KeptPictureTest, a_held_picture_never_changes_under_its_holder)
{
    ScanOut& scanout = card->scanout();
    std::shared_ptr<Frame const> held = scanout.shared_frame();
    std::vector<uint8_t> const before = held->rgb;
    put_pixel(5, 5, 9);
    std::shared_ptr<Frame const> next = scanout.shared_frame();
    EXPECT_NE(next.get(), held.get());
    EXPECT_EQ(held->rgb, before) << "the render wrote into a held picture";
    EXPECT_NE(next->rgb, before);
    EXPECT_EQ(next->rgb, scanout.render().rgb);
    // Nothing changed: the same picture, shared.
    EXPECT_EQ(scanout.shared_frame().get(), next.get());

    // The first let go while the second is still held: the next render
    // takes the first one's storage.
    Frame const* freed = held.get();
    held.reset();
    put_pixel(6, 5, 9);
    EXPECT_EQ(scanout.shared_frame().get(), freed) << "a let-go picture's storage was not reused";
    EXPECT_NE(next->rgb, scanout.current_frame().rgb);
    EXPECT_EQ(scanout.current_frame().rgb, scanout.render().rgb);
}

} // namespace
} // namespace ox3200::test
