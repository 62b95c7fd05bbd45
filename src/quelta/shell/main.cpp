// Program entry, the run log's header and closing line, and the exit mode.
#include "shell/entry.h"

#include "chip/bios.h"
#include "chip/driver.h"
#include "pc/platform.h"
#include "shell/build.h"
#include "shell/config.h"
#include "shell/globals.h"
#include "shell/keys.h"
#include "shell/log.h"
#include "shell/runner.h"
#include "shell/util.h"

namespace {

constexpr int BIOS_VER_LEN = 4;
constexpr int BIOS_DATE_LEN = 8;

// Writes `len` bytes of the video BIOS ROM unchanged (they need not be text
// nor NUL-terminated). Returns the characters written; a line feed among them
// reaches the disk as two bytes, which *extra_bytes receives.
int write_rom_text(dos::FILE* f, dos::FarPtr at, int len, int* extra_bytes)
{
    int written = 0;
    for (int i = 0; i < len; ++i) {
        uint8_t b = dos::peekb(at + uint32_t(i));
        written += dos::fprintf(f, "%c", b);
        if (b == '\n')
            *extra_bytes += 1;
    }
    return written;
}

} // namespace

dos::FILE* print_file_header(char const* testfile, time_info* beg_time, char const* chip_string)
{
    char blank_line[80];
    for (int i = 0; i < 78; ++i)
        blank_line[i] = ' ';
    blank_line[78] = '\n';
    blank_line[79] = '\0';

    dos::dosdate_t date;
    dos::_dos_getdate(&date);
    dos::_dos_gettime(&curtime);
    beg_time->hour = curtime.hour;
    beg_time->minute = curtime.minute;
    beg_time->second = curtime.second;

    dos::FILE* f = dos::fopen(testfile, "w");
    Loopcount_file_pos = 0;
    int rom_line_feeds = 0;
    Loopcount_file_pos += dos::fprintf(f, "QUELTA Version %s  %s\n", ver_level, ver_date);
    Loopcount_file_pos += dos::fprintf(f, "Compilation Time: %s\n", compile_time);
    Loopcount_file_pos += dos::fprintf(f, "BIOS ");
    Loopcount_file_pos += write_rom_text(f, BiosVer, BIOS_VER_LEN, &rom_line_feeds);
    Loopcount_file_pos += dos::fprintf(f, " (");
    Loopcount_file_pos += write_rom_text(f, BiosDate, BIOS_DATE_LEN, &rom_line_feeds);
    Loopcount_file_pos += dos::fprintf(f, ")\n");
    Loopcount_file_pos += dos::fprintf(f, "Chip Type: %s\n", chip_string);
    Loopcount_file_pos += dos::fprintf(f, "Chip Revision ID: %x\n\n", unsigned(Revision_id));
    Loopcount_file_pos += dos::fprintf(f, "Test file name: %s\n", testfile);
    Loopcount_file_pos += dos::fprintf(f, "Test date: %d-%d-%d\n", date.month, date.day, date.year);
    Loopcount_file_pos += dos::fprintf(
        f, "Start time: %02d:%02d:%02d\n", beg_time->hour, beg_time->minute, beg_time->second);
    // Nine line ends reach the disk as CR LF: eight extra bytes here, the ninth
    // at the seek (+1). A line feed among the ROM bytes adds one more each.
    Loopcount_file_pos += 8 + rom_line_feeds;

    Current_diag_file_pos = Loopcount_file_pos + dos::fprintf(f, "%s", blank_line);
    Current_diag_file_pos += 1;
    dos::fprintf(f, "%s", blank_line);
    dos::fprintf(f, "\n\n");
    dos::fclose(f);
    // The stream is closed; nothing may write through it until the runner
    // opens the log again.
    return nullptr;
}

void set_exit_mode()
{
    if (orig_color != 0) {
        if (cga_present) {
            color = orig_color;
            setvmode(0x07);
            setvga2();
        } else {
            setvmode(0x03);
        }
    } else {
        if (mda_present) {
            setvmode(0x03);
            dos::system("mode mono");
        } else {
            setvmode(0x07);
        }
    }
}

int quelta_main(int argc, char** argv)
{
    opterr = 0;
    int16_t c = 0;
    while ((c = getopt(argc, argv, "dDfF")) != -1)
        if (c == 'd' || c == 'D')
            debug = 1;

    config_msbyte = get_chip_info(Chip_string, &Revision_id);
    Mem_size = getmem();
    time_info start_time {};
    fhout = print_file_header(outfile_name, &start_time, Chip_string);
    get_config();
    init_fsm();

    state = STATE_START;
    while (state != STATE_EXIT) {
        token = get_token();
        if (m_table[token].act)
            m_table[token].act();
        state = m_table[token].next_s;
    }

    dos::_dos_gettime(&curtime);
    dos::FILE* f = dos::fopen(outfile_name, "a");
    dos::fprintf(f, "\n\nQUELTA finished %ld loops at %02d:%02d:%02d", long(Loopcount), curtime.hour,
        curtime.minute, curtime.second);
    dos::fclose(f);

    set_exit_mode();
    return 0;
}
