// The sprite test on the virtual board: the path the sprite takes, when the
// ten frames are captured, what the captured pictures hold, the key that
// stops the motion in the non-prompting build, and faults it reports.
#include "vga_core_fixture.h"

#include "chip/crc.h"
#include "ox3200/chip/clock_dac.h"
#include "ox3200/chip/config_space.h"
#include "ox3200/chip/crc_unit.h"
#include "ox3200/vga/dac.h"
#include "ox3200/bios/fonts.h"
#include "ox3200/display/scanout.h"
#include "shell/catalogue.h"
#include "test_build.h"
#include "tests/catalogue_routines.h"
#include "tests/display_list/pat256.h"
#include "tests/sprite/sprite.h"
#include "chip/screen.h"
#include "ox3200/chip/mmio_block.h"
#include "tests/accel/accel.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace {

using quelta::test::BoardTest;

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(Point const&) const = default;
};

// Sits in front of the configuration window: every sprite position written
// (the last byte of pos_hardcur is the high byte of the line) and every CRC
// capture (the CRC unit enabled for blue) is recorded, with
// the frame on screen at that capture.
class ConfigWatch final : public pc::PortDevice {
public:
    ConfigWatch(ox3200::Card& card, pc::Machine& machine)
        : m_card(card)
        , m_machine(machine)
        , m_base(uint16_t(card.config().config_base << 8))
    {
        machine.map_ports(m_base, 0x100, this);
    }
    ~ConfigWatch() override { m_machine.map_ports(m_base, 0x100, &m_card.config_window()); }
    ConfigWatch(ConfigWatch const&) = delete;
    ConfigWatch& operator=(ConfigWatch const&) = delete;

    struct Capture {
        size_t steps; // positions written before it
        bool sprite_on;
        Point position;
        ox3200::Frame frame;
    };

    std::vector<Point> positions;
    std::vector<pc::Nanos> step_times;
    std::vector<Capture> captures;
    // Called after each position write (with the count so far).
    std::function<void(size_t)> on_step;

    uint8_t io_read8(uint16_t port) override { return m_card.config_window().io_read8(port); }
    void io_write8(uint16_t port, uint8_t value) override
    {
        uint8_t offset = uint8_t(port - m_base);
        m_card.config_window().io_write8(port, value);
        if (offset == 0x68)
            m_index = value;
        // The enable of the blue component: one a capture.
        if (offset == 0x69 && m_index == 0x0E && value == 0x04) {
            auto& cs = m_card.config_space();
            captures.push_back({ positions.size(), cs.sprite_enabled(), { cs.sprite_x(), cs.sprite_y() },
                m_card.scanout().render() });
        }
        if (offset == 0x87) {
            auto& cs = m_card.config_space();
            positions.push_back({ cs.sprite_x(), cs.sprite_y() });
            step_times.push_back(m_card.now());
            if (on_step)
                on_step(positions.size());
        }
    }

private:
    ox3200::Card& m_card;
    pc::Machine& m_machine;
    uint16_t m_base;
    uint8_t m_index = 0;
};

// Where the sprite is at each capture, and the path's legs.
constexpr Point capture_positions[10] = { { 0, 536 }, { 0, 536 }, { 736, 536 }, { 736, 0 }, { 0, 0 }, { 0, 536 },
    { 367, 169 }, { 736, 536 }, { 369, 169 }, { 0, 536 } };
constexpr size_t leg_steps[8] = { 737, 537, 737, 537, 368, 369, 368, 369 };

// ---- The reference picture -------------------------------------------------------

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;

// One palette index a pixel, then through the palette: the block screen, its
// header, and (from capture 1 on) the prompt, drawn from the rules of the
// screen over memory that holds `under` (the mode set's 0).
std::vector<uint8_t> reference_background(bool with_prompt, uint8_t under = 0x00)
{
    std::vector<uint8_t> index(size_t(WIDTH) * HEIGHT, under);
    auto at = [&](int x, int y) -> uint8_t& { return index[size_t(y) * WIDTH + size_t(x)]; };
    for (int x = 0; x < WIDTH; ++x)
        at(x, 0) = at(x, HEIGHT - 1) = 0x4B;
    for (int y = 0; y < HEIGHT; ++y)
        at(0, y) = at(WIDTH - 1, y) = 0x4B;
    // 26 block rows from line 16, 22 lines apart; 22 blocks of 30 x 20 from column 30, 34 apart.
    for (int row = 0; row < 26; ++row)
        for (int k = 0; k < 22; ++k)
            for (int y = 16 + 22 * row; y < 36 + 22 * row; ++y)
                for (int x = 30 + 34 * k; x < 60 + 34 * k; ++x)
                    at(x, y) = uint8_t(22 * row + k);
    // BIOS text in the graphics mode: 8 x 16 cells, colour 07h on 00h.
    auto text = [&](char const* s, int row, int col) {
        for (int i = 0; s[i]; ++i)
            for (int r = 0; r < 16; ++r) {
                uint8_t bits = ox3200::font8x16[uint8_t(s[i]) * 16 + r];
                for (int b = 0; b < 8; ++b)
                    at((col + i) * 8 + b, row * 16 + r) = (bits & (0x80 >> b)) ? 0x07 : 0x00;
            }
    };
    text(" Mode 30  800x600  60Hz ", 1, 38);
    if (with_prompt)
        text(" All 4 Sprite effects enabled. ", 13, 35);
    return index;
}

// The sprite image as laid down: 2-bit codes of pixel (column, line).
int sprite_code(int column, int line)
{
    bool border_line = line == 0 || line == 31 || line == 32 || line == 63;
    bool left = column < 32;
    if (border_line)
        return left ? 1 : 0;
    bool edge = column == 0 || column == 31 || column == 32 || column == 63;
    if (line < 32)
        return left ? (edge ? 1 : 0) : (edge ? 0 : 1);
    return left ? (edge ? 1 : 2) : (edge ? 0 : 3);
}

// The picture the display should show: colour 0 = 30h (red), colour 1 = 03h
// (blue), each 2-bit field driving its DAC component as 00h/55h/AAh/FFh;
// the inverting code complements the six high bits under it.
ox3200::Frame reference_frame(
    std::vector<uint8_t> const& index, std::array<uint8_t, 768> const& dac, Point sprite, bool sprite_on)
{
    ox3200::Frame f;
    f.width = WIDTH;
    f.height = HEIGHT;
    f.rgb.resize(size_t(WIDTH) * HEIGHT * 3);
    for (size_t p = 0; p < index.size(); ++p)
        for (int c = 0; c < 3; ++c)
            f.rgb[p * 3 + size_t(c)] = uint8_t((dac[index[p] * 3u + unsigned(c)] & 0x3F) << 2);
    if (!sprite_on)
        return f;
    static constexpr uint8_t colours[2][3] = { { 0xFF, 0x00, 0x00 }, { 0x00, 0x00, 0xFF } };
    for (int line = 0; line < 64; ++line)
        for (int column = 0; column < 64; ++column) {
            uint8_t* p = f.line(sprite.y + line) + size_t(sprite.x + column) * 3;
            int code = sprite_code(column, line);
            for (int c = 0; c < 3; ++c) {
                if (code < 2)
                    p[c] = colours[code][c];
                else if (code == 3)
                    p[c] = uint8_t(~p[c] & 0xFC);
            }
        }
    return f;
}

// Blue, green, red CRCs of a frame by the CRC unit's rule (inverted DAC bytes).
std::array<uint16_t, 3> frame_crc(ox3200::Frame const& f)
{
    std::array<uint16_t, 3> crc {};
    for (int c = 0; c < 3; ++c) {
        int component = 2 - c;
        uint16_t v = 0;
        for (size_t p = 0; p < size_t(f.width) * size_t(f.height); ++p)
            v = ox3200::CrcUnit::step(v, uint8_t(~f.rgb[p * 3 + size_t(component)]));
        crc[size_t(c)] = v;
    }
    return crc;
}

class SpriteTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        prepare();
    }
    void prepare()
    {
        config_msbyte = card->config().config_base;
        Automatic = 1;
        Loopcount = 0;
        Data_log = 0;
        test_build_kind = TestBuild::prompting;
        std::memset(hw_crc_array, 0xEE, sizeof hw_crc_array);
    }
    void TearDown() override
    {
        test_build_kind = TestBuild::prompting;
        if (fhout)
            dos::fclose(fhout);
        fhout = nullptr;
        Data_log = 0;
        BoardTest::TearDown();
    }

    // Runs the row with the log open; returns the result and keeps the log text.
    int16_t run_logged(std::string& log)
    {
        quelta::test::ScratchDir dir("quelta_sprite_");
        Data_log = 1;
        fhout = dos::fopen("QUELTA.OUT", "w");
        int16_t result = qltsprt();
        dos::fclose(fhout);
        fhout = nullptr;
        std::ifstream in(dir.path() / "QUELTA.OUT", std::ios::binary);
        log.assign(std::istreambuf_iterator<char>(in), {});
        return result;
    }

    static bool same_triple(int i, int j)
    {
        return std::memcmp(hw_crc_array[i], hw_crc_array[j], sizeof(CRC_TRIPLE)) == 0;
    }
};

TEST_F(SpriteTest, the_path_runs_its_legs_and_captures_at_the_corners_and_apexes)
{
    ConfigWatch watch(*card, *machine);
    EXPECT_EQ(qltsprt(), NO_ERRORS);
    ASSERT_EQ(watch.captures.size(), 10u);

    // One placing before capture 1, then the eight legs.
    EXPECT_EQ(watch.positions.size(), 1u + 4022u);
    EXPECT_EQ(watch.captures[0].steps, 0u);
    EXPECT_FALSE(watch.captures[0].sprite_on);
    size_t done = 1;
    EXPECT_EQ(watch.captures[1].steps, done);
    for (int leg = 0; leg < 8; ++leg) {
        done += leg_steps[leg];
        EXPECT_EQ(watch.captures[size_t(leg) + 2].steps, done) << "leg " << leg + 1;
    }
    for (int k = 1; k < 10; ++k) {
        EXPECT_TRUE(watch.captures[size_t(k)].sprite_on) << k;
        EXPECT_EQ(watch.captures[size_t(k)].position, capture_positions[k]) << k;
    }
    // Every step moves the sprite by one pixel in x, y or both.
    for (size_t s = 1; s < watch.positions.size(); ++s) {
        int dx = std::abs(watch.positions[s].x - watch.positions[s - 1].x);
        int dy = std::abs(watch.positions[s].y - watch.positions[s - 1].y);
        EXPECT_TRUE(dx <= 1 && dy <= 1) << "step " << s;
    }

    // The same place shows the same picture.
    EXPECT_TRUE(same_triple(1, 5));
    EXPECT_TRUE(same_triple(1, 9));
    EXPECT_TRUE(same_triple(2, 7));
    EXPECT_FALSE(same_triple(0, 1));
    EXPECT_FALSE(same_triple(6, 8));

    // The sprite is left on, in mode 30h, with the colours 30h and 03h.
    EXPECT_EQ(machine->peek8(0x449), 0x30);
    EXPECT_TRUE(card->config_space().sprite_enabled());
    EXPECT_EQ(card->clock_dac().sprite_colour(0), 0x30);
    EXPECT_EQ(card->clock_dac().sprite_colour(1), 0x03);
    EXPECT_EQ(crtc(0x0E) << 8 | crtc(0x0F), 0x75400 / 1024);
}

// The captured frames are the pictures the screen's rules give, and their CRCs
// those the CRC rule gives for them: background, header and prompt, and the
// sprite with its four codes at the capture's position.
TEST_F(SpriteTest, every_captured_frame_is_the_reference_picture)
{
    ConfigWatch watch(*card, *machine);
    qltsprt();
    ASSERT_EQ(watch.captures.size(), 10u);
    auto const dac = card->dac().entries();
    auto const plain = reference_background(false);
    auto const prompted = reference_background(true);
    int matching_stored = 0;
    for (int k = 0; k < 10; ++k) {
        ox3200::Frame ref = reference_frame(k == 0 ? plain : prompted, dac, capture_positions[k], k != 0);
        ox3200::Frame const& shown = watch.captures[size_t(k)].frame;
        ASSERT_EQ(shown.width, WIDTH);
        ASSERT_EQ(shown.height, HEIGHT);
        size_t differing = 0;
        for (size_t i = 0; i < ref.rgb.size(); ++i)
            differing += ref.rgb[i] != shown.rgb[i];
        EXPECT_EQ(differing, 0u) << "capture " << k;
        // The prompt's text cells (row 13, columns 35-65) hold its grey glyphs from capture 1 on.
        size_t grey = 0;
        for (int y = 13 * 16; y < 14 * 16; ++y)
            for (int x = 35 * 8; x < 66 * 8; ++x)
                grey += shown.r(x, y) == 0xA8 && shown.g(x, y) == 0xA8 && shown.b(x, y) == 0xA8;
        EXPECT_EQ(grey > 0, k != 0) << "capture " << k;
        auto crc = frame_crc(ref);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(hw_crc_array[k][c], crc[size_t(c)]) << "capture " << k << " component " << c;
        matching_stored += std::memcmp(hw_crc_array[k], sprite_8bit_CRC_values[k], sizeof(CRC_TRIPLE)) == 0;
    }
    // And they are the chip's: the header and the prompt in its BIOS font.
    EXPECT_EQ(matching_stored, 10);
}

// The chip's CRC is linear in the picture, so where two pictures differ only
// away from the BIOS text (captures 1 to 4: the sprite in the four corners),
// the XOR of their measured CRCs equals the XOR of the chip's stored ones.
TEST_F(SpriteTest, corner_captures_differ_from_each_other_as_on_the_chip)
{
    qltsprt();
    for (int i = 1; i <= 4; ++i)
        for (int j = i + 1; j <= 4; ++j)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(hw_crc_array[i][c] ^ hw_crc_array[j][c],
                    sprite_8bit_CRC_values[i][c] ^ sprite_8bit_CRC_values[j][c])
                    << i << "^" << j << " component " << c;
}

TEST_F(SpriteTest, a_healthy_board_passes_with_one_line_in_the_log_and_on_screen)
{
    std::string log;
    EXPECT_EQ(run_logged(log), NO_ERRORS);
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
    EXPECT_NE(log.find("All Sprite tests PASS!"), std::string::npos) << log;
    EXPECT_EQ(printed("All Sprite tests PASS! "), 1u);
}

TEST_F(SpriteTest, a_stuck_background_bit_fails_every_capture_and_the_row_reports_each_in_the_log_and_on_screen)
{
    // A block pixel at (310, 302), colour 26h, away from every capture's
    // sprite: bit 7 stuck at 1 changes all ten pictures.
    fault("vram:3B0F6.bit7=1");
    std::string log;
    EXPECT_EQ(run_logged(log), TEST_FAILED);
    for (int k = 0; k < 10; ++k) {
        char line[80];
        std::snprintf(line, sizeof line, "\r\nSprite test %d FAILED on loop 0\r\n", k);
        EXPECT_NE(log.find(std::string(line) + sprite_8bit_errors[k]), std::string::npos) << k;
    }
    EXPECT_EQ(printed(" Sprite test failed 10 times. See QUELTA.OUT for results. "), 1u);
    EXPECT_EQ(printed("All Sprite tests PASS! "), 0u);
}

TEST_F(SpriteTest, a_stuck_colour_bit_changes_every_picture_with_the_sprite_and_the_row_reports_them)
{
    qltsprt();
    CRC_TRIPLE healthy[10];
    std::memcpy(healthy, hw_crc_array, sizeof healthy);

    boot(ox3200::CardConfig {});
    prepare();
    fault("sprite:colour.bit5=0"); // colour 0 reads 10h on the display: dark red
    std::string log;
    EXPECT_EQ(run_logged(log), TEST_FAILED);
    EXPECT_EQ(std::memcmp(healthy[0], hw_crc_array[0], sizeof(CRC_TRIPLE)), 0);
    for (int k = 1; k < 10; ++k)
        EXPECT_NE(std::memcmp(healthy[k], hw_crc_array[k], sizeof(CRC_TRIPLE)), 0) << k;
    // The corner pictures no longer differ as the chip's do.
    EXPECT_NE(hw_crc_array[1][2] ^ hw_crc_array[2][2], sprite_8bit_CRC_values[1][2] ^ sprite_8bit_CRC_values[2][2]);
    for (int k = 1; k < 10; ++k) {
        char line[80];
        std::snprintf(line, sizeof line, "Sprite test %d FAILED on loop 0\r\n%s", k, sprite_8bit_errors[k]);
        EXPECT_NE(log.find(line), std::string::npos) << k;
    }
    // The background without the sprite is as the chip's.
    EXPECT_EQ(log.find("Sprite test 0 FAILED"), std::string::npos) << log;
    EXPECT_EQ(printed(" Sprite test failed 9 times. See QUELTA.OUT for results. "), 1u);
    // What the program wrote still reads back: the fault is on the display side.
    EXPECT_EQ(card->clock_dac().sprite_colour(0), 0x30);
}

TEST_F(SpriteTest, non_prompting_build_stops_on_a_key_during_the_third_leg)
{
    test_build_kind = TestBuild::non_prompting;
    ConfigWatch watch(*card, *machine);
    size_t const leg3_middle = 1 + 737 + 537 + 300;
    watch.on_step = [&](size_t steps) {
        if (steps == leg3_middle)
            machine->keyboard().type(pc::key_for_char('a'));
    };
    std::string log;
    EXPECT_EQ(run_logged(log), USER_ESC);
    EXPECT_EQ(watch.captures.size(), 4u);
    EXPECT_EQ(watch.positions.size(), leg3_middle);
    for (int k = 4; k < 10; ++k)
        EXPECT_EQ(hw_crc_array[k][0], 0xEEEE) << k;
    EXPECT_EQ(log.find("Sprite test"), std::string::npos);
    EXPECT_EQ(printed("Sprite test"), 0u);
    EXPECT_FALSE(machine->keyboard().key_ready());
}

TEST_F(SpriteTest, prompting_build_runs_the_whole_path_through_a_key)
{
    ConfigWatch watch(*card, *machine);
    watch.on_step = [&](size_t steps) {
        if (steps == 1 + 737 + 537 + 300)
            machine->keyboard().type(pc::key_for_char('a'));
    };
    EXPECT_EQ(qltsprt(), NO_ERRORS);
    EXPECT_EQ(watch.captures.size(), 10u);
    EXPECT_TRUE(machine->keyboard().key_ready());
}

TEST_F(SpriteTest, manual_stepping_waits_four_milliseconds_a_step_automatic_none)
{
    for (int16_t automatic : { 0, 1 }) {
        boot(ox3200::CardConfig {});
        prepare();
        Automatic = automatic;
        ConfigWatch watch(*card, *machine);
        qltsprt();
        ASSERT_EQ(watch.step_times.size(), 4023u);
        // Steps inside the first leg: from one position write to the next.
        for (size_t s = 2; s <= 737; ++s) {
            double ms = double(watch.step_times[s] - watch.step_times[s - 1]) / 1e6;
            if (automatic)
                EXPECT_LT(ms, 0.1) << s;
            else
                EXPECT_TRUE(ms >= 4.0 && ms < 4.1) << s << ": " << ms << " ms";
        }
    }
}

TEST_F(SpriteTest, too_little_memory_ends_the_row_before_the_mode_set)
{
    Mem_size = 7;
    uint8_t mode = machine->peek8(0x449);
    EXPECT_EQ(qltsprt(), diag_result(MEM_ERROR, 8));
    EXPECT_EQ(machine->peek8(0x449), mode);
}

} // namespace

namespace {

// The block pattern's geometry by width: 15 x 10 blocks 17 apart up to 640
// pixels a line, the doubled 30 x 20 blocks 34 apart from 641 on.
struct BlockCase {
    int16_t hRes;
    int width, height, step, blocks;
};

class BlockPattern : public quelta::test::BoardTest, public ::testing::WithParamInterface<BlockCase> { };

TEST_P(BlockPattern, blocks_follow_the_geometry_of_the_width)
{
    BlockCase const c = GetParam();
    setmode(0x30); // enough memory for either layout; CHAR_HEIGHT 16
    modeDef const rec { 0x30, 0, c.hRes, 600, 60, 0xA0000000u };
    plot_block_pattern(&rec);
    auto at = [&](int row, int col) { return card->vram().read(uint32_t(row * c.hRes + col)); };
    int const row1 = 16 + c.height + 2;
    for (int k : { 1, c.blocks - 1 }) {
        int const x = c.width + k * c.step;
        EXPECT_EQ(at(16, x), k) << k;
        EXPECT_EQ(at(16 + c.height - 1, x + c.width - 1), k) << k;
        EXPECT_EQ(at(16, x + c.width), 0) << "gap after block " << k;
        EXPECT_EQ(at(row1, x), c.blocks + k) << "second row, block " << k;
    }
    // No block past the last, none in the lines between the rows.
    EXPECT_EQ(at(16, c.width + c.blocks * c.step), 0);
    EXPECT_EQ(at(16 + c.height, c.width + c.step), 0);
    EXPECT_EQ(at(16 + c.height + 1, c.width + c.step), 0);
}

// The block screen writes its frame, its blocks and its header cells and
// nothing else: over memory filled beforehand, every other byte keeps it.
class Pat256Screen : public quelta::test::BoardTest { };

TEST_F(Pat256Screen, leaves_the_gaps_as_memory_held_them)
{
    setmode(0x30);
    for (uint32_t a = 0; a < uint32_t(WIDTH * HEIGHT); ++a)
        card->vram().write(a, 0x5A);
    pat256(&mode256);
    auto const want = reference_background(false, 0x5A);
    size_t differing = 0, kept = 0;
    for (uint32_t a = 0; a < uint32_t(WIDTH * HEIGHT); ++a) {
        differing += card->vram().read(a) != want[a];
        kept += want[a] == 0x5A;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(kept, size_t(WIDTH * HEIGHT) / 10);
}

INSTANTIATE_TEST_SUITE_P(Pat256, BlockPattern,
    ::testing::Values(
        BlockCase { 640, 15, 10, 17, 36 }, BlockCase { 641, 30, 20, 34, 17 }, BlockCase { 800, 30, 20, 34, 22 }));

} // namespace

namespace {

// Where init_sprite puts the image: the first 1 KB boundary after the frame
// buffer, in the aperture base and the cursor registers (1 KB units).
struct ImageCase {
    uint8_t bytes_pp;
    uint32_t width, height;
    uint32_t address; // 0: not a known screen
};

class SpriteImage : public quelta::test::BoardTest, public ::testing::WithParamInterface<ImageCase> { };

TEST_P(SpriteImage, init_sprite_points_aperture_and_cursor_registers_at_the_image)
{
    ImageCase const c = GetParam();
    config_msbyte = card->config().config_base;
    setmode(0x30);
    uint16_t const map_control = uint16_t(config_msbyte << 8 | 0x40);
    dos::outp(map_control, 0x00);
    oxRegs->ulMmuMemoryBasePointer1 = 0x10000;
    dos::outp(0x3D4, 0x0E);
    dos::outp(0x3D5, 0x12);
    dos::outp(0x3D4, 0x0F);
    dos::outp(0x3D5, 0x34);
    init_sprite(c.bytes_pp, c.width, c.height, config_msbyte);
    uint32_t const base = c.address ? c.address : 0x10000;
    EXPECT_EQ(card->mmio().aperture_base(1), base);
    EXPECT_EQ(crtc(0x0E) << 8 | crtc(0x0F), c.address ? int(c.address / 1024) : 0x1234);
    EXPECT_EQ(dos::inp(map_control), c.width == 320 && c.address ? 0x06 : 0x00);
    if (c.address) {
        EXPECT_EQ(c.address, (c.width * c.height * c.bytes_pp + 1023) / 1024 * 1024);
    }
    // The image is cleared to transparent; the byte after it is left alone.
    for (uint32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(card->vram().read(base + i), 0xAA) << i;
    EXPECT_EQ(card->vram().read(base + 1024), 0x00);
}

INSTANTIATE_TEST_SUITE_P(Sprite, SpriteImage,
    ::testing::Values(ImageCase { 1, 320, 200, 0x0FC00 }, ImageCase { 3, 320, 200, 0x2F000 },
        ImageCase { 1, 640, 400, 0x3E800 }, ImageCase { 2, 640, 480, 0x96000 }, ImageCase { 1, 800, 600, 0x75400 },
        ImageCase { 2, 800, 600, 0xEA800 }, ImageCase { 1, 1024, 768, 0xC0000 },
        ImageCase { 1, 1280, 1024, 0x140000 }, ImageCase { 1, 1152, 864, 0 }, ImageCase { 4, 800, 600, 0 }));

TEST_F(SpriteTest, make_4way_box_lays_down_the_four_quadrants)
{
    setmode(0x30);
    init_sprite(1, 800, 600, config_msbyte);
    make_4way_box();
    for (int line = 0; line < 64; ++line)
        for (int byte = 0; byte < 16; ++byte) {
            uint8_t v = card->vram().read(0x75400u + uint32_t(line * 16 + byte));
            for (int p = 0; p < 4; ++p)
                ASSERT_EQ((v >> (2 * p)) & 3, sprite_code(byte * 4 + p, line))
                    << "line " << line << " byte " << byte;
        }
}

} // namespace
