// The program's one window onto the machine, in the style of a DOS C library.
// Everything the program does to hardware, BIOS, DOS, keyboard, clock and files
// goes through these calls. The virtual PC implements them (pc::Machine); an
// implementation over a real DOS C library could be dropped in instead.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace dos {

// ---- Ports --------------------------------------------------------------
uint8_t inp(uint16_t port);
uint16_t inpw(uint16_t port);
uint32_t inpd(uint16_t port);
void outp(uint16_t port, uint8_t value);
void outpw(uint16_t port, uint16_t value);
void outpd(uint16_t port, uint32_t value);

// ---- Far memory (real-mode segment:offset, 1 MB space) -------------------
struct FarPtr {
    uint16_t seg = 0;
    uint16_t off = 0;
    constexpr uint32_t linear() const { return (uint32_t(seg) << 4) + off; }
    constexpr FarPtr operator+(uint32_t n) const { return FarPtr { seg, uint16_t(off + n) }; }
    constexpr bool operator==(FarPtr const&) const = default;
};
constexpr FarPtr MK_FP(uint16_t seg, uint16_t off) { return FarPtr { seg, off }; }

uint8_t peekb(uint16_t seg, uint16_t off);
uint16_t peekw(uint16_t seg, uint16_t off);
uint32_t peekd(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t value);
void pokew(uint16_t seg, uint16_t off, uint16_t value);
void poked(uint16_t seg, uint16_t off, uint32_t value);
inline uint8_t peekb(FarPtr p) { return peekb(p.seg, p.off); }
inline uint16_t peekw(FarPtr p) { return peekw(p.seg, p.off); }
inline uint32_t peekd(FarPtr p) { return peekd(p.seg, p.off); }
inline void pokeb(FarPtr p, uint8_t v) { pokeb(p.seg, p.off, v); }
inline void pokew(FarPtr p, uint16_t v) { pokew(p.seg, p.off, v); }
inline void poked(FarPtr p, uint32_t v) { poked(p.seg, p.off, v); }

// A block of conventional memory the program owns (DOS allocate, INT 21h AH=48h),
// for tables handed to the BIOS through ES:DX or ES:BP. Paragraph aligned, offset 0.
FarPtr far_alloc(uint32_t bytes);
void far_free(FarPtr block);

// ---- Software interrupts (8086 register set) -----------------------------
struct WORDREGS {
    uint16_t ax, bx, cx, dx, si, di, bp, es, ds, cflag, flags;
};
struct BYTEREGS {
    uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
    WORDREGS x;
    BYTEREGS h;
};
// Issues INT n with *in loaded; *out receives the registers as the handler left them.
// in and out may be the same object. Returns out->x.ax.
uint16_t int86(uint8_t n, REGS const* in, REGS* out);

// ---- Processor interrupt flag --------------------------------------------
void _disable();
void _enable();

// ---- Keyboard (DOS unechoed input, INT 21h AH=07h / AH=0Bh) ---------------
// getch: one code; an extended key gives 0 first, then its scan code.
int getch();
// kbhit: non-zero when a key is waiting.
int kbhit();

// ---- DOS date and time ---------------------------------------------------
struct dosdate_t {
    uint8_t day, month;
    uint16_t year;
    uint8_t dayofweek;
};
struct dostime_t {
    uint8_t hour, minute, second, hsecond;
};
void _dos_getdate(dosdate_t* d);
void _dos_gettime(dostime_t* t);
// As INT 21h AH=2Dh: returns 0 when the time was accepted.
unsigned _dos_settime(dostime_t const* t);

// ---- Console output (DOS standard output: INT 21h AH=02h per character, which
// the DOS passes to the video BIOS teletype; BEL beeps) ---------------------
int printf(char const* fmt, ...) __attribute__((format(printf, 1, 2)));
int vprintf(char const* fmt, va_list ap);
int putchar(int c);
int puts_raw(char const* s); // writes s without adding a line end

// ---- DOS text files ------------------------------------------------------
// Text mode as DOS gives it: every "\n" reaches the disk as CR LF, and seek
// offsets count bytes on disk. Modes "w", "a", "r+" (and "r").
struct FILE;
FILE* fopen(char const* name, char const* mode);
int fclose(FILE* f);
int fprintf(FILE* f, char const* fmt, ...) __attribute__((format(printf, 2, 3)));
int vfprintf(FILE* f, char const* fmt, va_list ap);
int fputs(char const* s, FILE* f);
int fseek(FILE* f, long offset, int whence); // whence: 0 set, 1 current, 2 end
long ftell(FILE* f);
int fflush(FILE* f);

// ---- Run events ------------------------------------------------------------
// Where the program's runner is: a catalogue row starts, has run its set-up,
// ends or is skipped, a pass ends. Nothing comes back and nothing on the
// machine changes: a host may show or record it, a real DOS build ignores it.
struct RunEvent {
    // CrcCompared: a picture test compared one measured signature triple
    // with its stored one (the row is the one being run).
    enum class Kind : uint8_t { RowStart, RowSetupDone, RowEnd, RowSkipped, PassEnd, CrcCompared };
    Kind kind = Kind::RowStart;
    uint8_t catalogue = 0;      // 0 colour, 1 mono
    int16_t index = -1;         // the row (-1 for PassEnd)
    char const* name = nullptr; // the row's name (nullptr for PassEnd); CrcCompared: the test's name
    int16_t result = 0;         // the set-up's result (RowSetupDone), the row's (RowEnd), the pass's last (PassEnd)
    uint32_t passes = 0;        // PassEnd: completed passes so far
    // CrcCompared: the screen of a many-screen test (-1 for a test with one
    // capture at a time), its description, and the triples, blue, green, red.
    int16_t screen = -1;
    char const* description = nullptr;
    uint16_t expected[3] = { 0, 0, 0 };
    uint16_t measured[3] = { 0, 0, 0 };
    // RowStart, RowSkipped: the rows of the pass that come after this one.
    int16_t rows_after = 0;
};
void run_event(RunEvent const& event);

// Host side: who hears the run events (an empty function: nobody).
using RunEventHandler = void (*)(RunEvent const& event, void* context);
void set_run_event_handler(RunEventHandler handler, void* context);

// ---- Command interpreter and exit ----------------------------------------
int system(char const* command);
[[noreturn]] void exit(int status);

} // namespace dos
