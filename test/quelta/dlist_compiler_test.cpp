// The display-list compiler and its programming as pure code: a bare machine
// whose A000h window is a banked buffer of 4 MB, and the heap watched.
#include "dlist_window.h"
#include "heap_watch.h"
#include "chip/driver.h"
#include "pc/machine.h"
#include "pc/platform.h"
#include "tests/display_list/dlist.h"
#include "tests/display_list/dlist_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a predefined macro, so a plain defined() check is enough on
// this path.
#define DLIST_TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature instead. The test stands in its own nested #if because a
// preprocessor without __has_feature could not parse the call, even behind a defined() check in
// the same condition.
#define DLIST_TEST_LSAN 1
#endif
#endif
#ifdef DLIST_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using dlist_test::Window;

// Blocks taken while it lives are not leaks to a leak-checking build.
#ifdef DLIST_TEST_LSAN
using LeftBehind = __lsan::ScopedDisabler;
#else
// An empty type of the same name, so the failed-allocation test can declare its guard in either
// kind of build.
struct LeftBehind { };
#endif

// The A000h window over a 4 MB buffer, with the two bank-select ports: low
// nibbles the write bank, high nibbles the read bank.
class BankedWindow : public pc::MemoryDevice, public pc::PortDevice {
public:
    // The two ports give six bank bits, so banks 0 to 63 of 64 KB each, exactly this size: no bank
    // and window offset can index past the buffer.
    static constexpr uint32_t SIZE = 4u << 20;
    // The A5h fill marks bytes that were not written; tests compare against it to see where the
    // compiler stopped.
    std::vector<uint8_t> mem = std::vector<uint8_t>(SIZE, 0xA5);
    uint8_t segsel1 = 0, segsel2 = 0;

    // The first port gives bank bits 0-3 and the second bits 4-5, from the high nibbles. FFh and
    // 11h make 0Fh | 1 << 4 = 1Fh, the bank at 1F0000h.
    uint32_t read_bank() const { return uint32_t((segsel1 >> 4) | ((segsel2 >> 4) & 3) << 4); }
    // The same six-bit number from the low nibbles. DDh and 00h make bank 0Dh for reading and
    // writing alike, which is D0000h.
    uint32_t write_bank() const { return uint32_t((segsel1 & 0x0F) | (segsel2 & 3) << 4); }

    // Port writes in order ("3C5=21"), and "mem" for each run of memory writes.
    // (Room kept in advance: the compiler's heap is counted while it runs.)
    std::vector<std::string> events;
    // Last value written to 3C4h; it decides whether 3C5h reaches the clocking mode below.
    uint8_t seq_index = 0;

    BankedWindow() { events.reserve(4096); }

    // Read and written through 3C5h while index 1 is selected. It starts with the screen-off bit
    // (20h) clear, so a compiler that sets the bit and later restores the register logs 21 and
    // then 01.
    uint8_t clocking_mode = 0x01;

    uint8_t mem_read8(uint32_t linear) override { return mem[(read_bank() << 16) + (linear & 0xFFFF)]; }
    // Writes go through the write bank and reads through the read bank, so code that sets just one
    // nibble of a port would write and read different memory here, as on the card.
    void mem_write8(uint32_t linear, uint8_t value) override
    {
        mem[(write_bank() << 16) + (linear & 0xFFFF)] = value;
        // Successive writes fold into one "mem", so a single "mem" in an expected sequence also
        // proves that no port was written in the middle of the list.
        if (events.empty() || events.back() != "mem")
            events.push_back("mem");
    }
    uint8_t io_read8(uint16_t port) override
    {
        switch (port) {
        case 0x3CD: return segsel1;
        case 0x3CB: return segsel2;
        case 0x3C4: return seq_index;
        case 0x3C5: return seq_index == 1 ? clocking_mode : 0xFF;
        default: return 0xFF;
        }
    }
    // Each port write is logged before it is interpreted. Ports of the configuration window match
    // none of the branches below: they leave a log entry and have no other effect.
    void io_write8(uint16_t port, uint8_t value) override
    {
        char text[16];
        std::snprintf(text, sizeof text, "%X=%02X", port, value);
        events.push_back(text);
        if (port == 0x3CD)
            segsel1 = value;
        else if (port == 0x3CB)
            segsel2 = value;
        else if (port == 0x3C4)
            seq_index = value;
        else if (port == 0x3C5 && seq_index == 1)
            clocking_mode = value;
    }

    // Assembles a little-endian dword straight from the buffer. It bypasses the bank ports, so
    // checks do not depend on the banks the compiler left selected.
    uint32_t word(uint32_t address) const
    {
        return uint32_t(mem[address]) | uint32_t(mem[address + 1]) << 8 | uint32_t(mem[address + 2]) << 16
            | uint32_t(mem[address + 3]) << 24;
    }
};

// One display line's entries as read back from memory.
using Line = std::vector<DLIST>;

// Fixture with a bare machine per test: memory writes and port writes of the code under test end
// up in `window`, its messages in `console`. Both bank ports start at 0, so a test that calls
// build_dlist directly without setting them gets its list in bank 0 and reads it back with base 0.
class DlistCompiler : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine = std::make_unique<pc::Machine>();
        machine->map_memory(0xA0000, 0x10000, &window);
        machine->map_ports(0x3CB, 1, &window);
        machine->map_ports(0x3CD, 1, &window);
        machine->map_ports(0x3C4, 2, &window);
        // The configuration window, as the start-up found it.
        config_msbyte = 0x12;
        // These ports follow from config_msbyte: 12h as the high byte of the port address gives
        // 1200h-12FFh. Change the two together, or the engine's port writes miss the log.
        machine->map_ports(0x1200, 0x100, &window);
        // Messages are collected as characters, so a test can compare the exact text, carriage
        // returns included.
        machine->on_console = [this](char c) { console.push_back(c); };
        // The code under test reaches the machine through this global, so it is set last, once the
        // mappings and the console hook are in place.
        pc::set_active_machine(machine.get());
    }
    // Runs before the fixture's members are destroyed, so the global does not outlive the machine
    // it points to.
    void TearDown() override { pc::set_active_machine(nullptr); }

    // The groups of entries of `lines` display lines from base + 20h on, and
    // the total number of entries.
    std::vector<Line> read_list(uint32_t base, int lines = 600)
    {
        // The first 20h bytes hold the eight 4-byte attribute words; the entries of 8 bytes each
        // follow them. An entry with eos closes its line's group. Reading stops after `lines`
        // groups or at the end of the 64 KB bank, and a group still open at that point is dropped.
        std::vector<Line> out;
        uint32_t at = base + 0x20;
        Line current;
        while (int(out.size()) < lines && at < base + 0x10000) {
            DLIST e;
            e.word0 = window.word(at);
            e.word1 = window.word(at + 4);
            current.push_back(e);
            at += 8;
            if (e.eos()) {
                out.push_back(current);
                current.clear();
            }
        }
        // Address just past the last entry read; it is the end of the written list when the list
        // holds exactly `lines` groups.
        end_of_list = at;
        return out;
    }
    static size_t entries(std::vector<Line> const& lines)
    {
        size_t n = 0;
        for (auto const& l : lines)
            n += l.size();
        return n;
    }
    // Slots run from 0 to 7; slot 8 would already be the first list entry.
    uint32_t attr_word(uint32_t base, uint32_t slot) const { return window.word(base + 4 * slot); }

    BankedWindow window;
    std::unique_ptr<pc::Machine> machine;
    std::string console;
    // Set by each read_list call, so it is meaningful only after one.
    uint32_t end_of_list = 0;
};

// ---- Hand-made windows ------------------------------------------------------------

Surface display_surface { 1, 0, 0, 800, 800, 600 };

// One window's records, owned by the test.
struct Win {
    // The mappings in Set point at these three members, so a Win must stay where it is while its
    // Set is in use.
    Surface surface;
    D_RECT src;
    D_RECT dst;
};

// Mappings over `wins` (priority = index unless given), build_attr done.
struct Set {
    std::vector<Win> wins;
    std::vector<Mapping> map;
    std::vector<D_RECT> dst;

    // Construction does the whole preparation: it links windows, rectangles and mappings by
    // pointer, then lets build_attr fill in scales and ids. If build_attr ends the program, the
    // exception leaves this constructor.
    explicit Set(std::vector<Win> w, std::vector<uint32_t> priorities = {})
        : wins(std::move(w))
        , map(wins.size())
    {
        // The size of `map` is taken from the member `wins`, which is declared first and already
        // filled, not from the moved-from argument. Neither vector may grow after this loop,
        // because both are referred to by element address.
        for (size_t i = 0; i < wins.size(); ++i) {
            map[i] = Mapping {};
            map[i].source = { &wins[i].surface, &wins[i].src };
            map[i].destination = { &display_surface, &wins[i].dst };
            map[i].priority = priorities.empty() ? uint32_t(i) : priorities[i];
            // The back pointers must be set before the copies into `dst` below, since the list is
            // built from those copies and finds each window through them.
            wins[i].src.mapping = &map[i];
            wins[i].dst.mapping = &map[i];
        }
        // Scales, pitch codes and ids are computed here, so a test that alters a mapping
        // afterwards has to call build_attr again, as the pass-through test does.
        build_attr(map.data(), int16_t(map.size()));
        for (auto& w : wins)
            dst.push_back(w.dst);
    }
};

// The pitch of 0 makes each display line fetch the same 800 bytes, so the expected address of a
// background span depends on its column alone.
Win background(uint32_t base = 0x57800)
{
    return { { 1, 0, base, 0, 800, 600 }, { 0, 0, 800, 600, nullptr }, { 0, 0, 800, 600, nullptr } };
}

TEST_F(DlistCompiler, a_background_alone_gives_one_entry_per_line_and_no_terminator)
{
    Set s({ background() });
    // Both nibbles are set, because build_dlist is called without the programming entries that
    // would select the bank.
    window.segsel1 = 0xDD; // the bank of D0000h
    heap_watch::Scope heap;
    dos::FarPtr first = build_dlist(1, s.dst.data());
    auto counts = heap.finish();
    EXPECT_EQ(first, dos::MK_FP(0xA000, 0x0020));
    EXPECT_EQ(counts.taken, counts.given_back);
    // Guards the equality above: it would also hold for 0 and 0 if the watch had counted nothing.
    EXPECT_GT(counts.taken, 0);

    auto lines = read_list(0xD0000);
    ASSERT_EQ(lines.size(), 600u);
    EXPECT_EQ(entries(lines), 600u);
    for (auto const& l : lines) {
        ASSERT_EQ(l.size(), 1u);
        // 04000000h is the eos bit, 57800h the background's base. The length field holds the byte
        // count less one: 800 - 1 = 31Fh.
        EXPECT_EQ(l[0].word0, 0x04057800u); // address, eos, id 0
        EXPECT_EQ(l[0].word1, 0x0000031Fu); // 800 bytes
    }
    // Nothing is written after the last line's group.
    EXPECT_EQ(end_of_list, 0xD0000u + 0x20 + 600 * 8);
    // The list ends at D0000h + 20h + 12C0h = D12E0h; the fill there shows that no closing entry
    // was added.
    EXPECT_EQ(window.word(end_of_list), 0xA5A5A5A5u);
}

TEST_F(DlistCompiler, a_zero_pitch_window_repeats_its_first_line_and_a_one_to_one_window_fetches_its_width)
{
    // The window starts at source column 10 with 3 bytes a pixel, so each of its lines starts 30
    // bytes past the base; 100 columns take 300 bytes, stored as 299.
    Win w { { 3, 0, 0x100000, 0, 800, 600 }, { 10, 0, 110, 40, nullptr }, { 300, 100, 400, 140, nullptr } };
    Set s({ background(), w });
    build_dlist(2, s.dst.data());
    auto lines = read_list(0);
    for (int y = 100; y < 140; ++y) {
        // Background up to column 300, the window up to 400, then the background again: three
        // spans, with the window in the middle.
        ASSERT_EQ(lines[size_t(y)].size(), 3u) << y;
        DLIST e = lines[size_t(y)][1];
        EXPECT_EQ(e.start_addr(), 0x100000u + 30u) << y; // column 10, line 0 for every line
        EXPECT_EQ(e.span_length(), 100u * 3 - 1);
        EXPECT_EQ(e.xscaler_end(), 0u);
        EXPECT_EQ(s.map[1].attr.x_scale(), 0u);
        EXPECT_EQ(s.map[1].attr.y_scale(), 0u);
    }
}

TEST_F(DlistCompiler, two_windows_at_the_origin_put_the_smaller_first_then_the_background)
{
    Win w { { 1, 0, 0, 512, 200, 150 }, { 0, 0, 200, 150, nullptr }, { 0, 0, 200, 150, nullptr } };
    Set s({ background(), w });
    build_dlist(2, s.dst.data());
    auto lines = read_list(0);
    for (int y : { 0, 75, 149 }) {
        ASSERT_EQ(lines[size_t(y)].size(), 2u);
        EXPECT_EQ(lines[size_t(y)][0].start_addr(), uint32_t(y * 512));
        EXPECT_EQ(lines[size_t(y)][0].span_length(), 199u);
        EXPECT_FALSE(lines[size_t(y)][0].eos());
        EXPECT_EQ(lines[size_t(y)][1].start_addr(), 0x57800u + 200);
        EXPECT_EQ(lines[size_t(y)][1].span_length(), 599u);
        EXPECT_TRUE(lines[size_t(y)][1].eos());
    }
    EXPECT_EQ(lines[150].size(), 1u);
}

// ---- The attribute words and ids -------------------------------------------------

struct IdCase {
    char const* name;
    std::vector<bool> scaled; // per window in array order
    std::vector<int32_t> ids;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of a dump of the object's bytes.
void PrintTo(IdCase const& c, std::ostream* os) { *os << c.name; }

class DlistCompilerIds : public DlistCompiler, public ::testing::WithParamInterface<IdCase> { };

// Windows of 40 by 40 pixels side by side, so none overlaps another. The scaled kind takes its 40
// columns from 20 source pixels, which makes it 1:2 in both directions.
Win window_of(bool scaled, int i)
{
    int16_t x = int16_t(40 * i);
    return scaled
        ? Win { { 1, 0, 0, 512, 100, 100 }, { 0, 0, 20, 20, nullptr }, { x, 10, int16_t(x + 40), 50, nullptr } }
        : Win { { 1, 0, 0x1000, 800, 100, 100 }, { 0, 0, 40, 40, nullptr },
              { x, 10, int16_t(x + 40), 50, nullptr } };
}

TEST_P(DlistCompilerIds, ids_follow_the_slot_rules)
{
    std::vector<Win> wins;
    for (size_t i = 0; i < GetParam().scaled.size(); ++i)
        wins.push_back(window_of(GetParam().scaled[i], int(i)));
    Set s(wins);
    // The Set constructor has already run build_attr; no list is needed to check the ids.
    for (size_t i = 0; i < s.map.size(); ++i)
        EXPECT_EQ(s.map[i].attrid, GetParam().ids[i]) << "window " << i;
}

// Up to four windows take ids in array order. From five on, scaled windows are numbered first from
// 0, and the slot four above each stays unused. With scaled windows 0 and 3 of six, these get ids
// 0 and 1, slots 4 and 5 are kept free, and the unscaled ones take 2, 3, 6 and 7. Eight unscaled
// windows fill all the slots.
INSTANTIATE_TEST_SUITE_P(Rules, DlistCompilerIds,
    ::testing::Values(IdCase { "up_to_four_in_order", { false, true, false, true }, { 0, 1, 2, 3 } },
        IdCase { "eight_unscaled_in_order", { false, false, false, false, false, false, false, false },
            { 0, 1, 2, 3, 4, 5, 6, 7 } },
        IdCase { "one_scaled_of_five_keeps_slot_4", { false, false, true, false, false }, { 1, 2, 0, 3, 5 } },
        IdCase { "two_scaled_of_six_keep_slots_4_and_5", { true, false, false, true, false, false },
            { 0, 2, 3, 1, 6, 7 } },
        IdCase { "three_scaled_of_five", { true, true, false, true, false }, { 0, 1, 3, 2, 7 } }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(DlistCompiler, a_pass_through_window_gets_no_id_and_the_others_count_without_it)
{
    // The display's own pixels at the same place: a pass-through.
    Win same { { 1, 0, 0, 800, 800, 600 }, { 100, 100, 300, 200, nullptr }, { 100, 100, 300, 200, nullptr } };
    // Its base differs from the display's, so it needs an id of its own; it gets 1, because the
    // pass-through before it is not counted.
    Win other { { 1, 0, 0x1000, 800, 800, 600 }, { 0, 0, 100, 100, nullptr }, { 400, 300, 500, 400, nullptr } };
    Set s({ background(), same, other });
    // A marker value: build_attr runs a second time, and the 77 must survive it.
    s.map[1].attrid = 77; // left alone
    build_attr(s.map.data(), 3);
    EXPECT_EQ(s.map[0].vga, 0u);
    EXPECT_EQ(s.map[1].vga, 1u);
    EXPECT_EQ(s.map[2].vga, 0u);
    EXPECT_EQ(s.map[0].attrid, 0);
    EXPECT_EQ(s.map[1].attrid, 77);
    EXPECT_EQ(s.map[2].attrid, 1);

    build_dlist(3, s.dst.data());
    auto lines = read_list(0);
    ASSERT_EQ(lines[150].size(), 3u);
    EXPECT_EQ(lines[150][1].use_vga_attr(), 1u);
    EXPECT_EQ(lines[150][1].start_addr(), uint32_t(150 * 800 + 100));
    EXPECT_EQ(lines[150][0].use_vga_attr(), 0u);
}

struct PitchCase {
    int32_t pitch;
    uint32_t code;
};

void PrintTo(PitchCase const& c, std::ostream* os) { *os << "pitch " << c.pitch; }

class DlistCompilerPitch : public DlistCompiler, public ::testing::WithParamInterface<PitchCase> { };

TEST_P(DlistCompilerPitch, a_scaled_window_carries_the_code_of_its_pitch)
{
    // 100 by 50 source pixels on 200 by 100 columns and lines, against a 1:1 window of the same
    // surface. The pair shows that the pitch code depends on scaling and not just on the pitch.
    Win scaled { { 2, 0, 0, GetParam().pitch, 100, 100 }, { 0, 0, 100, 50, nullptr }, { 0, 0, 200, 100, nullptr } };
    Win flat { { 2, 0, 0, GetParam().pitch, 100, 100 }, { 0, 0, 100, 50, nullptr }, { 0, 100, 100, 150, nullptr } };
    Set s({ background(), scaled, flat });
    EXPECT_EQ(s.map[1].linear_offset, GetParam().code);
    EXPECT_EQ(s.map[2].linear_offset, 0u);
    // Source over destination size as a 16-bit fraction: 100 / 200 is 0.5, or 8000h.
    EXPECT_EQ(s.map[1].xscale, 0x8000u);
    EXPECT_EQ(s.map[1].yscale, 0x8000u);
    EXPECT_EQ(s.map[1].y_scale, 1u);
    // The pixel size less one goes into the top byte, (2 - 1) << 24, and 00400400h is the 1:2 step
    // for both directions.
    EXPECT_EQ(s.map[1].attr.word, 0x01400400u); // 1:2 both ways, 2 bytes a pixel
    EXPECT_EQ(s.map[2].attr.word, 0x01000000u);
    EXPECT_EQ(s.map[2].y_scale, 0u);
}

// For a power of two the code is its exponent less 5: 64 = 2^6 gives 1, 1024 = 2^10 gives 5,
// 1048576 = 2^20 gives 15. The last three cases get 0: 2^5 is below the range, 800 is no power of
// two, and 2^21 is above the range.
INSTANTIATE_TEST_SUITE_P(Pitches, DlistCompilerPitch,
    ::testing::Values(PitchCase { 64, 1 }, PitchCase { 512, 4 }, PitchCase { 1024, 5 }, PitchCase { 1048576, 15 },
        PitchCase { 32, 0 }, PitchCase { 800, 0 }, PitchCase { 2097152, 0 }),
    [](auto const& info) { return "pitch_" + std::to_string(info.param.pitch); });

TEST_F(DlistCompiler, more_windows_than_slots_end_the_program_with_a_message)
{
    std::vector<Win> wins;
    // Nine unscaled windows are one more than the eight slots. Being unscaled they reserve no
    // further slots, so the count alone causes the failure.
    for (int i = 0; i < 9; ++i)
        wins.push_back(window_of(false, i));
    try {
        // The exit happens inside the constructor, through build_attr; FAIL is reached only if it
        // returns.
        Set s(wins);
        FAIL() << "build_attr returned";
    } catch (pc::ProgramExit const& e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_NE(console.find("Too many display list windows"), std::string::npos) << console;
}

// ---- Spans and priorities -----------------------------------------------------------

struct SpanCase {
    char const* name;
    std::vector<std::array<int, 3>> rects; // left, right, priority; the first is the background
    std::vector<std::array<int, 3>> spans; // start, end, index of the rectangle shown
};

void PrintTo(SpanCase const& c, std::ostream* os) { *os << c.name; }

class DlistCompilerSpans : public DlistCompiler, public ::testing::WithParamInterface<SpanCase> { };

TEST_P(DlistCompilerSpans, every_column_shows_the_highest_priority_and_spans_merge)
{
    auto const& c = GetParam();
    std::vector<Mapping> maps(c.rects.size());
    std::vector<ActiveRect> rects(c.rects.size());
    for (size_t i = 0; i < c.rects.size(); ++i) {
        // The cast keeps the bit pattern, so a case's -1 becomes FFFFFFFFh, the highest priority
        // there is.
        maps[i].priority = uint32_t(c.rects[i][2]);
        rects[i] = { int16_t(c.rects[i][0]), 0, int16_t(c.rects[i][1]), 10, &maps[i], nullptr };
    }
    std::vector<std::array<int, 3>> got;
    // Room is taken before the heap watch starts, so filling the result inside the watched part
    // does not count as an allocation of the span code.
    got.reserve(32);
    heap_watch::Scope heap;
    // The first rectangle enters an empty list and becomes the background. The result must be
    // stored each time, because a span that starts at the head's column can become the new head.
    SpanList* list = nullptr;
    for (auto const& r : rects)
        list = add_span(list, &r);

    // The distance from the start of `maps` turns a span's mapping back into the index of its
    // rectangle, which is what the cases list.
    for (SpanList const* s = list; s; s = s->next)
        got.push_back({ s->start, s->end, int(s->mapping - maps.data()) });
    EXPECT_EQ(free_span_list(list), nullptr);
    auto counts = heap.finish();
    EXPECT_EQ(got, c.spans);
    EXPECT_EQ(counts.taken, counts.given_back);
}

// A rectangle shows where its priority is strictly higher, and neighbouring pieces of one window
// join. In "over_a_higher_one" the third, 50-300 with priority 3, is split around the priority 5
// span into 50-100 and 200-300. In "over_a_lower_one_merges" it swallows 100-200 and leaves a
// single span. With equal priorities the earlier one keeps 200-300, and the later one starts at
// 300.
INSTANTIATE_TEST_SUITE_P(Cases, DlistCompilerSpans,
    ::testing::Values(SpanCase { "inside", { { 0, 800, 0 }, { 100, 200, 1 } },
                          { { 0, 100, 0 }, { 100, 200, 1 }, { 200, 800, 0 } } },
        SpanCase { "lower_priority_inside_changes_nothing", { { 0, 800, 5 }, { 100, 200, 1 } }, { { 0, 800, 0 } } },
        SpanCase { "equal_priority_first_keeps", { { 0, 800, 0 }, { 100, 300, 2 }, { 200, 400, 2 } },
            { { 0, 100, 0 }, { 100, 300, 1 }, { 300, 400, 2 }, { 400, 800, 0 } } },
        SpanCase { "same_start_as_head", { { 0, 800, 0 }, { 0, 200, 1 } }, { { 0, 200, 1 }, { 200, 800, 0 } } },
        SpanCase { "to_the_line_end", { { 0, 800, 0 }, { 600, 800, 1 } }, { { 0, 600, 0 }, { 600, 800, 1 } } },
        SpanCase { "over_a_higher_one", { { 0, 800, 0 }, { 100, 200, 5 }, { 50, 300, 3 } },
            { { 0, 50, 0 }, { 50, 100, 2 }, { 100, 200, 1 }, { 200, 300, 2 }, { 300, 800, 0 } } },
        SpanCase { "over_a_lower_one_merges", { { 0, 800, 0 }, { 100, 200, 1 }, { 50, 300, 3 } },
            { { 0, 50, 0 }, { 50, 300, 2 }, { 300, 800, 0 } } },
        SpanCase { "starting_where_one_ends", { { 0, 800, 0 }, { 100, 200, 1 }, { 200, 300, 2 } },
            { { 0, 100, 0 }, { 100, 200, 1 }, { 200, 300, 2 }, { 300, 800, 0 } } },
        SpanCase { "ending_where_one_starts", { { 0, 800, 0 }, { 300, 400, 1 }, { 100, 300, 2 } },
            { { 0, 100, 0 }, { 100, 300, 2 }, { 300, 400, 1 }, { 400, 800, 0 } } },
        SpanCase { "covering_several_exactly", { { 0, 800, 0 }, { 100, 200, 1 }, { 200, 300, 2 }, { 100, 300, 3 } },
            { { 0, 100, 0 }, { 100, 300, 3 }, { 300, 800, 0 } } },
        SpanCase { "unsigned_priorities", { { 0, 800, 0 }, { 100, 200, -1 }, { 150, 250, 7 } },
            { { 0, 100, 0 }, { 100, 200, 1 }, { 200, 250, 2 }, { 250, 800, 0 } } }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(DlistCompiler, rectangles_sort_by_top_then_left_keeping_ties_in_array_order)
{
    std::vector<D_RECT> r = {
        { 5, 10, 6, 11, nullptr },
        { 0, 0, 1, 1, nullptr },
        { 5, 10, 7, 12, nullptr },
        { 2, 10, 3, 11, nullptr },
        { 0, 0, 9, 9, nullptr },
        { 9, 3, 10, 4, nullptr },
    };
    std::vector<D_RECT*> p;
    for (auto& x : r)
        p.push_back(&x);
    sort_rects(int16_t(p.size()), p.data());
    // Tops 0, 0, 3, 10, 10, 10. Among the last three the left edge 2 goes before 5, and the two
    // pairs with equal corners, 1 and 4 as well as 0 and 2, stay in array order.
    std::vector<D_RECT*> want = { &r[1], &r[4], &r[5], &r[3], &r[0], &r[2] };
    EXPECT_EQ(p, want);
}

TEST_F(DlistCompiler, the_active_list_keeps_its_head_and_orders_the_rest)
{
    D_RECT head { 0, 5, 800, 600, nullptr }, a { 10, 7, 20, 20, nullptr }, b { 5, 0, 20, 20, nullptr },
        c { 3, 7, 20, 20, nullptr };
    std::vector<int> order;
    order.reserve(8);
    heap_watch::Scope heap;
    // The first rectangle activated becomes the head, which is where the background belongs.
    ActiveRect* list = activate(nullptr, &head);
    list = activate(list, &a);
    list = activate(list, &b);
    list = activate(list, &c);
    for (ActiveRect* n = list; n; n = n->next)
        order.push_back(n->xmin * 100 + n->ymin);
    ActiveRect* second = list->next;
    list = deactivate(list, list); // the head goes: its successor leads
    bool successor_leads = list == second;
    // Empties the list by removing the second node while there is one and the head at the end, so
    // removal is tried both behind the head and on the last node.
    while (list)
        list = deactivate(list, list->next ? list->next : list);
    auto counts = heap.finish();
    EXPECT_EQ(order, (std::vector<int> { 5, 500, 307, 1007 }));
    EXPECT_TRUE(successor_leads);
    EXPECT_EQ(counts.taken, 4);
    EXPECT_EQ(counts.given_back, 4);
}

// ---- The layouts of the tests, through the programming entries ---------------------

struct LayoutCase {
    char const* name;
    int bytes; // 0: the fixed layout
    int windows;
    size_t entries;
    size_t max_spans;
};

void PrintTo(LayoutCase const& c, std::ostream* os) { *os << c.name; }

class DlistCompilerLayouts : public DlistCompiler, public ::testing::WithParamInterface<LayoutCase> {
protected:
    // The two programming entries place their lists in different banks, so the test below has to
    // pick its base by the same `bytes == 0` rule.
    void compile(LayoutCase const& c)
    {
        if (c.bytes == 0) {
            simple_dlist_mode(int16_t(c.windows));
        } else {
            // Each pair is a row of the window table and a priority; here both rise together, so
            // later rows lie on top.
            static MAP_SPEC const in_order[5] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 } };
            create_dlist_mode(in_order, 5, int16_t(c.bytes));
        }
    }
};

// The expected attribute word of a window: its pixel size and, when doubled, 1:2.
uint32_t expected_attr(Window const& w) { return (uint32_t(w.bpp - 1) << 24) | (w.doubled() ? 0x00400400u : 0u); }

TEST_P(DlistCompilerLayouts, each_line_fetches_what_the_windows_show_and_the_heap_is_empty_after)
{
    auto const& c = GetParam();
    // An independent description of the same windows. It is built before the heap watch starts, so
    // its own allocations are not counted.
    std::vector<Window> windows = c.bytes == 0 ? dlist_test::fixed_layout(c.windows)
                                               : dlist_test::ordered_layout(c.bytes);
    uint32_t const base = c.bytes == 0 ? 0x1F0000 : 0xD0000;

    heap_watch::Scope heap;
    compile(c);
    auto counts = heap.finish();
    EXPECT_EQ(counts.taken, counts.given_back);
    // Spans go back at the end of each band: at most the reference array, the
    // active rectangles and one band's spans (with the span being entered).
    EXPECT_LE(counts.peak, 1 + c.windows + (2 * c.windows - 1) + 1);
    EXPECT_EQ(dl_base, base);

    auto lines = read_list(base);
    ASSERT_EQ(lines.size(), 600u);
    EXPECT_EQ(entries(lines), c.entries);
    size_t max_spans = 0;
    // -1 means that no span of the window has been met yet; the first span sets the slot and later
    // ones must agree with it.
    std::vector<int> slot_of(windows.size(), -1);
    for (int y = 0; y < 600; ++y) {
        // The expected spans of the line, computed from the window rectangles rather than from the
        // compiler's own span lists.
        auto runs = dlist_test::line_runs(windows, y);
        Line const& line = lines[size_t(y)];
        max_spans = std::max(max_spans, line.size());
        ASSERT_EQ(line.size(), runs.size()) << "line " << y;
        for (size_t k = 0; k < runs.size(); ++k) {
            Window const& w = windows[size_t(runs[k].window)];
            DLIST const& e = line[k];
            SCOPED_TRACE("line " + std::to_string(y) + " span " + std::to_string(k));
            EXPECT_EQ(e.start_addr(), w.source_address(runs[k].start, y));
            int len = runs[k].end - runs[k].start;
            // A doubled window shows each source pixel twice, so an odd width rounds up: 5 columns
            // need 3 pixels, of which the last is shown once.
            int fetched = w.doubled() ? (len + 1) / 2 : len;
            EXPECT_EQ(e.span_length(), uint32_t(fetched * w.bpp - 1));
            EXPECT_EQ(e.eos(), k + 1 == runs.size());
            // These two masks cover bits that have to stay zero in the words of an entry.
            EXPECT_EQ(e.word0 & 0x88000000u, 0u);
            EXPECT_EQ(e.word1 & 0x803F0000u, 0u);
            EXPECT_EQ(e.linear_offset(), w.doubled() ? (w.pitch == 512 ? 4u : 5u) : 0u);
            EXPECT_EQ(attr_word(base, e.attr_id()), expected_attr(w));
            // One slot per window, whatever line it is on.
            if (slot_of[size_t(runs[k].window)] < 0)
                slot_of[size_t(runs[k].window)] = int(e.attr_id());
            EXPECT_EQ(slot_of[size_t(runs[k].window)], int(e.attr_id()));
        }
    }
    EXPECT_EQ(max_spans, c.max_spans);
    // A doubled window's companion slot (id + 4) stays free.
    for (size_t w = 0; w < windows.size(); ++w) {
        // Only doubled windows reserve a second slot; for a plain window, id + 4 may belong to
        // another one.
        if (!windows[w].doubled())
            continue;
        for (size_t o = 0; o < windows.size(); ++o)
            EXPECT_NE(slot_of[o], slot_of[w] + 4);
    }
}

// Each line has at least one entry for the background. The 630 entries of "background_and_label"
// are 600 plus 15 lines on which the label splits the background and adds two. The five-window
// cases share one count, because the pixel size changes how much a span fetches but not where it
// starts or ends.
INSTANTIATE_TEST_SUITE_P(Layouts, DlistCompilerLayouts,
    ::testing::Values(LayoutCase { "seven_windows", 0, 7, 2405, 5 },
        LayoutCase { "background_and_label", 0, 2, 630, 3 }, LayoutCase { "five_windows_1_byte", 1, 5, 1097, 3 },
        LayoutCase { "five_windows_2_bytes", 2, 5, 1097, 3 }, LayoutCase { "five_windows_3_bytes", 3, 5, 1097, 3 }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(DlistCompiler, the_doubled_window_of_the_one_byte_screen_has_the_known_words)
{
    static MAP_SPEC const in_order[5] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 } };
    create_dlist_mode(in_order, 5, 1);
    EXPECT_EQ(window.segsel1, 0xDD);
    EXPECT_EQ(window.segsel2, 0x00);
    // With five windows the doubled one is numbered first and takes slot 0, so the background
    // moves to slot 1. That is the 1 in the top digit of 10057800h below.
    EXPECT_EQ(attr_word(0xD0000, 0), 0x00400400u);
    auto lines = read_list(0xD0000);
    ASSERT_EQ(lines[200].size(), 2u);
    EXPECT_EQ(lines[200][0].word0, 0x10057800u);
    // 18Fh is 399, the 400 background columns on the left.
    EXPECT_EQ(lines[200][0].word1, 0x0000018Fu);
    EXPECT_EQ(lines[200][1].word0, 0x04000000u);
    // C7h is 199: 200 source bytes fill the 400 columns on the right. The upper half carries pitch
    // code 4, for 512.
    EXPECT_EQ(lines[200][1].word1, 0x100000C7u);
    // Source lines 0, 0, 1, 1, ... down the window.
    for (int y = 200; y < 500; ++y)
        EXPECT_EQ(lines[size_t(y)][1].start_addr(), uint32_t((y - 200) / 2 * 512)) << y;
    EXPECT_EQ(lines[201][1].start_addr(), 0u);
    EXPECT_EQ(lines[202][1].start_addr(), 512u);
}

TEST_F(DlistCompiler, the_fixed_layout_list_lies_at_1f0000h_behind_its_words)
{
    simple_dlist_mode(7);
    // Both ports hold the same bank for reading and writing: Fh for the low four bits and 1 for
    // the high ones, bank 1Fh.
    EXPECT_EQ(window.segsel1, 0xFF);
    // The seven windows use slots 0-6. Slot 7 has to read 0 rather than the A5h fill, so the
    // compiler must write the unused slot too.
    EXPECT_EQ(window.segsel2, 0x11);
    // Ids 0..6 in window order, one byte per pixel except windows 3-5.
    std::vector<uint32_t> want = { 0, 0, 0, 0x01000000, 0x02000000, 0x03000000, 0, 0 };
    for (uint32_t slot = 0; slot < 8; ++slot)
        EXPECT_EQ(attr_word(0x1F0000, slot), want[slot]) << slot;
}

TEST_F(DlistCompiler, a_failed_allocation_anywhere_ends_the_program_with_the_message)
{
    // A first run without failures finds how many allocations there are; the loop then repeats the
    // compile and makes a different one fail each time.
    heap_watch::Scope count_run;
    simple_dlist_mode(7);
    int64_t total = count_run.finish().taken;
    // Keeps the loop below from passing with nothing to do.
    ASSERT_GT(total, 10);
    for (int64_t k = 0; k < total; ++k) {
        console.clear();
        // Stays -1 if the compile returns normally, so a failed allocation that goes unnoticed is
        // reported.
        int status = -1;
        {
            // The program ends in the middle of the compile: what it held is
            // left behind on purpose (DOS takes it back at exit).
            [[maybe_unused]] LeftBehind left_behind;
            // Makes allocation number k, counted from 0, fail. The inner block ends this watch
            // before the assertions run, so their own allocations are not touched.
            heap_watch::Scope failing(k);
            try {
                simple_dlist_mode(7);
            } catch (pc::ProgramExit const& e) {
                status = e.status;
            }
        }
        // This exit has status 0, unlike the 1 for too many windows.
        ASSERT_EQ(status, 0) << "allocation " << k;
        EXPECT_EQ(console, "\r\nERROR! Cannot allocate required memory!!\r\nProgram ended.") << "allocation " << k;
    }
}

TEST_F(DlistCompiler, the_fixed_layout_compiles_with_the_screen_off_then_programs_the_engine)
{
    simple_dlist_mode(7);
    // 3C5=21 turns the screen off by setting bit 5 of the clocking mode, and 3C5=01 restores the
    // value read before, after the list is written. The engine's ports follow. 1280h and 1281h
    // take the list's address in KB, low byte first: 1F0000h >> 10 = 7C0h, hence C0 and 07.
    std::vector<std::string> want = { "3C4=01", "3C5=21", "3CD=FF", "3CB=11", "mem", "3C5=01", "1258=80", "1280=C0",
        "1281=07", "1246=02" };
    EXPECT_EQ(window.events, want);
}

TEST_F(DlistCompiler, the_ordered_layout_compiles_while_the_display_runs_then_programs_the_engine)
{
    static MAP_SPEC const in_order[5] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 } };
    create_dlist_mode(in_order, 5, 3);
    // No access to 3C4h or 3C5h appears, so the screen stays on. The address is again in KB:
    // D0000h >> 10 = 340h, written as 40 and 03.
    std::vector<std::string> want = { "3CD=DD", "3CB=00", "mem", "1258=80", "1259=00", "1280=40", "1281=03",
        "1246=02" };
    EXPECT_EQ(window.events, want);
}

TEST_F(DlistCompiler, a_pixel_size_other_than_2_or_3_selects_the_one_byte_sources)
{
    static MAP_SPEC const in_order[5] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 } };
    create_dlist_mode(in_order, 5, 1);
    // A copy of the whole 64 KB bank, words, list and untouched fill included, so the comparison
    // below also catches a list of another length.
    std::vector<uint8_t> one(window.mem.begin() + 0xD0000, window.mem.begin() + 0xE0000);
    for (int16_t bytes : { 0, 4 }) {
        // Restores the fill, otherwise the list left by the previous run could make a compile that
        // writes nothing pass.
        std::fill(window.mem.begin() + 0xD0000, window.mem.begin() + 0xE0000, 0xA5);
        create_dlist_mode(in_order, 5, bytes);
        EXPECT_TRUE(std::equal(one.begin(), one.end(), window.mem.begin() + 0xD0000)) << bytes;
    }
}

TEST_F(DlistCompiler, the_map_spec_order_and_priorities_decide_which_window_shows)
{
    // The 1:1 window (table row 3) given the lowest priority but one, the
    // expanded one the highest; the background keeps priority 0.
    static MAP_SPEC const in_order[3] = { { 0, 0 }, { 3, 1 }, { 2, 9 } };
    create_dlist_mode(in_order, 3, 1);
    auto lines = read_list(0xD0000);
    ASSERT_EQ(lines.size(), 600u);
    EXPECT_EQ(entries(lines), 150u * 2 + 50 + 300 * 2 + 100);
    EXPECT_EQ(lines[0][0].start_addr(), 0u); // the 1:1 window at the origin
    EXPECT_EQ(lines[0][0].span_length(), 199u);
    EXPECT_EQ(lines[560].size(), 1u);                 // no label window asked for
    EXPECT_EQ(lines[250][1].start_addr(), 25u * 512); // the expanded window, source line 25
}

// Random overlapping 1:1 windows of 1-4 bytes a pixel on a grid of shared
// edges, distinct priorities in random order: every column of every line
// fetches the pixel of the top window.
TEST_F(DlistCompiler, random_window_sets_give_every_column_the_top_window)
{
    // A fixed seed, so each run tests the same sets and a failing trial number can be reproduced.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // Takes the upper bits, because the low bits of such a generator repeat after short
        // periods.
        return (seed >> 16) % n;
    };
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // One to seven windows and the background make at most eight, the number of slots; as none
        // is scaled, no slot is lost to a companion.
        int n = 1 + int(next(7));
        // The background has priority 0 and covers the whole display, so each column has at least
        // one window to show.
        std::vector<Window> ref = { { 1, 0x300000, 0, { 0, 0, 800, 600 }, { 0, 0, 800, 600 }, 0 } };
        std::vector<uint32_t> prio(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            prio[size_t(i)] = uint32_t(i + 1);
        // A Fisher-Yates shuffle of 1..n: priorities stay distinct and above the background's, so
        // the top window is never in doubt.
        for (int i = n - 1; i > 0; --i)
            std::swap(prio[size_t(i)], prio[next(uint32_t(i + 1))]);
        for (int i = 0; i < n; ++i) {
            // Edges lie on a 50-pixel grid so that windows often share them, which exercises the
            // cases where spans start or end together. The right and bottom edges are clipped to
            // 800 by 600.
            int l = 50 * int(next(16)), t = 50 * int(next(12));
            int r = std::min(800, l + 50 * (1 + int(next(8)))), b = std::min(600, t + 50 * (1 + int(next(6))));
            int bpp = 1 + int(next(4));
            // A source offset of up to 3 pixels and lines makes source and display coordinates
            // differ, so mixing them up changes the address.
            int sl = int(next(4)), st = int(next(4));
            ref.push_back({ bpp, 0x10000u * uint32_t(i + 1), int32_t(1024 * bpp),
                { sl, st, sl + r - l, st + b - t }, { l, t, r, b }, prio[size_t(i)] });
        }

        std::vector<Win> wins;
        for (auto const& w : ref)
            wins.push_back({ { int16_t(w.bpp), 0, w.base, w.pitch, 800, 600 },
                { int16_t(w.src.left), int16_t(w.src.top), int16_t(w.src.right), int16_t(w.src.bottom), nullptr },
                { int16_t(w.dst.left), int16_t(w.dst.top), int16_t(w.dst.right), int16_t(w.dst.bottom),
                    nullptr } });
        std::vector<uint32_t> priorities;
        for (auto const& w : ref)
            priorities.push_back(w.priority);
        Set s(wins, priorities);
        std::vector<int> window_of_slot(8, -1);
        // Each window here has an id, since no base is 0 and so none can be a pass-through of the
        // display.
        for (size_t i = 0; i < s.map.size(); ++i)
            window_of_slot[size_t(s.map[i].attrid)] = int(i);

        heap_watch::Scope heap;
        build_dlist(int16_t(s.dst.size()), s.dst.data());
        auto counts = heap.finish();
        ASSERT_EQ(counts.taken, counts.given_back);

        auto lines = read_list(0);
        ASSERT_EQ(lines.size(), 600u);
        for (int y = 0; y < 600; ++y) {
            int x = 0;
            int mismatches = 0;
            for (DLIST const& e : lines[size_t(y)]) {
                int w = window_of_slot[e.attr_id()];
                ASSERT_GE(w, 0);
                int bpp = ref[size_t(w)].bpp;
                // A span must fetch whole pixels; otherwise the division below would hide the
                // remainder.
                ASSERT_EQ((e.span_length() + 1) % uint32_t(bpp), 0u);
                int len = int(e.span_length() + 1) / bpp;
                for (int i = 0; i < len; ++i, ++x) {
                    // A line that is too long stops here with x still at 800, so it is the
                    // mismatch count that reports it and not the check of x.
                    if (x >= 800) {
                        ++mismatches;
                        break;
                    }
                    // Searches all the windows for the highest priority at this column, with no
                    // spans involved, as an independent answer to compare with.
                    int want = -1;
                    for (int k = 0; k < int(ref.size()); ++k)
                        if (ref[size_t(k)].dst.contains(x, y)
                            && (want < 0 || ref[size_t(k)].priority > ref[size_t(want)].priority))
                            want = k;
                    uint32_t got_addr = e.start_addr() + uint32_t(i * bpp);
                    // Both the window and the byte address must agree: the slot alone would not
                    // reveal a span that starts at the wrong source column.
                    if (w != want || got_addr != ref[size_t(want)].source_address(x, y))
                        ++mismatches;
                }
            }
            EXPECT_EQ(x, 800) << "line " << y;
            EXPECT_EQ(mismatches, 0) << "line " << y;
            // The first bad line ends the trial, so one fault does not produce hundreds of
            // reports.
            if (mismatches != 0 || x != 800)
                break;
        }
    }
}

} // namespace
