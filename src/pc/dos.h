// DOS: INT 21h (console, keyboard, date and time, memory blocks, exit), the
// text-file layer behind dos::fopen and friends, and the command interpreter's
// few commands.
#pragma once

#include "pc/civil_time.h"
#include "pc/machine.h"

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dos {
// A DOS text stream over a host file in the current directory.
struct FILE {
    std::FILE* host = nullptr;
    std::string name;
    bool append = false;
    bool writes = false; // opened in a mode that writes
};
}

namespace pc {

struct DosDate {
    int year = 1980, month = 1, day = 1;
};

class Dos final : public InterruptHandler {
public:
    Dos(Machine& machine, CivilTime start);
    ~Dos() override;

    void interrupt(uint8_t vector, dos::REGS& regs) override;

    DosDate date() const { return m_date; }
    // The midnight rollover reached DOS: the date moves on one day.
    void next_day();
    // Times the console rang its bell (BEL written to standard output).
    int beeps() const { return m_beeps; }

    // ---- Text files: "\n" reaches the disk as CR LF; offsets count bytes on disk.
    dos::FILE* open(char const* name, char const* mode);
    int close(dos::FILE* file);
    // Writes `text` (C-library characters); returns their count, -1 on error.
    int write(dos::FILE* file, std::string_view text);
    int seek(dos::FILE* file, long offset, int whence);
    long tell(dos::FILE* file);
    int flush(dos::FILE* file);
    // Every write to a file, as it reaches the disk: file name, offset, bytes.
    std::function<void(std::string const& name, long offset, std::string_view bytes)> on_file_write;

    // A file the program meant to write that did not reach the disk (open,
    // write, flush or close failed); the first failure of each file. The
    // program sees only the C library's return values and carries on.
    struct FileError {
        std::string name;   // as the program named it
        std::string reason; // the host's error text
    };
    std::vector<FileError> const& file_errors() const { return m_file_errors; }
    // Closes every open file, as DOS does when a program ends.
    void close_all();

    // ---- The command interpreter: "mode mono" and "mode co80"; anything else fails.
    int run_command(std::string_view command);

private:
    void console_out(uint8_t c);
    uint8_t read_key();
    void allocate(dos::REGS& regs);
    void release(dos::REGS& regs);
    void file_failed(std::string const& name, int error);
    void check_stream(dos::FILE const* file);

    Machine& m_machine;
    DosDate m_date;
    int m_beeps = 0;
    bool m_scan_pending = false; // an extended key's scan code is the next character
    uint8_t m_pending_scan = 0;
    std::map<uint16_t, uint16_t> m_blocks; // segment -> paragraphs
    std::vector<std::unique_ptr<dos::FILE>> m_files;
    std::vector<FileError> m_file_errors;
};

} // namespace pc
