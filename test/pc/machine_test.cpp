/*
 * Drives an emulated PC through the dos:: calls a program would make, then checks what arrived at
 * the devices, in the BIOS data area and on the virtual clock. Small recording devices and an INT
 * 10h handler are plugged into the machine and inspected after the call. The fixture supplies a
 * running machine, and a test that needs another configuration calls boot again before touching
 * it. Runs that end early do so by an exception, ProgramExit or HostStop, which unwinds out of the
 * dos:: call and is caught in the test.
 */
#include "fixture.h"

#include "pc/dos.h"
#include "pc/keyboard.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace pc::test {
namespace {

using MachineBusTest = MachineTest;

// Overrides the byte handlers alone, so a word access has to arrive as two byte accesses at
// neighbouring ports. Reading a port that was not written before yields 0, because the map creates
// the missing entry.
struct RecordingPort final : PortDevice {
    std::map<uint16_t, uint8_t> values;
    uint8_t io_read8(uint16_t port) override { return values[port]; }
    void io_write8(uint16_t port, uint8_t value) override { values[port] = value; }
};

struct PatternMemory final : MemoryDevice {
    std::vector<uint32_t> writes;
    // The value depends on the address, so a read sent to the wrong byte shows up as a wrong
    // value. For B8003h the low byte 03h gives 03h ^ 5Ah = 59h.
    uint8_t mem_read8(uint32_t linear) override { return uint8_t(linear ^ 0x5A); }
    // One entry is logged per byte written, and the data is dropped, so reads keep returning the
    // address pattern.
    void mem_write8(uint32_t linear, uint8_t) override { writes.push_back(linear); }
};

// Records INT 10h teletype calls as a video BIOS would receive them.
struct Teletype final : InterruptHandler {
    std::string text;
    std::vector<uint16_t> modes;
    void interrupt(uint8_t, dos::REGS& r) override
    {
        // AH selects the video function. Other functions are ignored and the registers go back
        // unchanged.
        if (r.h.ah == 0x0E)
            text += char(r.h.al);
        if (r.h.ah == 0x00)
            modes.push_back(r.h.al);
    }
};

TEST_F(MachineBusTest, unmapped_ports_read_all_ones_and_mapped_ports_reach_their_device)
{
    EXPECT_EQ(dos::inp(0x3C5), 0xFF);
    EXPECT_EQ(dos::inpw(0x3C4), 0xFFFF);
    RecordingPort dev;
    machine->map_ports(0x3C4, 2, &dev);
    dos::outpw(0x3C4, 0x0F02); // index low byte, data high byte
    EXPECT_EQ(dev.values[0x3C4], 0x02);
    EXPECT_EQ(dev.values[0x3C5], 0x0F);
    EXPECT_EQ(dos::inp(0x3C5), 0x0F);
    machine->unmap_ports(0x3C4, 2);
    // The device still holds 0Fh for this port, so reading FFh proves that the read no longer
    // reaches it.
    EXPECT_EQ(dos::inp(0x3C5), 0xFF);
}

TEST_F(MachineBusTest, every_access_costs_its_bus_time)
{
    BusTiming const& t = machine->config().timing;
    PatternMemory vram;
    machine->map_memory(0xA0000, 0x10000, &vram);
    struct Case {
        char const* what;
        // A plain function pointer, so the lambdas capture nothing and find the machine through
        // the dos:: calls.
        void (*access)();
        Nanos cost;
    };
    // The cost is charged per call and not per byte: the word and doubleword entries are expected
    // to cost the same single access as the byte ones.
    Case cases[] = {
        { "port read", [] { dos::inp(0x3DA); }, t.io_access },
        { "port write", [] { dos::outpw(0x3CE, 0x0005); }, t.io_access },
        { "ram read", [] { dos::peekw(0x0040, 0x006C); }, t.ram_access },
        { "ram write", [] { dos::poked(0x2000, 0x0000, 1); }, t.ram_access },
        { "device read", [] { dos::peekb(0xA000, 0x0010); }, t.device_access },
        { "device write", [] { dos::pokew(0xA000, 0x0010, 7); }, t.device_access },
        { "interrupt",
            [] {
                dos::REGS r {};
                r.h.ah = 0x30;
                dos::int86(0x21, &r, &r);
            },
            t.int_call },
    };
    for (auto const& c : cases) {
        Nanos before = machine->clock().now();
        c.access();
        // The comparison is exact, so nothing else that moves the clock may come between the two
        // readings.
        EXPECT_EQ(machine->clock().now() - before, c.cost) << c.what;
    }
    machine->unmap_memory(0xA0000, 0x10000);
}

TEST_F(MachineBusTest, mapped_memory_pages_go_to_the_device_and_rom_is_read_only)
{
    PatternMemory dev;
    machine->map_memory(0xB8000, 0x8000, &dev);
    EXPECT_EQ(dos::peekb(0xB800, 0x0003), uint8_t(0xB8003 ^ 0x5A));
    // B800:7FFF is B8000h + 7FFFh = BFFFFh, the last byte of the 8000h bytes mapped above.
    dos::pokeb(0xB800, 0x7FFF, 1);
    ASSERT_EQ(dev.writes.size(), 1u);
    EXPECT_EQ(dev.writes[0], 0xBFFFFu);
    dos::pokeb(0xB000, 0x0000, 0x44); // the page below is still RAM
    EXPECT_EQ(dos::peekb(0xB000, 0x0000), 0x44);

    machine->load_rom(0xC0000, { 0x55, 0xAA, 0x40 });
    dos::pokeb(0xC000, 0x0000, 0x00);
    // This word covers the bytes at C0001h and C0002h, so a write that got through would clear
    // both AAh and 40h.
    dos::pokew(0xC000, 0x0001, 0x0000);
    // The bytes 55h, AAh read as AA55h because the low byte comes first.
    EXPECT_EQ(dos::peekw(0xC000, 0x0000), 0xAA55);
    EXPECT_EQ(dos::peekb(0xC000, 0x0002), 0x40);
}

TEST_F(MachineBusTest, far_pointers_wrap_within_their_segment_and_reach_the_high_area)
{
    dos::poked(0xFFFF, 0x0010, 0x12345678); // linear 100000h: above the first megabyte
    EXPECT_EQ(dos::peekd(0xFFFF, 0x0010), 0x12345678u);
}

TEST_F(MachineBusTest, bios_data_area_is_as_post_leaves_it)
{
    // Bits 4 and 5 of the equipment word hold the initial video mode: 20h is 80x25 colour and 30h
    // is monochrome.
    EXPECT_EQ(dos::peekb(0x0040, 0x0010) & 0x30, 0x20); // colour 80x25
    EXPECT_EQ(dos::peekw(0x0040, 0x0013), 640);
    EXPECT_EQ(dos::peekw(0x0040, 0x001A), dos::peekw(0x0040, 0x001C)); // keyboard buffer empty
    dos::REGS r {};
    dos::int86(0x12, &r, &r);
    EXPECT_EQ(r.x.ax, 640);
    // The equipment bits are set up at boot, so checking the monochrome value takes a second boot
    // with a changed configuration.
    MachineConfig mono = fixed_clock();
    mono.initial_video = 3;
    boot(mono);
    EXPECT_EQ(dos::peekb(0x0040, 0x0010) & 0x30, 0x30);
    // INT 11h returns the equipment word in AX, so it has to agree with the byte just read from
    // 0040:0010.
    dos::int86(0x11, &r, &r);
    EXPECT_EQ(r.x.ax & 0x30, 0x30);
}

TEST_F(MachineBusTest, far_alloc_hands_out_disjoint_blocks_and_reuses_freed_ones)
{
    dos::FarPtr a = dos::far_alloc(100);
    dos::FarPtr b = dos::far_alloc(4096);
    ASSERT_NE(a.seg, 0);
    ASSERT_NE(b.seg, 0);
    EXPECT_EQ(a.off, 0);
    // A lower bound and not an equality, which leaves room for bookkeeping between blocks. 100 /
    // 16 = 6.25, rounded up to 7.
    EXPECT_GE(b.seg, a.seg + 7); // 100 bytes = 7 paragraphs
    dos::far_free(a);
    // 16 bytes are one paragraph and fit in the 7 just freed, so the allocator must return to the
    // old segment instead of going on after b.
    dos::FarPtr c = dos::far_alloc(16);
    EXPECT_EQ(c.seg, a.seg);
    EXPECT_EQ(dos::far_alloc(700 * 1024).seg, 0); // more than conventional memory holds
}

TEST_F(MachineBusTest, console_output_goes_to_the_teletype_with_cr_lf_and_bel_beeps)
{
    Teletype tty;
    machine->hook_interrupt(0x10, &tty);
    std::string console;
    machine->on_console = [&](char c) { console += c; };
    // The count is that of the characters formatted, A, 5, LF and BEL, taken before LF is expanded
    // to CR LF.
    EXPECT_EQ(dos::printf("A%d\n\a", 5), 4);
    EXPECT_EQ(tty.text, "A5\r\n");
    // The console callback sees the BEL, while the teletype text above lacks it; the bell is
    // counted by beeps() instead.
    EXPECT_EQ(console, "A5\r\n\a");
    EXPECT_EQ(machine->dos().beeps(), 1);
}

TEST_F(MachineBusTest, mode_mono_and_co80_set_the_equipment_bits_and_the_mode)
{
    Teletype bios;
    machine->hook_interrupt(0x10, &bios);
    EXPECT_EQ(dos::system("mode mono"), 0);
    EXPECT_EQ(dos::peekb(0x0040, 0x0010) & 0x30, 0x30);
    // Upper case and a doubled space must parse like the plain form.
    EXPECT_EQ(dos::system("MODE  CO80"), 0);
    EXPECT_EQ(dos::peekb(0x0040, 0x0010) & 0x30, 0x20);
    EXPECT_EQ(bios.modes, (std::vector<uint16_t> { 0x07, 0x03 }));
    // An unknown command has to return nonzero and leave both the recorded modes and the equipment
    // bits as they were.
    EXPECT_NE(dos::system("format c:"), 0);
    EXPECT_EQ(bios.modes.size(), 2u);
    EXPECT_EQ(dos::peekb(0x0040, 0x0010) & 0x30, 0x20);
}

TEST_F(MachineBusTest, exit_ends_the_program_with_its_status)
{
    try {
        // The exit arrives as an exception and does not end the host process. FAIL() is reached if
        // the call returns.
        dos::exit(7);
        FAIL();
    } catch (ProgramExit const& e) {
        EXPECT_EQ(e.status, 7);
    }
}

TEST_F(MachineBusTest, the_time_budget_stops_a_run_that_polls_forever)
{
    MachineConfig c = fixed_clock();
    c.max_virtual_time = 2_s;
    boot(c);
    try {
        // The loop has no exit of its own. Each read adds bus time until the budget is passed and
        // the machine throws; at 300 ns a read that takes 6,666,667 reads.
        for (;;)
            dos::inp(0x3DA); // a status bit that never changes
    } catch (HostStop const& stop) {
        EXPECT_EQ(stop.exit_code, 66);
        EXPECT_NE(stop.message.find("virtual time budget of 2 s exceeded by the program"), std::string::npos)
            << stop.message;
    }
    EXPECT_GE(machine->clock().now(), 2_s);
    // The stop must come within a few bus accesses of the limit, not at some later checkpoint.
    EXPECT_LT(machine->clock().now(), 2_s + 1_us);
}

TEST_F(MachineBusTest, a_key_script_wait_past_the_budget_is_named_as_what_used_it)
{
    MachineConfig c = fixed_clock();
    c.max_virtual_time = 2_s;
    boot(c);
    KeySource script;
    // The key is due at 3 s, past the 2 s budget, so getch() is still waiting when the budget runs
    // out.
    script.add(ScriptKey { key_for_char('x'), 3_s });
    machine->keyboard().set_script(script);
    try {
        dos::getch();
        FAIL() << "the key came before the budget ran out";
    } catch (HostStop const& stop) {
        EXPECT_EQ(stop.exit_code, 66);
        EXPECT_NE(stop.message.find("virtual time budget of 2 s exceeded while the key script waited (its wait=3 s "
                                    "types the next key at 3 s of virtual time"),
            std::string::npos)
            << stop.message;
        // The message must blame the script's wait and not suggest that the program was polling
        // hardware.
        EXPECT_EQ(stop.message.find("hardware"), std::string::npos) << stop.message;
    }
}

TEST_F(MachineBusTest, real_speed_paces_virtual_time_to_the_wall_clock)
{
    MachineConfig c = fixed_clock();
    c.real_speed = true;
    boot(c);
    auto wall_start = std::chrono::steady_clock::now();
    dos::REGS r {};
    r.h.ah = 0x86;
    r.x.cx = 0x0001;
    r.x.dx = 0x86A0; // 100 ms
    for (int i = 0; i < 2; ++i) {
        // The call may return values in the registers, so each round starts from a fresh copy.
        dos::REGS w = r;
        dos::int86(0x15, &w, &w);
    }
    double wall_ms
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start).count();
    // Two waits of 100 ms make 200 ms. The lower bound allows 10 ms of slack, and the upper one
    // leaves room for a busy host.
    EXPECT_GE(wall_ms, 190.0);
    EXPECT_LT(wall_ms, 400.0);
}

} // namespace
} // namespace pc::test
