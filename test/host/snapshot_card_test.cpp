// The snapshot and text-dump front ends on a card programmed through its ports.
#include "host/png_writer.h"
#include "host/snapshot.h"
#include "host/text_dump.h"
#include "ox3200/scanout.h"
#include "ox3200/vga_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace host {
namespace {

namespace fs = std::filesystem;

class FrontendOnCard : public ox3200::test::VgaTest {
protected:
    void SetUp() override
    {
        VgaTest::SetUp();
        dir = fs::temp_directory_path() / ("frontend_card_" + std::to_string(getpid()) + "_"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        VgaTest::TearDown();
    }
    void dac(uint8_t entry, uint8_t r, uint8_t g, uint8_t b)
    {
        out(0x3C8, entry);
        out(0x3C9, r), out(0x3C9, g), out(0x3C9, b);
    }
    fs::path dir;
};

TEST_F(FrontendOnCard, a_row_is_pictured_once_at_its_first_key_poll)
{
    mode13();
    dac(0x05, 0x3F, 0x20, 0x01);
    machine->write8(0xA0000 + 320 * 10 + 20, 0x05);
    SnapshotFrontend snap(dir.string());
    snap.start(*machine, *card);
    snap.row_started("Regtest"); // skipped by the runner: the next row follows at once
    snap.row_started("Screen0");
    snap.key_poll();
    EXPECT_FALSE(fs::exists(dir / "00_Regtest.png"));
    ASSERT_TRUE(fs::exists(dir / "01_Screen0.png"));
    ox3200::Frame png;
    ASSERT_TRUE(read_png((dir / "01_Screen0.png").string(), png));
    ox3200::Frame shown = card->scanout().render();
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 400);
    EXPECT_EQ(png.rgb, shown.rgb);
    EXPECT_EQ(png.r(20, 20), 0xFC);
    EXPECT_EQ(png.g(20, 21), 0x80);
    EXPECT_EQ(png.b(20, 20), 0x04);

    // Waiting on the same picture adds nothing; a changed picture without a row
    // name is numbered in sequence.
    snap.key_poll();
    snap.key_wait();
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    machine->write8(0xA0000, 0x05);
    snap.key_poll();
    snap.key_wait();
    EXPECT_TRUE(fs::exists(dir / "seq000.png"));
    snap.finish();
    EXPECT_TRUE(fs::exists(dir / "exit.png"));
}

TEST_F(FrontendOnCard, without_row_names_polls_picture_new_screens_at_a_limited_rate)
{
    mode13();
    dac(0x0F, 0x3F, 0x00, 0x00);
    SnapshotFrontend snap(dir.string());
    snap.start(*machine, *card);
    auto count = [&] { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); };
    auto later = [&](pc::Nanos ms) { machine->clock().advance(ms * 1'000'000); };
    later(400);
    snap.key_poll();
    EXPECT_TRUE(fs::exists(dir / "seq000.png"));
    machine->write8(0xA0000, 0x0F);
    later(50);
    snap.key_poll(); // too soon after the last picture
    EXPECT_EQ(count(), 1);
    later(400);
    snap.key_poll();
    EXPECT_TRUE(fs::exists(dir / "seq001.png"));
    later(400);
    snap.key_poll(); // nothing changed
    EXPECT_EQ(count(), 2);
    // Once rows name themselves, polls leave the pictures to them.
    snap.row_started("Scroll");
    snap.key_poll();
    EXPECT_TRUE(fs::exists(dir / "24_Scroll.png"));
    machine->write8(0xA0001, 0x0F);
    later(400);
    snap.key_poll();
    EXPECT_EQ(count(), 3);
}

TEST_F(FrontendOnCard, the_text_dump_appends_each_waiting_screen)
{
    mode03();
    auto file = dir.string() + ".txt";
    {
        std::ofstream(file) << "earlier\n";
    }
    uint8_t const text[] = { 'O', 'X', ' ', 0xC9, 0xCD, 0xBB };
    for (unsigned i = 0; i < sizeof text; ++i) {
        machine->write8(0xB8000 + 160 * 2 + 2 * i, text[i]);
        machine->write8(0xB8000 + 160 * 2 + 2 * i + 1, 0x07);
    }
    {
        TextDumpFrontend dump(file);
        dump.start(*machine, *card);
        dump.key_wait();
        mode13();
        machine->ram()[0x449] = 0x13; // the mode the BIOS data area names
        dump.finish();
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string s = all.str();
    fs::remove(file);
    std::string expected = "earlier\n\n\nOX \u2554\u2550\u2557\n" + std::string(22, '\n') + "\f\n[graphics mode 13h]\n\f\n";
    EXPECT_EQ(s, expected);
}

} // namespace
} // namespace host
