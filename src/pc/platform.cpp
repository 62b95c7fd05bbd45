// The dos:: platform calls, served by the active machine. Keyboard, clock,
// console, memory and exit go through the software interrupts as a DOS C
// library's would, so they cost what those calls cost.
#include "pc/platform.h"

#include "pc/dos.h"
#include "pc/machine.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace dos {

namespace {
// Looked up again on each call, so a change of active machine takes effect at the next platform
// call.
pc::Machine& m() { return pc::active_machine(); }

// Registers other than AX go in as zero. The whole register set comes back by value, so each
// caller picks its results from the fields its function uses.
REGS call21(uint8_t ah, uint8_t al = 0)
{
    REGS r {};
    r.h.ah = ah;
    r.h.al = al;
    m().int86(0x21, r);
    return r;
}

std::string format(char const* fmt, va_list ap)
{
    // Two passes: the first only measures, and it runs on a copy because vsnprintf uses up the
    // va_list it is given, which the second pass still needs.
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // An encoding error (negative) and an empty result (0) both give an empty string, so callers
    // cannot tell them apart.
    if (n <= 0)
        return {};
    // The extra byte is for the terminator vsnprintf writes: "abc" measures 3, is formatted into 4
    // bytes and is then cut back to 3.
    std::string s(size_t(n) + 1, '\0');
    std::vsnprintf(s.data(), s.size(), fmt, ap);
    s.resize(size_t(n));
    return s;
}

void console_char(char c)
{
    REGS r {};
    r.h.ah = 0x02;
    r.h.dl = uint8_t(c);
    m().int86(0x21, r);
}

// Standard output is a text stream: "\n" goes out as CR LF.
void console_text(std::string const& s)
{
    // "a\n" therefore takes three interrupts: a, CR, LF.
    for (char c : s) {
        if (c == '\n')
            console_char('\r');
        console_char(c);
    }
}
}

uint8_t inp(uint16_t port) { return m().in8(port); }
uint16_t inpw(uint16_t port) { return m().in16(port); }
uint32_t inpd(uint16_t port) { return m().in32(port); }
void outp(uint16_t port, uint8_t value) { m().out8(port, value); }
void outpw(uint16_t port, uint16_t value) { m().out16(port, value); }
void outpd(uint16_t port, uint32_t value) { m().out32(port, value); }

uint8_t peekb(uint16_t seg, uint16_t off) { return m().read8(pc::linear(seg, off)); }
uint16_t peekw(uint16_t seg, uint16_t off) { return m().read16(pc::linear(seg, off)); }
uint32_t peekd(uint16_t seg, uint16_t off) { return m().read32(pc::linear(seg, off)); }
void pokeb(uint16_t seg, uint16_t off, uint8_t value) { m().write8(pc::linear(seg, off), value); }
void pokew(uint16_t seg, uint16_t off, uint16_t value) { m().write16(pc::linear(seg, off), value); }
void poked(uint16_t seg, uint16_t off, uint32_t value) { m().write32(pc::linear(seg, off), value); }

FarPtr far_alloc(uint32_t bytes)
{
    REGS r {};
    r.h.ah = 0x48;
    // BX takes 16-byte paragraphs, rounded up: 16 bytes ask for 1, 17 for 2. The cap keeps the
    // 16-bit cast from wrapping: 1 MB is 0x10000 paragraphs, which would otherwise become a
    // request for 0.
    r.x.bx = uint16_t(std::min<uint32_t>((bytes + 15) / 16, 0xFFFF));
    m().int86(0x21, r);
    // Carry reports failure, which callers see as the pointer 0:0; otherwise AX holds the block's
    // segment.
    if (r.x.cflag)
        return FarPtr {};
    return FarPtr { r.x.ax, 0 };
}

void far_free(FarPtr block)
{
    REGS r {};
    r.h.ah = 0x49;
    // Only the segment identifies the block. Since FarPtr's operator+ changes the offset alone, a
    // pointer advanced within the block still names it.
    r.x.es = block.seg;
    m().int86(0x21, r);
}

uint16_t int86(uint8_t n, REGS const* in, REGS* out)
{
    // Working on a local copy lets in and out be the same object, and leaves *out untouched if the
    // handler throws.
    REGS r = *in;
    m().int86(n, r);
    *out = r;
    return out->x.ax;
}

void _disable() { m().set_interrupt_flag(false); }
void _enable() { m().set_interrupt_flag(true); }

int getch() { return call21(0x07).h.al; }
int kbhit() { return call21(0x0B).h.al != 0; }

void _dos_getdate(dosdate_t* d)
{
    REGS r = call21(0x2A);
    d->year = r.x.cx;
    d->month = r.h.dh;
    d->day = r.h.dl;
    d->dayofweek = r.h.al;
}

void _dos_gettime(dostime_t* t)
{
    REGS r = call21(0x2C);
    t->hour = r.h.ch;
    t->minute = r.h.cl;
    t->second = r.h.dh;
    t->hsecond = r.h.dl;
}

unsigned _dos_settime(dostime_t const* t)
{
    REGS r {};
    r.h.ah = 0x2D;
    r.h.ch = t->hour;
    r.h.cl = t->minute;
    r.h.dh = t->second;
    r.h.dl = t->hsecond;
    m().int86(0x21, r);
    return r.h.al;
}

int printf(char const* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vprintf(fmt, ap);
    va_end(ap);
    return n;
}

int vprintf(char const* fmt, va_list ap)
{
    std::string s = format(fmt, ap);
    console_text(s);
    // Counts characters before the CR is added: "a\n" returns 2 although three go out.
    return int(s.size());
}

int putchar(int c)
{
    console_text(std::string(1, char(c)));
    // Returned as an unsigned byte, so character 0xFF gives 255 and not -1.
    return uint8_t(c);
}

int puts_raw(char const* s)
{
    std::string text(s);
    console_text(text);
    return int(text.size());
}

// Unlike console output, the file calls go straight to the Dos object without a software
// interrupt.
FILE* fopen(char const* name, char const* mode) { return m().dos().open(name, mode); }
int fclose(FILE* f) { return m().dos().close(f); }

int fprintf(FILE* f, char const* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vfprintf(f, fmt, ap);
    va_end(ap);
    return n;
}

int vfprintf(FILE* f, char const* fmt, va_list ap) { return m().dos().write(f, format(fmt, ap)); }
int fputs(char const* s, FILE* f) { return m().dos().write(f, s) < 0 ? -1 : 0; }
int fseek(FILE* f, long offset, int whence) { return m().dos().seek(f, offset, whence); }
long ftell(FILE* f) { return m().dos().tell(f); }
int fflush(FILE* f) { return m().dos().flush(f); }

namespace {
RunEventHandler g_run_event_handler = nullptr;
void* g_run_event_context = nullptr;
}

void run_event(RunEvent const& event)
{
    // Runs the handler synchronously, before the caller continues; with none set the event is
    // dropped.
    if (g_run_event_handler)
        g_run_event_handler(event, g_run_event_context);
}

void set_run_event_handler(RunEventHandler handler, void* context)
{
    // The context is stored as a bare pointer and passed back as it is, so it must stay valid for
    // as long as its handler is installed.
    g_run_event_handler = handler;
    g_run_event_context = context;
}

int system(char const* command) { return m().dos().run_command(command ? command : ""); }

void exit(int status)
{
    // Only the low byte of the status survives, here and in the throw below, so 256 ends as 0. The
    // throw also keeps the noreturn promise should the interrupt return.
    call21(0x4C, uint8_t(status));
    throw pc::ProgramExit { status & 0xFF }; // DOS does not come back from AH=4Ch
}

} // namespace dos
