/*
 * Builds the card's units, puts them on the machine's bus and routes port and memory accesses to
 * them. The constructor creates and connects the units; attach() then maps ports, memory, ROM and
 * INT 10h, and must run before machine() is used. A port access is looked up in a compile-time
 * table chosen by the current mono or colour addressing, and falls through to the device that held
 * the port before the card. A memory access tries the CPU window's direct plan, then the register
 * block and apertures, then the VGA window through the graphics controller. Register and slow-path
 * writes also advance the picture count.
 */
#include "ox3200/card.h"

#include "ox3200/chip/accelerator.h"
#include "ox3200/vga/attribute_controller.h"
#include "ox3200/chip/clock_dac.h"
#include "ox3200/chip/config_space.h"
#include "ox3200/vga/cpu_window.h"
#include "ox3200/chip/crc_unit.h"
#include "ox3200/vga/crtc.h"
#include "ox3200/vga/dac.h"
#include "ox3200/chip/display_list.h"
#include "ox3200/vga/display_timing.h"
#include "ox3200/chip/extensions.h"
#include "ox3200/faults/faults.h"
#include "ox3200/vga/misc_status.h"
#include "ox3200/vga/graphics_controller.h"
#include "ox3200/chip/mmio_block.h"
#include "ox3200/display/scanout.h"
#include "ox3200/vga/sequencer.h"
#include "ox3200/chip/sprite.h"
#include "ox3200/bios/video_bios.h"
#include "ox3200/vga/video_memory.h"

#include <cstdio>

namespace ox3200 {

namespace {

constexpr uint16_t k_vga_ports_first = 0x3B0;
constexpr uint32_t k_vga_ports_count = 0x30; // 3B0h-3DFh
constexpr uint32_t k_rom_first = 0xC0000;
// At or above this address the register block and its apertures are asked before the VGA window;
// below it they are not consulted.
constexpr uint32_t k_text_window = 0xB8000;

} // namespace

// Turns machine port numbers into configuration space offsets. The base is fixed at construction
// from the board's config_base: F1h gives ports F100h-F1FFh, and an access to F121h reaches offset
// 21h.
class Card::ConfigWindow final : public pc::PortDevice {
public:
    explicit ConfigWindow(Card& card)
        : m_card(card)
        , m_base(uint16_t(card.config().config_base << 8))
    {
    }
    uint16_t base() const { return m_base; }
    uint8_t io_read8(uint16_t port) override { return m_card.config_space().read(uint8_t(port - m_base)); }
    void io_write8(uint16_t port, uint8_t value) override
    {
        m_card.config_space().write(uint8_t(port - m_base), value);
    }

private:
    Card& m_card;
    uint16_t m_base;
};

// Units receive a reference to a card that is still being built, so the order of construction
// matters: a unit may use only what exists by then. The configuration itself is ready before the
// body runs.
Card::Card(CardConfig config)
    : m_config(std::move(config))
{
    m_window = std::make_unique<CpuWindow>(*this);
    // This points into the CpuWindow object, so m_window has to stay the same object for the
    // card's whole life.
    direct_access = &m_window->shortcut();
    m_vram = std::make_unique<VideoMemory>(m_config.memory_kb * 1024u);
    // The callback captures the card's address and goes through m_window, which is why the window
    // is made before the memory.
    m_vram->on_faults_changed = [this] { m_window->changed(); };
    // The keyed registers of the VGA units follow the extension key.
    m_extensions = std::make_unique<Extensions>(*this);
    m_sequencer = std::make_unique<Sequencer>(*this);
    m_gc = std::make_unique<GraphicsController>(*this);
    m_crtc = std::make_unique<Crtc>(*this, m_config.config_base);
    m_atc = std::make_unique<AttributeController>(*this);
    m_dac = std::make_unique<Dac>(*this);
    m_misc_status = std::make_unique<MiscStatus>(*this);
    m_timing = std::make_unique<DisplayTiming>(*this);
    m_faults = std::make_unique<Faults>(*this);
    m_config_space = std::make_unique<ConfigSpace>(*this);
    m_config_window = std::make_unique<ConfigWindow>(*this);
    m_clock_dac = std::make_unique<ClockDac>(*this);
    m_crc = std::make_unique<CrcUnit>(*this);
    m_mmio = std::make_unique<MmioBlock>(*this);
    m_accelerator = std::make_unique<Accelerator>(*this);
    // The register block drives the accelerator through these hooks. They are set after the
    // accelerator exists because each one dereferences it without a check.
    m_mmio->on_operation_start = [this] { m_accelerator->start(); };
    m_mmio->on_control_write = [this](uint8_t offset) { m_accelerator->control_written(offset); };
    m_mmio->on_aperture_access = [this](unsigned n) { m_accelerator->aperture_access(n); };
    m_scanout = std::make_unique<ScanOut>(*this);
    m_sprite = std::make_unique<Sprite>(*this);
    // The scan-out gets a plain pointer; the card keeps ownership of the sprite, and likewise of
    // the display list below.
    m_scanout->set_stage(StageSlot::Sprite, m_sprite.get());
    m_display_list = std::make_unique<DisplayList>(*this);
    m_scanout->set_stage(StageSlot::DisplayList, m_display_list.get());
    m_bios = std::make_unique<VideoBios>(*this);
    if (m_config.separate != SeparateAdapter::None)
        m_separate = std::make_unique<pc::SeparateAdapter6845>(m_config.separate);

    // The order here is the search order of find_register(): if two files held a register of the
    // same name, the one added first would be found.
    add_register_file(&m_sequencer->regs());
    add_register_file(&m_gc->regs());
    add_register_file(&m_crtc->regs());
    add_register_file(&m_atc->regs());
    add_register_file(&m_dac->regs());
    add_register_file(&m_misc_status->regs());
    add_register_file(&m_extensions->regs());
    add_register_file(&m_config_space->regs());
    add_register_file(&m_clock_dac->regs());
    add_register_file(&m_mmio->regs());
}

// Defined here because the header only forward-declares the units, and unique_ptr needs their
// complete types to delete them.
Card::~Card() = default;

// The order of the steps matters: the ports' earlier owners are recorded before the card takes the
// ports over, and the BIOS runs once ports, memory, ROM and INT 10h are in place. The machine is
// kept by pointer and not owned.
void Card::attach(pc::Machine& machine, PowerOn power_on)
{
    m_machine = &machine;
    m_window->changed();
    // Plugged in before the loop below, so that the ports it takes are recorded as lying behind
    // the card.
    if (m_separate)
        m_separate->plug_into(machine);
    // Has to come before map_ports(). Afterwards the machine would report the card itself as the
    // owner, and an unclaimed access would be forwarded to the card again without end.
    for (uint16_t i = 0; i < k_vga_ports_count; ++i)
        m_behind[i] = machine.port_device(uint16_t(k_vga_ports_first + i));
    machine.map_ports(k_vga_ports_first, k_vga_ports_count, this);
    machine.map_memory(k_window_first, k_window_size, this);
    machine.load_rom(k_rom_first, m_bios->rom_image());
    machine.hook_interrupt(0x10, m_bios.get());
    machine.map_ports(m_config_window->base(), 0x100, m_config_window.get());
    geometry_changed();
    if (power_on == PowerOn::RunBios)
        m_bios->power_on();
    // add() returns an error text, empty on success. A rejected fault is reported and the loop
    // goes on, so one bad entry does not stop the others.
    for (auto const& fault : m_config.faults) {
        std::string error = m_faults->add(fault);
        if (error.empty())
            std::fprintf(stderr, "board: fault in force: %s\n", fault.c_str());
        else
            std::fprintf(stderr, "board: %s\n", error.c_str());
    }
}

pc::PortDevice& Card::config_window() { return *m_config_window; }

// The count is raised before follow() so that the timing sees the new value when it catches up.
void Card::geometry_changed()
{
    ++m_geometry_epoch;
    m_timing->follow();
}

// A negative slot means the file has no such register. The returned file pointer is borrowed from
// the unit that owns it.
std::pair<RegFile*, int> Card::find_register(std::string_view name) const
{
    for (RegFile* file : m_register_files) {
        int slot = file->slot_named(name);
        if (slot >= 0)
            return { file, slot };
    }
    return { nullptr, -1 };
}

bool Card::colour_addressing() const { return m_misc_status->colour(); }

// ---- Ports ----------------------------------------------------------------
// The card's ports 3B0h-3DFh in one table that serves reads and writes: each
// port's name, the addressing that decodes it and the unit's handlers. A port
// or a direction without a handler is not claimed: the access goes on to the
// bus behind the card.

namespace {

// 3Bxh decodes with mono addressing, 3Dxh with colour addressing (misc output bit 0).
enum class Decode : uint8_t { Always, Mono, Colour };

// The handlers are plain function pointers; lambdas without captures convert to them, which lets
// the whole table be a compile-time constant. A null handler means that direction is not taken.
struct Port {
    char const* name = nullptr; // nullptr: no unit claims the port
    Decode decode = Decode::Always;
    uint8_t (*read)(Card&) = nullptr;
    void (*write)(Card&, uint8_t) = nullptr;
};

// `port` is a low nibble in k_addressed_ports but a full port number in k_ports; port_table()
// treats the two differently.
struct PortRow {
    uint16_t port;
    Port claim;
};

// The ports of 3B0h-3BFh and 3D0h-3DFh that move with the addressing, by their low nibble.
constexpr PortRow k_addressed_ports[] = {
    { 0x4,
        { "CRTC index", {}, [](Card& c) { return c.crtc().read_index(); },
            [](Card& c, uint8_t v) { c.crtc().write_index(v); } } },
    { 0x5,
        { "CRTC data", {}, [](Card& c) { return c.crtc().read_data(); },
            [](Card& c, uint8_t v) { c.crtc().write_data(v); } } },
    { 0x8,
        { "mode port (extension key)", {}, [](Card& c) { return c.extensions().read_mode_port(); },
            [](Card& c, uint8_t v) { c.extensions().write_mode_port(v); } } },
    { 0xA,
        { "input status 1 / feature control", {}, [](Card& c) { return c.misc_status().read_input_status1(); },
            [](Card& c, uint8_t v) { c.misc_status().write_feature(v); } } },
};

// A null handler leaves just that direction to the bus: a read of 3BFh or a write to 3CCh goes on
// to the device behind the card.
constexpr PortRow k_ports[] = {
    // Any write drops the extension key; it arms the mode port (bit 0).
    { 0x3BF,
        { "compatibility (extension key)", Decode::Always, nullptr,
            [](Card& c, uint8_t v) { c.extensions().write_compatibility(v); } } },
    { 0x3C0,
        { "attribute index/data", Decode::Always, [](Card& c) { return c.atc().read_index(); },
            [](Card& c, uint8_t v) { c.atc().write(v); } } },
    { 0x3C1, { "attribute data", Decode::Always, [](Card& c) { return c.atc().read_data(); }, nullptr } },
    { 0x3C2,
        { "misc output / input status 0", Decode::Always,
            [](Card& c) { return c.misc_status().read_input_status0(); },
            [](Card& c, uint8_t v) { c.misc_status().write_misc(v); } } },
    // Video subsystem enable: reads 01h (enabled).
    { 0x3C3, { "video subsystem enable", Decode::Always, [](Card&) { return uint8_t(0x01); }, nullptr } },
    { 0x3C4,
        { "sequencer index", Decode::Always, [](Card& c) { return c.sequencer().read_index(); },
            [](Card& c, uint8_t v) { c.sequencer().write_index(v); } } },
    { 0x3C5,
        { "sequencer data", Decode::Always, [](Card& c) { return c.sequencer().read_data(); },
            [](Card& c, uint8_t v) { c.sequencer().write_data(v); } } },
    { 0x3C6,
        { "DAC pixel mask", Decode::Always, [](Card& c) { return c.dac().read_pixel_mask(); },
            [](Card& c, uint8_t v) { c.dac().write_pixel_mask(v); } } },
    { 0x3C7,
        { "DAC state / read index", Decode::Always, [](Card& c) { return c.dac().read_state(); },
            [](Card& c, uint8_t v) { c.dac().write_read_index(v); } } },
    { 0x3C8,
        { "DAC write index", Decode::Always, [](Card& c) { return c.dac().read_write_index(); },
            [](Card& c, uint8_t v) { c.dac().write_write_index(v); } } },
    { 0x3C9,
        { "DAC data", Decode::Always, [](Card& c) { return c.dac().read_data(); },
            [](Card& c, uint8_t v) { c.dac().write_data(v); } } },
    { 0x3CA,
        { "feature control (read)", Decode::Always, [](Card& c) { return c.misc_status().read_feature(); },
            nullptr } },
    { 0x3CB,
        { "bank select high", Decode::Always, [](Card& c) { return c.extensions().read_segsel2(); },
            [](Card& c, uint8_t v) { c.extensions().write_segsel2(v); } } },
    { 0x3CC,
        { "misc output (read)", Decode::Always, [](Card& c) { return c.misc_status().read_misc(); }, nullptr } },
    { 0x3CD,
        { "bank select low", Decode::Always, [](Card& c) { return c.extensions().read_segsel1(); },
            [](Card& c, uint8_t v) { c.extensions().write_segsel1(v); } } },
    { 0x3CE,
        { "graphics controller index", Decode::Always, [](Card& c) { return c.gc().read_index(); },
            [](Card& c, uint8_t v) { c.gc().write_index(v); } } },
    { 0x3CF,
        { "graphics controller data", Decode::Always, [](Card& c) { return c.gc().read_data(); },
            [](Card& c, uint8_t v) { c.gc().write_data(v); } } },
    { 0x3DE,
        { "AT&T mode", Decode::Colour, [](Card& c) { return c.extensions().read_att_mode(); },
            [](Card& c, uint8_t v) { c.extensions().write_att_mode(v); } } },
};

// Expands the rows into one entry per port, indexed from 3B0h. Nibble 4 fills index 04h (3B4h,
// mono) and index 24h (3D4h, colour), with the decode set after the copy because the row carries
// the default. Ports without a row keep a null name and null handlers.
constexpr std::array<Port, k_vga_ports_count> port_table()
{
    std::array<Port, k_vga_ports_count> table {};
    for (auto const& row : k_addressed_ports) {
        table[0x3B0 + row.port - k_vga_ports_first] = row.claim;
        table[0x3B0 + row.port - k_vga_ports_first].decode = Decode::Mono;
        table[0x3D0 + row.port - k_vga_ports_first] = row.claim;
        table[0x3D0 + row.port - k_vga_ports_first].decode = Decode::Colour;
    }
    for (auto const& row : k_ports)
        table[row.port - k_vga_ports_first] = row.claim;
    return table;
}

constexpr std::array<Port, k_vga_ports_count> k_port_table = port_table();

// For a port that moves, the two sides agree when a colour port meets colour addressing or a mono
// port meets mono addressing.
constexpr bool decoded(Port const& p, bool colour)
{
    return p.decode == Decode::Always || (p.decode == Decode::Colour) == colour;
}

// The table as the accesses take it: each port's handlers under mono (0) and
// colour (1) addressing, none where the addressing leaves the port alone.
struct Handlers {
    uint8_t (*read)(Card&) = nullptr;
    void (*write)(Card&, uint8_t) = nullptr;
};
// Resolves the addressing ahead of time so that an access needs one lookup and one null test. With
// colour addressing, index 24h (3D4h) holds the CRTC index handlers while index 04h (3B4h) stays
// empty; with mono it is the reverse.
constexpr std::array<std::array<Handlers, k_vga_ports_count>, 2> handlers_by_addressing()
{
    std::array<std::array<Handlers, k_vga_ports_count>, 2> by {};
    for (bool colour : { false, true })
        for (size_t at = 0; at < k_vga_ports_count; ++at)
            if (decoded(k_port_table[at], colour))
                by[colour][at] = { k_port_table[at].read, k_port_table[at].write };
    return by;
}
constexpr auto k_handlers = handlers_by_addressing();

// The table's entry for `port` (an empty one outside 3B0h-3DFh).
Port const& port_entry(uint16_t port)
{
    static constexpr Port none {};
    // A port below 3B0h wraps to a large number, so the single comparison rejects both sides: 3AFh
    // gives FFFFh, and 3E0h gives 30h, the first index too high.
    uint16_t const at = uint16_t(port - k_vga_ports_first);
    return at < k_vga_ports_count ? k_port_table[at] : none;
}

} // namespace

// Asks whether a unit of the card itself takes the access; devices behind the card and the
// configuration window do not count here.
bool Card::decodes(uint16_t port, Access access) const
{
    Port const& p = port_entry(port);
    bool const handled = access == Access::Read ? p.read != nullptr : p.write != nullptr;
    return handled && decoded(p, m_misc_status->colour());
}

// The name does not depend on the addressing: 3B4h is named even while the CRTC answers at 3D4h.
// Use decodes() to learn whether the port is live. The result is null for a port without a name.
char const* Card::port_name(uint16_t port) const
{
    if ((port & 0xFF00) == config_window_base())
        return m_config_space->name_at(uint8_t(port));
    return port_entry(port).name;
}

// Inside the configuration window an offset without a name counts as unanswered, although the
// window is mapped for all 256 ports.
bool Card::answers(uint16_t port, Access access) const
{
    if ((port & 0xFF00) == config_window_base())
        return m_config_space->name_at(uint8_t(port)) != nullptr;
    return decodes(port, access) || device_behind(port) != nullptr;
}

// Follows the same order as mem_read8() and mem_write8() after their direct plan, so a trace
// agrees with where an access goes. Addresses the block decodes below k_block are apertures and
// have no register name; from k_block on, a missing name marks a reserved byte.
Card::MemoryClaim Card::memory_claim(uint32_t linear) const
{
    if (linear >= k_text_window && m_mmio->decodes(linear)) {
        if (linear < MmioBlock::k_block)
            return { true, false, nullptr }; // an aperture onto video memory
        char const* name = m_mmio->name_at(uint8_t(linear - MmioBlock::k_block));
        return { name != nullptr, true, name };
    }
    uint32_t offset;
    return { window_offset(linear, offset) && m_misc_status->ram_enabled(), false, nullptr };
}

uint16_t Card::config_window_base() const { return uint16_t(m_config.config_base << 8); }

uint8_t Card::io_read8(uint16_t port)
{
    // Input status 1 first: programs poll it.
    bool const colour = m_misc_status->colour();
    // Gives the same result as the table entry for this port and merely skips the lookup. The
    // status port of the other addressing is not caught here; its table entry is empty, so it goes
    // to the bus behind.
    if (port == (colour ? 0x3DA : 0x3BA))
        return m_misc_status->read_input_status1();
    uint16_t const at = uint16_t(port - k_vga_ports_first);
    if (at < k_vga_ports_count)
        if (auto read = k_handlers[colour][at].read)
            return read(*this);
    // With no handler and nothing behind the card, the read returns FFh.
    pc::PortDevice* behind = device_behind(port);
    return behind ? behind->io_read8(port) : 0xFF;
}

void Card::io_write8(uint16_t port, uint8_t value)
{
    // Counted before the port is looked up, so a write that ends up at a device behind the card
    // raises the count too. That costs at most a needless redraw.
    picture_changed();
    uint16_t const at = uint16_t(port - k_vga_ports_first);
    if (at < k_vga_ports_count) {
        // The addressing is read before the handler runs, so a misc output write that switches
        // between mono and colour affects the next access, not this one.
        if (auto write = k_handlers[m_misc_status->colour()][at].write) {
            write(*this, value);
            return;
        }
    }
    if (pc::PortDevice* behind = device_behind(port))
        behind->io_write8(port, value);
}

// Null when the port is outside 3B0h-3DFh or nothing was mapped there when the card was attached.
pc::PortDevice* Card::device_behind(uint16_t port) const
{
    uint16_t const at = uint16_t(port - k_vga_ports_first);
    return at < k_vga_ports_count ? m_behind[at] : nullptr;
}

// ---- Memory window --------------------------------------------------------

bool Card::window_offset(uint32_t linear, uint32_t& offset) const
{
    // `offset` is written in each case but means something only when the result is true; otherwise
    // the subtraction may have wrapped. Cases 0 and 1 do not test the lower bound and rely on
    // `linear` being at or above A0000h. In the last case B8010h becomes offset 10h.
    switch (m_gc->memory_map()) {
    case 0: // A0000h-BFFFFh
        offset = linear - k_window_first;
        return true;
    case 1: // A0000h-AFFFFh
        offset = linear - k_window_first;
        return linear < 0xB0000;
    case 2: // B0000h-B7FFFh
        offset = linear - 0xB0000;
        return linear >= 0xB0000 && linear < k_text_window;
    default: // B8000h-BFFFFh
        offset = linear - k_text_window;
        return linear >= k_text_window;
    }
}

uint8_t Card::mem_read8(uint32_t linear)
{
    // The plan is tried first as the quick path and takes offsets from its own first address. What
    // it does not cover goes through the full decode below.
    pc::DirectAccess const& plan = m_window->plan();
    if (plan.reads(linear))
        return plan.read(plan, linear - plan.read_first);
    // Comes before the RAM enable test, so the register block and apertures are reached even while
    // that bit closes the VGA window.
    if (linear >= k_text_window && m_mmio->decodes(linear))
        return m_mmio->read8(linear);
    uint32_t offset;
    if (!window_offset(linear, offset) || !m_misc_status->ram_enabled())
        return 0xFF;
    return m_gc->cpu_read(offset);
}

// Input status 1 changes with the beam; every other port only when written.
pc::Nanos Card::io_stable_until(uint16_t port)
{
    // The status address of the inactive addressing is treated like any other port: 3BAh under
    // colour addressing gives 0.
    if ((port != 0x3BA && port != 0x3DA) || (port == 0x3DA) != m_misc_status->colour())
        return 0;
    return m_timing->status_change(now());
}

// The engine's status and interrupt status change when its operation ends.
pc::Nanos Card::mem_stable_until(uint32_t linear)
{
    constexpr uint32_t k_int_status = 0x35, k_accel_status = 0x36;
    // The address is compared first, so the block's decoding is checked only for these two
    // registers. If the block is not mapped there, the result is 0 as for ordinary memory.
    if (linear != MmioBlock::k_block + k_int_status && linear != MmioBlock::k_block + k_accel_status)
        return 0;
    if (!m_mmio->decodes(linear))
        return 0;
    return m_accelerator->status_change_time();
}

// Parity is that of the position in the run, not of the address: a fill starting at an odd address
// still begins with `even`.
void Card::mem_fill_pairs(uint32_t linear, uint32_t count, uint8_t even, uint8_t odd)
{
    // A true result means the window wrote the whole run; on false the loop writes all of it from
    // the start.
    if (m_window->fill(linear, count, even, odd))
        return;
    for (uint32_t i = 0; i < count; ++i)
        mem_write8(linear + i, i & 1 ? odd : even);
}

void Card::mem_write_block(uint32_t linear, uint8_t const* bytes, uint32_t count)
{
    if (m_window->write_block(linear, bytes, count))
        return;
    for (uint32_t i = 0; i < count; ++i)
        mem_write8(linear + i, bytes[i]);
}

// Tries three ways, fastest first: the window's own fill, one call to the graphics controller,
// then single writes. All must leave the same memory contents.
void Card::mem_fill(uint32_t linear, uint32_t count, uint8_t value)
{
    if (m_window->fill(linear, count, value, value))
        return;
    // Offsets of the run's first and last byte. Both must fall in the window and lie count - 1
    // apart for one call to cover the run. With the A0000h-AFFFFh map, 10000h bytes from A0000h
    // give 0 and FFFFh and qualify; one byte more ends at B0000h, outside the map, and goes to the
    // loop. Testing count for zero first keeps count - 1 from wrapping.
    uint32_t first, last;
    // Below the text window nothing but the VGA window decodes.
    if (attached() && m_machine->fast_paths() && count != 0 && linear + count <= k_text_window
        && window_offset(linear, first) && window_offset(linear + count - 1, last) && last - first == count - 1
        && m_misc_status->ram_enabled()) {
        // Needed because this path bypasses mem_write8(), which otherwise raises the count.
        picture_changed();
        m_gc->cpu_fill(first, count, value);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        mem_write8(linear + i, value);
}

void Card::mem_write8(uint32_t linear, uint8_t value)
{
    pc::DirectAccess const& plan = m_window->plan();
    // A write the plan takes returns before picture_changed() below; the picture count here covers
    // the slower paths.
    if (plan.writes(linear)) {
        plan.write(plan, linear - plan.write_first, value);
        return;
    }
    picture_changed();
    // The register block may change the picture without touching video memory, so the count is
    // raised before it is written. As with reads, the block is reached whether or not RAM is
    // enabled.
    if (linear >= k_text_window && m_mmio->decodes(linear)) {
        m_mmio->write8(linear, value);
        return;
    }
    uint32_t offset;
    // A write outside the selected map, or with RAM disabled, is dropped; unlike port writes, it
    // is not passed on to another device.
    if (!window_offset(linear, offset) || !m_misc_status->ram_enabled())
        return;
    m_gc->cpu_write(offset, value);
}

} // namespace ox3200
