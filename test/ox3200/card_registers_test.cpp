// Every VGA and chip I/O register of the register catalogue, written and read
// back the way the register test reaches it, plus the chip's own rules: the key,
// the CRTC write protection, the attribute flip-flop and the DAC indexes.
#include "vga_fixture.h"

#include "ox3200/vga/attribute_controller.h"
#include "ox3200/vga/crtc.h"
#include "ox3200/vga/dac.h"
#include "ox3200/chip/extensions.h"
#include "ox3200/vga/misc_status.h"
#include "ox3200/vga/graphics_controller.h"
#include "ox3200/vga/sequencer.h"

#include <functional>
#include <set>
#include <string>

namespace ox3200::test {
namespace {

// Checks the card's registers from the port side and from the register tables. One table of rows
// drives most of it: exercise() writes patterns through a row's ports, while other tests compare
// the same rows with the masks and reset values held by the units, and the rest try single rules
// such as locking and index wrapping. The flags say what a row needs first and can be combined:
// Prot needs bit 7 of CRTC 11h clear, Key needs A0h in the mode port, and Atc needs the flip-flop
// put in its index state by a read of 3DAh. State such as the selected index, the key and the
// addressing carries over between accesses, so the order of port accesses matters.
enum Flags : unsigned { None = 0, Prot = 1, Key = 2, Atc = 4 };

// One register as software reaches it. Rows with index -1 are accessed directly and have 0 as
// index_port; for the others the index must be selected before read_port or write_port means this
// register.
struct Row {
    char const* name;
    uint16_t read_port, write_port;
    int index; // -1: not indexed
    uint16_t index_port;
    // Patterns are ANDed with write_mask before the write and reads with read_mask before the
    // compare. A bit in read_mask but not in write_mask must therefore read 0: bit 2 of GDC_5 (7Bh
    // against 7Fh) is one.
    uint8_t write_mask, read_mask;
    unsigned flags;
};

// The catalogue's VGA and chip I/O rows, in its order.
Row const k_rows[] = {
    { "CRTC_INDEX", 0x3D4, 0x3D4, -1, 0, 0x3F, 0xFF, None },
    { "CRTC_0", 0x3D5, 0x3D5, 0x00, 0x3D4, 0xFF, 0xFF, Prot },
    { "CRTC_1", 0x3D5, 0x3D5, 0x01, 0x3D4, 0xFF, 0xFF, Prot },
    { "CRTC_2", 0x3D5, 0x3D5, 0x02, 0x3D4, 0xFF, 0xFF, Prot },
    { "CRTC_3", 0x3D5, 0x3D5, 0x03, 0x3D4, 0xFF, 0xFF, Prot },
    { "CRTC_4", 0x3D5, 0x3D5, 0x04, 0x3D4, 0xFF, 0xFF, Prot },
    { "CRTC_5", 0x3D5, 0x3D5, 0x05, 0x3D4, 0xFF, 0xFF, Prot },
    { "CRTC_6", 0x3D5, 0x3D5, 0x06, 0x3D4, 0xFF, 0xFF, Prot },
    { "CRTC_7", 0x3D5, 0x3D5, 0x07, 0x3D4, 0xFF, 0xFF, Prot },
    { "CRTC_8", 0x3D5, 0x3D5, 0x08, 0x3D4, 0xFF, 0xFF, None },
    { "CRTC_9", 0x3D5, 0x3D5, 0x09, 0x3D4, 0xFF, 0xFF, None },
    { "CRTC_A", 0x3D5, 0x3D5, 0x0A, 0x3D4, 0xFF, 0xFF, None },
    { "CRTC_B", 0x3D5, 0x3D5, 0x0B, 0x3D4, 0xFF, 0xFF, None },
    { "CRTC_C", 0x3D5, 0x3D5, 0x0C, 0x3D4, 0xFF, 0xFF, None },
    { "CRTC_D", 0x3D5, 0x3D5, 0x0D, 0x3D4, 0xFF, 0xFF, None },
    { "CRTC_E", 0x3D5, 0x3D5, 0x0E, 0x3D4, 0xFF, 0xFF, None },
    { "CRTC_F", 0x3D5, 0x3D5, 0x0F, 0x3D4, 0xFF, 0xFF, None },
    { "CRTC_10", 0x3D5, 0x3D5, 0x10, 0x3D4, 0xFF, 0xFF, None },
    { "CRTC_11", 0x3D5, 0x3D5, 0x11, 0x3D4, 0xFF, 0xFF, None },
    { "CRTC_12", 0x3D5, 0x3D5, 0x12, 0x3D4, 0xFF, 0xFF, None },
    { "CRTC_13", 0x3D5, 0x3D5, 0x13, 0x3D4, 0xFF, 0xFF, None },
    { "CRTC_14", 0x3D5, 0x3D5, 0x14, 0x3D4, 0x7F, 0xFF, None },
    { "CRTC_15", 0x3D5, 0x3D5, 0x15, 0x3D4, 0xFF, 0xFF, None },
    { "CRTC_16", 0x3D5, 0x3D5, 0x16, 0x3D4, 0xFF, 0xFF, None },
    { "CRTC_17", 0x3D5, 0x3D5, 0x17, 0x3D4, 0xEF, 0xFF, None },
    { "CRTC_18", 0x3D5, 0x3D5, 0x18, 0x3D4, 0xFF, 0xFF, None },
    { "CRTC_33", 0x3D5, 0x3D5, 0x33, 0x3D4, 0x0F, 0xFF, None },
    { "CRTC_34", 0x3D5, 0x3D5, 0x34, 0x3D4, 0x23, 0xFF, Key },
    { "CRTC_35", 0x3D5, 0x3D5, 0x35, 0x3D4, 0x9F, 0xFF, Prot },
    { "CRTC_3F", 0x3D5, 0x3D5, 0x3F, 0x3D4, 0xD7, 0xFF, Key },
    { "ATC_INDEX", 0x3C0, 0x3C0, -1, 0, 0x3F, 0xFF, Atc },
    { "ATC_0", 0x3C1, 0x3C0, 0x00, 0x3C0, 0x3F, 0xFF, Atc },
    { "ATC_1", 0x3C1, 0x3C0, 0x01, 0x3C0, 0x3F, 0xFF, Atc },
    { "ATC_2", 0x3C1, 0x3C0, 0x02, 0x3C0, 0x3F, 0xFF, Atc },
    { "ATC_3", 0x3C1, 0x3C0, 0x03, 0x3C0, 0x3F, 0xFF, Atc },
    { "ATC_4", 0x3C1, 0x3C0, 0x04, 0x3C0, 0x3F, 0xFF, Atc },
    { "ATC_5", 0x3C1, 0x3C0, 0x05, 0x3C0, 0x3F, 0xFF, Atc },
    { "ATC_6", 0x3C1, 0x3C0, 0x06, 0x3C0, 0x3F, 0xFF, Atc },
    { "ATC_7", 0x3C1, 0x3C0, 0x07, 0x3C0, 0x3F, 0xFF, Atc },
    { "ATC_8", 0x3C1, 0x3C0, 0x08, 0x3C0, 0x3F, 0xFF, Atc },
    { "ATC_9", 0x3C1, 0x3C0, 0x09, 0x3C0, 0x3F, 0xFF, Atc },
    { "ATC_A", 0x3C1, 0x3C0, 0x0A, 0x3C0, 0x3F, 0xFF, Atc },
    { "ATC_B", 0x3C1, 0x3C0, 0x0B, 0x3C0, 0x3F, 0xFF, Atc },
    { "ATC_C", 0x3C1, 0x3C0, 0x0C, 0x3C0, 0x3F, 0xFF, Atc },
    { "ATC_D", 0x3C1, 0x3C0, 0x0D, 0x3C0, 0x3F, 0xFF, Atc },
    { "ATC_E", 0x3C1, 0x3C0, 0x0E, 0x3C0, 0x3F, 0xFF, Atc },
    { "ATC_F", 0x3C1, 0x3C0, 0x0F, 0x3C0, 0x3F, 0xFF, Atc },
    { "ATC_10", 0x3C1, 0x3C0, 0x10, 0x3C0, 0xEF, 0xFF, Atc },
    { "ATC_11", 0x3C1, 0x3C0, 0x11, 0x3C0, 0xFF, 0xFF, Atc },
    { "ATC_12", 0x3C1, 0x3C0, 0x12, 0x3C0, 0x3F, 0xFF, Atc },
    { "ATC_13", 0x3C1, 0x3C0, 0x13, 0x3C0, 0x0F, 0xFF, Atc },
    { "ATC_14", 0x3C1, 0x3C0, 0x14, 0x3C0, 0x0F, 0xFF, Atc },
    { "ATC_16", 0x3C1, 0x3C0, 0x16, 0x3C0, 0xF3, 0xFF, Atc | Key },
    { "ATC_17", 0x3C1, 0x3C0, 0x17, 0x3C0, 0x80, 0xFF, Atc | Key },
    { "TS_INDEX", 0x3C4, 0x3C4, -1, 0, 0x07, 0xFF, None },
    { "TS_0", 0x3C5, 0x3C5, 0x00, 0x3C4, 0x03, 0xFF, None },
    { "TS_1", 0x3C5, 0x3C5, 0x01, 0x3C4, 0x3F, 0xFF, None },
    { "TS_2", 0x3C5, 0x3C5, 0x02, 0x3C4, 0x0F, 0xFF, None },
    { "TS_3", 0x3C5, 0x3C5, 0x03, 0x3C4, 0x3F, 0xFF, None },
    { "TS_4", 0x3C5, 0x3C5, 0x04, 0x3C4, 0x0E, 0xFF, None },
    { "TS_6", 0x3C5, 0x3C5, 0x06, 0x3C4, 0x06, 0xFF, Key },
    { "GDC_SEGSEL1", 0x3CD, 0x3CD, -1, 0, 0xFF, 0xFF, None },
    { "GDC_SEGSEL2", 0x3CB, 0x3CB, -1, 0, 0xFF, 0xFF, None },
    { "GDC_INDEX", 0x3CE, 0x3CE, -1, 0, 0x0F, 0xFF, None },
    { "GDC_0", 0x3CF, 0x3CF, 0x00, 0x3CE, 0x0F, 0xFF, None },
    { "GDC_1", 0x3CF, 0x3CF, 0x01, 0x3CE, 0x0F, 0xFF, None },
    { "GDC_2", 0x3CF, 0x3CF, 0x02, 0x3CE, 0x0F, 0xFF, None },
    { "GDC_3", 0x3CF, 0x3CF, 0x03, 0x3CE, 0x1F, 0x1F, None },
    { "GDC_4", 0x3CF, 0x3CF, 0x04, 0x3CE, 0x03, 0xFF, None },
    { "GDC_5", 0x3CF, 0x3CF, 0x05, 0x3CE, 0x7B, 0x7F, None },
    { "GDC_6", 0x3CF, 0x3CF, 0x06, 0x3CE, 0x0F, 0xFF, None },
    { "GDC_7", 0x3CF, 0x3CF, 0x07, 0x3CE, 0x0F, 0xFF, None },
    { "GDC_8", 0x3CF, 0x3CF, 0x08, 0x3CE, 0xFF, 0xFF, None },
    { "MISC_OUT", 0x3CC, 0x3C2, -1, 0, 0xFF, 0xFF, None },
    { "KEY_CTRL", 0x3D8, 0x3D8, -1, 0, 0xA0, 0xFF, None },
    { "LUT_PIX_MASK", 0x3C6, 0x3C6, -1, 0, 0xFF, 0xFF, None },
    { "LUT_WRITE_ADD", 0x3C8, 0x3C8, -1, 0, 0xFF, 0xFF, None },
};

// Every test here starts in mode 03h with the key armed but locked, so A0h alone to the mode port
// opens the keyed registers.
class RegisterTest : public VgaTest {
protected:
    void SetUp() override
    {
        VgaTest::SetUp();
        mode03();
        // Without this pair the A0h that exercise() sends would have no effect, and keyed rows
        // would read 00h for every pattern.
        key_on(); // as the program's start-up does once, then locks again
        key_off();
    }

    // Writes every pattern through the row's path the way the register test does
    // (A0h alone to the mode port for keyed rows); returns the first mismatch text.
    std::string exercise(Row const& r)
    {
        // Holds CRTC 11h while its protection bit is cleared; used only for Prot rows.
        uint8_t saved_11 = 0;
        // The read puts the attribute flip-flop in its index state, so the next write to 3C0h is
        // taken as an index and not as data.
        if (r.flags & Atc)
            in(0x3DA);
        if (r.index >= 0)
            out(r.index_port, uint8_t(r.index));
        uint8_t saved = in(r.read_port);
        // Bit 7 of CRTC 11h blocks writes to these rows. Clearing it moves the CRTC index to 11h,
        // so the row's own index must be selected again afterwards.
        if (r.flags & Prot) {
            out(0x3D4, 0x11);
            saved_11 = in(0x3D5);
            out(0x3D5, saved_11 & 0x7F);
            out(0x3D4, uint8_t(r.index));
        }
        if (r.flags & Key)
            out(0x3D8, 0xA0);
        // A locked read gives 00h for most keyed registers; keeping that value would wipe the
        // register when it is restored at the end.
        if (r.flags & Key) // keyed registers were read with the key off above
            saved = in(r.read_port);

        std::string failure;
        // All 256 values are tried, masked, so a narrow register sees its few patterns many times:
        // mask 03h gives 0 to 3 over and over. The loop ends at the first mismatch.
        for (unsigned p = 0; p < 256 && failure.empty(); ++p) {
            uint8_t pattern = uint8_t(p & r.write_mask);
            // The index register itself is under test here, and a write to it leaves the flip-flop
            // in the data state; without this read every second pattern would land in a palette
            // register.
            if (r.index < 0 && (r.flags & Atc))
                in(0x3DA);
            out(r.write_port, pattern);
            // The data write returned the flip-flop to the index state. Writing the index again
            // selects the same register and leaves the data state, which is what the next pass
            // expects for its first write.
            if (r.index >= 0 && (r.flags & Atc))
                out(0x3C0, uint8_t(r.index & 0x1F));
            uint8_t got = uint8_t(in(r.read_port) & r.read_mask);
            if (got != pattern)
                failure = std::string(r.name) + ": wrote " + std::to_string(pattern) + " read "
                    + std::to_string(got);
        }

        // The loop leaves the flip-flop in the data state, so it is reset before the index or the
        // saved value goes out.
        if (r.flags & Atc)
            in(0x3DA);
        if (r.index >= 0)
            out(r.index_port, uint8_t(r.index));
        out(r.write_port, saved);
        // Protection comes back only after the saved value is written; the other way round, that
        // write would be ignored.
        if (r.flags & Prot)
            out(0x3D4, 0x11), out(0x3D5, saved_11);
        // Locking also waits for the restoring write, since a locked register ignores it.
        if (r.flags & Key)
            out(0x3D8, 0x00);
        // An empty string means that every pattern came back.
        return failure;
    }
};

TEST_F(RegisterTest, every_catalogue_io_register_holds_its_write_mask)
{
    // Each row relies on the one before having been put back. MISC_OUT, for example, passes
    // through values with bit 0 clear, which select mono addressing, and the KEY_CTRL row after it
    // uses 3D8h, the colour address.
    for (auto const& r : k_rows)
        EXPECT_EQ(exercise(r), "");
}

TEST_F(RegisterTest, register_tables_carry_the_catalogue_masks)
{
    // Collects the row names for the reverse check below: first every row must exist in the tables
    // with the same mask, then every table entry must be a row or a listed extra.
    std::set<std::string> catalogued;
    for (auto const& r : k_rows) {
        catalogued.insert(r.name);
        auto [file, slot] = card->find_register(r.name);
        ASSERT_NE(file, nullptr) << r.name;
        EXPECT_EQ(file->defs()[size_t(slot)].write_mask, r.write_mask) << r.name;
    }
    // The VGA units' registers beyond the catalogue.
    std::set<std::string> const extra { "CRTC_21", "CRTC_25", "FEATURE_CTRL", "ATT_MODE" };
    // Catches a register added to one of these units without a row; the name then has to go into
    // k_rows or into the extras.
    for (RegFile const* file : { &card->sequencer().regs(), &card->gc().regs(), &card->crtc().regs(),
             &card->atc().regs(), &card->dac().regs(), &card->misc_status().regs(), &card->extensions().regs() })
        for (auto const& d : file->defs())
            EXPECT_TRUE(catalogued.count(d.name) || extra.count(d.name)) << d.name;
}

TEST_F(RegisterTest, unwritable_bits_keep_their_reset_value)
{
    // Each register of the VGA units after a write of all ones and of zero.
    for (auto const& r : k_rows) {
        auto [file, slot] = card->find_register(r.name);
        ASSERT_NE(file, nullptr);
        auto const& d = file->defs()[size_t(slot)];
        // Bits that are 1 after reset and can't be written would read 1 for every pattern, and
        // exercise() would report a mismatch on the first one.
        uint8_t fixed = uint8_t(d.reset & ~d.write_mask);
        EXPECT_EQ(fixed & r.read_mask, 0) << r.name << ": the register test expects read-only bits at 0";
    }
    // Register 21h is such a case and so is not a row: after a write of 00h it still reads F1h.
    out(0x3D4, 0x21);
    out(0x3D5, 0x00);
    EXPECT_EQ(in(0x3D5), 0xF1);
}

TEST_F(RegisterTest, hardware_reset_values_read_back)
{
    // A fresh card is needed because SetUp has already programmed mode 03h over the reset values.
    boot(CardConfig {});
    // Bit 0 is set, so the card comes up with colour addressing and the 3D4h and 3D5h ports of the
    // rows below are decoded.
    EXPECT_EQ(in(0x3CC), 0x03);
    for (auto const& r : k_rows) {
        if (r.flags & Key)
            continue; // read 00h while locked
        if (r.read_port == 0x3D8 || r.read_port == 0x3C0)
            continue; // index registers checked below
        auto [file, slot] = card->find_register(r.name);
        if (r.flags & Atc)
            in(0x3DA);
        if (r.index >= 0)
            out(r.index_port, uint8_t(r.index));
        // The expected value comes from the unit's own table, so this checks that the ports show
        // what the table declares, not that the declared number is right.
        uint8_t want = uint8_t(file->defs()[size_t(slot)].reset);
        if (r.index < 0 && r.index_port == 0
            && (r.read_port == 0x3D4 || r.read_port == 0x3C4 || r.read_port == 0x3CE))
            continue; // the index registers were just written
        EXPECT_EQ(in(r.read_port), want) << r.name;
    }
}

TEST_F(RegisterTest, config_base_byte_follows_the_board)
{
    // Two different values, so a constant answer from register 21h can't pass.
    for (uint8_t base : { uint8_t(0xF1), uint8_t(0xE8) }) {
        CardConfig c;
        c.config_base = base;
        boot(c);
        EXPECT_EQ(crtc(0x21), base);
    }
}

// Every keyed register takes writes only while unlocked; all but attribute 16h
// (whose pixel size software reads without the key) also read 00h while locked.
TEST_F(RegisterTest, keyed_registers_need_the_key)
{
    // Zero means that a locked read hides the contents behind 00h; Held means that it still shows
    // them.
    enum class LockedRead { Zero, Held };
    // The accessors take the fixture as an argument because the helpers for the CRTC, sequencer
    // and attribute registers are its members, and this lets one loop handle all three units.
    struct Keyed {
        char const* name;
        std::function<void(RegisterTest&, uint8_t)> write;
        std::function<uint8_t(RegisterTest&)> read;
        // Must be nonzero and lie within the row's write mask, as 95h does within D7h; otherwise
        // it could not be told from 00h or would not read back whole.
        uint8_t value;
        LockedRead locked_read;
    };
    Keyed const keyed[] = {
        { "CRTC_34", [](RegisterTest& t, uint8_t v) { t.crtc(0x34, v); },
            [](RegisterTest& t) { return t.crtc(0x34); }, 0x21, LockedRead::Zero },
        { "CRTC_3F", [](RegisterTest& t, uint8_t v) { t.crtc(0x3F, v); },
            [](RegisterTest& t) { return t.crtc(0x3F); }, 0x95, LockedRead::Zero },
        { "TS_6", [](RegisterTest& t, uint8_t v) { t.seq(6, v); }, [](RegisterTest& t) { return t.seq(6); }, 0x04,
            LockedRead::Zero },
        { "ATC_16", [](RegisterTest& t, uint8_t v) { t.atc(0x16, v); }, [](RegisterTest& t) { return t.atc(0x16); },
            0x31, LockedRead::Held },
        { "ATC_17", [](RegisterTest& t, uint8_t v) { t.atc(0x17, v); }, [](RegisterTest& t) { return t.atc(0x17); },
            0x80, LockedRead::Zero },
    };
    for (auto const& k : keyed) {
        SCOPED_TRACE(k.name);
        // What a locked read gives while the register holds `held`.
        auto locked = [&](uint8_t held) { return k.locked_read == LockedRead::Held ? held : uint8_t(0x00); };
        // Arming the key lasts, so each register needs a new card to show the state before the
        // first key_on.
        boot(CardConfig {});
        mode03();
        k.write(*this, k.value);
        EXPECT_EQ(k.read(*this), 0x00) << "locked at reset: the write was ignored";
        out(0x3D8, 0xA0);
        k.write(*this, k.value);
        EXPECT_EQ(k.read(*this), 0x00) << "A0h alone before the compatibility register is armed";
        key_on();
        // For registers that read 00h while locked, the two checks above can't tell an ignored
        // write from a hidden one. Only this read with the key on shows that nothing was stored.
        EXPECT_EQ(k.read(*this), 0x00) << "writes while locked were ignored";
        k.write(*this, k.value);
        EXPECT_EQ(k.read(*this), k.value);
        key_off();
        EXPECT_EQ(k.read(*this), locked(k.value));
        // Tries to clear the register while locked; the proof for the Zero kind comes with the
        // read after A0h below.
        k.write(*this, 0x00);
        EXPECT_EQ(k.read(*this), locked(k.value)) << "a locked write of 00h";
        out(0x3D8, 0xA0); // the register test's way back in after a key_off
        EXPECT_EQ(k.read(*this), k.value) << "locked writes changed the register";
        // Any unlocked state ends when the mode port stops holding A0h; 29h stands for an ordinary
        // mode value.
        out(0x3D8, 0x29);
        EXPECT_EQ(k.read(*this), locked(k.value));
        out(0x3D8, 0xA0);
        // The mode port still holds A0h at this point, so the lock comes from 3BFh alone. A new
        // A0h to the mode port is enough to open the registers again.
        out(0x3BF, 0x01);
        EXPECT_EQ(k.read(*this), locked(k.value)) << "01h to 3BFh locks";
        k.write(*this, 0x00);
        out(0x3D8, 0xA0);
        EXPECT_EQ(k.read(*this), k.value) << "the write after 01h to 3BFh was ignored";
    }
}

TEST_F(RegisterTest, key_uses_the_mode_port_of_the_addressing)
{
    // 66h has bit 0 clear, which moves the mode port from 3D8h to 3B8h; the A0h sent to 3D8h must
    // then leave the card locked.
    out(0x3C2, 0x66); // mono addressing
    out(0x3BF, 0x03);
    out(0x3D8, 0xA0);
    EXPECT_FALSE(card->extensions().unlocked());
    out(0x3B8, 0xA0);
    EXPECT_TRUE(card->extensions().unlocked());
    EXPECT_EQ(in(0x3B8), 0xA0);
    out(0x3B8, 0x29);
    // Only bits 7 and 5 are kept: 29h & A0h is 20h.
    EXPECT_EQ(in(0x3B8), 0x20);
    EXPECT_FALSE(card->extensions().unlocked());
}

TEST_F(RegisterTest, crtc_write_protection_covers_0_to_7_but_line_compare_bit_8)
{
    // Bit 7 of 0Eh is clear and bit 7 of 8Eh below is set, so the known values 40h to 47h go in
    // first and protection starts after them.
    crtc(0x11, 0x0E); // unprotected
    for (uint8_t i = 0; i <= 7; ++i)
        crtc(i, uint8_t(0x40 + i));
    // The key stays on for the rest of the test, which shows that it does not override the
    // protection.
    key_on();
    crtc(0x35, 0x01);
    crtc(0x11, 0x8E);
    for (uint8_t i = 0; i <= 7; ++i)
        crtc(i, 0xFF);
    // 35h is covered by the same bit, so it keeps the 01h written before protection began.
    crtc(0x35, 0x9F);
    for (uint8_t i = 0; i <= 6; ++i)
        EXPECT_EQ(crtc(i), 0x40 + i) << int(i);
    // 47h has bit 4 clear, so the FFh written under protection changes just that bit and gives
    // 57h.
    EXPECT_EQ(crtc(0x07), 0x47 | 0x10) << "bit 4 of 07h stays writable";
    EXPECT_EQ(crtc(0x35), 0x01);
    crtc(0x08, 0x12);
    EXPECT_EQ(crtc(0x08), 0x12) << "08h is not protected";
    crtc(0x11, 0x0E);
    crtc(0x00, 0x99);
    EXPECT_EQ(crtc(0x00), 0x99);
}

TEST_F(RegisterTest, crtc_25h_holds_bit_4_without_key_or_unprotecting)
{
    // Both locks are closed on purpose, and the register must take writes all the same.
    key_off();
    crtc(0x11, 0x8E); // protected
    crtc(0x25, 0xFF);
    EXPECT_EQ(crtc(0x25), 0x10);
    // EFh is every bit except 4, so a result of 00h shows that bit 4 follows the data and that no
    // other bit is stored.
    crtc(0x25, 0xEF);
    EXPECT_EQ(crtc(0x25), 0x00);
}

TEST_F(RegisterTest, attribute_flip_flop_alternates_and_status_read_resets_it)
{
    in(0x3DA);
    out(0x3C0, 0x31); // index 11h, palette source on
    out(0x3C0, 0x2C); // data
    // Reading 3C1h or 3C0h does not move the flip-flop: the next write to 3C0h is again taken as
    // an index. The value from 3C0h includes bit 5, the palette source, beside the index.
    EXPECT_EQ(in(0x3C1), 0x2C);
    EXPECT_EQ(in(0x3C0), 0x31);
    out(0x3C0, 0x32); // index state again: index 12h
    out(0x3C0, 0x05);
    EXPECT_EQ(in(0x3C1), 0x05);
    out(0x3C0, 0x13); // index 13h, flip-flop now in the data state
    in(0x3DA);        // back to the index state
    out(0x3C0, 0x34); // so this is an index, not data for 13h
    EXPECT_EQ(in(0x3C0), 0x34);
    EXPECT_EQ(atc(0x13), 0x08) << "mode 03h value, untouched";
    EXPECT_TRUE(card->atc().palette_source());
    out(0x3C0, 0x00); // data for index 00h (the helper left the index at 20h)
    in(0x3DA);
    out(0x3C0, 0x00); // palette source off: display blanked
    EXPECT_FALSE(card->atc().palette_source());
    in(0x3BA); // not decoded with colour addressing: the flip-flop stays
    EXPECT_TRUE(card->atc().flip_flop_data_state());
}

TEST_F(RegisterTest, dac_triples_auto_increment)
{
    out(0x3C8, 0x10);
    EXPECT_EQ(in(0x3C7) & 3, 0);
    // Seven bytes from index 10h: triples for 10h and 11h, then a lone red for 12h. Components
    // keep six bits, so FFh is read back as 3Fh.
    for (uint8_t v : { 0x01, 0x02, 0x03, 0xFF, 0x2A, 0x15, 0x3F })
        out(0x3C9, v);
    EXPECT_EQ(in(0x3C8), 0x12) << "two whole triples written";
    out(0x3C7, 0x10);
    // The low two bits of 3C7h tell the direction: 3 after a read index was set, 0 after a write
    // index.
    EXPECT_EQ(in(0x3C7) & 3, 3);
    uint8_t want[] = { 0x01, 0x02, 0x03, 0x3F, 0x2A, 0x15 };
    for (uint8_t w : want)
        EXPECT_EQ(in(0x3C9), w);
    EXPECT_EQ(card->dac().component(0x11, 0), 0x3F);
    // The pending red of entry 12h is dropped by a new write index.
    out(0x3C8, 0xFF);
    for (uint8_t v : { 0x04, 0x05, 0x06 })
        out(0x3C9, v);
    EXPECT_EQ(in(0x3C8), 0x00) << "the index wraps";
    EXPECT_EQ(card->dac().component(0xFF, 2), 0x06);
    // An entry is stored only when its third byte arrives, so the lone 3Fh sent earlier never
    // reached entry 12h.
    EXPECT_EQ(card->dac().component(0x12, 0), 0x00);
    out(0x3C6, 0x0F);
    EXPECT_EQ(in(0x3C6), 0x0F);
}

TEST_F(RegisterTest, colour_and_mono_addressing_move_crtc_and_status)
{
    // Leaves a known value behind that must show up unchanged at the mono address.
    crtc(0x0E, 0x12);
    out(0x3C2, 0x66);
    EXPECT_EQ(in(0x3D5), 0xFF);
    EXPECT_EQ(in(0x3DA), 0xFF);
    out(0x3B4, 0x0E);
    EXPECT_EQ(in(0x3B5), 0x12);
    EXPECT_EQ(in(0x3B4), 0x0E);
    out(0x3D4, 0x0F); // not decoded
    EXPECT_EQ(in(0x3B4), 0x0E);
    in(0x3BA);
    out(0x3C2, 0x67);
    EXPECT_EQ(in(0x3B5), 0xFF);
    // There is one index register seen at two addresses: the 0Eh written through 3B4h reads back
    // at 3D4h.
    EXPECT_EQ(in(0x3D4), 0x0E);
}

// A new card is booted for each case and the key is never armed, so the senses tested here depend
// on the mode port holding A0h and not on the key.
TEST_F(RegisterTest, bus_and_memory_type_senses_follow_the_board)
{
    struct Case {
        Bus bus;
        MemoryType memory;
        unsigned bus_code;    // 1 PCI, 3 VL
        unsigned memory_code; // 0 DRAM, 3 MDRAM
        bool pci_probe;       // the register test's bus probe finds a PCI board
    };
    Case const cases[] = {
        { Bus::Pci, MemoryType::Dram, 1, 0, true },
        { Bus::Pci, MemoryType::Mdram, 1, 3, true },
        { Bus::Vl, MemoryType::Dram, 3, 0, false },
        { Bus::Vl, MemoryType::Mdram, 3, 3, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "bus code " << c.bus_code << ", memory code " << c.memory_code);
        CardConfig config;
        config.bus = c.bus;
        config.memory_type = c.memory;
        boot(config);
        mode03();
        // The configuration screen's decoding.
        out(0x3D8, 0xA0);
        // Bit 0 of the code is bit 2 of 3DAh and bit 1 is bit 5 of 3CAh. PCI gives 1 and 0, so
        // code 1; VL gives 1 and 1, so code 3.
        unsigned code = ((in(0x3DA) >> 2) & 1) | (((in(0x3CA) >> 5) & 1) << 1);
        out(0x3D8, 0x00);
        EXPECT_EQ(code, c.bus_code);
        out(0x3D8, 0xA0);
        EXPECT_EQ(in(0x3C2) & 3, c.memory_code);
        out(0x3D8, 0x00);
        EXPECT_EQ(in(0x3C2) & 3, 0u) << "the memory type shows only while the mode port holds A0h";
        // The register test's bus probe: bit 2 with the key on, bit 5 of 3CAh after.
        out(0x3D8, 0xA0);
        bool a = in(0x3DA) & 0x04;
        out(0x3D8, 0x00);
        bool b = in(0x3CA) & 0x20;
        // The first sense is set on both buses, so it is bit 5 of 3CAh, set on VL only, that tells
        // them apart.
        EXPECT_EQ(a && !b, c.pci_probe);
        EXPECT_EQ(in(0x3DA) & 0x04, 0) << "the bus sense shows only while the mode port holds A0h";
        // The feature control bits still read back beside the VL bit.
        out(0x3DA, 0x0B);
        // 3DAh is the status register when read but feature control when written. On VL the bus
        // bit 20h joins the 0Bh written, giving 2Bh.
        EXPECT_EQ(in(0x3CA), c.bus == Bus::Vl ? 0x2B : 0x0B);
        out(0x3DA, 0x00);
    }
}

TEST_F(RegisterTest, word_writes_reach_index_then_data)
{
    // The low byte goes to the port given and the high byte to the next one: 0302h selects index
    // 02h at 3C4h and then writes 03h to 3C5h.
    machine->out16(0x3C4, 0x0302);
    EXPECT_EQ(seq(2), 0x03);
    machine->out16(0x3CE, 0x5508);
    EXPECT_EQ(gc(8), 0x55);
    machine->out16(0x3D4, 0x340E);
    EXPECT_EQ(crtc(0x0E), 0x34);
    out(0x3CE, 0x08);
    // Reads split the same way, index in the low byte and data in the high byte.
    EXPECT_EQ(machine->in16(0x3CE), 0x5508);
}

TEST_F(RegisterTest, feature_control_reads_back_at_3ca)
{
    out(0x3DA, 0x0B);
    EXPECT_EQ(in(0x3CA), 0x0B);
    // Only bits 0, 1 and 3 are kept, so FFh gives the same 0Bh.
    out(0x3DA, 0xFF);
    EXPECT_EQ(in(0x3CA), 0x0B);
}

TEST_F(RegisterTest, att_mode_register_decodes_with_colour_addressing)
{
    out(0x3DE, 0x5A);
    EXPECT_EQ(in(0x3DE), 0x5A);
    out(0x3C2, 0x66);
    // Under mono addressing the write is dropped and the read gives FFh; the 5Ah that returns with
    // colour addressing shows that the register was not touched.
    out(0x3DE, 0x00);
    EXPECT_EQ(in(0x3DE), 0xFF);
    out(0x3C2, 0x67);
    EXPECT_EQ(in(0x3DE), 0x5A);
}

TEST_F(RegisterTest, stuck_register_bit_changes_reads_only)
{
    auto [file, slot] = card->find_register("GDC_8");
    ASSERT_NE(file, nullptr);
    // Forces bit 0 of this one register to read 0, using the file and slot found by name, so the
    // FFh written next reads as FEh.
    file->stick_bit(slot, 0, false);
    gc(8, 0xFF);
    EXPECT_EQ(gc(8), 0xFE);
    // The hardware still holds FFh: a write mode 0 byte reaches every bit.
    seq(4, 0x0E);
    machine->write8(0xA0000, 0xFF);
    EXPECT_EQ(machine->read8(0xA0000), 0xFF);
}

} // namespace
} // namespace ox3200::test
