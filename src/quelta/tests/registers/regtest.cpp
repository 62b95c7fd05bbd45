// The register test: every row of Reg_array is written with bit patterns and
// read back through the path its flags name (VGA ports, configuration window,
// clock/DAC behind cfg:67/68/69, the memory-mapped block), then put back as it
// was found. Failing rows go to the run log; a framed summary goes on screen.
#include "tests/registers/registers.h"

#include "chip/bios.h"
#include "chip/driver.h"
#include "chip/output.h"
#include "chip/regs.h"
#include "chip/screen.h"
#include "shell/globals.h"
#include "tests/catalogue_routines.h"

#include <cstdio>

// The three pointers hold one address; which of them is used only marks the access width. Row
// offsets count bytes at every width, so ACL_OP_STATE at 7F31h is block offset 31h.
dos::FarPtr const mm_8_base { 0xB800, 0x7F00 };
dos::FarPtr const mm_16_base { 0xB800, 0x7F00 };
dos::FarPtr const mm_32_base { 0xB800, 0x7F00 };
dos::FarPtr const opstate { 0xB800, 0x7F31 };

// Tested by print_results and by the retrace report in io_reg_test, so the first failing row
// writes the title and later rows do not. regtest clears it after its run, which gives the next
// run a title of its own.
int16_t Wrote_error_title = 0;

namespace {

// Ports the procedure touches directly.
constexpr uint16_t PIC1_MASK = 0x21;
constexpr uint16_t CRTC_INDEX_PORT = 0x3D4;
constexpr uint16_t CRTC_DATA_PORT = 0x3D5;
constexpr uint16_t TS_INDEX_PORT = 0x3C4;
constexpr uint16_t TS_DATA_PORT = 0x3C5;
constexpr uint16_t ATC_PORT = 0x3C0;
constexpr uint16_t STATUS_1 = 0x3DA;
constexpr uint16_t KEY_PORT = 0x3D8;
constexpr uint16_t FEATURE_READ = 0x3CA;

constexpr uint8_t KEY_ON = 0xA0;
constexpr uint8_t KEY_OFF = 0x29;
constexpr uint8_t CRTC_PROTECT = 0x11;
constexpr uint8_t TIMER_ONLY = 0xFE; // interrupt-controller mask: only IRQ 0 enabled

// Selector rows of the PCI header and their special handling.
constexpr uint8_t SEL_VENDOR_ID = 0x00;
constexpr uint8_t SEL_DEVICE_ID = 0x02;
constexpr uint8_t SEL_EXP_ROM = 0x30;
constexpr uint8_t SEL_MEMORY_CONFIG = 0x45;

// Configuration offsets with special patterns.
constexpr uint8_t CFG_IMA_CONTROL = 0x57;
constexpr uint8_t CFG_DISP_LIST_HIGH = 0x81;

// Block offsets.
constexpr uint16_t MM_ACL_INT_MASK = 0x34;
constexpr uint16_t MM_ACL_INT_STATUS = 0x35;

// The TS register 1 value read by the last screen-off.
uint8_t saved_ts1 = 0;

// Sets bit 5 of sequencer register 1, the VGA screen-off bit, and keeps the other bits. The
// sequencer index is left at 1, so an indexed row must select its register after this call, as
// step 3 of setup_io_test does. A BIOS mode set would undo the bit, so any mode set has to come
// first.
void screen_off()
{
    dos::outp(TS_INDEX_PORT, 0x01);
    saved_ts1 = dos::inp(TS_DATA_PORT);
    dos::outp(TS_DATA_PORT, uint8_t(saved_ts1 | 0x20));
}

// Width 32 has its own branch because shifting a 32-bit value by 32 is undefined. Width 8 gives (1
// << 8) - 1 = FFh.
uint32_t width_bits(int16_t width) { return width >= 32 ? 0xFFFF'FFFFu : (1u << width) - 1u; }

// ones_mask goes in last, so its bits are set even where write_mask leaves them out: write_mask
// F0h, ones_mask 04h and p = 3Fh give 30h | 04h = 34h. The read-write tests compare the masked
// read with this whole value, so read_mask has to cover both masks or a working register would
// fail.
uint32_t pattern_of(OX3200_REG const& reg, uint32_t p) { return (p & reg.write_mask) | reg.ones_mask; }

// p for step n of the walking-bit sequences that start with 0: 0, then 1 << (n - 1).
uint32_t zero_then_bit(int n) { return n == 0 ? 0 : 1u << (n - 1); }

bool is_attribute_data_row(OX3200_REG const& reg) { return reg.atc_reset && reg.indexed; }
bool is_crtc_11(OX3200_REG const& reg)
{
    // Extended rows are excluded because their index_addr is a data port, not an index port.
    return reg.indexed && !reg.extended && reg.index_addr == CRTC_INDEX_PORT && reg.index == CRTC_PROTECT;
}

// Clock/DAC access: index to cfg:68, data to cfg:69; index to cfg:67, data from cfg:69.
void ext_write(OX3200_REG const& reg, uint32_t value)
{
    dos::outp(reg.write_addr, reg.index);
    dos::outp(reg.index_addr, uint8_t(value));
    // Both halves pass through the one data port, low byte first: 1234h goes out as 34h, then 12h.
    // ext_read joins them in the same order, and the two must stay in step.
    if (reg.width == 16)
        dos::outp(reg.index_addr, uint8_t(value >> 8));
}

uint32_t ext_read(OX3200_REG const& reg)
{
    dos::outp(reg.read_addr, reg.index);
    uint32_t value = dos::inp(reg.index_addr);
    if (reg.width == 16)
        value |= uint32_t(dos::inp(reg.index_addr)) << 8;
    return value;
}

void write_32(uint16_t port, uint32_t value)
{
    dos::outpw(port, uint16_t(value));
    dos::outpw(uint16_t(port + 2), uint16_t(value >> 16));
}

uint32_t read_32(uint16_t port) { return dos::inpw(port) | uint32_t(dos::inpw(uint16_t(port + 2))) << 16; }

// Memory-mapped block access at the row's width (32 bits as two words, low first).
void mm_write(OX3200_REG const& reg, uint32_t value)
{
    switch (reg.width) {
    case 8: dos::pokeb(mm_8_base + reg.write_addr, uint8_t(value)); break;
    // The mask rounds the offset down to the access width, here to an even address and below to a
    // multiple of four: a 32-bit row at 36h would be accessed at 34h. mm_read rounds the same way.
    case 16: dos::pokew(mm_16_base + (reg.write_addr & ~1u), uint16_t(value)); break;
    default: {
        dos::FarPtr at = mm_32_base + (reg.write_addr & ~3u);
        dos::pokew(at, uint16_t(value));
        dos::pokew(at + 2, uint16_t(value >> 16));
        break;
    }
    }
}

uint32_t mm_read(OX3200_REG const& reg)
{
    switch (reg.width) {
    case 8: return dos::peekb(mm_8_base + reg.read_addr);
    case 16: return dos::peekw(mm_16_base + (reg.read_addr & ~1u));
    default: {
        dos::FarPtr at = mm_32_base + (reg.read_addr & ~3u);
        return dos::peekw(at) | uint32_t(dos::peekw(at + 2)) << 16;
    }
    }
}

// Each inner line must be exactly 44 characters, the number of CDh characters in the frame,
// because it is printed without padding or cutting.
void print_box(char const* const* inner, int lines)
{
    auto frame = [](char left, char right) {
        dos::printf("%17s%c", "", left);
        for (int i = 0; i < 44; ++i)
            dos::putchar(0xCD);
        dos::printf("%c\n", right);
    };
    frame(char(0xC9), char(0xBB));
    for (int i = 0; i < lines; ++i)
        dos::printf("%17s%c%s%c\n", "", char(0xBA), inner[i], char(0xBA));
    frame(char(0xC8), char(0xBC));
}

} // namespace

int16_t regtest()
{
    int16_t errors = 0;
    // The result arrives through errors; the return value of run_test is 1 in every case and says
    // nothing about failures.
    run_test(Reg_array, REG_ARRAY_LEN, &errors, config_msbyte);

    Wrote_error_title = 0;
    for (int i = 0; i < 9; ++i)
        dos::printf("\n");

    if (errors == 0) {
        static char const* const passed[] = {
            "     All OX3200 Register Tests  PASSED      ",
            "        No register errors detected         ",
        };
        print_box(passed, 2);
        // Column 49 is 17 blanks, one frame character and 31 characters of text, so the tag covers
        // the word PASSED and one blank on each side. Moving the word in the line above means
        // changing this column too; FAILED starts three characters earlier, hence 46 below.
        printswa(" PASSED ", 0x20, 0x00, 10, 49);
        if (Loopcount == 0)
            file_printf("\nAll Register Tests PASS!\n");
        return NO_ERRORS;
    }

    // The line is 44 characters plus the terminator. %3d keeps the frame straight up to 999, and a
    // row adds at most one error, so 166 is the highest count.
    char count_line[48];
    std::snprintf(count_line, sizeof count_line, "           Errors detected: %3d             ", errors);
    char const* const failed[] = {
        "       OX3200 Register Test  FAILED         ",
        count_line,
        "      See file QUELTA.OUT for results       ",
    };
    print_box(failed, 3);
    printswa(" FAILED ", 0x40, 0x00, 10, 46);
    return TEST_FAILED;
}

int16_t run_test(OX3200_REG* array_base, int16_t num_lines, int16_t* curr_err, uint8_t config_upper_byte)
{
    for (int16_t line = 0; line < num_lines; ++line) {
        // A reference and not a copy: the set-up writes into the row, and the test and clean-up
        // must see the changed addresses and masks.
        OX3200_REG& reg = array_base[line];
        uint32_t orig_reg_val = 0;
        uint8_t orig_prot_val = 0;
        if (reg.memory_mapped) {
            // This may set a mode, which would turn the screen on again, so screen_off follows it.
            // setup_io_test makes both calls itself.
            setup_mem_test(array_base, line, &orig_reg_val);
            screen_off();
            *curr_err += mem_reg_test(array_base, line);
            cleanup_mem_test(array_base, line, orig_reg_val);
        } else {
            setup_io_test(array_base, line, &orig_reg_val, &orig_prot_val, config_upper_byte);
            if (reg.norm_io)
                *curr_err += reg.extended ? ext_reg_test(array_base, line) : io_reg_test(array_base, line);
            else
                *curr_err += read_only_io(array_base, line);
            cleanup_io_test(array_base, line, orig_reg_val, orig_prot_val);
        }
    }
    dos::outp(TS_INDEX_PORT, 0x01);
    dos::outp(TS_DATA_PORT, saved_ts1);
    // Brings back the text mode that the frame in regtest needs, whatever mode the last row used.
    set_mode(0x03);
    return 1;
}

// Prepares one row and hands back the value found and, for protected rows only, the byte of CRTC
// 11h. Changes to the row itself stay in the table. The key comes last because pci_bios_pres,
// called in step 2, ends by writing 0 to the key port.
void setup_io_test(OX3200_REG* array_base, int16_t curr_line, uint32_t* orig_reg_val, uint8_t* orig_prot_val,
    uint8_t config_upper_byte)
{
    OX3200_REG& reg = array_base[curr_line];

    // 1. Mode, then the screen off.
    if (dos::peekb(CRT_MODE) != reg.mode_used)
        set_mode(reg.mode_used);
    screen_off();

    // 2. Configuration rows: the window base goes into the high address byte.
    if (reg.config) {
        // The old high byte is cleared before the new one goes in, so runs with different bases do
        // not mix: F102h with an upper byte of E1h becomes E102h.
        uint16_t high = uint16_t(config_upper_byte << 8);
        reg.read_addr = uint16_t((reg.read_addr & 0x00FF) | high);
        reg.write_addr = uint16_t((reg.write_addr & 0x00FF) | high);
        if (reg.extended) {
            reg.index_addr = uint16_t((reg.index_addr & 0x00FF) | high);
            // Selects the register for reading, so that step 4 can fetch its value from the data
            // port at once.
            dos::outp(reg.read_addr, reg.index);
        }
        if (reg.pci) {
            switch (reg.index) {
            case SEL_VENDOR_ID:
            case SEL_DEVICE_ID:
                if (pci_bios_pres() == 0)
                    get_bus_info(array_base, curr_line);
                break;
            // When pci_bios_pres gives 0, the zero mask makes both the test and the clean-up
            // return early. It stays in the table for later runs.
            case SEL_EXP_ROM:
                if (pci_bios_pres() == 0)
                    reg.write_mask = 0;
                break;
            default: break;
            }
        }
    } else if (reg.indexed) {
        // 3. Other indexed rows: select the register.
        if (reg.atc_reset)
            dos::inp(STATUS_1);
        // The attribute controller takes index and data in turn through one port, and the 3DAh
        // read makes the next write an index. After this write the port expects data.
        dos::outp(reg.index_addr, reg.index);
    }

    // 4. The value found.
    switch (reg.width) {
    case 8:
        *orig_reg_val = reg.extended ? dos::inp(reg.index_addr) : dos::inp(reg.read_addr);
        // A bit 2 found set is forced into every pattern, so the test does not clear it: 0Ch gives
        // ones_mask 04h. A bit found clear forces nothing.
        if (reg.index == SEL_MEMORY_CONFIG)
            reg.ones_mask = *orig_reg_val & 0x04;
        break;
    case 16:
        if (reg.extended) {
            // The low byte is read in a statement of its own because C++ does not fix the order of
            // two calls within one expression, and swapped reads would swap the bytes.
            uint32_t low = dos::inp(reg.index_addr);
            *orig_reg_val = low | uint32_t(dos::inp(reg.index_addr)) << 8;
        } else {
            *orig_reg_val = dos::inpw(reg.read_addr);
        }
        break;
    default: *orig_reg_val = read_32(reg.read_addr); break;
    }

    // 5. Write protection of CRTC 0-7 off for the row.
    if (reg.protect) {
        // The byte is kept with bit 7 as found and written back with it clear. This moves the CRTC
        // index to 11h, so the row's own index is selected again below; otherwise the patterns
        // would land in 11h.
        dos::outp(CRTC_INDEX_PORT, CRTC_PROTECT);
        *orig_prot_val = dos::inp(CRTC_DATA_PORT);
        dos::outp(CRTC_DATA_PORT, uint8_t(*orig_prot_val & 0x7F));
        dos::outp(CRTC_INDEX_PORT, reg.index);
    }

    // 6. The extension key.
    if (reg.keyed)
        dos::outp(KEY_PORT, KEY_ON);
}

// Returns 0 for a pass or a skipped row and 1 for a failure. Each loop stops at the first
// mismatch, which leaves the failing pattern and the value read in the variables that
// print_results gets.
int16_t io_reg_test(OX3200_REG* array_base, int16_t line_num)
{
    OX3200_REG const& reg = array_base[line_num];
    if (reg.write_mask == 0)
        return 0;

    uint8_t saved_pic_mask = 0;
    bool crtc_11 = is_crtc_11(reg);
    // CRTC 11h also holds the VGA's vertical interrupt control bits, which patterns can change, so
    // only the timer line stays open during the test.
    if (crtc_11) {
        saved_pic_mask = dos::inp(PIC1_MASK);
        dos::outp(PIC1_MASK, TIMER_ONLY);
    }

    bool passed = true;
    uint32_t pattern = 0;
    uint32_t read_back = 0;
    // Only the low byte identifies the register, because setup_io_test has replaced the high byte
    // with the window base.
    uint8_t low_addr = uint8_t(reg.write_addr);
    bool ima_control = reg.config && low_addr == CFG_IMA_CONTROL;
    bool disp_list_high = reg.config && low_addr == CFG_DISP_LIST_HIGH;
    bool atc_index = reg.atc_reset && !reg.indexed;

    switch (reg.width) {
    case 8:
        // The counter is wider than the value so that it can pass FFh; a uint8_t would wrap to 0
        // and never end the loop.
        for (uint32_t p = 0; p <= 0xFF && passed; ++p) {
            pattern = pattern_of(reg, p);
            // These two values are written and given a field wait first. The regular write below
            // then sends the same value again before the compare.
            if (disp_list_high && (pattern == 0x00 || pattern == 0x80)) {
                dos::outp(reg.write_addr, uint8_t(pattern));
                get_next_field();
            }
            // The added bits go into pattern itself, so the compare expects them. A pattern of 10h
            // gains 08h for bit 4 and 04h for being non-zero, and becomes 1Ch; 0 stays 0.
            if (ima_control) {
                if (pattern & 0x10)
                    pattern |= 0x08;
                if (pattern != 0)
                    pattern |= 0x04;
            }
            // This row is the attribute index itself, so every write must find the port expecting
            // an index.
            if (atc_index)
                dos::inp(STATUS_1);
            dos::outp(reg.write_addr, uint8_t(pattern));
            // The data write left the port expecting an index. Sending the index again selects the
            // register for the read and leaves the port expecting data, ready for the next
            // pattern.
            if (is_attribute_data_row(reg))
                dos::outp(ATC_PORT, uint8_t(reg.index & 0x1F));
            read_back = dos::inp(reg.read_addr) & reg.read_mask;
            passed = read_back == pattern;
        }
        if (ima_control)
            dos::outp(reg.write_addr, 0x04);
        break;
    case 16:
        // Seventeen steps: 0, then 1, 2, 4 and so on to 8000h. The 32-bit loop below makes 33 and
        // ends at 80000000h.
        for (int n = 0; n <= 16 && passed; ++n) {
            pattern = pattern_of(reg, zero_then_bit(n));
            dos::outpw(reg.write_addr, uint16_t(pattern));
            read_back = dos::inpw(reg.read_addr) & reg.read_mask;
            passed = read_back == pattern;
        }
        break;
    default:
        for (int n = 0; n <= 32 && passed; ++n) {
            pattern = pattern_of(reg, zero_then_bit(n));
            write_32(reg.write_addr, pattern);
            read_back = read_32(reg.read_addr) & reg.read_mask;
            passed = read_back == pattern;
        }
        break;
    }

    if (crtc_11)
        dos::outp(PIC1_MASK, saved_pic_mask);
    print_results(passed ? 1 : 0, read_back, pattern, array_base, line_num);
    // The field wait gave up: the register is untested and the row fails.
    if (disp_list_high && Display_wait_failed && !Display_wait_reported) {
        if (Wrote_error_title == 0) {
            file_printf("\nREGISTER DIAGNOSTIC FAILED on loop %d\n", int(Loopcount));
            Wrote_error_title = 1;
        }
        file_printf("Register %s: FAILED. No vertical retrace in %lu status reads: the display has stopped.\n",
            reg.name, static_cast<unsigned long>(DISPLAY_WAIT_LIMIT));
        // Keeps later rows from reporting the same stop. The row still counts as one error, even
        // if print_results has logged a mismatch for it too.
        Display_wait_reported = true;
        passed = false;
    }
    return passed ? 0 : 1;
}

int16_t ext_reg_test(OX3200_REG* array_base, int16_t line_num)
{
    OX3200_REG const& reg = array_base[line_num];
    if (reg.write_mask == 0)
        return 0;

    bool passed = true;
    uint32_t pattern = 0;
    uint32_t read_back = 0;
    if (reg.width == 8) {
        // Every walking bit is written; the last mismatch is the one reported.
        uint32_t bad_pattern = 0;
        uint32_t bad_read = 0;
        for (int i = 0; i < 8; ++i) {
            pattern = pattern_of(reg, 1u << i);
            ext_write(reg, pattern);
            read_back = ext_read(reg) & reg.read_mask;
            if (read_back != pattern) {
                passed = false;
                bad_pattern = pattern;
                bad_read = read_back;
            }
        }
        // After the loop the variables hold the values of bit 7, so the saved pair replaces them:
        // if bits 2 and 5 fail, the log shows the pattern for bit 5.
        if (!passed) {
            pattern = bad_pattern;
            read_back = bad_read;
        }
    } else {
        for (int n = 0; n <= 16 && passed; ++n) {
            pattern = pattern_of(reg, zero_then_bit(n));
            ext_write(reg, pattern);
            read_back = ext_read(reg) & reg.read_mask;
            passed = read_back == pattern;
        }
    }
    print_results(passed ? 1 : 0, read_back, pattern, array_base, line_num);
    return passed ? 0 : 1;
}

// Tries to change the register and passes if it still reads its default. write_mask must be
// non-zero for the row to be tested at all, although no bit is expected to follow the patterns.
int16_t read_only_io(OX3200_REG* array_base, int16_t line_num)
{
    OX3200_REG const& reg = array_base[line_num];
    if (reg.write_mask == 0)
        return 0;

    // For example, a 16-bit default of 1234h with read_mask FF00h gives 1200h, which the masked
    // read can match.
    uint32_t expected = reg.default_value & width_bits(reg.width) & reg.read_mask;
    bool passed = true;
    uint32_t pattern = 0;
    uint32_t read_back = 0;
    if (reg.extended) {
        for (int i = 0; i < 8 && passed; ++i) {
            pattern = pattern_of(reg, 1u << i);
            ext_write(reg, pattern);
            read_back = ext_read(reg) & reg.read_mask;
            passed = read_back == (expected & 0xFF);
        }
    } else {
        switch (reg.width) {
        case 8:
            for (uint32_t p = 0; p <= 0xFF && passed; ++p) {
                pattern = pattern_of(reg, p);
                dos::outp(reg.write_addr, uint8_t(pattern));
                read_back = dos::inp(reg.read_addr) & reg.read_mask;
                passed = read_back == expected;
            }
            break;
        case 16:
            // A mismatch counts only once the bus probe has set bit 0 of ones_mask
            // (get_bus_info); the stored table leaves these rows unable to fail.
            for (int n = 0; n <= 16 && passed; ++n) {
                pattern = pattern_of(reg, zero_then_bit(n));
                dos::outpw(reg.write_addr, uint16_t(pattern));
                read_back = dos::inpw(reg.read_addr) & reg.read_mask;
                passed = read_back == expected || (reg.ones_mask & 1) == 0;
            }
            break;
        default:
            for (int n = 0; n <= 32 && passed; ++n) {
                pattern = pattern_of(reg, zero_then_bit(n));
                write_32(reg.write_addr, pattern);
                read_back = read_32(reg.read_addr) & reg.read_mask;
                passed = read_back == expected;
            }
            break;
        }
    }
    print_results(passed ? 1 : 0, read_back, pattern, array_base, line_num);
    return passed ? 0 : 1;
}

// Puts back the value, then the protection, then the key. The value has to go first, since a
// protected CRTC register ignores writes once bit 7 of 11h is set again.
void cleanup_io_test(OX3200_REG* array_base, int16_t curr_line, uint32_t orig_reg_val, uint8_t orig_prot_val)
{
    OX3200_REG const& reg = array_base[curr_line];
    if (reg.write_mask == 0)
        return;

    if (reg.extended) {
        dos::outp(reg.write_addr, reg.index);
    } else if (reg.indexed) {
        if (reg.atc_reset)
            dos::inp(STATUS_1);
        dos::outp(reg.index_addr, reg.index);
    }

    switch (reg.width) {
    case 8:
        if (reg.extended) {
            dos::outp(reg.index_addr, uint8_t(orig_reg_val));
        } else {
            // An attribute data row has just had its index written, and a 3DAh read here would
            // turn the data write below into an index write. The attribute index row needs the
            // read for the opposite reason.
            if (!is_attribute_data_row(reg))
                dos::inp(STATUS_1);
            dos::outp(reg.write_addr, uint8_t(orig_reg_val));
        }
        break;
    case 16:
        if (reg.extended) {
            dos::outp(reg.index_addr, uint8_t(orig_reg_val));
            dos::outp(reg.index_addr, uint8_t(orig_reg_val >> 8));
        } else {
            uint32_t value = orig_reg_val;
            if (pci_bios_pres() == 0)
                value |= reg.ones_mask;
            dos::outpw(reg.write_addr, uint16_t(value));
        }
        break;
    default: write_32(reg.read_addr, orig_reg_val); break;
    }

    if (reg.protect) {
        dos::outp(CRTC_INDEX_PORT, CRTC_PROTECT);
        dos::outp(CRTC_DATA_PORT, orig_prot_val);
    }
    if (reg.keyed)
        dos::outp(KEY_PORT, 0x00);
}

void setup_mem_test(OX3200_REG* array_base, int16_t curr_line, uint32_t* orig_reg_val)
{
    OX3200_REG const& reg = array_base[curr_line];
    if (dos::peekb(CRT_MODE) != reg.mode_used)
        set_mode(reg.mode_used);
    if (reg.queued)
        dos::pokeb(opstate, 0x01);
    *orig_reg_val = mm_read(reg);
}

int16_t mem_reg_test(OX3200_REG* array_base, int16_t line_num)
{
    OX3200_REG const& reg = array_base[line_num];
    if (reg.write_mask == 0)
        return 0;

    bool int_mask = reg.write_addr == MM_ACL_INT_MASK;
    uint8_t saved_pic_mask = 0;
    if (int_mask) {
        saved_pic_mask = dos::inp(PIC1_MASK);
        dos::outp(PIC1_MASK, TIMER_ONLY);
    }

    // For a queued row the 01h must go between the write and the read. The result is already
    // masked, so it can be compared with the pattern directly.
    auto try_pattern = [&](uint32_t pattern) {
        mm_write(reg, pattern);
        if (reg.queued)
            dos::pokeb(opstate, 0x01);
        return mm_read(reg) & reg.read_mask;
    };

    bool passed = true;
    uint32_t pattern = 0;
    uint32_t read_back = 0;
    if (reg.width == 8) {
        // Every walking bit is written; the last mismatch is the one reported.
        uint32_t bad_pattern = 0;
        uint32_t bad_read = 0;
        for (int i = 0; i < 8; ++i) {
            pattern = pattern_of(reg, 1u << i);
            read_back = try_pattern(pattern);
            if (read_back != pattern) {
                passed = false;
                bad_pattern = pattern;
                bad_read = read_back;
            }
        }
        if (!passed) {
            pattern = bad_pattern;
            read_back = bad_read;
        }
    } else {
        int last = reg.width;
        for (int n = 0; n <= last && passed; ++n) {
            pattern = pattern_of(reg, zero_then_bit(n));
            read_back = try_pattern(pattern);
            passed = read_back == pattern;
        }
    }

    if (int_mask) {
        // The chip's interrupt status and mask are cleared before the interrupt controller's mask
        // goes back; in the other order a request raised by the patterns could come through.
        dos::pokeb(mm_8_base + MM_ACL_INT_STATUS, 0x01);
        dos::pokeb(mm_8_base + MM_ACL_INT_STATUS, 0x00);
        dos::pokeb(mm_8_base + MM_ACL_INT_MASK, 0x00);
        dos::outp(PIC1_MASK, saved_pic_mask);
    }
    print_results(passed ? 1 : 0, read_back, pattern, array_base, line_num);
    return passed ? 0 : 1;
}

// Unlike cleanup_io_test this does not look at write_mask, so the value found is written back for
// a skipped row too.
void cleanup_mem_test(OX3200_REG* array_base, int16_t curr_line, uint32_t orig_reg_val)
{
    OX3200_REG const& reg = array_base[curr_line];
    mm_write(reg, orig_reg_val);
    if (reg.queued)
        dos::pokeb(opstate, 0x01);
}

// test_result is 1 for a pass and 0 for a failure, the reverse of what the test functions return.
// For a read-only row the value logged as written is the pattern tried, not the default that was
// expected.
void print_results(
    int16_t test_result, uint32_t read_val, uint32_t write_val, OX3200_REG* array_base, int16_t line_num)
{
    if (test_result != 0)
        return;
    if (Wrote_error_title == 0) {
        file_printf("\nREGISTER DIAGNOSTIC FAILED on loop %d\n", int(Loopcount));
        Wrote_error_title = 1;
    }
    file_printf("Register %s: ", array_base[line_num].name);
    file_printf("FAILED. Wrote 0x%lx, Read 0x%lx\n", (unsigned long)write_val, (unsigned long)read_val);
}

// Waits in turn on bit 3 of 3DAh, the VGA's vertical retrace bit, on bit 7 and on bit 3 again,
// with the key written beforehand. The port is left at 29h, not at 0 as after pci_bios_pres.
void get_next_field()
{
    dos::outp(KEY_PORT, KEY_ON);
    wait_display_status(STATUS_1, 0x08, false);
    wait_display_status(STATUS_1, 0x80, false);
    wait_display_status(STATUS_1, 0x08, false);
    dos::outp(KEY_PORT, KEY_OFF);
}

// Gives 1 only if bit 2 of 3DAh, read with the key on, is set and bit 5 of 3CAh, read after the
// key port got 0, is clear: 04h and DFh give 1, 04h and 20h give 0. A caller that needs the key
// must write it again.
int16_t pci_bios_pres()
{
    dos::outp(KEY_PORT, KEY_ON);
    int a = (dos::inp(STATUS_1) >> 2) & 1;
    dos::outp(KEY_PORT, 0x00);
    int b = (dos::inp(FEATURE_READ) >> 5) & 1;
    return (a == 1 && b == 0) ? 1 : 0;
}

void get_bus_info(OX3200_REG* array_base, int16_t current_line)
{
    struct BusCase {
        uint16_t read_addr;
        uint32_t write_mask, read_mask, ones_mask;
    };
    static constexpr BusCase cases[4] = {
        { 0xF100, 0x6A00, 0xFF00, 0x0001 },
        { 0xF100, 0x0014, 0x00FF, 0x0100 },
        { 0xF102, 0x5C00, 0xFF00, 0x0001 },
        { 0xF102, 0x0007, 0x00FF, 0x0100 },
    };
    BusCase const& c = cases[dos::inp(FEATURE_READ) & 0x03];
    OX3200_REG& reg = array_base[current_line];
    // A case fits one address, so the other selector row keeps its masks. If the two bits read 2,
    // the F100h row returns here and the F102h row gets write_mask 5C00h. The address compared
    // already carries the high byte put in by setup_io_test.
    if (reg.read_addr != c.read_addr)
        return;
    reg.write_mask = c.write_mask;
    reg.read_mask = c.read_mask;
    // Cases 0 and 2 set bit 0, without which read_only_io cannot fail a 16-bit row. Cases 1 and 3
    // set 0100h and leave bit 0 clear.
    reg.ones_mask = c.ones_mask;
}
