// The engine's work on the stored bytes (block fills and copies, lines
// straight on memory) leaves video memory exactly as byte-by-byte work
// through the memory's fault hooks does, and costs the same: random
// operations of every kind, on a small memory so that they wrap at its end,
// overlap their own patterns and sources, and meet stuck bits and lost banks.
#include "ox3200/chip/accel_engine.h"
#include "ox3200/vga/video_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string_view>

namespace ox3200::test {
namespace {

struct PathCase {
    char const* name;
    bool lines;
    // Faults for the whole run: engine faults and, on both memories, one of
    // "stuck" (bits stuck where operations draw) or "lost" (a lost bank).
    AccelFaults faults;
    char const* memory_fault;
};

class AccelPaths : public ::testing::TestWithParam<PathCase> { };

uint8_t random_rop(std::mt19937& rng)
{
    static constexpr uint8_t k_codes[] = { 0x00, 0xFF, 0xF0, 0x0F, 0xCC, 0x33, 0x55, 0xAA, 0xEC, 0x5A, 0x66 };
    return rng() % 4 == 0 ? uint8_t(rng()) : k_codes[rng() % std::size(k_codes)];
}

AccelParams random_op(std::mt19937& rng, bool line)
{
    AccelParams op;
    // Addresses anywhere in the 22 bits the registers hold: they wrap at the
    // installed 64 KB, and patterns and sources fall on the destination.
    auto address = [&] { return rng() % 3 == 0 ? uint32_t(rng() & 0x3F'FFFF) : uint32_t(rng() % 0x3000); };
    op.pattern_address = address();
    op.source_address = address();
    op.destination_address = address();
    op.pattern_y_offset = uint16_t(rng() % 2 ? 0x3F : rng() % 1024);
    op.source_y_offset = uint16_t(rng() % 1024);
    op.destination_y_offset = uint16_t(rng() % 2 ? 799 : rng() % 1024);
    op.pixel_depth = uint8_t((rng() % 4) << 4);
    op.pattern_wrap = uint8_t(rng() % 3 ? rng() & 0x7F : 0x77);
    op.source_wrap = uint8_t(rng() % 3 ? 0x77 : rng() & 0x7F);
    op.mix_control = rng() % 5 == 0 ? uint8_t(rng() & 0x03) : 0x33;
    op.foreground_rop = random_rop(rng);
    op.background_rop = random_rop(rng);
    op.mix_address = rng() & 0x7FFFF;
    op.mix_y_offset = uint16_t(rng() % 1024);
    if (line) {
        op.direction = uint8_t(0x80 | (rng() & 0x17));
        op.delta_major = uint16_t(rng() % 300);
        op.delta_minor = uint16_t(rng() % (op.delta_major + 1u));
        op.x_count = uint16_t(rng() % 4 ? 0xFFF : rng() % 900);
        op.y_count = uint16_t(rng() % 4 ? 0xFFF : rng() % 300);
        op.load_disable = uint8_t(rng() % 6 == 0);
        op.error_term = uint16_t(rng() & 0x1FFF);
    } else {
        op.direction = uint8_t(rng() & 0x03);
        op.x_count = uint16_t(rng() % 3 == 0 ? rng() % 8 : rng() % 500);
        op.y_count = uint16_t(rng() % 40);
    }
    return op;
}

TEST_P(AccelPaths, fast_paths_leave_the_same_memory_as_byte_by_byte_work)
{
    auto const& c = GetParam();
    std::mt19937 rng(c.lines ? 31 : 17);
    VideoMemory fast(64 * 1024), slow(64 * 1024);
    for (uint32_t a = 0; a < fast.size(); ++a) {
        uint8_t v = uint8_t(rng());
        fast.write(a, v);
        slow.write(a, v);
    }
    if (std::string_view(c.memory_fault) == "stuck") {
        for (uint32_t a : { 0x0123u, 0x0800u, 0x1F00u, 0xFFFFu }) {
            fast.stick_bit(a, a & 7, a & 1);
            slow.stick_bit(a, a & 7, a & 1);
        }
    } else if (std::string_view(c.memory_fault) == "lost") {
        // Only bank 0 exists below 64 KB: every write is lost, reads go on.
        fast.lose_bank(0);
        slow.lose_bank(0);
    }
    AccelEngine engine; // its tables carry from one operation to the next
    for (int n = 0; n < 1500; ++n) {
        AccelParams op = random_op(rng, c.lines);
        AccelWork a = engine.run(op, fast, c.faults, AccelPath::Fast);
        AccelWork b = run_accel_operation(op, slow, c.faults, AccelPath::ByteByByte);
        ASSERT_EQ(a.bytes_read, b.bytes_read) << n;
        ASSERT_EQ(a.bytes_written, b.bytes_written) << n;
        ASSERT_EQ(0, std::memcmp(fast.raw(), slow.raw(), fast.size()))
            << "operation " << n << ": direction " << int(op.direction) << ", rop " << int(op.foreground_rop) << "/"
            << int(op.background_rop) << ", mix " << int(op.mix_control) << ", wraps " << int(op.pattern_wrap)
            << "/" << int(op.source_wrap);
    }
}

// Upwards, a wrapped pattern's line counter goes from its first line to its
// last: a blit of fewer lines than the wrap height reads the last lines, and
// a stuck bit there must keep it off the stored bytes.
TEST(AccelPathsPattern, a_stuck_bit_in_the_lines_an_upward_blit_reaches_shows)
{
    for (uint8_t height_code = 1; height_code <= 6; ++height_code) {
        for (uint8_t direction : { 0x00, 0x01, 0x02, 0x03 }) {
            VideoMemory fast(64 * 1024), slow(64 * 1024);
            uint32_t const rows = 1u << height_code;
            for (VideoMemory* m : { &fast, &slow }) {
                for (uint32_t a = 0; a < 0x4000; ++a)
                    m->write(0x8000 + a, uint8_t(a * 13));
                m->stick_bit(0x8000 + (rows - 1) * 64 + 5, 6, true);
            }
            AccelParams op;
            op.pattern_address = 0x8000;
            op.pattern_y_offset = 63;
            op.pattern_wrap = uint8_t(height_code << 4 | 0x03); // 8 bytes by 2^code lines
            op.destination_address = 0x2000;
            op.destination_y_offset = 799;
            op.direction = direction;
            op.x_count = 40;
            op.y_count = 1; // two lines: the first and, upwards, the last of the pattern
            op.foreground_rop = 0xF0;
            op.mix_control = 0x33;
            AccelEngine engine;
            engine.run(op, fast, {}, AccelPath::Fast);
            run_accel_operation(op, slow, {}, AccelPath::ByteByByte);
            ASSERT_EQ(0, std::memcmp(fast.raw(), slow.raw(), fast.size()))
                << "wrap height " << rows << ", direction " << int(direction);
        }
    }
}

AccelFaults stuck_rop()
{
    AccelFaults f;
    f.rop_stuck_bit = 3;
    f.rop_stuck_level = true;
    return f;
}
AccelFaults pattern_runs_on()
{
    AccelFaults f;
    f.pattern_y_wrap_ignored = true;
    return f;
}
AccelFaults no_x_direction()
{
    AccelFaults f;
    f.direction_ignored_bit = 0;
    f.line_drops_last_pixel = true;
    return f;
}

INSTANTIATE_TEST_SUITE_P(Operations, AccelPaths,
    ::testing::Values(PathCase { "blits", false, {}, "" }, PathCase { "lines", true, {}, "" },
        PathCase { "blits_stuck_rop_bit", false, stuck_rop(), "" },
        PathCase { "blits_pattern_y_wrap_ignored", false, pattern_runs_on(), "" },
        PathCase { "lines_x_direction_ignored_last_pixel_dropped", true, no_x_direction(), "" },
        PathCase { "blits_stuck_memory_bits", false, {}, "stuck" },
        PathCase { "lines_stuck_memory_bits", true, {}, "stuck" },
        PathCase { "blits_lost_bank", false, {}, "lost" }),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
} // namespace ox3200::test
