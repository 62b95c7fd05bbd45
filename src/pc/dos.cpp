/*
 * Serves a DOS program's INT 21h calls and C-style file calls on top of the emulated machine and
 * the host's files. Interrupt calls are dispatched on AH: console output goes on to INT 10h, keys
 * come from the machine's keyboard, and memory comes from a first-fit table of blocks. The date is
 * held here, while the time of day is derived from the BIOS tick counter. Files are host streams
 * owned by this object until closed, and failures on files open for writing are collected by name.
 */
#include "pc/dos.h"

#include "pc/keyboard.h"
#include "pc/service_flags.h"
#include "pc/system_bios.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace pc {

namespace {
// Both limits are segment numbers, in paragraphs of 16 bytes: 32 KB up to 640 KB.
constexpr uint16_t arena_first = 0x0800; // conventional memory DOS hands out
constexpr uint16_t arena_end = 0xA000;

// DOS names are case-insensitive: an existing host file that matches wins.
std::string host_name(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    std::error_code ec;
    if (std::filesystem::exists(name, ec))
        return name;
    std::filesystem::path p(name);
    // A bare name is looked up in the current directory, and its match is returned bare as well.
    // With no match the name comes back as given, so a new file gets the program's own spelling.
    auto dir = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    std::string want = lower(p.filename().string());
    for (auto const& entry : std::filesystem::directory_iterator(dir, ec))
        if (lower(entry.path().filename().string()) == want)
            return (p.has_parent_path() ? entry.path() : entry.path().filename()).string();
    return name;
}
}

Dos::Dos(Machine& machine, CivilTime start)
    : m_machine(machine)
    , m_date { start.year, start.month, start.day }
{
}

Dos::~Dos() { close_all(); }

void Dos::next_day()
{
    // The day is raised first and then tested: 31 December 1999 becomes day 32, then month 13,
    // then 1 January 2000.
    if (++m_date.day > days_in_month(m_date.year, m_date.month)) {
        m_date.day = 1;
        if (++m_date.month > 12) {
            m_date.month = 1;
            ++m_date.year;
        }
    }
}

void Dos::console_out(uint8_t c)
{
    // The host callback sees each character, the bell included, before any screen handling.
    if (m_machine.on_console)
        m_machine.on_console(char(c));
    // The bell is counted and goes no further, so it never reaches the video BIOS.
    if (c == 0x07) {
        ++m_beeps;
        return;
    }
    if (!m_machine.interrupt_handler(0x10))
        return;
    // Teletype output: the INT 10h handler draws the character and moves the cursor.
    dos::REGS r {};
    r.h.ah = 0x0E;
    r.h.al = c;
    r.h.bh = m_machine.peek8(0x462); // active page
    r.h.bl = 0x07;
    m_machine.int86(0x10, r);
}

// Delivers an extended key over two calls, as DOS does: F1 gives 0 first, then its scan code 3Bh.
// The second half waits in m_pending_scan and is handed out before the keyboard is asked again.
uint8_t Dos::read_key()
{
    if (m_scan_pending) {
        m_scan_pending = false;
        return m_pending_scan;
    }
    KeyStroke key = m_machine.keyboard().read_blocking();
    if (key.ascii == 0 || key.ascii == 0xE0) {
        m_scan_pending = true;
        m_pending_scan = key.scan;
        return 0;
    }
    return key.ascii;
}

void Dos::interrupt(uint8_t, dos::REGS& r)
{
    switch (r.h.ah) {
    case 0x01: // read with echo
        r.h.al = read_key();
        console_out(r.h.al);
        return;
    case 0x02: console_out(r.h.dl); return;
    // DL = FFh asks for input without waiting; other values of DL are printed. The zero flag tells
    // the caller whether AL holds a key.
    case 0x06:
        if (r.h.dl != 0xFF) {
            console_out(r.h.dl);
            return;
        }
        m_machine.keyboard().note_poll();
        // A pending scan code counts as a key, otherwise the second half of an extended key would
        // go unseen. Since one of the two is ready, read_key has no need to wait here.
        if (m_scan_pending || m_machine.keyboard().key_ready()) {
            r.h.al = read_key();
            set_zero(r, false);
        } else {
            r.h.al = 0;
            set_zero(r, true);
        }
        return;
    case 0x07:
    case 0x08: r.h.al = read_key(); return;
    case 0x09: { // "$"-terminated string at DS:DX
        uint32_t at = linear(r.x.ds, r.x.dx);
        // The limit ends the loop when the string has no "$".
        for (int n = 0; n < 65536; ++n) {
            uint8_t c = m_machine.peek8(at + uint32_t(n));
            if (c == '$')
                break;
            console_out(c);
        }
        r.h.al = '$';
        return;
    }
    case 0x0B:
        m_machine.keyboard().note_poll();
        r.h.al = (m_scan_pending || m_machine.keyboard().key_ready()) ? 0xFF : 0x00;
        if (r.h.al == 0)
            m_machine.note_empty_key_poll();
        return;
    // A vector is four bytes, offset before segment, each low byte first: vector 21h lies at 84h
    // to 87h.
    case 0x25: { // set vector AL to DS:DX
        uint32_t at = uint32_t(r.h.al) * 4;
        m_machine.poke8(at, uint8_t(r.x.dx));
        m_machine.poke8(at + 1, uint8_t(r.x.dx >> 8));
        m_machine.poke8(at + 2, uint8_t(r.x.ds));
        m_machine.poke8(at + 3, uint8_t(r.x.ds >> 8));
        return;
    }
    case 0x2A:
        r.x.cx = uint16_t(m_date.year);
        r.h.dh = uint8_t(m_date.month);
        r.h.dl = uint8_t(m_date.day);
        r.h.al = uint8_t(day_of_week(m_date.year, m_date.month, m_date.day));
        return;
    case 0x2B:
        // The month is tested before the day because days_in_month indexes a table with it. A
        // refused date leaves m_date unchanged.
        if (r.x.cx >= 1980 && r.x.cx <= 2099 && r.h.dh >= 1 && r.h.dh <= 12 && r.h.dl >= 1
            && r.h.dl <= days_in_month(r.x.cx, r.h.dh)) {
            m_date = DosDate { r.x.cx, r.h.dh, r.h.dl };
            r.h.al = 0x00;
        } else {
            r.h.al = 0xFF;
        }
        return;
    case 0x2C: {
        m_machine.note_clock_look();
        // Hundredths of a second since midnight from the BIOS tick counter.
        uint64_t ticks = m_machine.bios().ticks();
        // A tick lasts 65536 / 1193182 of a second, hence 6553600 / 1193182 hundredths: one tick
        // reads as 5 hundredths.
        uint64_t cs = ticks * 6'553'600 / 1'193'182;
        // Holds the result at 23:59:59.99, so a counter near the end of the day can't give hour
        // 24.
        cs = std::min<uint64_t>(cs, 8'639'999);
        r.h.ch = uint8_t(cs / 360'000);
        r.h.cl = uint8_t(cs / 6'000 % 60);
        r.h.dh = uint8_t(cs / 100 % 60);
        r.h.dl = uint8_t(cs % 100);
        return;
    }
    case 0x2D: {
        m_machine.note_clock_look();
        if (r.h.ch > 23 || r.h.cl > 59 || r.h.dh > 59 || r.h.dl > 99) {
            r.h.al = 0xFF;
            return;
        }
        // For 00:00:01.00, cs is 100 and the division below gives 19 ticks, which read back as
        // 1.04 s; 18 ticks would read as 0.98 s.
        uint64_t cs = uint64_t(r.h.ch) * 360'000 + r.h.cl * 6'000u + r.h.dh * 100u + r.h.dl;
        // Rounded up, so that reading the time back gives at least the time set.
        uint64_t ticks = (cs * 1'193'182 + 6'553'599) / 6'553'600;
        m_machine.bios().set_ticks(uint32_t(std::min<uint64_t>(ticks, ticks_per_day - 1)));
        r.h.al = 0x00;
        return;
    }
    case 0x30:
        // The major version is in AL and the minor in AH: 06h and 16h, which is 22.
        r.x.ax = 0x1606; // DOS 6.22
        r.x.bx = 0;
        r.x.cx = 0;
        return;
    case 0x35: { // get vector AL into ES:BX
        uint32_t at = uint32_t(r.h.al) * 4;
        r.x.bx = uint16_t(m_machine.peek8(at) | m_machine.peek8(at + 1) << 8);
        r.x.es = uint16_t(m_machine.peek8(at + 2) | m_machine.peek8(at + 3) << 8);
        return;
    }
    case 0x48: allocate(r); return;
    case 0x49: release(r); return;
    // The files are closed before the throw, so late write errors are recorded by the time the
    // exception carries the exit code out.
    case 0x4C: close_all(); throw ProgramExit { r.h.al };
    default:
        r.x.ax = 0x0001; // invalid function
        set_carry(r, true);
        return;
    }
}

// First fit: walks the blocks in rising segment order with `at` as the end of the previous one,
// and takes the first gap of BX paragraphs. On failure BX returns the largest gap, which programs
// use to ask how much is free. With one block of 100h paragraphs at 0800h, a request for 9800h
// fails because 0900h + 9800h passes A000h, and BX becomes 9700h.
void Dos::allocate(dos::REGS& r)
{
    uint16_t want = r.x.bx;
    uint32_t at = arena_first;
    uint32_t largest = 0;
    for (auto const& [seg, paras] : m_blocks) {
        if (seg >= at + want)
            break; // the gap before this block fits
        largest = std::max<uint32_t>(largest, seg - at);
        at = uint32_t(seg) + paras;
    }
    if (want == 0 || at + want > arena_end) {
        largest = std::max<uint32_t>(largest, at < arena_end ? arena_end - at : 0);
        r.x.ax = 0x0008; // insufficient memory
        r.x.bx = uint16_t(std::min<uint32_t>(largest, 0xFFFF));
        set_carry(r, true);
        return;
    }
    m_blocks[uint16_t(at)] = want;
    r.x.ax = uint16_t(at);
    set_carry(r, false);
}

// ES must be the exact segment that allocate returned. Only taken blocks are stored, so
// neighbouring free gaps merge by themselves.
void Dos::release(dos::REGS& r)
{
    auto it = m_blocks.find(r.x.es);
    if (it == m_blocks.end()) {
        r.x.ax = 0x0009; // invalid memory block
        set_carry(r, true);
        return;
    }
    m_blocks.erase(it);
    set_carry(r, false);
}

dos::FILE* Dos::open(char const* name, char const* mode)
{
    m_machine.clock().advance(m_machine.config().timing.int_call);
    std::string m = mode ? mode : "";
    std::erase(m, 't'); // text mode is the only mode
    // The host file is opened in binary whatever the program asked for, because write() makes the
    // CR LF pairs itself. A mode not listed here, or a null one, gives a null result.
    char const* host_mode = nullptr;
    if (m == "w")
        host_mode = "wb";
    else if (m == "a")
        host_mode = "ab";
    else if (m == "r")
        host_mode = "rb";
    else if (m == "r+")
        host_mode = "r+b";
    else if (m == "w+")
        host_mode = "w+b";
    else if (m == "a+")
        host_mode = "a+b";
    if (!host_mode || !name)
        return nullptr;
    std::string path = host_name(name);
    bool writes = m != "r";
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), host_mode);
    if (!f) {
        // A file that can't be opened for reading is an ordinary answer for the program; only
        // modes that can write record a failure.
        if (writes)
            file_failed(name, errno);
        return nullptr;
    }
    auto file = std::make_unique<dos::FILE>();
    file->host = f;
    // Keeps the program's own spelling of the name, not the host path; error records and
    // on_file_write use it.
    file->name = name;
    file->append = m[0] == 'a';
    file->writes = writes;
    m_files.push_back(std::move(file));
    // The caller's pointer survives growth of the list, since each file is a separate heap object.
    // It ends with close() or close_all().
    return m_files.back().get();
}

int Dos::close(dos::FILE* file)
{
    m_machine.clock().advance(m_machine.config().timing.int_call);
    // The pointer is only compared, not followed, until it is found in the list, so null or an
    // already closed file gives -1.
    auto it = std::find_if(m_files.begin(), m_files.end(), [file](auto const& f) { return f.get() == file; });
    if (it == m_files.end())
        return -1;
    // Must come before fclose, which destroys the stream along with its error flag.
    check_stream(it->get());
    errno = 0;
    int rc = (*it)->host ? std::fclose((*it)->host) : -1;
    if (rc != 0 && (*it)->writes)
        file_failed((*it)->name, errno);
    m_files.erase(it);
    return rc == 0 ? 0 : -1;
}

void Dos::close_all()
{
    for (auto& f : m_files)
        if (f->host) {
            check_stream(f.get());
            errno = 0;
            if (std::fclose(f->host) != 0 && f->writes)
                file_failed(f->name, errno);
            f->host = nullptr;
        }
    // Frees the file objects, so pointers held by the program end here; a second call finds an
    // empty list and does nothing.
    m_files.clear();
}

void Dos::file_failed(std::string const& name, int error)
{
    // Keeps the first failure for each name, so the later errors that follow from it don't replace
    // the cause.
    for (auto const& e : m_file_errors)
        if (e.name == name)
            return;
    // Callers clear errno before the host call, so 0 here means that the host gave no reason.
    m_file_errors.push_back({ name, error ? std::strerror(error) : "the write did not complete" });
}

// A buffered write fails only when the buffer goes to the disk (a seek, a
// flush or the close); the stream's error flag keeps that it did.
void Dos::check_stream(dos::FILE const* file)
{
    if (file->host && file->writes && std::ferror(file->host))
        file_failed(file->name, errno);
}

// Writes the text with each LF expanded to CR LF, but returns the count of characters passed in:
// "a\n" puts 3 bytes in the file and returns 2.
int Dos::write(dos::FILE* file, std::string_view text)
{
    m_machine.clock().advance(m_machine.config().timing.int_call);
    if (!file || !file->host)
        return -1;
    std::string disk;
    disk.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n')
            disk += '\r';
        disk += c;
    }
    // Append mode writes at the end wherever the position stands; moving there first makes the
    // offset reported to on_file_write the true one.
    if (file->append)
        std::fseek(file->host, 0, SEEK_END);
    long offset = std::ftell(file->host);
    errno = 0;
    if (std::fwrite(disk.data(), 1, disk.size(), file->host) != disk.size()) {
        file_failed(file->name, errno);
        return -1;
    }
    if (on_file_write)
        on_file_write(file->name, offset, disk);
    return int(text.size());
}

int Dos::seek(dos::FILE* file, long offset, int whence)
{
    m_machine.clock().advance(m_machine.config().timing.int_call);
    if (!file || !file->host || whence < 0 || whence > 2)
        return -1;
    static constexpr int host_whence[] = { SEEK_SET, SEEK_CUR, SEEK_END };
    errno = 0;
    int rc = std::fseek(file->host, offset, host_whence[whence]);
    // Seeking can push buffered data to the disk, so an earlier write may show its failure only
    // now.
    check_stream(file);
    return rc == 0 ? 0 : -1;
}

long Dos::tell(dos::FILE* file)
{
    if (!file || !file->host)
        return -1;
    // This is the position in the host file, so the added CR bytes count: after writing "a\n" to a
    // new file it is 3.
    return std::ftell(file->host);
}

int Dos::flush(dos::FILE* file)
{
    if (!file || !file->host)
        return -1;
    errno = 0;
    int rc = std::fflush(file->host);
    if (rc != 0 && file->writes)
        file_failed(file->name, errno);
    return rc == 0 ? 0 : -1;
}

// Knows two commands, both of which switch the display. Case and spacing are evened out before the
// comparison, so "  MODE   CO80 " matches "mode co80". Anything else returns 1 and leaves the
// machine's video state alone.
int Dos::run_command(std::string_view command)
{
    m_machine.clock().advance(m_machine.config().timing.int_call);
    std::string words;
    bool space = true;
    for (char c : command) {
        if (std::isspace(uint8_t(c))) {
            space = true;
            continue;
        }
        if (space && !words.empty())
            words += ' ';
        space = false;
        words += char(std::tolower(uint8_t(c)));
    }
    uint8_t video;
    uint8_t mode;
    if (words == "mode mono") {
        video = 3;
        mode = 0x07;
    } else if (words == "mode co80") {
        video = 2;
        mode = 0x03;
    } else {
        return 1; // "Bad command or file name"
    }
    uint8_t equip = m_machine.peek8(bda::equipment);
    // Bits 4 and 5 of the equipment byte name the initial display: 3 for monochrome, 2 for
    // 80-column colour. The mask keeps the other bits, so 2Dh becomes 3Dh for mono.
    m_machine.poke8(bda::equipment, uint8_t((equip & 0xCF) | video << 4));
    dos::REGS r {};
    // The mode number leaves AH at 0, which makes this the INT 10h call that sets the video mode.
    r.x.ax = mode;
    m_machine.int86(0x10, r);
    return 0;
}

} // namespace pc
