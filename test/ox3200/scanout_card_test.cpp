// The scan-out of a card programmed through its ports and CPU windows, as a
// program would: the frame follows the display timing, memory written through
// the data path shows with the DAC colours loaded through 3C8h/3C9h, and the
// blink phases run on virtual time.
#include "ox3200/vga/display_timing.h"
#include "ox3200/display/scanout.h"
#include "ox3200/vga/video_memory.h"
#include "vga_fixture.h"

#include <chrono>
#include <cstdio>

namespace ox3200::test {
namespace {

class ScanOutCard : public VgaTest {
protected:
    void dac(uint8_t entry, uint8_t r, uint8_t g, uint8_t b)
    {
        out(0x3C8, entry);
        out(0x3C9, r), out(0x3C9, g), out(0x3C9, b);
    }
    // The card as the machine starts it: its BIOS sets mode 03h at power-on.
    void boot_with_bios()
    {
        pc::set_active_machine(nullptr);
        machine.reset();
        card = std::make_unique<Card>(CardConfig {});
        pc::MachineConfig mc;
        mc.start_time = "1996-07-09T13:58:10";
        machine = std::make_unique<pc::Machine>(mc);
        card->attach(*machine);
        pc::set_active_machine(machine.get());
    }
    static std::array<uint8_t, 3> at(Frame const& f, int x, int y) { return { f.r(x, y), f.g(x, y), f.b(x, y) }; }
    static std::array<uint8_t, 3> dac8(uint8_t r, uint8_t g, uint8_t b)
    {
        return { uint8_t(r << 2), uint8_t(g << 2), uint8_t(b << 2) };
    }

    // Loads glyph rows of character `ch` into character map 0 the way a BIOS
    // does: plane 2 alone, sequential addressing, the window at A000h.
    void load_glyph(uint8_t ch, std::initializer_list<uint8_t> rows)
    {
        seq(0x02, 0x04);
        seq(0x04, 0x07);
        gc(0x04, 0x02);
        gc(0x05, 0x00);
        gc(0x06, 0x04);
        uint32_t at = 0xA0000 + ch * 32u;
        for (uint8_t r : rows)
            machine->write8(at++, r);
        seq(0x02, 0x03);
        seq(0x04, 0x02);
        gc(0x04, 0x00);
        gc(0x05, 0x10);
        gc(0x06, 0x0E);
    }
};

TEST_F(ScanOutCard, frame_size_is_the_display_timings_active_area)
{
    struct Case {
        char const* name;
        void (ScanOutCard::*set)();
        int width, height;
    };
    for (Case c : { Case { "03h", &ScanOutCard::mode03, 720, 400 }, Case { "12h", &ScanOutCard::mode12, 640, 480 },
             Case { "13h", &ScanOutCard::mode13, 320, 400 } }) {
        SCOPED_TRACE(c.name);
        (this->*c.set)();
        Frame f = card->scanout().render();
        EXPECT_EQ(f.width, card->timing().active_width());
        EXPECT_EQ(f.height, card->timing().active_height());
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
    }
}

TEST_F(ScanOutCard, mode_13h_bytes_written_by_the_cpu_show_their_palette_colours)
{
    mode13();
    dac(0x00, 0, 0, 0);
    dac(0x11, 0x3F, 0x00, 0x00);
    dac(0x22, 0x00, 0x2A, 0x15);
    dac(0xFE, 0x01, 0x02, 0x03);
    machine->write8(0xA0000 + 0, 0x11);
    machine->write8(0xA0000 + 320 * 100 + 160, 0x22);
    machine->write8(0xA0000 + 320 * 199 + 319, 0xFE);
    Frame f = card->scanout().render();
    EXPECT_EQ(at(f, 0, 0), dac8(0x3F, 0, 0));
    EXPECT_EQ(at(f, 0, 1), dac8(0x3F, 0, 0));
    EXPECT_EQ(at(f, 1, 0), dac8(0, 0, 0));
    EXPECT_EQ(at(f, 160, 200), dac8(0, 0x2A, 0x15));
    EXPECT_EQ(at(f, 160, 201), dac8(0, 0x2A, 0x15));
    EXPECT_EQ(at(f, 319, 399), dac8(1, 2, 3));
    out(0x3C6, 0x0F); // pixel mask: 22h shows entry 02h
    dac(0x02, 0x05, 0x06, 0x07);
    EXPECT_EQ(at(card->scanout().render(), 160, 200), dac8(5, 6, 7));
}

TEST_F(ScanOutCard, planar_writes_show_through_the_attribute_palette)
{
    mode12();
    dac(0x00, 0, 0, 0);
    dac(0x3E, 0x3F, 0x3F, 0x00);
    // Set/reset colour 14 into the first byte of line 10.
    gc(0x00, 0x0E);
    gc(0x01, 0x0F);
    machine->write8(0xA0000 + 10 * 80, 0xFF);
    Frame f = card->scanout().render();
    EXPECT_EQ(at(f, 0, 10), dac8(0x3F, 0x3F, 0));
    EXPECT_EQ(at(f, 7, 10), dac8(0x3F, 0x3F, 0));
    EXPECT_EQ(at(f, 8, 10), dac8(0, 0, 0));
    EXPECT_EQ(at(f, 0, 9), dac8(0, 0, 0));
}

TEST_F(ScanOutCard, text_blinks_and_the_cursor_blinks_on_virtual_time)
{
    mode03();
    dac(0x00, 0, 0, 0);
    dac(0x01, 0, 0, 0x2A);
    dac(0x3F, 0x3F, 0x3F, 0x3F);
    load_glyph(
        0xDB, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF });
    machine->write8(0xB8000, 0xDB);
    machine->write8(0xB8001, 0x9F); // blinking white on blue
    dac(0x07, 0x2A, 0x2A, 0x2A);
    machine->write8(0xB8005, 0x07); // cell 2: blank, grey on black
    crtc(0x0E, 0x00);
    crtc(0x0F, 0x02); // the cursor on cell 2, scan lines 13-14
    pc::Nanos frame = card->timing().frame_nanos();
    ASSERT_GT(frame, 0u);
    auto frame_at = [&](uint64_t n) {
        machine->clock().advance_to(card->timing().frame_start_time(n) + frame / 2);
        return card->scanout().render();
    };
    Frame f = frame_at(1);
    EXPECT_EQ(at(f, 0, 0), dac8(0x3F, 0x3F, 0x3F));
    EXPECT_EQ(at(f, 18, 13), dac8(0x2A, 0x2A, 0x2A));
    EXPECT_EQ(at(f, 18, 12), dac8(0, 0, 0));
    f = frame_at(9); // cursor period 16: hidden in frames 8-15; characters still on
    EXPECT_EQ(at(f, 18, 13), dac8(0, 0, 0));
    EXPECT_EQ(at(f, 0, 0), dac8(0x3F, 0x3F, 0x3F));
    f = frame_at(17); // character period 32: off in frames 16-31; the cursor back on
    EXPECT_EQ(at(f, 0, 0), dac8(0, 0, 0x2A));
    EXPECT_EQ(at(f, 18, 13), dac8(0x2A, 0x2A, 0x2A));
    EXPECT_EQ(at(frame_at(33), 0, 0), dac8(0x3F, 0x3F, 0x3F));
}

// A stage that paints the first pixel of every line it is given, and records
// what the base picture told it.
class MarkStage : public ScanStage {
public:
    explicit MarkStage(uint8_t value, bool active = true)
        : m_value(value)
        , m_active(active)
    {
    }
    bool begin_frame(ScanContext const& context, int width, int height) override
    {
        seen_pitch = context.pitch;
        seen_width = width;
        seen_height = height;
        return m_active;
    }
    void process_line(int, uint8_t* rgb, int) override
    {
        rgb[0] = m_value;
        ++lines;
    }
    uint32_t seen_pitch = 0;
    int seen_width = 0, seen_height = 0, lines = 0;

private:
    uint8_t m_value;
    bool m_active;
};

TEST_F(ScanOutCard, stages_run_in_slot_order_over_the_base_picture)
{
    mode13();
    MarkStage display_list(0x11), sprite(0x22);
    card->scanout().set_stage(StageSlot::Sprite, &sprite);
    card->scanout().set_stage(StageSlot::DisplayList, &display_list);
    Frame f = card->scanout().render();
    EXPECT_EQ(f.r(0, 0), 0x22); // the sprite goes over the composed picture
    EXPECT_EQ(f.r(0, 399), 0x22);
    EXPECT_EQ(display_list.lines, 400);
    EXPECT_EQ(display_list.seen_pitch, 320u);
    EXPECT_EQ(display_list.seen_width, 320);
    MarkStage idle(0x33, false);
    card->scanout().set_stage(StageSlot::Sprite, &idle);
    f = card->scanout().render();
    EXPECT_EQ(f.r(0, 0), 0x11);
    EXPECT_EQ(idle.lines, 0);
    card->scanout().set_stage(StageSlot::Sprite, nullptr);
    card->scanout().set_stage(StageSlot::DisplayList, nullptr);
}

// The split screen through the ports: line compare bit 10 comes from CRTC 25h
// bit 4, written while CRTC 11h bit 7 protects and the key is closed; CRTC 35h
// bit 4 moves nothing.
TEST_F(ScanOutCard, line_compare_bit_10_is_crtc_25h_bit_4)
{
    mode12();
    dac(0x00, 0, 0, 0);
    dac(0x3E, 0x3F, 0x3F, 0x00);
    gc(0x00, 0x0E);
    gc(0x01, 0x0F);
    machine->write8(0xA0000, 0xFF); // colour 14 at address 0 only
    gc(0x01, 0x00);
    crtc(0x0C, 0x00);
    crtc(0x0D, 80); // the upper screen starts at memory line 1
    crtc(0x18, 99);
    crtc(0x07, uint8_t(crtc(0x07) & ~0x10));
    crtc(0x09, uint8_t(crtc(0x09) & ~0x40));
    ASSERT_TRUE(crtc(0x11) & 0x80);
    auto split_shown = [&] { return at(card->scanout().render(), 0, 100) == dac8(0x3F, 0x3F, 0); };
    EXPECT_TRUE(split_shown());
    EXPECT_EQ(at(card->scanout().render(), 0, 99), dac8(0, 0, 0));
    crtc(0x25, 0x10);
    EXPECT_EQ(crtc(0x25), 0x10);
    EXPECT_FALSE(split_shown()) << "line 1123 is past the frame";
    crtc(0x25, 0x00);
    unprotect();
    crtc(0x35, 0x10);
    EXPECT_EQ(crtc(0x35), 0x10);
    EXPECT_TRUE(split_shown()) << "CRTC 35h bit 4 is storage only";
}

TEST_F(ScanOutCard, text_screen_follows_the_start_address)
{
    mode03();
    machine->write8(0xB8000 + 160 * 3, 'H');
    machine->write8(0xB8000 + 160 * 3 + 1, 0x1E);
    TextScreen s = card->scanout().text_screen();
    ASSERT_TRUE(s.text_mode);
    EXPECT_EQ(s.columns, 80);
    EXPECT_EQ(s.rows, 25);
    EXPECT_EQ(s.cell(0, 3), 'H' | 0x1E << 8);
    crtc(0x0C, 0);
    crtc(0x0D, 80);
    EXPECT_EQ(card->scanout().text_screen().cell(0, 2), 'H' | 0x1E << 8);
}

// The frame signature of one colour component as the board's CRC unit defines
// it (inverted DAC bytes, polynomial 1021h, MSB first, from 0000h).
uint16_t signature(Frame const& f, int component)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < size_t(f.width) * size_t(f.height); ++i) {
        uint8_t d = uint8_t(~f.rgb[i * 3 + size_t(component)]);
        for (int b = 7; b >= 0; --b) {
            bool feedback = crc & 0x8000;
            crc = uint16_t((crc << 1) | ((d >> b) & 1));
            if (feedback)
                crc ^= 0x1021;
        }
    }
    return crc;
}

// With the BIOS's 800x600 modes the frames reproduce the board's reference
// signatures (blue, green, red), so the picture is the one the chip displays.
TEST_F(ScanOutCard, bios_800x600_frames_give_the_reference_signatures)
{
    boot_with_bios();
    auto bgr = [&] {
        Frame f = card->scanout().render();
        EXPECT_EQ(f.width, 800);
        EXPECT_EQ(f.height, 600);
        return std::array<uint16_t, 3> { signature(f, 2), signature(f, 1), signature(f, 0) };
    };
    auto set_mode = [&](uint16_t ax, uint8_t bl = 0, uint8_t bh = 0) {
        dos::REGS r {};
        r.x.ax = ax;
        r.h.bl = bl;
        r.h.bh = bh;
        machine->int86(0x10, r);
    };
    uint8_t* vram = card->vram().raw();
    set_mode(0x30);
    EXPECT_EQ(bgr(), (std::array<uint16_t, 3> { 0x4739, 0x4739, 0x4739 }));
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            vram[y * 800 + x] = uint8_t(y < 400 ? 0x20 + y / 25 : 0x07);
    EXPECT_EQ(bgr(), (std::array<uint16_t, 3> { 0x4406, 0x10C2, 0xA780 }));

    set_mode(0x10F0, 0x30); // hi-colour 800x600
    for (int y = 270; y < 330; ++y)
        for (int x = 360; x < 440; ++x)
            vram[(y * 800 + x) * 2] = 0xFF, vram[(y * 800 + x) * 2 + 1] = 0x7F;
    EXPECT_EQ(bgr(), (std::array<uint16_t, 3> { 0x494C, 0x494C, 0x494C }));

    set_mode(0x10F0, 0xFF, 0x30); // true colour 800x600
    for (int y = 270; y < 330; ++y)
        for (int x = 360; x < 440; ++x)
            for (int c = 0; c < 3; ++c)
                vram[(y * 800 + x) * 3 + c] = 0xFF;
    EXPECT_EQ(bgr(), (std::array<uint16_t, 3> { 0x5500, 0x5500, 0x5500 }));
}

TEST_F(ScanOutCard, an_800x600_frame_renders_in_a_few_milliseconds)
{
    // 800x600 chain-4 256 colours: mode 13h's set with 100 character clocks,
    // 600 lines, one pixel per clock, 800-byte lines.
    mode13();
    unprotect();
    crtc(0x01, 0x63);
    crtc(0x00, 0x7F);
    crtc(0x06, 0x70);
    crtc(0x07, 0xF0);
    crtc(0x09, 0x60);
    crtc(0x10, 0x58);
    crtc(0x11, 0x0C);
    crtc(0x12, 0x57);
    crtc(0x13, 0x64);
    crtc(0x15, 0x58);
    crtc(0x16, 0x70);
    atc(0x10, 0x01);
    Frame f;
    card->scanout().render_into(f);
    ASSERT_EQ(f.width, 800);
    ASSERT_EQ(f.height, 600);
    for (uint32_t i = 0; i < 800 * 600; ++i)
        card->vram().write(i, uint8_t(i * 7));
    auto t0 = std::chrono::steady_clock::now();
    int const runs = 20;
    for (int i = 0; i < runs; ++i)
        card->scanout().render_into(f);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / runs;
    std::printf("800x600 8-bit render: %.2f ms\n", ms);
    RecordProperty("render_800x600_ms", std::to_string(ms));
    EXPECT_LT(ms, 50.0); // a generous ceiling even for unoptimised builds
}

} // namespace
} // namespace ox3200::test
