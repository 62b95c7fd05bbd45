// The program's view of the memory-mapped register block: each field is the
// bus access it names, at its offset, of its width, in program order.
#include "pc/machine.h"
#include "pc/platform.h"
#include "tests/accel/accel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// One bus access with its width in bits. For a read, value is what the recorder answered.
struct Access {
    bool write;
    uint32_t linear;
    unsigned width;
    uint32_t value;
    bool operator==(Access const&) const = default;
};

// Stands where the card's B800h window is and records every access.
class Recorder : public pc::MemoryDevice {
public:
    // Each width answers with its own pattern, so the value a field returns shows which kind of
    // read was made.
    uint8_t mem_read8(uint32_t linear) override { return uint8_t(note(false, linear, 8, 0x5A)); }
    void mem_write8(uint32_t linear, uint8_t value) override { note(true, linear, 8, value); }
    uint16_t mem_read16(uint32_t linear) override { return uint16_t(note(false, linear, 16, 0xA55A)); }
    void mem_write16(uint32_t linear, uint16_t value) override { note(true, linear, 16, value); }
    // 32-bit accesses are logged as such, so a field that used one instead of two words would fail
    // the comparisons below.
    uint32_t mem_read32(uint32_t linear) override { return note(false, linear, 32, 0); }
    void mem_write32(uint32_t linear, uint32_t value) override { note(true, linear, 32, value); }

    std::vector<Access> log;

private:
    // Logs the access and hands the value back, which lets a read handler record and answer in one
    // expression.
    uint32_t note(bool write, uint32_t linear, unsigned width, uint32_t value)
    {
        log.push_back({ write, linear, width, value });
        return value;
    }
};

class AccelRegs : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine.map_memory(0xB8000, 0x8000, &recorder);
        // Register fields act on the active machine, so this must come before a test touches
        // oxRegs. TearDown clears it while the machine still exists.
        pc::set_active_machine(&machine);
    }
    void TearDown() override { pc::set_active_machine(nullptr); }

    pc::Machine machine;
    Recorder recorder;
};

constexpr uint32_t ACL_BLOCK = 0xBFF00;

TEST_F(AccelRegs, every_field_writes_its_own_offset_with_its_own_width)
{
    // The fields differ in type and cannot share one pointer, so each case carries a small
    // function that assigns 1 to its field.
    struct Case {
        char const* name;
        void (*write)();
        uint16_t offset;
        unsigned width;
    };
    // 32-bit fields are checked for their first (low-word) access here.
    Case const cases[] = {
        { "ulMmuMemoryBasePointer0", [] { oxRegs->ulMmuMemoryBasePointer0 = 1; }, 0x00, 16 },
        { "ulMmuMemoryBasePointer1", [] { oxRegs->ulMmuMemoryBasePointer1 = 1; }, 0x04, 16 },
        { "bMmuControl", [] { oxRegs->bMmuControl = 1; }, 0x13, 8 },
        { "bSuspendTerminate", [] { oxRegs->bSuspendTerminate = 1; }, 0x30, 8 },
        { "bOperationState", [] { oxRegs->bOperationState = 1; }, 0x31, 8 },
        { "bConfiguration", [] { oxRegs->bConfiguration = 1; }, 0x32, 8 },
        { "bInterruptMask", [] { oxRegs->bInterruptMask = 1; }, 0x34, 8 },
        { "bInterruptStatus", [] { oxRegs->bInterruptStatus = 1; }, 0x35, 8 },
        { "bAcceleratorStatus", [] { oxRegs->bAcceleratorStatus = 1; }, 0x36, 8 },
        { "bPowerControl", [] { oxRegs->bPowerControl = 1; }, 0x37, 8 },
        { "ulPatternAddress", [] { oxRegs->ulPatternAddress = 1; }, 0x80, 16 },
        { "ulSourceAddress", [] { oxRegs->ulSourceAddress = 1; }, 0x84, 16 },
        { "wPatternYOffset", [] { oxRegs->wPatternYOffset = 1; }, 0x88, 16 },
        { "wSourceYOffset", [] { oxRegs->wSourceYOffset = 1; }, 0x8A, 16 },
        { "wDestinationYOffset", [] { oxRegs->wDestinationYOffset = 1; }, 0x8C, 16 },
        { "bPixelDepth", [] { oxRegs->bPixelDepth = 1; }, 0x8E, 8 },
        { "bXYDirection", [] { oxRegs->bXYDirection = 1; }, 0x8F, 8 },
        { "bPatternWrap", [] { oxRegs->bPatternWrap = 1; }, 0x90, 8 },
        { "bLoaddis", [] { oxRegs->bLoaddis = 1; }, 0x91, 8 },
        { "bSourceWrap", [] { oxRegs->bSourceWrap = 1; }, 0x92, 8 },
        { "bSecondaryEdge", [] { oxRegs->bSecondaryEdge = 1; }, 0x93, 8 },
        { "wXCount", [] { oxRegs->wXCount = 1; }, 0x98, 16 },
        { "wYCount", [] { oxRegs->wYCount = 1; }, 0x9A, 16 },
        { "bMixControl", [] { oxRegs->bMixControl = 1; }, 0x9C, 8 },
        { "bStepInhibit", [] { oxRegs->bStepInhibit = 1; }, 0x9D, 8 },
        { "bBackgroundRasterOperation", [] { oxRegs->bBackgroundRasterOperation = 1; }, 0x9E, 8 },
        { "bForegroundRasterOperation", [] { oxRegs->bForegroundRasterOperation = 1; }, 0x9F, 8 },
        { "ulDestinationAddress", [] { oxRegs->ulDestinationAddress = 1; }, 0xA0, 16 },
        { "ulMixAddress", [] { oxRegs->ulMixAddress = 1; }, 0xA4, 16 },
        { "wMixYOffset", [] { oxRegs->wMixYOffset = 1; }, 0xA8, 16 },
        { "wErrorTerm", [] { oxRegs->wErrorTerm = 1; }, 0xAA, 16 },
        { "wDeltaMinor", [] { oxRegs->wDeltaMinor = 1; }, 0xAC, 16 },
        { "wDeltaMajor", [] { oxRegs->wDeltaMajor = 1; }, 0xAE, 16 },
        { "wErrorTermSecondary", [] { oxRegs->wErrorTermSecondary = 1; }, 0xB2, 16 },
        { "wDeltaMinorSecondary", [] { oxRegs->wDeltaMinorSecondary = 1; }, 0xB4, 16 },
        { "wDeltaMajorSecondary", [] { oxRegs->wDeltaMajorSecondary = 1; }, 0xB6, 16 },
    };
    for (auto const& c : cases) {
        // Entry 0 must be the access made by this case.
        recorder.log.clear();
        c.write();
        ASSERT_FALSE(recorder.log.empty()) << c.name;
        // Being the first entry, the write also cannot have been preceded by a read of the
        // register.
        EXPECT_EQ(recorder.log[0], (Access { true, ACL_BLOCK + c.offset, c.width, 1 })) << c.name;
        // The "ul" prefix marks a 32-bit field, which makes two 16-bit writes; the rest make one.
        // The name is therefore part of the test, and a 32-bit entry must keep its prefix.
        EXPECT_EQ(recorder.log.size(), c.width == 16 && std::string(c.name).starts_with("ul") ? 2u : 1u) << c.name;
    }
}

TEST_F(AccelRegs, a_32_bit_register_goes_as_two_words_low_word_first)
{
    // The halves are 0400h for A0h and 000Ch for A2h. Their order matters because the accelerator
    // step tests take A0h followed by A2h as the start of an operation.
    oxRegs->ulDestinationAddress = 0x000C0400;
    std::vector<Access> const want = {
        { true, ACL_BLOCK + 0xA0, 16, 0x0400 },
        { true, ACL_BLOCK + 0xA2, 16, 0x000C },
    };
    EXPECT_EQ(recorder.log, want);

    recorder.log.clear();
    // Converting the field to an integer is what performs the reads. Both words answer A55Ah,
    // which joins to A55AA55Ah.
    uint32_t v = oxRegs->ulPatternAddress;
    EXPECT_EQ(v, 0xA55AA55Au);
    std::vector<Access> const reads = {
        { false, ACL_BLOCK + 0x80, 16, 0xA55A },
        { false, ACL_BLOCK + 0x82, 16, 0xA55A },
    };
    EXPECT_EQ(recorder.log, reads);
}

TEST_F(AccelRegs, copying_one_register_to_another_reads_the_one_and_writes_the_other)
{
    // Assigning field to field must go over the bus. An ordinary copy of the C++ objects would
    // leave the log empty.
    oxRegs->wSourceYOffset = oxRegs->wDestinationYOffset;
    std::vector<Access> const want = {
        { false, ACL_BLOCK + 0x8C, 16, 0xA55A },
        { true, ACL_BLOCK + 0x8A, 16, 0xA55A },
    };
    EXPECT_EQ(recorder.log, want);
}

TEST_F(AccelRegs, the_memory_management_view_is_the_same_block)
{
    // Creating the view causes no bus access, since the log below holds just the three writes.
    MMUREGS mmu;
    mmu.bMmuControl = 7;
    // 75800h splits into 5800h and 0007h, low word first as in the other view.
    mmu.ulMmuMemoryBasePointer1 = 0x75800;
    std::vector<Access> const want = {
        { true, ACL_BLOCK + 0x13, 8, 7 },
        { true, ACL_BLOCK + 0x04, 16, 0x5800 },
        { true, ACL_BLOCK + 0x06, 16, 0x0007 },
    };
    EXPECT_EQ(recorder.log, want);
    EXPECT_EQ(MMU0_buf.linear(), 0xB8000u);
    // Window 1 lies 2000h above window 0, inside the same 32 KB mapping.
    EXPECT_EQ(MMU1_buf.linear(), 0xBA000u);
}

// A status register that never clears: the poll gives up after its bound,
// and later polls give up at once until the time-out is reset.
class StuckStatus : public Recorder {
public:
    // Replaces the logging read with a bare counter, so a long poll does not grow the log by an
    // entry per read.
    uint8_t mem_read8(uint32_t linear) override
    {
        ++reads;
        // The status byte alone reports busy; other addresses read as 0.
        return linear == ACL_BLOCK + 0x36 ? busy : 0;
    }
    uint8_t busy = 0x03;
    uint64_t reads = 0;
};

// Uses no fixture because the stuck device has to stand in the window instead of the plain
// recorder, so the test activates and clears the machine itself.
TEST(AccelWait, a_poll_is_bounded_and_a_hung_engine_costs_one_bound)
{
    pc::Machine machine;
    StuckStatus status;
    machine.map_memory(0xB8000, 0x8000, &status);
    pc::set_active_machine(&machine);
    // Starts from a cleared flag, as an earlier test may have left the global one set.
    accel_reset_timeout();

    EXPECT_FALSE(accel_wait(ACCEL_BUSY));
    // The bound is counted in reads of the status register, and the failed poll must use exactly
    // that many.
    EXPECT_EQ(status.reads, ACCEL_WAIT_LIMIT);
    EXPECT_TRUE(Accel_timed_out);
    EXPECT_FALSE(accel_wait(ACCEL_QUEUE_FULL));
    // The count has not moved, so the second poll returned without reading the status at all.
    EXPECT_EQ(status.reads, ACCEL_WAIT_LIMIT);

    accel_reset_timeout();
    status.busy = 0x02; // queue full, engine idle
    EXPECT_TRUE(accel_wait(ACCEL_BUSY));
    // One more read was enough, because 02h leaves the bit tested by ACCEL_BUSY clear.
    EXPECT_EQ(status.reads, ACCEL_WAIT_LIMIT + 1);
    EXPECT_FALSE(Accel_timed_out);
    // The machine is local to this test, so the global pointer must be cleared before it goes out
    // of scope.
    pc::set_active_machine(nullptr);
}

} // namespace
