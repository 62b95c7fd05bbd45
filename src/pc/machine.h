// The virtual PC: a real-mode 1 MB address space, an I/O port space, software
// interrupt vectors served by native handlers (system BIOS, DOS, and whatever a
// card hooks), the interrupt controller mask, the timer tick, the CMOS clock and
// the keyboard. Every port and memory access costs virtual bus time.
//
// Cards attach by mapping port ranges, memory ranges and interrupt vectors.
// Nothing here knows which program runs on the machine.
#pragma once

#include "pc/civil_time.h"
#include "pc/clock.h"
#include "pc/platform.h"
#include "pc/zeroed_array.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pc {

class Keyboard;
class Pic;
class Rtc;
class SystemBios;
class Dos;
class KeySource;
class Pit;

// The program ended through DOS exit (INT 21h AH=4Ch); the host catches this.
struct ProgramExit {
    int status;
};

// The exit statuses of the runs the machine itself stops (the host's exit
// status table lists them with its own).
inline constexpr int exit_keys_ran_dry = 65;
inline constexpr int exit_time_budget = 66;

// The machine cannot go on (a key script ran dry, a run exceeded its virtual
// time budget ...). The host reports `message` and exits with `exit_code`.
struct HostStop {
    int exit_code;
    std::string message;
};

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t io_read8(uint16_t port) = 0;
    virtual void io_write8(uint16_t port, uint8_t value) = 0;
    // Wider accesses default to consecutive byte ports, low byte first.
    virtual uint16_t io_read16(uint16_t port);
    virtual void io_write16(uint16_t port, uint16_t value);
    virtual uint32_t io_read32(uint16_t port);
    virtual void io_write32(uint16_t port, uint32_t value);
    // When the byte just read from `port` is certain to change at a known
    // time: that time (a re-read before it returns the same byte, as long as
    // nothing else touches the device). 0 when the device cannot tell.
    virtual Nanos io_stable_until(uint16_t /*port*/) { return 0; }
};

// A device's shortcut for CPU accesses to a stretch of its memory range that
// need none of its logic while its state stays as it is: the device sets it
// up (and empties it when its state changes), the machine takes it instead of
// the device's own read and write. A stretch of size 0 has none.
struct DirectAccess {
    uint32_t write_first = 0; // linear address of write offset 0
    uint32_t write_size = 0;
    void (*write)(DirectAccess const& access, uint32_t offset, uint8_t value) = nullptr;
    uint32_t read_first = 0;
    uint32_t read_size = 0;
    uint8_t (*read)(DirectAccess const& access, uint32_t offset) = nullptr;

    bool writes(uint32_t linear) const { return linear - write_first < write_size; }
    bool reads(uint32_t linear) const { return linear - read_first < read_size; }
};

class MemoryDevice {
public:
    virtual ~MemoryDevice() = default;
    // The device's shortcut, if it has one (see DirectAccess).
    DirectAccess const* direct_access = nullptr;
    virtual uint8_t mem_read8(uint32_t linear) = 0;
    virtual void mem_write8(uint32_t linear, uint8_t value) = 0;
    // Wider accesses default to consecutive bytes, little endian.
    virtual uint16_t mem_read16(uint32_t linear);
    virtual void mem_write16(uint32_t linear, uint16_t value);
    virtual uint32_t mem_read32(uint32_t linear);
    virtual void mem_write32(uint32_t linear, uint32_t value);
    // As PortDevice::io_stable_until, for the byte at `linear`.
    virtual Nanos mem_stable_until(uint32_t /*linear*/) { return 0; }
};

class InterruptHandler {
public:
    virtual ~InterruptHandler() = default;
    virtual void interrupt(uint8_t vector, dos::REGS& regs) = 0;
};

// Bus costs in virtual nanoseconds.
struct BusTiming {
    Nanos io_access = 300;     // one port access (PCI I/O cycle)
    Nanos ram_access = 60;     // conventional memory or ROM
    Nanos device_access = 180; // a mapped device's memory (video memory)
    Nanos int_call = 2'000;    // entering and leaving a software interrupt
};

struct MachineConfig {
    // Local time the clock starts from; empty = the host's local time now.
    // Form "YYYY-MM-DDTHH:MM:SS".
    std::string start_time;
    BusTiming timing;
    // Equipment byte's initial video bits (0040:0010 bits 4-5): 2 colour 80x25, 3 mono.
    uint8_t initial_video = 2;
    // Virtual time after which a run is stopped as hung (0 = no limit).
    Nanos max_virtual_time = 0;
    // Pace virtual time to the wall clock.
    bool real_speed = false;
    // A script's plain key also goes to a program that keeps polling the
    // keyboard this long without looking at any clock: it is waiting for a key.
    Nanos idle_key_wait = 10'000'000'000ull;
    // Host-side shortcuts that change nothing the program can see (re-reads
    // of a status that cannot change yet are jumped over, pictures are
    // rendered once while nothing that shapes them changes). Off also with
    // the environment variable QUELTA_NO_FAST=1, to check that they change nothing.
    bool fast_paths = true;
};

// QUELTA_NO_FAST=1 (any value but empty or 0) in the environment: every
// host-side shortcut off, the machine's and the campaign's.
bool shortcuts_off_by_environment();

class Machine {
public:
    explicit Machine(MachineConfig config = {});
    ~Machine();
    Machine(Machine const&) = delete;
    Machine& operator=(Machine const&) = delete;

    MachineConfig const& config() const { return m_config; }
    // The host-side shortcuts are on (fast_paths and no QUELTA_NO_FAST=1).
    bool fast_paths() const { return m_fast; }
    Clock& clock() { return m_clock; }

    // ---- Attachment points for cards and adapters ----
    void map_ports(uint16_t first, uint32_t count, PortDevice* device);
    void unmap_ports(uint16_t first, uint32_t count);
    // The device mapped at `port` (a card keeps what it maps over as the bus
    // behind it, for the accesses it does not decode).
    PortDevice* port_device(uint16_t port) const { return m_ports[port]; }
    // Granularity 4 KB; first and size multiples of 4 KB. Unmapped = RAM/ROM.
    void map_memory(uint32_t first, uint32_t size, MemoryDevice* device);
    void unmap_memory(uint32_t first, uint32_t size);
    void hook_interrupt(uint8_t vector, InterruptHandler* handler);
    InterruptHandler* interrupt_handler(uint8_t vector) const { return m_vectors[vector]; }
    // Marks [first, first+size) read-only (ROM) after filling it with `bytes`.
    void load_rom(uint32_t first, std::vector<uint8_t> const& bytes);

    // ---- CPU-side accesses (cost bus time) ----
    uint8_t in8(uint16_t port);
    uint16_t in16(uint16_t port);
    uint32_t in32(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    void out16(uint16_t port, uint16_t value);
    void out32(uint16_t port, uint32_t value);
    uint8_t read8(uint32_t linear);
    uint16_t read16(uint32_t linear);
    uint32_t read32(uint32_t linear);
    void write8(uint32_t linear, uint8_t value);
    void write16(uint32_t linear, uint16_t value);
    void write32(uint32_t linear, uint32_t value);
    void int86(uint8_t vector, dos::REGS& regs);
    void set_interrupt_flag(bool enabled);
    bool interrupt_flag() const { return m_if; }

    // ---- Direct access for firmware and tests (no bus time, no devices) ----
    uint8_t* ram() { return m_ram.data(); }
    // Reads/writes through mapped devices without costing time (BIOS internals).
    uint8_t peek8(uint32_t linear);
    void poke8(uint32_t linear, uint8_t value);

    // The program looked at a clock (the BIOS tick counter, INT 1Ah, the DOS
    // time, the CMOS clock): the keyboard tells timed polling from waiting.
    void note_clock_look() { ++m_clock_looks; }
    // A keyboard poll (kbhit) found no key.
    void note_empty_key_poll() { ++m_empty_key_polls; }
    uint64_t clock_looks() const { return m_clock_looks; }

    // ---- Units ----
    Keyboard& keyboard() { return *m_keyboard; }
    Pic& pic() { return *m_pic; }
    Rtc& rtc() { return *m_rtc; }
    SystemBios& bios() { return *m_bios; }
    Dos& dos() { return *m_dos; }
    Pit& pit() { return *m_pit; }
    // The local date and time at virtual time 0.
    CivilTime const& start_time() const { return m_start; }

    // Called whenever the program is about to block waiting for a key (the host
    // hooks text dumps here).
    std::function<void()> on_key_wait;
    // Console bytes that DOS wrote (besides going to the screen); for hosts and tests.
    std::function<void(char)> on_console;
    // The program polled the keyboard (kbhit, INT 16h AH=01h); at most every few ms of virtual time.
    std::function<void()> on_key_poll;

private:
    void tick_counter_read();
    // A device read with key `key` just returned: after a run of back-to-back
    // re-reads, jumps to the last re-read before the value can change.
    template <typename StableUntil>
    void note_device_read(uint32_t key, uint8_t value, Nanos cost, StableUntil stable_until);
    [[gnu::noinline]] void jump_poll(Nanos now, Nanos due, Nanos cost, Nanos until);
    MemoryDevice* memory_device(uint32_t linear) const { return m_pages[(linear >> 12) & 0xFF]; }

    void pace_to_wall_clock();

    MachineConfig m_config;
    CivilTime m_start;
    Clock m_clock;
    ZeroedArray<uint8_t> m_ram;                // 1 MB + 64 KB wrap area
    std::array<MemoryDevice*, 256> m_pages {}; // 4 KB pages of the 1 MB space
    std::array<bool, 256> m_rom {};
    ZeroedArray<PortDevice*> m_ports; // 65536 entries
    std::array<InterruptHandler*, 256> m_vectors {};
    bool m_if = true;
    uint64_t m_clock_looks = 0;
    Nanos m_last_tick_read = 0; // time of the last read of the tick counter
    Nanos m_last_tick_due = 0;  // the next event due at that read
    unsigned m_tick_spin = 0;   // back-to-back re-reads of it
    uint64_t m_bus_ops = 0;     // CPU-side accesses and interrupt calls
    uint64_t m_empty_key_polls = 0;
    uint64_t m_last_tick_ops = 0; // both counts at the last read of the tick counter
    uint64_t m_last_tick_polls = 0;
    Nanos m_key_loop_period = 0;  // time from that read to the one before
    unsigned m_key_loop_spin = 0; // rounds of one such read and one empty key poll
    bool m_fast = true;
    uint32_t m_spin_key = 0;   // the last device read (port or address)
    uint8_t m_spin_value = 0;  // and the value it returned
    Nanos m_spin_at = 0;       // the time just after it
    Nanos m_spin_due = 0;      // the next event due then
    unsigned m_spin_reads = 0; // back-to-back re-reads of it
    std::unique_ptr<Keyboard> m_keyboard;
    std::unique_ptr<Pic> m_pic;
    std::unique_ptr<Rtc> m_rtc;
    std::unique_ptr<SystemBios> m_bios;
    std::unique_ptr<Dos> m_dos;
    std::unique_ptr<Pit> m_pit;
    // --speed real: wall-clock time (ns, steady clock) at virtual time 0.
    int64_t m_wall_start = 0;
};

// The machine the dos:: platform calls go to.
void set_active_machine(Machine* machine);
namespace detail {
extern Machine* g_active_machine;
[[noreturn]] void no_active_machine();
} // namespace detail
// Inline: every platform call of the program goes through it.
inline Machine& active_machine()
{
    if (!detail::g_active_machine) [[unlikely]]
        detail::no_active_machine();
    return *detail::g_active_machine;
}

// Linear address of seg:off (A20 on: up to 10FFEFh; the RAM array covers it).
constexpr uint32_t linear(uint16_t seg, uint16_t off) { return (uint32_t(seg) << 4) + off; }

} // namespace pc
