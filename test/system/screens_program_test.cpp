// The whole program on the virtual board, run as a subprocess: the core tests
// of screen 0, the summary, the text screens and the animated rows, seen
// through the text dump and the snapshots the host writes.
#include "host/exit_status.h"
#include "host/png_writer.h"
#include "ox3200/display/scanout.h"
#include "param_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One text screen of the dump as code points, one string per row.
using TextScreen = std::vector<std::u32string>;

std::u32string decode_utf8(std::string const& s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        auto c = uint8_t(s[i]);
        char32_t cp;
        int n;
        if (c < 0x80)
            cp = c, n = 1;
        else if ((c & 0xE0) == 0xC0)
            cp = c & 0x1F, n = 2;
        else if ((c & 0xF0) == 0xE0)
            cp = c & 0x0F, n = 3;
        else
            cp = c & 0x07, n = 4;
        for (int k = 1; k < n && i + size_t(k) < s.size(); ++k)
            cp = cp << 6 | (uint8_t(s[i + size_t(k)]) & 0x3F);
        out.push_back(cp);
        i += size_t(n);
    }
    return out;
}

std::u32string u32(char const* s) { return decode_utf8(s); }

struct ProgramResult {
    int status = -1;
    std::vector<TextScreen> screens;
    fs::path dir;

    // The first screen holding `text` anywhere, or nullptr.
    TextScreen const* find(char const* text, size_t from = 0) const
    {
        auto t = u32(text);
        for (size_t i = from; i < screens.size(); ++i)
            for (auto const& row : screens[i])
                if (row.find(t) != std::u32string::npos)
                    return &screens[i];
        return nullptr;
    }
    // Failure reports on the screens: rows that begin with "Error " or "ERROR ".
    size_t reports() const
    {
        size_t n = 0;
        for (auto const& sc : screens)
            for (auto const& row : sc)
                if (row.rfind(U"Error ", 0) == 0 || row.rfind(U"ERROR ", 0) == 0)
                    ++n;
        return n;
    }
    size_t count(char const* text) const
    {
        auto t = u32(text);
        size_t n = 0;
        for (auto const& s : screens)
            for (auto const& row : s)
                for (size_t at = row.find(t); at != std::u32string::npos; at = row.find(t, at + 1))
                    ++n;
        return n;
    }
};

// Text at (row, col) of a dumped screen, `n` code points (blank-padded past the trimmed end).
std::u32string at(TextScreen const& s, size_t row, size_t col, size_t n)
{
    std::u32string line = row < s.size() ? s[row] : std::u32string();
    line.resize(std::max(line.size(), col + n), U' ');
    return line.substr(col, n);
}

class ProgramRun : public ::testing::Test {
protected:
    ProgramResult run(std::string const& host_options, char const* bin = QUELTA_NP_BIN)
    {
        ProgramResult r;
        r.dir = fs::temp_directory_path()
            / ("quelta-screens-" + std::to_string(::getpid()) + "-" + std::to_string(m_serial++));
        fs::remove_all(r.dir);
        fs::create_directories(r.dir);
        std::string cmd = "cd '" + r.dir.string() + "' && '" + bin + "' --text-dump dump.txt " + host_options
            + " >out.txt 2>&1";
        int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::ifstream in(r.dir / "dump.txt", std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        TextScreen screen;
        std::string line;
        std::istringstream lines(all.str());
        bool heading = true; // each screen's first line names where the run was
        while (std::getline(lines, line)) {
            if (heading) {
                heading = false;
                continue;
            }
            if (line == "\f") {
                r.screens.push_back(std::move(screen));
                screen.clear();
                heading = true;
            } else {
                screen.push_back(decode_utf8(line));
            }
        }
        m_dirs.push_back(r.dir);
        return r;
    }
    void TearDown() override
    {
        if (!HasFailure())
            for (auto const& d : m_dirs)
                fs::remove_all(d);
    }

    static std::string repeat(char const* key, int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += std::string(s.empty() ? "" : ",") + key;
        return s;
    }

private:
    int m_serial = 0;
    std::vector<fs::path> m_dirs;
};

// The runner holds a row by polling the keyboard, which sees only timed keys,
// and the text dump is written when the program blocks for a key. So the runs
// go in automatic continuous mode (F8, F10) and pause each row with P, whose
// second key the program waits for: the dump then shows the row's screen, and
// the key ends the row. Rows without a hold do not take a P.
std::string paused_rows(char const* menu_key, int rows)
{
    std::string k = std::string("F8,F10,") + menu_key;
    for (int i = 0; i < rows; ++i)
        k += ",wait=250ms,P,Space";
    return "--keys \"" + k + ",wait=100ms,Esc,X\"";
}

struct SummaryCase {
    char const* board;
    char const* memory; // row 15 from column 19
};

class Summary : public ProgramRun, public ::testing::WithParamInterface<SummaryCase> { };

TEST_P(Summary, screen0_runs_the_core_tests_silently_and_shows_the_configuration)
{
    ProgramResult r = run(std::string("--board ") + GetParam().board + " " + paused_rows("C", 2));
    ASSERT_EQ(r.status, 0) << r.dir;
    EXPECT_EQ(r.reports(), 0u) << r.dir;
    EXPECT_EQ(r.count("Hit any key to continue tests"), 0u);
    TextScreen const* s = r.find("CONFIGURATION SUMMARY");
    ASSERT_NE(s, nullptr) << r.dir;
    EXPECT_EQ(at(*s, 0, 16, 3), U"╔══");
    EXPECT_EQ(at(*s, 0, 65, 1), U"╗");
    EXPECT_EQ(at(*s, 3, 26, 17), u32("│          OX3200"));
    EXPECT_EQ(at(*s, 4, 26, 25), u32("│   CONFIGURATION SUMMARY"));
    EXPECT_EQ(at(*s, 7, 16, 2), U"╟─");
    EXPECT_EQ(at(*s, 9, 16, 31), u32("║  BIOS Version 1.03 (07/09/96)"));
    EXPECT_EQ(at(*s, 9, 65, 1), U"║");
    EXPECT_EQ(at(*s, 11, 19, 20), u32("Primary display: VGA"));
    EXPECT_EQ(at(*s, 13, 19, 30), u32("Secondary display: Not present"));
    std::string memory = GetParam().memory;
    EXPECT_EQ(at(*s, 15, 19, memory.size() + 1), u32((memory + " ").c_str()));
    EXPECT_EQ(at(*s, 17, 19, 22), u32("Bus Configuration: PCI"));
    EXPECT_EQ(at(*s, 19, 19, 17), u32("Memory Type: DRAM"));
    EXPECT_EQ(at(*s, 23, 16, 1), U"╚");
    EXPECT_EQ(at(*s, 23, 65, 1), U"╝");
}

INSTANTIATE_TEST_SUITE_P(Memory, Summary,
    ::testing::Values(SummaryCase { "memory=512K", "Installed memory: 512K bytes" },
        SummaryCase { "memory=1M", "Installed memory: 1024K bytes" },
        SummaryCase { "memory=2M", "Installed memory: 2048K bytes" },
        SummaryCase { "memory=4M", "Installed memory: 4096K bytes" }),
    [](auto const& info) { return test_names::identifier(info.param.board); });

TEST_F(ProgramRun, summary_copies_the_bios_version_and_date_bytes)
{
    ProgramResult r = run("--board bios_version=2.10,bios_date=12/31/95 " + paused_rows("C", 2));
    TextScreen const* s = r.find("CONFIGURATION SUMMARY");
    ASSERT_NE(s, nullptr) << r.dir;
    EXPECT_EQ(at(*s, 9, 19, 28), u32("BIOS Version 2.10 (12/31/95)"));
}

TEST_F(ProgramRun, separate_mono_adapter_is_the_secondary_display)
{
    ProgramResult r = run("--board adapter=mda " + paused_rows("C", 2));
    TextScreen const* s = r.find("CONFIGURATION SUMMARY");
    ASSERT_NE(s, nullptr) << r.dir;
    EXPECT_EQ(at(*s, 13, 19, 22), u32("Secondary display: MDA"));
}

TEST_F(ProgramRun, text_screens_of_rows_2_to_9_show_their_pictures)
{
    ProgramResult r = run(paused_rows("C", 10));
    ASSERT_EQ(r.status, 0) << r.dir;
    TextScreen const* s1 = r.find("DISPLAY ATTRIBUTES");
    ASSERT_NE(s1, nullptr) << r.dir;
    EXPECT_EQ(at(*s1, 4, 0, 33), u32("THIS LINE IS AT NORMAL INTENSITY."));
    EXPECT_EQ(at(*s1, 7, 0, 25), u32("THIS LINE IS NOT VISIBLE."));
    EXPECT_EQ(at(*s1, 10, 0, 19), u32("███████████████ red"));
    EXPECT_EQ(at(*s1, 16, 15, 5), u32(" gray"));
    TextScreen const* s2 = r.find("MAGENTA");
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(at(*s2, 18, 0, 13), u32("▄▄▄▄▄ MAGENTA"));
    EXPECT_EQ(at(*s2, 22, 0, 11), u32("▄▄▄▄▄ WHITE"));
    TextScreen const* s3 = r.find("CHARACTER SET");
    ASSERT_NE(s3, nullptr);
    EXPECT_EQ(at(*s3, 5, 2, 7), u32("  ! \" #"));
    EXPECT_EQ(at(*s3, 7, 2, 5), u32("@ A B"));
    EXPECT_EQ(at(*s3, 19, 0, 80), std::u32string(80, U'█'));
    TextScreen const* s4 = r.find("80X25 DISPLAY");
    ASSERT_NE(s4, nullptr);
    EXPECT_EQ(at(*s4, 2, 0, 5), u32(" !\"#$"));
    EXPECT_EQ(at(*s4, 23, 0, 3), u32("567"));
    TextScreen const* s5 = r.find("40X25 DISPLAY");
    ASSERT_NE(s5, nullptr);
    EXPECT_EQ(s5->at(3).size(), 40u);
    EXPECT_EQ(at(*s5, 3, 0, 3), u32("!\"#"));
    TextScreen const* s5a = r.find("132X25 DISPLAY");
    ASSERT_NE(s5a, nullptr);
    EXPECT_EQ(at(*s5a, 2, 129, 3), u32("íóú")); // 20h + 129.. = A1h..A3h
    TextScreen const* s5b = r.find("132X44 DISPLAY");
    ASSERT_NE(s5b, nullptr);
    EXPECT_EQ(s5b->size(), 44u);
    TextScreen const* s5c = r.find("80X60 DISPLAY");
    ASSERT_NE(s5c, nullptr);
    EXPECT_EQ(s5c->size(), 60u);
    EXPECT_EQ(at(*s5c, 58, 0, 3), u32("XYZ"));
}

struct FaultRun {
    char const* fault;
    char const* message;
};

void PrintTo(FaultRun const& c, std::ostream* os) { *os << c.fault; }

class FaultedProgram : public ProgramRun, public ::testing::WithParamInterface<FaultRun> { };

// The prompt is answered with Space or Esc; either way one report, then the summary.
TEST_P(FaultedProgram, screen0_reports_the_fault_once_and_goes_on_to_the_summary)
{
    for (char const* key : { "Space", "Esc" }) {
        SCOPED_TRACE(key);
        // Row 0 paused; the prompt's answer (a plain key: typed when the prompt
        // waits, after the dump of its screen); screen 0 paused; Esc on row 2.
        ProgramResult r = run(std::string("--fault ") + GetParam().fault + " --keys \"F8,F10,C,wait=250ms,P,Space,"
            + key + ",wait=250ms,P,Space,wait=100ms,Esc,X\"");
        ASSERT_TRUE(host::ended_normally(r.status)) << r.dir;
        TextScreen const* e = r.find(GetParam().message);
        ASSERT_NE(e, nullptr) << r.dir;
        EXPECT_EQ(r.count(GetParam().message), 1u) << r.dir;
        EXPECT_EQ(r.count("Hit any key to continue tests, Esc to end"), 1u) << r.dir;
        EXPECT_EQ(r.reports(), 1u) << r.dir;
        EXPECT_NE(r.find("CONFIGURATION SUMMARY"), nullptr) << r.dir;
    }
}

// Faults that leave text mode intact (a stuck rotator bit or broken odd/even
// addressing also spoils every text the BIOS writes; they are tested in-process).
INSTANTIATE_TEST_SUITE_P(Faults, FaultedProgram,
    ::testing::Values(FaultRun { "gc:plane=1.bit0=1", "Error 9: Error reading inactive plane (1)" },
        FaultRun { "gc:write_mode=1", "Error 5: Write mode 1 error" },
        FaultRun { "gc:write_mode=2", "Error 6: Write mode 2 error" },
        FaultRun { "gc:write_mode=3", "Error 7: Write mode 3 error" },
        FaultRun { "reg:CRTC_C.bit7=1", "Error 13: Lienar starting address bits 8-15 error" },
        FaultRun { "gc:bit_mask_plane=3", "ERROR 17 : Data mismatch at GDC bit masking test" },
        FaultRun { "vram:5A002.bit2=0",
            "Error 1: Memory test failed in segment 05h loc A000:A002. Wrote 2AD5, Read 2AD1" },
        FaultRun { "vram:1FFFFF.bit1=1",
            "Error 1: Memory test failed in segment 1Fh loc A000:FFFE. Wrote B54A, Read B74A" }),
    [](auto const& info) { return test_names::identifier(info.param.fault); });

TEST_F(ProgramRun, broken_plane_0_bit_mask_passes_the_whole_sequence)
{
    ProgramResult r = run("--fault gc:bit_mask_plane=0 " + paused_rows("C", 2));
    ASSERT_EQ(r.status, 0) << r.dir;
    EXPECT_EQ(r.reports(), 0u) << r.dir;
    EXPECT_EQ(r.count("Hit any key to continue tests"), 0u);
    EXPECT_NE(r.find("CONFIGURATION SUMMARY"), nullptr);
}

TEST_F(ProgramRun, mono_pass_skips_the_core_tests_and_shows_the_mono_screens)
{
    // Rows 0-3 paused, Esc on row 4 (before the mono pages, which are tested alone).
    ProgramResult r = run("--fault gc:write_mode=2 " + paused_rows("M", 4));
    ASSERT_EQ(r.status, 0) << r.dir;
    EXPECT_EQ(r.reports(), 0u) << r.dir;
    EXPECT_EQ(r.count("Hit any key to continue tests"), 0u);
    EXPECT_NE(r.find("CONFIGURATION SUMMARY"), nullptr) << r.dir;
    TextScreen const* s1 = r.find("THIS LINE IS UNDERLINED.");
    ASSERT_NE(s1, nullptr) << r.dir;
    EXPECT_EQ(at(*s1, 8, 0, 22), u32("THIS LINE IS BLINKING."));
    EXPECT_EQ(at(*s1, 9, 0, 24), u32("THIS LINE IS UNDERLINED."));
    TextScreen const* s3 = r.find("CHARACTER SET");
    ASSERT_NE(s3, nullptr);
    EXPECT_EQ(at(*s3, 3, 2, 5), u32("  ☺ ☻"));
    EXPECT_EQ(at(*s3, 19, 0, 80), std::u32string(80, U'█'));
    TextScreen const* s4 = r.find("80X25 DISPLAY");
    ASSERT_NE(s4, nullptr);
    EXPECT_EQ(at(*s4, 1, 0, 13), u32("80X25 DISPLAY"));
    EXPECT_EQ(at(*s4, 3, 0, 3), u32(" !\""));
    EXPECT_EQ(at(*s4, 20, 0, 3), u32("123"));
    EXPECT_EQ(at(*s4, 21, 0, 3), u32("   "));
}

// ---- Snapshots -------------------------------------------------------------------

struct Px {
    int r, g, b;
};

Px pixel(ox3200::Frame const& f, int x, int y) { return { f.r(x, y), f.g(x, y), f.b(x, y) }; }

TEST_F(ProgramRun, snapshots_of_the_text_rows_show_their_pictures)
{
    // Automatic mode keeps the log's row names current, which names the snapshots.
    ProgramResult r = run("--snapshots snaps " + paused_rows("C", 10));
    ASSERT_EQ(r.status, 0) << r.dir;
    auto snap = [&](char const* name) {
        ox3200::Frame f;
        EXPECT_TRUE(host::read_png((r.dir / "snaps" / name).string(), f)) << name;
        return f;
    };
    for (char const* name : { "01_Screen0.png", "02_Screen1.png", "03_Screen2.png", "04_Screen3.png",
             "05_Screen4.png", "06_Screen5a.png", "07_Screen5b.png", "08_Screen5c.png", "09_Screen6a.png" })
        EXPECT_TRUE(fs::exists(r.dir / "snaps" / name)) << name;

    // TextScreen 0: 720x400; the double frame's top line runs through the cells of row 0.
    auto s0 = snap("01_Screen0.png");
    ASSERT_EQ(s0.width, 720);
    ASSERT_EQ(s0.height, 400);
    auto lit = [](ox3200::Frame const& f, int col, int row, int w, int h) {
        int n = 0;
        for (int y = row * h; y < (row + 1) * h; ++y)
            for (int x = col * w; x < (col + 1) * w; ++x)
                n += (f.r(x, y) | f.g(x, y) | f.b(x, y)) != 0;
        return n;
    };
    EXPECT_GT(lit(s0, 17, 0, 9, 16), 8);  // the double line of the frame
    EXPECT_GT(lit(s0, 16, 11, 9, 16), 8); // the frame's left side
    EXPECT_GT(lit(s0, 19, 11, 9, 16), 4); // "P" of Primary
    EXPECT_EQ(lit(s0, 70, 0, 9, 16), 0);
    EXPECT_EQ(lit(s0, 5, 11, 9, 16), 0);

    // TextScreen 2 (40 columns of 9 dots, 400 lines): the lower-half blocks show the
    // colour n above and its bright form below.
    auto s2 = snap("03_Screen2.png");
    ASSERT_EQ(s2.width, 360);
    ASSERT_EQ(s2.height, 400);
    Px upper = pixel(s2, 2 * 9 + 4, 10 * 16 + 2);
    Px lower = pixel(s2, 2 * 9 + 4, 10 * 16 + 13);
    EXPECT_GT(upper.b, 100);
    EXPECT_LT(upper.r, 50);
    EXPECT_GT(lower.b, upper.b);
    EXPECT_GT(lower.r, upper.r);
    Px red_upper = pixel(s2, 2 * 9 + 4, 16 * 16 + 2);
    EXPECT_GT(red_upper.r, 100);
    EXPECT_LT(red_upper.b, 50);

    // TextScreen 1: the grey bar at row 16 in three intensities, columns 0, 5 and 10.
    auto s1 = snap("02_Screen1.png");
    int dim = pixel(s1, 0 * 9 + 4, 16 * 16 + 8).g, mid = pixel(s1, 5 * 9 + 4, 16 * 16 + 8).g,
        bright = pixel(s1, 10 * 9 + 4, 16 * 16 + 8).g;
    EXPECT_LT(dim, mid);
    EXPECT_LT(mid, bright);
    // The invisible line shows nothing.
    for (int x = 0; x < 25 * 9; ++x)
        EXPECT_EQ(pixel(s1, x, 7 * 16 + 8).g, 0) << x;

    // The 132x44 and 80x60 pages (rows 8 and 9 carry the names "Screen5c" and "Screen6a").
    auto s5b = snap("08_Screen5c.png");
    EXPECT_EQ(s5b.height, 44 * 8);
    EXPECT_GT(lit(s5b, 131, 42, s5b.width / 132, 8), 0);
    EXPECT_EQ(lit(s5b, 131, 43, s5b.width / 132, 8), 0);
    auto s5c = snap("09_Screen6a.png");
    EXPECT_EQ(s5c.height, 60 * 8);
    EXPECT_GT(lit(s5c, 79, 58, s5c.width / 80, 8), 0);
    EXPECT_EQ(lit(s5c, 79, 59, s5c.width / 80, 8), 0);
}

} // namespace
