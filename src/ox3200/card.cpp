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
#include "ox3200/separate_adapter.h"
#include "ox3200/vga/sequencer.h"
#include "ox3200/chip/sprite.h"
#include "ox3200/bios/video_bios.h"
#include "ox3200/vga/video_memory.h"

#include <cstdio>

namespace ox3200 {

namespace {

constexpr uint16_t k_vga_ports_first = 0x3B0;
constexpr uint32_t k_vga_ports_count = 0x30; // 3B0h-3DFh
constexpr uint32_t k_window_first = 0xA0000;
constexpr uint32_t k_window_size = 0x20000; // A0000h-BFFFFh
constexpr uint32_t k_rom_first = 0xC0000;
constexpr uint32_t k_text_window = 0xB8000;

} // namespace

Card::Card(CardConfig config)
    : m_config(std::move(config))
{
    m_window = std::make_unique<CpuWindow>(*this);
    direct_access = &m_window->shortcut();
    m_vram = std::make_unique<VideoMemory>(m_config.memory_kb * 1024u);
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
    m_clock_dac = std::make_unique<ClockDac>(*this);
    m_crc = std::make_unique<CrcUnit>(*this);
    m_mmio = std::make_unique<MmioBlock>(*this);
    m_accelerator = std::make_unique<Accelerator>(*this);
    m_mmio->on_operation_start = [this] { m_accelerator->start(); };
    m_mmio->on_control_write = [this](uint8_t offset) { m_accelerator->control_written(offset); };
    m_mmio->on_aperture_access = [this](unsigned n) { m_accelerator->aperture_access(n); };
    m_scanout = std::make_unique<ScanOut>(*this);
    m_sprite = std::make_unique<Sprite>(*this);
    m_scanout->set_stage(StageSlot::Sprite, m_sprite.get());
    m_display_list = std::make_unique<DisplayList>(*this);
    m_scanout->set_stage(StageSlot::DisplayList, m_display_list.get());
    m_bios = std::make_unique<VideoBios>(*this);
    if (m_config.separate != SeparateAdapter::None)
        m_separate = std::make_unique<SeparateAdapter6845>(m_config.separate);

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

Card::~Card() = default;

void Card::attach(pc::Machine& machine, PowerOn power_on)
{
    m_machine = &machine;
    m_window->changed();
    machine.map_ports(k_vga_ports_first, k_vga_ports_count, this);
    machine.map_memory(k_window_first, k_window_size, this);
    machine.load_rom(k_rom_first, m_bios->rom_image());
    machine.hook_interrupt(0x10, m_bios.get());
    m_config_space->attach();
    m_timing->invalidate();
    if (power_on == PowerOn::RunBios)
        m_bios->power_on();
    for (auto const& fault : m_config.faults) {
        std::string error = m_faults->add(fault);
        if (error.empty())
            std::fprintf(stderr, "board: fault in force: %s\n", fault.c_str());
        else
            std::fprintf(stderr, "board: %s\n", error.c_str());
    }
}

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

uint8_t Card::read_unclaimed(uint16_t port)
{
    if (m_separate && m_separate->claims(port))
        return m_separate->read(port);
    return 0xFF;
}

void Card::write_unclaimed(uint16_t port, uint8_t value)
{
    if (m_separate && m_separate->claims(port))
        m_separate->write(port, value);
}

uint8_t Card::io_read8(uint16_t port)
{
    // Input status 1 first: programs poll it.
    if (port == (m_misc_status->colour() ? 0x3DA : 0x3BA))
        return m_misc_status->read_input_status1();
    if (port < 0x3C0 || port >= 0x3D0) {
        // 3Bxh decodes with mono addressing, 3Dxh with colour addressing.
        if ((port >= 0x3D0) != m_misc_status->colour())
            return read_unclaimed(port);
        switch (port & 0x0F) {
        case 0x4: return m_crtc->read_index();
        case 0x5: return m_crtc->read_data();
        case 0x8: return m_extensions->read_mode_port();
        case 0xA: return m_misc_status->read_input_status1();
        case 0xE: return port == 0x3DE ? m_extensions->read_att_mode() : 0xFF;
        default: return 0xFF;
        }
    }
    switch (port) {
    case 0x3C0: return m_atc->read_index();
    case 0x3C1: return m_atc->read_data();
    case 0x3C2: return m_misc_status->read_input_status0();
    case 0x3C3: return 0x01; // video subsystem enabled
    case 0x3C4: return m_sequencer->read_index();
    case 0x3C5: return m_sequencer->read_data();
    case 0x3C6: return m_dac->read_pixel_mask();
    case 0x3C7: return m_dac->read_state();
    case 0x3C8: return m_dac->read_write_index();
    case 0x3C9: return m_dac->read_data();
    case 0x3CA: return m_misc_status->read_feature();
    case 0x3CB: return m_extensions->read_segsel2();
    case 0x3CC: return m_misc_status->read_misc();
    case 0x3CD: return m_extensions->read_segsel1();
    case 0x3CE: return m_gc->read_index();
    case 0x3CF: return m_gc->read_data();
    default: return 0xFF;
    }
}

void Card::io_write8(uint16_t port, uint8_t value)
{
    picture_changed();
    if (port == 0x3BF) {
        m_extensions->write_compatibility(value);
        return;
    }
    if (port < 0x3C0 || port >= 0x3D0) {
        if ((port >= 0x3D0) != m_misc_status->colour()) {
            write_unclaimed(port, value);
            return;
        }
        switch (port & 0x0F) {
        case 0x4: m_crtc->write_index(value); break;
        case 0x5: m_crtc->write_data(value); break;
        case 0x8: m_extensions->write_mode_port(value); break;
        case 0xA: m_misc_status->write_feature(value); break;
        case 0xE:
            if (port == 0x3DE)
                m_extensions->write_att_mode(value);
            break;
        default: break;
        }
        return;
    }
    switch (port) {
    case 0x3C0: m_atc->write(value); break;
    case 0x3C2: m_misc_status->write_misc(value); break;
    case 0x3C4: m_sequencer->write_index(value); break;
    case 0x3C5: m_sequencer->write_data(value); break;
    case 0x3C6: m_dac->write_pixel_mask(value); break;
    case 0x3C7: m_dac->write_read_index(value); break;
    case 0x3C8: m_dac->write_write_index(value); break;
    case 0x3C9: m_dac->write_data(value); break;
    case 0x3CB: m_extensions->write_segsel2(value); break;
    case 0x3CD: m_extensions->write_segsel1(value); break;
    case 0x3CE: m_gc->write_index(value); break;
    case 0x3CF: m_gc->write_data(value); break;
    default: break;
    }
}

// ---- Memory window --------------------------------------------------------

bool Card::window_offset(uint32_t linear, uint32_t& offset) const
{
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
    pc::DirectAccess const& plan = m_window->plan();
    if (plan.reads(linear))
        return plan.read(plan, linear - plan.read_first);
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
    if ((port != 0x3BA && port != 0x3DA) || (port == 0x3DA) != m_misc_status->colour())
        return 0;
    return m_timing->status_change(now());
}

// The engine's status and interrupt status change when its operation ends.
pc::Nanos Card::mem_stable_until(uint32_t linear)
{
    constexpr uint32_t k_int_status = 0x35, k_accel_status = 0x36;
    if (linear != MmioBlock::k_block + k_int_status && linear != MmioBlock::k_block + k_accel_status)
        return 0;
    if (!m_mmio->decodes(linear))
        return 0;
    return m_accelerator->status_change_time();
}

void Card::mem_fill_pairs(uint32_t linear, uint32_t count, uint8_t even, uint8_t odd)
{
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

void Card::mem_fill(uint32_t linear, uint32_t count, uint8_t value)
{
    if (m_window->fill(linear, count, value, value))
        return;
    uint32_t first, last;
    // Below the text window nothing but the VGA window decodes.
    if (attached() && m_machine->fast_paths() && count != 0 && linear + count <= k_text_window
        && window_offset(linear, first) && window_offset(linear + count - 1, last) && last - first == count - 1
        && m_misc_status->ram_enabled()) {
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
    if (plan.writes(linear)) {
        plan.write(plan, linear - plan.write_first, value);
        return;
    }
    picture_changed();
    if (linear >= k_text_window && m_mmio->decodes(linear)) {
        m_mmio->write8(linear, value);
        return;
    }
    uint32_t offset;
    if (!window_offset(linear, offset) || !m_misc_status->ram_enabled())
        return;
    m_gc->cpu_write(offset, value);
}

} // namespace ox3200
