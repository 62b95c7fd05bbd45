#include "pc/machine.h"

#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/pic.h"
#include "pc/rtc.h"
#include "pc/system_bios.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace pc {

namespace {
constexpr uint32_t address_space = 0x100000;
constexpr uint32_t ram_size = address_space + 0x10000;
constexpr uint32_t page_size = 0x1000;
constexpr Nanos pace_interval = 1_ms;
constexpr Nanos pace_slack = 5_ms;
// Device re-reads: how many back-to-back re-reads make a poll, and the
// farthest a change may lie for the reads before it to be jumped over.
constexpr unsigned spin_reads = 3;
constexpr Nanos spin_horizon = 20_ms;
constexpr uint32_t port_key = 0x8000'0000u;
constexpr uint32_t memory_key = 0x4000'0000u;

int64_t wall_nanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

CivilTime start_time_of(MachineConfig const& config)
{
    if (config.start_time.empty())
        return local_time_now();
    auto t = parse_civil_time(config.start_time);
    if (!t)
        throw std::invalid_argument("bad start time \"" + config.start_time + "\" (want YYYY-MM-DDTHH:MM:SS)");
    return *t;
}

std::string describe(Nanos t)
{
    uint64_t s = t / 1'000'000'000ull;
    if (s % 3600 == 0 && s)
        return std::to_string(s / 3600) + " h";
    if (s % 60 == 0 && s)
        return std::to_string(s / 60) + " min";
    if (t % 1'000'000'000ull == 0)
        return std::to_string(s) + " s";
    return std::to_string(t / 1'000'000ull) + " ms";
}
} // namespace

bool shortcuts_off_by_environment()
{
    char const* v = std::getenv("QUELTA_NO_FAST");
    return v && *v && std::strcmp(v, "0") != 0;
}

// ---- Default wide accesses -------------------------------------------------

uint16_t PortDevice::io_read16(uint16_t port)
{
    return uint16_t(io_read8(port) | io_read8(uint16_t(port + 1)) << 8);
}
void PortDevice::io_write16(uint16_t port, uint16_t value)
{
    io_write8(port, uint8_t(value));
    io_write8(uint16_t(port + 1), uint8_t(value >> 8));
}
uint32_t PortDevice::io_read32(uint16_t port)
{
    return uint32_t(io_read16(port)) | uint32_t(io_read16(uint16_t(port + 2))) << 16;
}
void PortDevice::io_write32(uint16_t port, uint32_t value)
{
    io_write16(port, uint16_t(value));
    io_write16(uint16_t(port + 2), uint16_t(value >> 16));
}

uint16_t MemoryDevice::mem_read16(uint32_t a) { return uint16_t(mem_read8(a) | mem_read8(a + 1) << 8); }
void MemoryDevice::mem_write16(uint32_t a, uint16_t v)
{
    mem_write8(a, uint8_t(v));
    mem_write8(a + 1, uint8_t(v >> 8));
}
uint32_t MemoryDevice::mem_read32(uint32_t a)
{
    return uint32_t(mem_read16(a)) | uint32_t(mem_read16(a + 2)) << 16;
}
void MemoryDevice::mem_write32(uint32_t a, uint32_t v)
{
    mem_write16(a, uint16_t(v));
    mem_write16(a + 2, uint16_t(v >> 16));
}

// ---- Machine -----------------------------------------------------------------

Machine::Machine(MachineConfig config)
    : m_config(std::move(config))
    , m_start(start_time_of(m_config))
    , m_ram(ram_size)
    , m_ports(65536)
{
    m_fast = m_config.fast_paths && !shortcuts_off_by_environment();
    m_keyboard = std::make_unique<Keyboard>(*this);
    m_pic = std::make_unique<Pic>(*this);
    m_rtc = std::make_unique<Rtc>(*this, m_start);
    m_bios = std::make_unique<SystemBios>(*this);
    m_dos = std::make_unique<Dos>(*this, m_start);
    Nanos start_of_day = (Nanos(m_start.hour) * 3600 + Nanos(m_start.minute) * 60 + Nanos(m_start.second)) * 1_s;
    m_pit = std::make_unique<Pit>(*this, start_of_day);

    map_ports(0x20, 2, m_pic.get());
    map_ports(0x70, 2, m_rtc.get());
    m_bios->power_on(m_pit->initial_ticks());
    hook_interrupt(0x21, m_dos.get());

    if (m_config.max_virtual_time) {
        Nanos budget = m_config.max_virtual_time;
        m_clock.schedule(budget, [this, budget] {
            std::string head = "virtual time budget of " + describe(budget) + " exceeded";
            // A key script's wait longer than the budget used it up, not the program.
            if (auto wait = m_keyboard->pending_wait())
                throw HostStop {
                    exit_time_budget,
                    head + " while the key script waited (its wait=" + describe(wait->length)
                        + " types the next key at " + describe(wait->until)
                        + " of virtual time; raise the budget with --board max_time=DURATION or shorten the wait)"
                };
            throw HostStop { exit_time_budget,
                head
                    + " by the program (it may be polling hardware that never answers; raise it with "
                      "--board max_time=DURATION)" };
        });
    }
    if (m_config.real_speed) {
        m_wall_start = wall_nanos();
        m_clock.schedule(pace_interval, [this] { pace_to_wall_clock(); });
    }
}

Machine::~Machine()
{
    if (detail::g_active_machine == this)
        detail::g_active_machine = nullptr;
    // Units hold events on the clock; drop them before the units go.
    m_pit.reset();
    m_keyboard.reset();
}

// Sleeps while virtual time runs ahead of the wall clock. Checked every 1 ms of
// virtual time, so the bus paths never look at the wall clock themselves.
void Machine::pace_to_wall_clock()
{
    int64_t ahead = int64_t(m_clock.now()) - (wall_nanos() - m_wall_start);
    if (ahead > int64_t(pace_slack))
        std::this_thread::sleep_for(std::chrono::nanoseconds(ahead));
    m_clock.schedule(m_clock.now() + pace_interval, [this] { pace_to_wall_clock(); });
}

void Machine::map_ports(uint16_t first, uint32_t count, PortDevice* device)
{
    for (uint32_t p = first; p < uint32_t(first) + count && p < 65536; ++p)
        m_ports[p] = device;
}

void Machine::unmap_ports(uint16_t first, uint32_t count) { map_ports(first, count, nullptr); }

void Machine::map_memory(uint32_t first, uint32_t size, MemoryDevice* device)
{
    if (first % page_size || size % page_size || first + size > address_space)
        throw std::invalid_argument("memory mappings are whole 4 KB pages within the first megabyte");
    for (uint32_t page = first / page_size; page < (first + size) / page_size; ++page)
        m_pages[page] = device;
}

void Machine::unmap_memory(uint32_t first, uint32_t size) { map_memory(first, size, nullptr); }

void Machine::hook_interrupt(uint8_t vector, InterruptHandler* handler) { m_vectors[vector] = handler; }

void Machine::load_rom(uint32_t first, std::vector<uint8_t> const& bytes)
{
    if (first + bytes.size() > address_space)
        throw std::invalid_argument("ROM beyond the first megabyte");
    std::copy(bytes.begin(), bytes.end(), m_ram.begin() + first);
    for (uint32_t page = first / page_size; page < (first + uint32_t(bytes.size()) + page_size - 1) / page_size;
         ++page)
        m_rom[page] = true;
}

// ---- Ports -------------------------------------------------------------------

// A program that re-reads one device byte with no other bus access in
// between (each read follows the last after only its own cost) and keeps
// seeing the same value is polling it.
// When the device knows the byte cannot change before time T, and T is near,
// the re-reads before T are jumped over: the read that sees the change happens
// at the very virtual time it would read by read. A byte that may never change
// (a stopped display, a hung engine) is polled read by read.
template <typename StableUntil>
void Machine::note_device_read(uint32_t key, uint8_t value, Nanos cost, StableUntil stable_until)
{
    Nanos now = m_clock.now();
    Nanos due = m_clock.next_due();
    if (key != m_spin_key || value != m_spin_value || now - m_spin_at != cost || due != m_spin_due || cost == 0) {
        // Not a re-read that saw nothing new (a program may stop polling on a change).
        m_spin_key = key;
        m_spin_value = value;
        m_spin_reads = 0;
    } else if (++m_spin_reads >= spin_reads) [[unlikely]] {
        jump_poll(now, due, cost, stable_until());
    }
    m_spin_at = m_clock.now();
    m_spin_due = m_clock.next_due();
}

// The last re-read before `until` (the next event at the latest) comes next.
void Machine::jump_poll(Nanos now, Nanos due, Nanos cost, Nanos until)
{
    until = std::min(until, due);
    if (until > now + cost && until - now <= spin_horizon)
        m_clock.advance((until - now - 1) / cost * cost);
}

uint8_t Machine::in8(uint16_t port)
{
    ++m_bus_ops;
    m_clock.advance(m_config.timing.io_access);
    PortDevice* d = port_device(port);
    if (!d)
        return 0xFF;
    uint8_t v = d->io_read8(port);
    if (m_fast)
        note_device_read(port_key | port, v, m_config.timing.io_access, [&] { return d->io_stable_until(port); });
    return v;
}
uint16_t Machine::in16(uint16_t port)
{
    ++m_bus_ops;
    m_clock.advance(m_config.timing.io_access);
    PortDevice* d = port_device(port);
    return d ? d->io_read16(port) : 0xFFFF;
}
uint32_t Machine::in32(uint16_t port)
{
    ++m_bus_ops;
    m_clock.advance(m_config.timing.io_access);
    PortDevice* d = port_device(port);
    return d ? d->io_read32(port) : 0xFFFFFFFFu;
}
void Machine::out8(uint16_t port, uint8_t value)
{
    ++m_bus_ops;
    m_clock.advance(m_config.timing.io_access);
    if (PortDevice* d = port_device(port))
        d->io_write8(port, value);
}
void Machine::out16(uint16_t port, uint16_t value)
{
    ++m_bus_ops;
    m_clock.advance(m_config.timing.io_access);
    if (PortDevice* d = port_device(port))
        d->io_write16(port, value);
}
void Machine::out32(uint16_t port, uint32_t value)
{
    ++m_bus_ops;
    m_clock.advance(m_config.timing.io_access);
    if (PortDevice* d = port_device(port))
        d->io_write32(port, value);
}

// ---- Memory ------------------------------------------------------------------
// A wide access that stays within one page goes to that page's device as one
// bus cycle; one that straddles pages is split into bytes.

namespace {
constexpr uint32_t wrap(uint32_t linear) { return linear < ram_size ? linear : linear % ram_size; }
constexpr bool same_page(uint32_t a, uint32_t n) { return (a >> 12) == ((a + n - 1) >> 12); }
// A read of n bytes at a touches the BIOS tick counter (0040:006C, four bytes).
constexpr bool reads_tick_counter(uint32_t a, uint32_t n) { return a < 0x470 && a + n > 0x46C; }
}

uint8_t Machine::peek8(uint32_t a)
{
    a = wrap(a);
    if (a < address_space)
        if (MemoryDevice* d = memory_device(a))
            return d->mem_read8(a);
    return m_ram[a];
}

void Machine::poke8(uint32_t a, uint8_t value)
{
    a = wrap(a);
    if (a < address_space) {
        if (MemoryDevice* d = memory_device(a)) {
            d->mem_write8(a, value);
            return;
        }
        if (m_rom[a >> 12])
            return;
    }
    m_ram[a] = value;
}

// A program that does nothing but re-read the tick counter (each read follows
// the last with no other bus access, so only the read's own cost has passed)
// sees nothing change until the next clock event. Its reads are jumped over up
// to the last one before that event: the read that sees the change happens at
// the same virtual time as it would read by read.
void Machine::tick_counter_read()
{
    note_clock_look();
    Nanos const cost = m_config.timing.ram_access;
    Nanos now = m_clock.now();
    Nanos due = m_clock.next_due();
    // Only this read's cost has passed and no event has run during it (the
    // next one due is still the same): the value read is the last one again.
    if (cost == 0 || now - m_last_tick_read != cost || due != m_last_tick_due) {
        m_tick_spin = 0;
    } else if (++m_tick_spin >= 64 && due != UINT64_MAX && due > now + cost) {
        m_clock.advance((due - now - 1) / cost * cost);
    }
    // A program that waits for a tick or a key: one read of the counter and one
    // keyboard poll that finds no key, over and over at the same pace, and no
    // other bus access. Nothing it sees changes before the next clock event
    // (a tick, a scripted key): the rounds before it are jumped over whole.
    Nanos period = now - m_last_tick_read;
    bool key_loop = m_fast && m_tick_spin == 0 && m_bus_ops - m_last_tick_ops == 2
        && m_empty_key_polls - m_last_tick_polls == 1 && due == m_last_tick_due && period == m_key_loop_period;
    if (!key_loop) {
        m_key_loop_spin = 0;
    } else if (++m_key_loop_spin >= 16 && due != UINT64_MAX && due > now + period) {
        m_clock.advance((due - now - 1) / period * period);
    }
    m_key_loop_period = period;
    m_last_tick_read = m_clock.now();
    m_last_tick_due = m_clock.next_due();
    m_last_tick_ops = m_bus_ops;
    m_last_tick_polls = m_empty_key_polls;
}

uint8_t Machine::read8(uint32_t a)
{
    ++m_bus_ops;
    a = wrap(a);
    if (a < address_space)
        if (MemoryDevice* d = memory_device(a)) {
            m_clock.advance(m_config.timing.device_access);
            DirectAccess const* direct = d->direct_access;
            uint8_t v = direct && direct->reads(a) ? direct->read(*direct, a - direct->read_first)
                                                   : d->mem_read8(a);
            if (m_fast)
                note_device_read(
                    memory_key | a, v, m_config.timing.device_access, [&] { return d->mem_stable_until(a); });
            return v;
        }
    m_clock.advance(m_config.timing.ram_access);
    if (reads_tick_counter(a, 1))
        tick_counter_read();
    return m_ram[a];
}

uint16_t Machine::read16(uint32_t a)
{
    ++m_bus_ops;
    a = wrap(a);
    if (a < address_space && same_page(a, 2))
        if (MemoryDevice* d = memory_device(a)) {
            m_clock.advance(m_config.timing.device_access);
            DirectAccess const* direct = d->direct_access;
            if (direct && direct->reads(a) && direct->reads(a + 1)) {
                uint32_t o = a - direct->read_first;
                uint8_t low = direct->read(*direct, o);
                return uint16_t(low | direct->read(*direct, o + 1) << 8);
            }
            return d->mem_read16(a);
        }
    if (a + 1 < ram_size && !(a < address_space && (memory_device(a) || memory_device(a + 1)))) {
        m_clock.advance(m_config.timing.ram_access);
        if (reads_tick_counter(a, 2))
            tick_counter_read();
        return uint16_t(m_ram[a] | m_ram[a + 1] << 8);
    }
    return uint16_t(read8(a) | read8(a + 1) << 8);
}

uint32_t Machine::read32(uint32_t a)
{
    ++m_bus_ops;
    a = wrap(a);
    if (a < address_space && same_page(a, 4))
        if (MemoryDevice* d = memory_device(a)) {
            m_clock.advance(m_config.timing.device_access);
            DirectAccess const* direct = d->direct_access;
            if (direct && direct->reads(a) && direct->reads(a + 3)) {
                uint32_t o = a - direct->read_first;
                uint32_t v = 0;
                for (uint32_t i = 0; i < 4; ++i)
                    v |= uint32_t(direct->read(*direct, o + i)) << (8 * i);
                return v;
            }
            return d->mem_read32(a);
        }
    if (a + 3 < ram_size && !(a < address_space && (memory_device(a) || memory_device(a + 3)))) {
        m_clock.advance(m_config.timing.ram_access);
        if (reads_tick_counter(a, 4))
            tick_counter_read();
        return uint32_t(m_ram[a]) | uint32_t(m_ram[a + 1]) << 8 | uint32_t(m_ram[a + 2]) << 16
            | uint32_t(m_ram[a + 3]) << 24;
    }
    return uint32_t(read16(a)) | uint32_t(read16(a + 2)) << 16;
}

void Machine::write8(uint32_t a, uint8_t value)
{
    ++m_bus_ops;
    a = wrap(a);
    if (a < address_space) {
        if (MemoryDevice* d = memory_device(a)) {
            m_clock.advance(m_config.timing.device_access);
            DirectAccess const* direct = d->direct_access;
            if (direct && direct->writes(a))
                direct->write(*direct, a - direct->write_first, value);
            else
                d->mem_write8(a, value);
            return;
        }
        m_clock.advance(m_config.timing.ram_access);
        if (!m_rom[a >> 12])
            m_ram[a] = value;
        return;
    }
    m_clock.advance(m_config.timing.ram_access);
    m_ram[a] = value;
}

void Machine::write16(uint32_t a, uint16_t value)
{
    ++m_bus_ops;
    a = wrap(a);
    if (a < address_space && same_page(a, 2)) {
        if (MemoryDevice* d = memory_device(a)) {
            m_clock.advance(m_config.timing.device_access);
            DirectAccess const* direct = d->direct_access;
            if (direct && direct->writes(a) && direct->writes(a + 1)) {
                uint32_t o = a - direct->write_first;
                direct->write(*direct, o, uint8_t(value));
                direct->write(*direct, o + 1, uint8_t(value >> 8));
            } else {
                d->mem_write16(a, value);
            }
            return;
        }
        if (!m_rom[a >> 12]) {
            m_clock.advance(m_config.timing.ram_access);
            m_ram[a] = uint8_t(value);
            m_ram[a + 1] = uint8_t(value >> 8);
            return;
        }
    }
    write8(a, uint8_t(value));
    write8(a + 1, uint8_t(value >> 8));
}

void Machine::write32(uint32_t a, uint32_t value)
{
    ++m_bus_ops;
    a = wrap(a);
    if (a < address_space && same_page(a, 4)) {
        if (MemoryDevice* d = memory_device(a)) {
            m_clock.advance(m_config.timing.device_access);
            DirectAccess const* direct = d->direct_access;
            if (direct && direct->writes(a) && direct->writes(a + 3)) {
                uint32_t o = a - direct->write_first;
                for (uint32_t i = 0; i < 4; ++i)
                    direct->write(*direct, o + i, uint8_t(value >> (8 * i)));
            } else {
                d->mem_write32(a, value);
            }
            return;
        }
        if (!m_rom[a >> 12]) {
            m_clock.advance(m_config.timing.ram_access);
            for (int i = 0; i < 4; ++i)
                m_ram[a + uint32_t(i)] = uint8_t(value >> (8 * i));
            return;
        }
    }
    write16(a, uint16_t(value));
    write16(a + 2, uint16_t(value >> 16));
}

// ---- Interrupts ----------------------------------------------------------------

void Machine::int86(uint8_t vector, dos::REGS& regs)
{
    ++m_bus_ops;
    m_clock.advance(m_config.timing.int_call);
    if (InterruptHandler* h = m_vectors[vector])
        h->interrupt(vector, regs);
}

void Machine::set_interrupt_flag(bool enabled)
{
    m_if = enabled;
    if (enabled)
        m_pic->update();
}

namespace detail {
Machine* g_active_machine = nullptr;

void no_active_machine() { throw std::logic_error("no active machine: the host sets one before the program runs"); }
} // namespace detail

void set_active_machine(Machine* machine) { detail::g_active_machine = machine; }

} // namespace pc
