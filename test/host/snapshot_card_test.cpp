// The snapshot and text-dump front ends on a card programmed through its ports.
#include "host/png_queue.h"
#include "host/png_writer.h"
#include "host/snapshot.h"
#include "host/text_dump.h"
#include "ox3200/display/scanout.h"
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
        dir = fs::temp_directory_path()
            / ("frontend_card_" + std::to_string(getpid()) + "_"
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

dos::RunEvent row_event(dos::RunEvent::Kind kind, int catalogue, int index, char const* name)
{
    return dos::RunEvent { kind, uint8_t(catalogue), int16_t(index), name };
}
constexpr auto row_start = dos::RunEvent::Kind::RowStart;
constexpr auto row_end = dos::RunEvent::Kind::RowEnd;
constexpr auto row_skipped = dos::RunEvent::Kind::RowSkipped;

TEST_F(FrontendOnCard, a_row_is_pictured_once_at_its_first_key_wait)
{
    mode13();
    dac(0x05, 0x3F, 0x20, 0x01);
    machine->write8(0xA0000 + 320 * 10 + 20, 0x05);
    SnapshotFrontend snap(dir.string());
    snap.start(*machine, *card);
    snap.run_event(row_event(row_skipped, 0, 11, "Screen8"));
    snap.run_event(row_event(row_start, 0, 12, "Screen0"));
    snap.key_poll(); // polls picture nothing: a row may still be drawing
    EXPECT_FALSE(fs::exists(dir / "12_Screen0.png"));
    snap.key_wait();
    ASSERT_EQ(wait_pngs(), ""); // the pictures are written on a worker
    EXPECT_FALSE(fs::exists(dir / "11_Screen8.png"));
    ASSERT_TRUE(fs::exists(dir / "12_Screen0.png"));
    ox3200::Frame png;
    ASSERT_TRUE(read_png((dir / "12_Screen0.png").string(), png));
    ox3200::Frame shown = card->scanout().render();
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 400);
    EXPECT_EQ(png.rgb, shown.rgb);
    EXPECT_EQ(png.r(20, 20), 0xFC);
    EXPECT_EQ(png.g(20, 21), 0x80);
    EXPECT_EQ(png.b(20, 20), 0x04);

    // The row's later waits and its end add nothing, even with a new picture.
    machine->write8(0xA0000, 0x05);
    snap.key_wait();
    snap.run_event(row_event(row_end, 0, 12, "Screen0"));
    ASSERT_EQ(wait_pngs(), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    ASSERT_TRUE(read_png((dir / "12_Screen0.png").string(), png));
    EXPECT_EQ(png.rgb, shown.rgb);
    // Outside a row a changed picture is numbered in sequence, the same one is not.
    snap.key_wait();
    ASSERT_EQ(wait_pngs(), "");
    EXPECT_TRUE(fs::exists(dir / "seq000.png"));
    snap.key_wait();
    ASSERT_EQ(wait_pngs(), "");
    EXPECT_FALSE(fs::exists(dir / "seq001.png"));
    snap.finish();
    ASSERT_EQ(wait_pngs(), "");
    EXPECT_TRUE(fs::exists(dir / "exit.png"));
}

TEST_F(FrontendOnCard, a_row_without_a_key_wait_is_pictured_as_it_ends)
{
    mode13();
    dac(0x0F, 0x3F, 0x00, 0x00);
    SnapshotFrontend snap(dir.string());
    snap.start(*machine, *card);
    snap.run_event(row_event(row_start, 1, 4, "screen 8m"));
    snap.key_poll();
    machine->write8(0xA0000, 0x0F); // drawn after the poll: the end sees it
    snap.run_event(row_event(row_end, 1, 4, "screen 8m"));
    ASSERT_EQ(wait_pngs(), "");
    ox3200::Frame png;
    ASSERT_TRUE(read_png((dir / "mono_4_screen_8m.png").string(), png));
    EXPECT_EQ(png.r(0, 0), 0xFC);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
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
        // A row that waits is dumped at its wait, not again at its end.
        dump.run_event(row_event(row_start, 0, 1, "Screen0"));
        dump.key_wait();
        dump.run_event(row_event(row_end, 0, 1, "Screen0"));
        mode13();
        machine->ram()[0x449] = 0x13;
        // A row that does not wait is dumped as it ends.
        dump.run_event(row_event(row_start, 0, 19, "320x200 256 Color"));
        dump.run_event(row_event(row_end, 0, 19, "320x200 256 Color"));
        machine->ram()[0x449] = 0x13; // the mode the BIOS data area names
        dump.finish();
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string s = all.str();
    fs::remove(file);
    std::string screen = "\n\nOX \u2554\u2550\u2557\n" + std::string(22, '\n') + "\f\n";
    // Each screen headed by where the run was.
    std::string expected = "earlier\n== menu or prompt ==\n" + screen + "== colour row 1 Screen0, pass 1 ==\n"
        + screen
        + "== colour row 19 320x200 256 Color, pass 1 ==\n[graphics mode 13h]\n\f\n"
          "== end of the run ==\n[graphics mode 13h]\n\f\n";
    EXPECT_EQ(s, expected);
}

} // namespace
} // namespace host
