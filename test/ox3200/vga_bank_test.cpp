// Bank selection of the A000h window, the configuration switches and feature
// inputs in input status 0, and the separate adapter behind a moved VGA.
#include "vga_fixture.h"

#include <vector>

#include "ox3200/vga/video_memory.h"

namespace ox3200::test {
namespace {

using BankTest = VgaTest;

// The banks are picked so that each part of the split number shows: 5 needs only 3CDh, 37 has bits
// for both ports, and 63 fills the six bits.
TEST_F(BankTest, segment_select_values_reach_their_banks)
{
    struct Case {
        unsigned bank;
        uint8_t segsel1, segsel2;
    };
    // 4096 KB is 64 banks of 64 KB, so bank 63 is the last one there is.
    CardConfig c;
    c.memory_kb = 4096;
    boot(c);
    mode13();
    for (auto k :
        { Case { 0, 0x00, 0x00 }, Case { 5, 0x55, 0x00 }, Case { 37, 0x55, 0x22 }, Case { 63, 0xFF, 0x33 } }) {
        SCOPED_TRACE(k.bank);
        segsel(k.bank);
        EXPECT_EQ(in(0x3CD), k.segsel1);
        EXPECT_EQ(in(0x3CB), k.segsel2);
        // The value depends on the bank, so a byte left by an earlier case cannot pass for this
        // one. It is checked in video memory as well as through the window, because reads and
        // writes that went to the same wrong bank would still agree with each other.
        machine->write8(0xA1234, uint8_t(k.bank + 1));
        EXPECT_EQ(card->vram().read(k.bank * 0x10000 + 0x1234), k.bank + 1);
        EXPECT_EQ(machine->read8(0xA1234), k.bank + 1);
    }
}

TEST_F(BankTest, read_and_write_banks_are_separate)
{
    mode13();
    out(0x3CD, 0x34); // read bank 3, write bank 4
    // The high nibble of 3CBh adds 16 to the read bank, 3 + 16 = 19. Its low nibble is zero, so
    // writes stay in bank 4.
    out(0x3CB, 0x10); // read bank 19
    machine->write8(0xA0010, 0x44);
    EXPECT_EQ(card->vram().read(4 * 0x10000 + 0x10), 0x44);
    // The window now writes to bank 4, so the byte for the read bank has to be placed directly in
    // video memory.
    card->vram().write(19 * 0x10000 + 0x10, 0x99);
    EXPECT_EQ(machine->read8(0xA0010), 0x99);
}

TEST_F(BankTest, banks_beyond_the_installed_memory_drop_writes_and_read_ff)
{
    CardConfig c;
    c.memory_kb = 512;
    boot(c);
    mode13();
    // The whole memory is kept for comparison, so a write that wrapped to an installed bank, such
    // as 9 to 1, would be noticed too.
    std::vector<uint8_t> before(card->vram().size());
    for (uint32_t a = 0; a < before.size(); ++a)
        before[a] = card->vram().read(a);
    segsel(9); // 512 KB has banks 0-7
    machine->write8(0xA0000, 0x77);
    machine->write8(0xAFFFF, 0x78);
    EXPECT_EQ(machine->read8(0xA0000), 0xFF);
    for (uint32_t a = 0; a < before.size(); ++a)
        ASSERT_EQ(card->vram().read(a), before[a]) << a;
    segsel(7); // the last installed bank still answers
    machine->write8(0xAFFFF, 0x79);
    EXPECT_EQ(card->vram().read(7 * 0x10000 + 0xFFFF), 0x79);
}

TEST_F(BankTest, planar_accesses_bank_by_plane_offset)
{
    mode12();
    segsel(2);
    seq(2, 0x04); // plane 2
    machine->write8(0xA0003, 0x5C);
    // One planar offset covers four linear bytes, so a bank spans 256 KB here: (20000h + 3) * 4 +
    // 2 = 8000Eh.
    EXPECT_EQ(card->vram().read((2 * 0x10000 + 3) * 4 + 2), 0x5C);
}

TEST_F(BankTest, lost_bank_fault_drops_writes)
{
    mode13();
    card->vram().lose_bank(1);
    segsel(1);
    machine->write8(0xA0000, 0x12);
    EXPECT_EQ(machine->read8(0xA0000), 0x00);
    // The neighbouring bank must still hold data, which shows that the fault is confined to the
    // bank it names.
    segsel(2);
    machine->write8(0xA0000, 0x12);
    EXPECT_EQ(machine->read8(0xA0000), 0x12);
    // The stuck bit shows in a byte that was stored before the fault was set: 12h with bit 7
    // forced on reads 92h.
    card->vram().stick_bit(2 * 0x10000, 7, true);
    EXPECT_EQ(machine->read8(0xA0000), 0x92);
}

TEST_F(BankTest, switch_sense_reads_one_switch_per_clock_select)
{
    for (uint8_t switches : { uint8_t(0x9), uint8_t(0x6), uint8_t(0x1) }) {
        CardConfig c;
        c.switch_sense = switches;
        c.feature_bits = 0x2;
        boot(c);
        unsigned sw = 0;
        for (unsigned k = 0; k < 4; ++k) {
            // Clock select is bits 2-3 of the value written. The values 0Dh, 09h, 05h and 01h
            // select 3, 2, 1 and 0, so switch 0 is sensed with clock select 3.
            out(0x3C2, uint8_t(0x0D - 4 * k));
            uint8_t v = in(0x3C2);
            // The sensed switch arrives in bit 4 and is moved down to bit k. For switches 9h,
            // rounds 0 and 3 contribute 1 and 8.
            sw |= (v & 0x10) >> (4 - k);
            EXPECT_EQ((v & 0x60) >> 5, 2) << "feature inputs";
        }
        EXPECT_EQ(sw, switches);
    }
}

struct ProbeResult {
    bool colour_found, mono_found;
};

class SeparateAdapterTest : public VgaTest {
public:
    // The presence probe: move the VGA away, write and read back index 0Eh.
    bool probe(uint16_t port)
    {
        uint8_t misc = in(0x3CC);
        // Bit 0 of misc output places the VGA at 3D4h when set and at 3B4h when clear. It is set
        // to the opposite of the probed port, so only a separate adapter can answer there.
        out(0x3C2, port == 0x3D4 ? uint8_t(misc & ~1) : uint8_t(misc | 1));
        out(port, 0x0E);
        uint8_t saved = in(uint16_t(port + 1));
        bool present = true;
        // Two different values are tried, so a bus that returns a constant fails one of them. The
        // loop ends at the first mismatch.
        for (int i = 0; i < 20 && present; ++i) {
            out(port, 0x0E), out(uint16_t(port + 1), 0x00);
            present = in(uint16_t(port + 1)) == 0x00;
            out(port, 0x0E), out(uint16_t(port + 1), 0x2A);
            present = present && in(uint16_t(port + 1)) == 0x2A;
        }
        // The adapter gets its byte back while the VGA is still away. After misc is restored, the
        // same port could reach the VGA's own register 0Eh.
        out(port, 0x0E), out(uint16_t(port + 1), saved);
        out(0x3C2, misc);
        return present;
    }
};

TEST_F(SeparateAdapterTest, probe_finds_only_the_fitted_adapter)
{
    struct Case {
        SeparateAdapter fitted;
        bool colour, mono;
    };
    for (auto c : { Case { SeparateAdapter::None, false, false }, Case { SeparateAdapter::Cga, true, false },
             Case { SeparateAdapter::Mda, false, true } }) {
        CardConfig config;
        config.separate = c.fitted;
        boot(config);
        mode03();
        crtc(0x0E, 0x07);
        EXPECT_EQ(probe(0x3D4), c.colour);
        EXPECT_EQ(probe(0x3B4), c.mono);
        EXPECT_EQ(in(0x3CC), 0x67) << "misc restored";
        EXPECT_EQ(crtc(0x0E), 0x07) << "the VGA's own cursor untouched";
    }
}

TEST_F(SeparateAdapterTest, adapter_answers_only_while_the_vga_is_away)
{
    CardConfig config;
    config.separate = SeparateAdapter::Cga;
    boot(config);
    mode03();
    crtc(0x0E, 0x11); // the VGA, colour addressing
    // 66h is the mode's 67h with bit 0 clear, which moves the VGA to 3B4h and leaves 3D4h to the
    // CGA.
    out(0x3C2, 0x66);
    out(0x3D4, 0x0E), out(0x3D5, 0x22); // the CGA
    EXPECT_EQ(in(0x3D5), 0x22);
    out(0x3C2, 0x67);
    EXPECT_EQ(crtc(0x0E), 0x11);
    // Both index 0Eh registers have now been written at the same port address. Switching back
    // shows that the CGA kept 22h while the VGA held 11h.
    out(0x3C2, 0x66);
    out(0x3D4, 0x0E);
    EXPECT_EQ(in(0x3D5), 0x22);
}

} // namespace
} // namespace ox3200::test
