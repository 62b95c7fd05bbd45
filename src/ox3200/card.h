// The OX3200 card: a VGA core with the chip's extensions, its configuration
// space behind an I/O window, the clock/DAC with its CRC unit, the memory-mapped
// register block and apertures at B800h, video memory, scan-out and the video
// BIOS. The card wires its units to the machine's ports, memory and INT 10h.
#pragma once

#include "ox3200/board_config.h"
#include "ox3200/regs/regdef.h"
#include "pc/machine.h"
#include "pc/separate_adapter.h"

#include <array>
#include <memory>
#include <vector>

namespace ox3200 {

class VideoMemory;
class Sequencer;
class GraphicsController;
class Crtc;
class AttributeController;
class Dac;
class MiscStatus;
class DisplayTiming;
class Extensions;
class ConfigSpace;
class ClockDac;
class CrcUnit;
class MmioBlock;
class Accelerator;
class ScanOut;
class DisplayList;
class VideoBios;
class Faults;
class Sprite;
class CpuWindow;

// The CPU's window on the card's memory, A0000h-BFFFFh.
constexpr uint32_t k_window_first = 0xA0000;
constexpr uint32_t k_window_size = 0x20000;

class Card final : public pc::PortDevice, public pc::MemoryDevice {
public:
    explicit Card(CardConfig config);
    ~Card() override;

    // How attach() brings the card up: through its BIOS's power-on (mode 03h
    // or 07h set, data area filled), or left at the hardware's reset values.
    enum class PowerOn { RunBios, HardwareReset };

    // Maps ports, the A000h-BFFFFh window, the ROM at C000h and INT 10h.
    void attach(pc::Machine& machine, PowerOn power_on = PowerOn::RunBios);
    pc::Machine& machine() { return *m_machine; }
    bool attached() const { return m_machine != nullptr; }
    CardConfig const& config() const { return m_config; }
    // Virtual time; 0 before the card is attached.
    pc::Nanos now() const { return m_machine ? m_machine->clock().now() : 0; }

    // Units.
    VideoMemory& vram() { return *m_vram; }
    Sequencer& sequencer() { return *m_sequencer; }
    GraphicsController& gc() { return *m_gc; }
    Crtc& crtc() { return *m_crtc; }
    AttributeController& atc() { return *m_atc; }
    Dac& dac() { return *m_dac; }
    MiscStatus& misc_status() { return *m_misc_status; }
    DisplayTiming& timing() { return *m_timing; }
    Extensions& extensions() { return *m_extensions; }
    ConfigSpace& config_space() { return *m_config_space; }
    ClockDac& clock_dac() { return *m_clock_dac; }
    CrcUnit& crc() { return *m_crc; }
    MmioBlock& mmio() { return *m_mmio; }
    Accelerator& accelerator() { return *m_accelerator; }
    ScanOut& scanout() { return *m_scanout; }
    DisplayList& display_list() { return *m_display_list; }
    VideoBios& bios() { return *m_bios; }
    Faults& faults() { return *m_faults; }
    Sprite& sprite() { return *m_sprite; }
    CpuWindow& window() { return *m_window; }

    // Every register file of the card, for lookups by name (fault injection, tests).
    std::vector<RegFile*> const& register_files() const { return m_register_files; }
    void add_register_file(RegFile* file) { m_register_files.push_back(file); }
    // The register file and slot of the register named `name`; {nullptr, -1} if none.
    std::pair<RegFile*, int> find_register(std::string_view name) const;

    // True while the CRTC and status registers answer at 3Dxh (misc output bit 0).
    bool colour_addressing() const;

    // Bumped by every write that may shape the picture other than to video
    // memory (registers, BIOS services, faults); a frame rendered at the
    // same count and video memory version is the picture still.
    void picture_changed() { ++m_picture_epoch; }
    uint64_t picture_epoch() const { return m_picture_epoch; }
    // Bumped by a write (or a fault) that changes what the display timing
    // derives the frame's geometry or the dot clock from; the card has the
    // timing follow the count at once, at the write's virtual time.
    void geometry_changed();
    uint64_t geometry_epoch() const { return m_geometry_epoch; }

    // The configuration window (256 ports from CRTC 21h's base) as the
    // machine maps it: each access goes to the configuration space by its offset.
    pc::PortDevice& config_window();

    // Whether a unit of the card takes a read or a write at `port` now (the
    // addressing chooses between 3Bxh and 3Dxh), and the port's name.
    enum class Access : uint8_t { Read, Write };
    bool decodes(uint16_t port, Access access) const;
    char const* port_name(uint16_t port) const;

    // For a trace of what no unit claims: whether anything answers an access
    // to `port` (a unit of the card, a register of the configuration
    // window, or the device on the bus behind the card), and the register
    // a window address reaches (the register block's, by name), or whether
    // any memory answers there at all.
    bool answers(uint16_t port, Access access) const;
    struct MemoryClaim {
        bool answered = false;
        bool register_block = false;         // the address is one of the register block's
        char const* register_name = nullptr; // the block's register there (nullptr: a reserved byte)
    };
    MemoryClaim memory_claim(uint32_t linear) const;
    uint16_t config_window_base() const;

    // PortDevice / MemoryDevice: the card decodes its own ports and windows.
    uint8_t io_read8(uint16_t port) override;
    void io_write8(uint16_t port, uint8_t value) override;
    uint8_t mem_read8(uint32_t linear) override;
    void mem_write8(uint32_t linear, uint8_t value) override;
    // `count` bytes of `value` written from `linear` on, as that many
    // mem_write8 calls would (the BIOS clearing a screen); the same with
    // byte i taking `even` or `odd` by its parity (character and attribute),
    // and with `bytes` (a font).
    void mem_fill(uint32_t linear, uint32_t count, uint8_t value);
    void mem_fill_pairs(uint32_t linear, uint32_t count, uint8_t even, uint8_t odd);
    void mem_write_block(uint32_t linear, uint8_t const* bytes, uint32_t count);
    pc::Nanos io_stable_until(uint16_t port) override;
    pc::Nanos mem_stable_until(uint32_t linear) override;

private:
    CardConfig m_config;
    pc::Machine* m_machine = nullptr;
    uint64_t m_picture_epoch = 0;
    uint64_t m_geometry_epoch = 0;
    class ConfigWindow;
    std::unique_ptr<ConfigWindow> m_config_window;
    std::vector<RegFile*> m_register_files;
    std::unique_ptr<CpuWindow> m_window;
    std::unique_ptr<VideoMemory> m_vram;
    std::unique_ptr<Sequencer> m_sequencer;
    std::unique_ptr<GraphicsController> m_gc;
    std::unique_ptr<Crtc> m_crtc;
    std::unique_ptr<AttributeController> m_atc;
    std::unique_ptr<Dac> m_dac;
    std::unique_ptr<MiscStatus> m_misc_status;
    std::unique_ptr<DisplayTiming> m_timing;
    std::unique_ptr<Extensions> m_extensions;
    std::unique_ptr<ConfigSpace> m_config_space;
    std::unique_ptr<ClockDac> m_clock_dac;
    std::unique_ptr<CrcUnit> m_crc;
    std::unique_ptr<MmioBlock> m_mmio;
    std::unique_ptr<Accelerator> m_accelerator;
    std::unique_ptr<ScanOut> m_scanout;
    std::unique_ptr<DisplayList> m_display_list;
    std::unique_ptr<VideoBios> m_bios;
    std::unique_ptr<Faults> m_faults;
    std::unique_ptr<Sprite> m_sprite;
    std::unique_ptr<pc::SeparateAdapter6845> m_separate; // a second adapter on the bus, if fitted
    // What the machine mapped at 3B0h-3DFh before the card: the accesses no
    // unit of the card claims go on to it.
    std::array<pc::PortDevice*, 0x30> m_behind {};

    bool window_offset(uint32_t linear, uint32_t& offset) const;
    pc::PortDevice* device_behind(uint16_t port) const;
};

} // namespace ox3200
