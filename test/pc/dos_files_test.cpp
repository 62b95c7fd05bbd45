/*
 * Runs the DOS file calls in a scratch directory on the host and compares what lands on disk byte
 * by byte. Each newline in the text becomes CR LF on its way out, and the text can sit in a buffer
 * until a seek, a close or the program's exit writes it. So the tests close or exit before they
 * read a file back, and the full-disk tests expect the failure at those points, not at the print
 * call.
 */
#include "fixture.h"

#include "pc/dos.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace pc::test {
namespace {

class DosFilesTest : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        m_old = std::filesystem::current_path();
        // The process id and the test name keep test processes that run side by side out of each
        // other's files.
        m_dir = std::filesystem::temp_directory_path()
            / ("dosfiles-" + std::to_string(::getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
    }
    void TearDown() override
    {
        // The machine goes while its directory still exists and is still the current one, since
        // the names it opens are relative to it.
        machine.reset();
        std::filesystem::current_path(m_old);
        std::filesystem::remove_all(m_dir);
        MachineTest::TearDown();
    }
    // Binary mode keeps CR LF visible to the comparison. A file that cannot be opened gives an
    // empty string, just as an empty file does.
    static std::string contents(char const* name)
    {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path m_old, m_dir;
};

TEST_F(DosFilesTest, line_ends_reach_the_disk_as_cr_lf_and_fprintf_counts_them_as_one)
{
    dos::FILE* f = dos::fopen("LOG.OUT", "w");
    ASSERT_NE(f, nullptr);
    // fprintf counts "ab\ncd 7\n" as 8 characters, but its two newlines take two bytes each on
    // disk, so ftell gives 10.
    EXPECT_EQ(dos::fprintf(f, "ab\ncd %d\n", 7), 8);
    EXPECT_EQ(dos::ftell(f), 10);
    EXPECT_EQ(dos::fputs("\n\n", f), 0);
    dos::fclose(f);
    EXPECT_EQ(contents("LOG.OUT"), "ab\r\ncd 7\r\n\r\n\r\n");
}

TEST_F(DosFilesTest, r_plus_rewrites_in_place_at_on_disk_offsets)
{
    dos::FILE* f = dos::fopen("LOG.OUT", "w");
    dos::fprintf(f, "head\n");
    long line2 = dos::ftell(f);
    // Ten blanks reserve room in the line: "X=42" later covers four and leaves six, so the tail
    // does not move.
    dos::fprintf(f, "%10s\n", "");
    dos::fprintf(f, "tail\n");
    dos::fclose(f);
    EXPECT_EQ(line2, 6);

    f = dos::fopen("LOG.OUT", "r+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos::fseek(f, line2, 0), 0);
    dos::fprintf(f, "X=%d", 42);
    dos::fclose(f);
    EXPECT_EQ(contents("LOG.OUT"), "head\r\nX=42      \r\ntail\r\n");
}

TEST_F(DosFilesTest, w_truncates_and_a_appends_after_a_seek)
{
    dos::FILE* f = dos::fopen("LOG.OUT", "w");
    dos::fputs("old old old\n", f);
    dos::fclose(f);
    f = dos::fopen("LOG.OUT", "w");
    dos::fputs("new\n", f);
    dos::fclose(f);
    f = dos::fopen("LOG.OUT", "a");
    // The seek does not matter in mode "a": the text still goes after the 5 bytes of "new\r\n".
    dos::fseek(f, 0, 0);
    dos::fprintf(f, "\n\nend %ld", 3L);
    dos::fclose(f);
    EXPECT_EQ(contents("LOG.OUT"), "new\r\n\r\n\r\nend 3");
}

TEST_F(DosFilesTest, seek_from_current_and_end)
{
    dos::FILE* f = dos::fopen("LOG.OUT", "w");
    dos::fputs("0123456789", f);
    // 10 - 3 = 7, so x replaces the 7 and leaves the position at 8; then 8 - 5 = 3 puts y over the
    // 3.
    dos::fseek(f, -3, 2);
    dos::fputs("x", f);
    dos::fseek(f, -5, 1);
    dos::fputs("y", f);
    dos::fclose(f);
    EXPECT_EQ(contents("LOG.OUT"), "012y456x89");
}

TEST_F(DosFilesTest, r_plus_of_a_missing_file_and_a_bad_mode_fail)
{
    EXPECT_EQ(dos::fopen("NONE.OUT", "r+"), nullptr);
    EXPECT_EQ(dos::fopen("NONE.OUT", "r"), nullptr);
    EXPECT_EQ(dos::fopen("NONE.OUT", "q"), nullptr);
    EXPECT_FALSE(std::filesystem::exists("NONE.OUT"));
}

TEST_F(DosFilesTest, names_match_existing_files_without_regard_to_case)
{
    dos::FILE* f = dos::fopen("quelta.out", "w");
    dos::fputs("abc", f);
    dos::fclose(f);
    f = dos::fopen("QUELTA.OUT", "a");
    ASSERT_NE(f, nullptr);
    dos::fputs("d", f);
    dos::fclose(f);
    EXPECT_EQ(contents("quelta.out"), "abcd");
    // On a host file system that ignores case both names exist but are one file, so existence
    // alone proves nothing.
    EXPECT_FALSE(std::filesystem::exists("QUELTA.OUT") && !std::filesystem::equivalent("QUELTA.OUT", "quelta.out"));
}

TEST_F(DosFilesTest, the_write_hook_sees_name_offset_and_disk_bytes)
{
    struct Write {
        std::string name;
        long offset;
        std::string bytes;
    };
    std::vector<Write> writes;
    machine->dos().on_file_write = [&](std::string const& n, long o, std::string_view b) {
        writes.push_back({ n, o, std::string(b) });
    };
    dos::FILE* f = dos::fopen("QUELTA.OUT", "w");
    dos::fprintf(f, "line\n%20s\n", "");
    dos::fseek(f, 6, 0);
    dos::fprintf(f, "Current diag: %s", "Regtest");
    dos::fclose(f);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].name, "QUELTA.OUT");
    EXPECT_EQ(writes[0].offset, 0);
    // "line\r\n" is 6 bytes, then come 20 blanks and 2 bytes of line end.
    EXPECT_EQ(writes[0].bytes.size(), 28u);
    EXPECT_EQ(writes[1].offset, 6);
    EXPECT_EQ(writes[1].bytes, "Current diag: Regtest");
}

TEST_F(DosFilesTest, open_files_are_flushed_when_the_program_exits)
{
    dos::FILE* f = dos::fopen("LOG.OUT", "w");
    dos::fputs("kept\n", f);
    // With no fclose before it, the text depends on exit to flush it; exit then throws instead of
    // ending the test process.
    EXPECT_THROW(dos::exit(3), ProgramExit);
    EXPECT_EQ(contents("LOG.OUT"), "kept\r\n");
}

// The program does not check its file calls; DOS keeps, for the host, the
// first failure of each file meant to be written. A failed read is no loss.
TEST_F(DosFilesTest, files_that_do_not_reach_the_disk_are_kept_once_each)
{
    auto const& errors = machine->dos().file_errors();
    EXPECT_EQ(dos::fopen("NONE.TXT", "r"), nullptr);
    EXPECT_TRUE(errors.empty());

    std::filesystem::create_directory("LOG.OUT");
    EXPECT_EQ(dos::fopen("LOG.OUT", "w"), nullptr);
    EXPECT_EQ(dos::fopen("LOG.OUT", "r+"), nullptr); // the same file again: kept once
    EXPECT_EQ(dos::fprintf(nullptr, "x"), -1);

    // /dev/full can be opened but refuses every write for lack of space, so fprintf still reports
    // all 40 characters and the close fails.
    std::filesystem::create_symlink("/dev/full", "FULL.OUT");
    dos::FILE* f = dos::fopen("FULL.OUT", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos::fprintf(f, "buffered: the disk says no at the close\n"), 40);
    EXPECT_EQ(dos::fclose(f), -1);

    dos::FILE* good = dos::fopen("GOOD.OUT", "w");
    dos::fputs("kept\n", good);
    dos::fclose(good);

    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].name, "LOG.OUT");
    EXPECT_EQ(errors[0].reason, "Is a directory");
    EXPECT_EQ(errors[1].name, "FULL.OUT");
    EXPECT_EQ(errors[1].reason, "No space left on device");
}

TEST_F(DosFilesTest, a_full_disk_seen_at_a_seek_or_at_the_exit_is_kept)
{
    std::filesystem::create_symlink("/dev/full", "FULL.OUT");
    dos::FILE* f = dos::fopen("FULL.OUT", "r+");
    ASSERT_NE(f, nullptr);
    dos::fprintf(f, "Current diag: %s", "Regtest");
    // The seek writes the buffer out first, so the error is kept while the file is still open.
    dos::fseek(f, 0, 0);
    ASSERT_EQ(machine->dos().file_errors().size(), 1u);

    std::filesystem::create_symlink("/dev/full", "LATE.OUT");
    // Nobody keeps this stream, so its flush is left to the exit. FULL.OUT is still open then too,
    // yet stays a single entry.
    dos::fputs("left open\n", dos::fopen("LATE.OUT", "a"));
    EXPECT_THROW(dos::exit(0), ProgramExit);
    ASSERT_EQ(machine->dos().file_errors().size(), 2u);
    EXPECT_EQ(machine->dos().file_errors()[1].name, "LATE.OUT");
}

} // namespace
} // namespace pc::test
