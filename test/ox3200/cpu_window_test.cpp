// The CPU window's access plan changes nothing a program sees: two boards, one
// with the machine's shortcuts and one without, take the same random program
// of register writes (map mask, memory mode, every graphics-controller
// register, banks beyond the installed memory, the misc output's memory
// enable, the apertures at B8000h), faults of the data path and of video
// memory, and byte, word and doubleword accesses all over A0000h-BFFFFh. Every
// read returns the same byte on both, and video memory ends the same.
#include "ox3200/card.h"
#include "ox3200/faults/faults.h"
#include "ox3200/vga/video_memory.h"
#include "pc/machine.h"
#include "pc/platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace ox3200::test {
namespace {

struct Board {
    explicit Board(bool fast, Card::PowerOn power = Card::PowerOn::HardwareReset)
    {
        pc::MachineConfig mc;
        mc.start_time = "1996-07-09T13:58:10";
        mc.fast_paths = fast;
        CardConfig config;
        config.memory_kb = 512; // banks 8 and up find no memory
        card = std::make_unique<Card>(config);
        machine = std::make_unique<pc::Machine>(mc);
        card->attach(*machine, power);
    }
    ~Board() { machine.reset(); }
    std::unique_ptr<Card> card;
    std::unique_ptr<pc::Machine> machine;
};

struct WindowCase {
    char const* name;
    std::vector<char const*> faults; // added a third of the way in
};

class CpuWindowPlan : public ::testing::TestWithParam<WindowCase> { };

TEST_P(CpuWindowPlan, a_random_program_sees_the_same_with_and_without_the_plan)
{
    Board fast(true), slow(false);
    std::mt19937 rng(5);
    auto both = [&](auto&& step) {
        step(*fast.machine);
        step(*slow.machine);
    };
    uint16_t const config_window = uint16_t(fast.card->config().config_base << 8);
    // Mostly the layouts programs use, with every other value now and then.
    auto register_write = [&]() -> std::pair<uint16_t, uint16_t> {
        switch (rng() % 9) {
        case 0: return { 0x3C4, uint16_t(0x02 | (rng() % 4 ? 0x0F00 : (rng() & 0x0F) << 8)) };
        case 1: {
            static constexpr uint8_t k_modes[] = { 0x02, 0x06, 0x0E, 0x0A, 0x04 };
            return { 0x3C4, uint16_t(0x04 | k_modes[rng() % 5] << 8) };
        }
        case 2: return { 0x3CE, uint16_t(0x05 | (rng() % 3 ? (rng() & 0x10) : rng() & 0x7B) << 8) };
        case 3: return { 0x3CE, uint16_t(0x06 | ((rng() & 0x0C) | 0x01) << 8) };
        case 4: {
            // Set/reset, its enable, compare, rotate and function, read map,
            // mode, map, don't care, bit mask: as a plain write leaves them,
            // or anything.
            uint8_t const index = uint8_t(rng() % 9);
            uint8_t const plain[9] = { 0x00, 0x00, 0x00, 0x00, uint8_t(rng() & 3), 0x00, 0x05, 0x0F, 0xFF };
            return { 0x3CE, uint16_t(index | (rng() % 3 ? plain[index] : rng() & 0xFF) << 8) };
        }
        case 5: return { 0x3CD, uint16_t(rng() & 0xFF) };
        case 6: return { 0x3CB, uint16_t(rng() % 4 ? 0 : rng() & 0x33) };
        case 7: return { 0x3C2, uint16_t(rng() % 8 ? 0x03 : 0x01) };
        default: return { uint16_t(config_window | 0x40), uint16_t(rng() % 4 ? 0 : rng() & 0x06) };
        }
    };
    for (int n = 0; n < 40000; ++n) {
        if (n == 13000)
            for (char const* f : GetParam().faults) {
                ASSERT_EQ(fast.card->faults().add(f), "") << f;
                ASSERT_EQ(slow.card->faults().add(f), "") << f;
            }
        if (rng() % 16 == 0) {
            auto const write = register_write();
            uint16_t const port = write.first, value = write.second;
            if (port == 0x3C4 || port == 0x3CE)
                both([&](pc::Machine& m) {
                    m.out8(port, uint8_t(value)), m.out8(uint16_t(port + 1), uint8_t(value >> 8));
                });
            else
                both([&](pc::Machine& m) { m.out8(port, uint8_t(value)); });
            continue;
        }
        uint32_t const a = 0xA0000 + (rng() % 8 ? rng() % 0x400 + (rng() % 4) * 0x8000 : rng() % 0x20000);
        uint32_t const v = uint32_t(rng());
        switch (rng() % 6) {
        case 0: both([&](pc::Machine& m) { m.write8(a, uint8_t(v)); }); break;
        case 1: both([&](pc::Machine& m) { m.write16(a, uint16_t(v)); }); break;
        case 2: both([&](pc::Machine& m) { m.write32(a, v); }); break;
        case 3: ASSERT_EQ(fast.machine->read8(a), slow.machine->read8(a)) << "read " << n; break;
        case 4: ASSERT_EQ(fast.machine->read16(a), slow.machine->read16(a)) << "read " << n; break;
        default: ASSERT_EQ(fast.machine->read32(a), slow.machine->read32(a)) << "read " << n; break;
        }
        if (n % 4000 == 0) {
            ASSERT_EQ(0, std::memcmp(fast.card->vram().raw(), slow.card->vram().raw(), fast.card->vram().size()))
                << "after " << n;
        }
    }
    EXPECT_EQ(0, std::memcmp(fast.card->vram().raw(), slow.card->vram().raw(), fast.card->vram().size()));
}

// The plan is there to be taken: the 64 KB window of a plain chain-4 write,
// not on a board without the shortcuts, and gone while a fault breaks the
// path or the write is not plain.
TEST(CpuWindowPlanUse, a_plain_chain_4_window_is_taken_directly)
{
    Board fast(true), slow(false);
    auto setup = [](pc::Machine& m, uint8_t bit_mask) {
        for (auto [port, index, value] :
            { std::tuple { 0x3C4, 0x02, 0x0F }, std::tuple { 0x3C4, 0x04, 0x0E }, std::tuple { 0x3CE, 0x05, 0x00 },
                std::tuple { 0x3CE, 0x06, 0x05 }, std::tuple { 0x3CE, 0x08, int(bit_mask) } }) {
            m.out8(uint16_t(port), uint8_t(index));
            m.out8(uint16_t(port + 1), uint8_t(value));
        }
        m.write8(0xA0010, 0x42);
    };
    setup(*fast.machine, 0xFF);
    setup(*slow.machine, 0xFF);
    EXPECT_EQ(fast.card->direct_access->write_size, 0x10000u);
    EXPECT_EQ(fast.card->direct_access->read_size, 0x10000u);
    EXPECT_EQ(slow.card->direct_access->write_size, 0u);
    setup(*fast.machine, 0x7F);
    EXPECT_EQ(fast.card->direct_access->write_size, 0u);
    EXPECT_EQ(fast.card->direct_access->read_size, 0x10000u);
    ASSERT_EQ(fast.card->faults().add("gc:latches"), "");
    setup(*fast.machine, 0xFF);
    EXPECT_EQ(fast.card->direct_access->write_size, 0x10000u);
    EXPECT_EQ(fast.card->direct_access->read_size, 0u);
    EXPECT_EQ(fast.card->vram().raw()[0x10], 0x42);
}

// The video BIOS clears the screen and loads its fonts in bulk through the
// plan: every mode set, and the font services, leave video memory as the
// byte-by-byte writes do, also where a fault or the apertures at B8000h keep
// the plan away.
TEST(CpuWindowPlanUse, mode_sets_and_font_loads_store_what_byte_writes_store)
{
    for (char const* fault : { "", "gc:bit_mask_plane=2", "vram:bank=0", "apertures" }) {
        SCOPED_TRACE(fault);
        Board fast(true, Card::PowerOn::RunBios), slow(false, Card::PowerOn::RunBios);
        for (Board* b : { &fast, &slow }) {
            if (std::string_view(fault) == "apertures") {
                uint16_t const window = uint16_t(b->card->config().config_base << 8);
                b->machine->out8(uint16_t(window | 0x40), 0x06); // MMU_MAP_CONTROL: the chip takes B8000h
            } else if (*fault) {
                ASSERT_EQ(b->card->faults().add(fault), "");
            }
        }
        for (uint16_t ax : { 0x0003, 0x0001, 0x0007, 0x0012, 0x0013, 0x0004, 0x0006, 0x000D, 0x0030, 0x0003, 0x1114,
                 0x1112, 0x1111 }) {
            for (Board* b : { &fast, &slow }) {
                dos::REGS r {};
                r.x.ax = ax;
                b->machine->int86(0x10, r);
            }
            ASSERT_EQ(0, std::memcmp(fast.card->vram().raw(), slow.card->vram().raw(), fast.card->vram().size()))
                << std::hex << "INT 10h AX=" << ax;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, CpuWindowPlan,
    ::testing::Values(WindowCase { "healthy", {} },
        WindowCase { "data_path", { "gc:latches", "gc:odd_even", "gc:bit_mask_plane=1" } },
        WindowCase { "rotator_and_write_mode_0", { "gc:rotator.bit3=1", "gc:write_mode=0" } },
        WindowCase { "plane_stuck", { "gc:plane=2.bit5=0" } },
        WindowCase { "video_memory", { "vram:0x40.bit1=1", "vram:0x10123.bit7=0", "vram:bank=1" } }),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
} // namespace ox3200::test
