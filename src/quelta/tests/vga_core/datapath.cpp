// Read-back tests of the VGA data path: rotator, write modes 1-3, CRTC address
// registers, bit mask, read mode 1, the latches with XOR, odd/even addressing.
// Each writes into the first bytes of the planar window and compares what the
// planes hold with a small software model of the hardware.
#include "tests/vga_core/vga_core.h"

#include "chip/regs.h"
#include "shell/failure.h"
#include "pc/platform.h"

namespace {

constexpr uint16_t VIDEO_SEG = 0xA000;

// Sequencer and graphics-controller indexes used here.
constexpr int16_t SEQ_MAP_MASK = 2;
constexpr int16_t SEQ_MEMORY_MODE = 4;
constexpr int16_t GDC_SET_RESET = 0;
constexpr int16_t GDC_ENABLE_SET_RESET = 1;
constexpr int16_t GDC_COLOR_COMPARE = 2;
constexpr int16_t GDC_DATA_ROTATE = 3;
constexpr int16_t GDC_READ_MAP = 4;
constexpr int16_t GDC_MODE = 5;
constexpr int16_t GDC_DONT_CARE = 7;
constexpr int16_t GDC_BIT_MASK = 8;

uint8_t vread(uint16_t off) { return dos::peekb(VIDEO_SEG, off); }
void vwrite(uint16_t off, uint8_t v) { dos::pokeb(VIDEO_SEG, off, v); }

// The CRTC index port as the BIOS keeps it (ADDRESS_6845, 0040:0063).
uint16_t crtc_port() { return dos::peekw(0x0000, 0x0463); }

} // namespace

// The value is shifted down from the high byte of a word, so the bits that fall out collect in the
// low byte and are joined again. For 0x01 and a count of 7, 0x0100 becomes 0x0002 and the result
// is 0x02. Counts run from 0 to 7, as in the hardware.
uint8_t rotate_right(uint8_t v, uint8_t c)
{
    uint16_t w = uint16_t(v) << 8;
    w = uint16_t(w >> c);
    return uint8_t((w >> 8) | (w & 0xFF));
}

// Writes one rotated value to a single plane and checks all four: the chosen plane must hold the
// rotated value and the others must still be zero. Returns 0 or the answer of errhandle.
int16_t test_single_rwr(uint8_t rottest)
{
    for (int16_t current_plane = 3; current_plane >= 0; --current_plane) {
        outseq(SEQ_MAP_MASK, 0x0F);
        // Clears all four planes, so a value found later in an inactive plane came from the write
        // below. A rotate count left from the previous round doesn't matter, as zero rotates to
        // zero.
        vwrite(0, 0x00);
        outseq(SEQ_MAP_MASK, int16_t(1 << current_plane));
        outgdc(GDC_DATA_ROTATE, 0x07);
        vwrite(0, rottest);
        for (int16_t rplane = 3; rplane >= 0; --rplane) {
            outgdc(GDC_READ_MAP, rplane);
            uint8_t data = vread(0);
            if (data != 0) {
                if (rplane != current_plane)
                    return errhandle(0, "Error 9: Error reading inactive plane (%x)\n", rplane);
                // Rotating right by 7 equals rotating left by 1, so 0x10 is expected back as 0x20.
                // A value with a bit set never rotates to zero, which is why zero in the active
                // plane counts as a lost write.
                uint8_t expect = rotate_right(rottest, 7);
                if (data != expect)
                    return errhandle(0, "Error 11: Rotation does not match (Read: %x,Expect: %x)\n", data, expect);
            } else if (rplane == current_plane) {
                return errhandle(0, "Error 10: Error reading active plane (%x)\n", rplane);
            }
        }
    }
    return 0;
}

int16_t test_rot_write_read()
{
    int16_t result = 0;
    // The counter is wider than a byte so that 0x80 shifts to 0x100 and ends the loop; a byte
    // would wrap to 0 and loop forever.
    for (unsigned rottest = 0x01; rottest <= 0x80; rottest <<= 1) {
        result = test_single_rwr(uint8_t(rottest));
        if (result != 0)
            break;
    }
    // The loop breaks instead of returning, so these registers are reset after a failure too and
    // the next test starts unrotated.
    outseq(SEQ_MAP_MASK, 0x0F);
    outgdc(GDC_DATA_ROTATE, 0x00);
    outgdc(GDC_READ_MAP, 0);
    return result;
}

// Write mode 1 stores the four latches and ignores the processor's data. A ramp at offsets 0 to
// 255 is copied to 256 to 511 by reading each source byte and writing its target.
int16_t test_write_mode1()
{
    outgdc(GDC_MODE, 0);
    for (unsigned i = 0; i < 256; ++i)
        vwrite(uint16_t(i), uint8_t(i));

    outgdc(GDC_MODE, 1);
    uint8_t ignored = 0;
    for (unsigned i = 0; i < 256; ++i) {
        (void)vread(uint16_t(i));
        // The read just before loads the latches with the source byte of all planes. The data
        // written counts down from 0, so it differs from the expected byte except at offsets 0 and
        // 128, and a card that stored it would be caught.
        vwrite(uint16_t(0x100 + i), ignored--);
    }

    outgdc(GDC_MODE, 0);
    for (int16_t wplane = 3; wplane >= 0; --wplane) {
        outgdc(GDC_READ_MAP, wplane);
        for (unsigned j = 0; j < 256; ++j)
            if (vread(uint16_t(0x100 + j)) != j)
                return errhandle(0, "Error 5: Write mode 1 error\n");
    }
    return 0;
}

int16_t test_write_mode2()
{
    outgdc(GDC_MODE, 2);
    for (unsigned i = 0; i < 256; ++i)
        vwrite(uint16_t(i), uint8_t(i));

    outgdc(GDC_MODE, 0);
    for (int16_t wplane = 3; wplane >= 0; --wplane) {
        outgdc(GDC_READ_MAP, wplane);
        for (unsigned i = 0; i < 256; ++i) {
            // In write mode 2 data bit n fills the whole byte of plane n. A value of 5 gives 0xFF
            // in planes 0 and 2 and 0x00 in planes 1 and 3; the upper four bits have no effect.
            uint8_t expect = (i >> wplane) & 1 ? 0xFF : 0x00;
            if (vread(uint16_t(i)) != expect)
                return errhandle(0, "Error 6: Write mode 2 error\n");
        }
    }
    return 0;
}

// Models one plane of a write mode 3 write. The rotated processor byte, ANDed with the bit mask,
// picks the bits that change; the rest come from the latch. With data 0x36, rotate 1 and mask
// 0x10, 0x36 rotates to 0x1B and only bit 4 may change.
uint8_t soft_wm3(int16_t rplane, uint8_t cpu_data, uint8_t latch_data, uint8_t set_reset, uint8_t rotate,
    uint8_t alu_func, uint8_t bit_mask)
{
    uint8_t tdata = (set_reset >> rplane) & 1 ? 0xFF : 0x00;
    uint8_t new_mask = uint8_t(rotate_right(cpu_data, rotate) & bit_mask);
    switch (alu_func) {
    case 1: tdata = uint8_t(tdata & latch_data); break;
    case 2: tdata = uint8_t(tdata | latch_data); break;
    case 3: tdata = uint8_t(tdata ^ latch_data); break;
    default: break;
    }
    return uint8_t((new_mask & tdata) | (~new_mask & latch_data));
}

int16_t test_write_mode3()
{
    uint8_t set_reset = 0;
    uint8_t bit_mask = 0x0F;
    uint8_t alu_func = 0;
    uint8_t rotate = 0;
    uint8_t cpu_data = 0x35;
    uint8_t latch_data[4];
    bool mismatch = false;

    outgdc(GDC_MODE, 3);
    // Each round starts from what the last one left in memory. Function, rotate and set/reset wrap
    // at 4, 8 and 16, so ten rounds pair them in varied ways.
    for (int step = 0; step < 10 && !mismatch; ++step) {
        for (int16_t rplane = 0; rplane < 4; ++rplane) {
            outgdc(GDC_READ_MAP, rplane);
            // These reads give the model its input and also load the hardware latches, so they
            // must come right before the write with nothing else read between.
            latch_data[rplane] = vread(0);
        }
        outgdc(GDC_SET_RESET, set_reset);
        outgdc(GDC_BIT_MASK, bit_mask);
        outgdc(GDC_DATA_ROTATE, int16_t((alu_func << 3) | rotate));
        vwrite(0, cpu_data);
        for (int16_t rplane = 0; rplane < 4; ++rplane) {
            outgdc(GDC_READ_MAP, rplane);
            uint8_t expect = soft_wm3(rplane, cpu_data, latch_data[rplane], set_reset, rotate, alu_func, bit_mask);
            if (vread(0) != expect) {
                mismatch = true;
                break;
            }
        }
        cpu_data = uint8_t(cpu_data + 1);
        set_reset = uint8_t((set_reset + 1) & 0x0F);
        bit_mask = uint8_t(bit_mask + 1);
        alu_func = uint8_t((alu_func + 1) & 3);
        rotate = uint8_t((rotate + 1) & 7);
    }
    // The defaults go back before the mismatch is reported, so the failure path leaves the same
    // register state as a pass.
    outgdc(GDC_SET_RESET, 0);
    outgdc(GDC_ENABLE_SET_RESET, 0);
    outgdc(GDC_DATA_ROTATE, 0);
    outgdc(GDC_MODE, 0);
    outgdc(GDC_BIT_MASK, 0xFF);
    if (mismatch)
        return errhandle(0, "Error 7: Write mode 3 error\n");
    return 0;
}

// Walks a single bit from 0x01 to 0x80 through the register and returns 1 at the first value that
// reads back differently. The old value is not put back.
int16_t toggle_read_bits(uint16_t crtcaddr, uint16_t index)
{
    for (unsigned i = 0x01; i <= 0x80; i <<= 1) {
        set_internal_reg(crtcaddr, index, uint16_t(i));
        if (get_internal_reg(crtcaddr, index) != i)
            return 1;
    }
    return 0;
}

int16_t test_read_bits()
{
    // The BIOS data area tells whether the CRTC answers at the colour or the monochrome port.
    uint16_t crtcaddr = crtc_port();
    if (toggle_read_bits(crtcaddr, 0x0D))
        return errhandle(0, "Error 12: Linear starting address bits 0-7 error\n");
    if (toggle_read_bits(crtcaddr, 0x0C))
        return errhandle(0, "Error 13: Lienar starting address bits 8-15 error\n");
    if (toggle_read_bits(crtcaddr, 0x0F))
        return errhandle(0, "Error 14: Cursor starting address bits 0-7 error\n");
    if (toggle_read_bits(crtcaddr, 0x0E))
        return errhandle(0, "Error 15: Cursor starting address bits 8-15 error\n");
    return 0;
}

int16_t test_bit_mask()
{
    // Plane 0 is never read back.
    for (int16_t bplane = 3; bplane >= 1; --bplane) {
        outgdc(GDC_READ_MAP, bplane);
        for (unsigned memory_data = 1; memory_data <= 8; memory_data <<= 1)
            for (unsigned write_data = 1; write_data <= 8; write_data <<= 1)
                for (unsigned bit_mask = 1; bit_mask <= 8; bit_mask <<= 1) {
                    // The mask is opened fully so that memory_data lands whole; the narrow mask is
                    // set only afterwards.
                    outgdc(GDC_BIT_MASK, 0xFF);
                    vwrite(0, uint8_t(memory_data));
                    outgdc(GDC_BIT_MASK, int16_t(bit_mask));
                    (void)vread(0);
                    // Masked-off bits are taken from the latches, so the read above is essential.
                    // With memory 4, data 2 and mask 2 the result is 6; with mask 1 it stays 4.
                    vwrite(0, uint8_t(write_data));
                    uint8_t expect = uint8_t((bit_mask & write_data) | (~bit_mask & memory_data));
                    if (vread(0) != expect)
                        return errhandle(0, "ERROR 17 : Data mismatch at GDC bit masking test\n");
                }
    }
    outgdc(GDC_READ_MAP, 0);
    outgdc(GDC_BIT_MASK, 0xFF);
    return 0;
}

// Read mode 1 returns a 1 for each pixel whose cared-for planes match the compare colour. The
// model keeps its own copy of the planes, so it has to be called once after every write, with the
// map mask used for it.
uint8_t soft_rm1(int8_t cplane, int8_t ccompare, int8_t ccare, uint8_t cpattern)
{
    // The planes at the test address as the writes of the test left them.
    static uint8_t buf[4];
    for (int i = 0; i < 4; ++i)
        if ((cplane >> i) & 1)
            buf[i] = cpattern;
    // Starting from all ones means that with no plane cared for every pixel matches, giving 0xFF.
    // With pattern 0x01 in all planes and all cared for, compare 15 gives 0x01 and compare 11
    // gives 0x00.
    uint8_t tdata = 0xFF;
    for (int i = 0; i < 4; ++i)
        if ((ccare >> i) & 1)
            tdata = (ccompare >> i) & 1 ? uint8_t(tdata & buf[i]) : uint8_t(tdata & ~buf[i]);
    return tdata;
}

int16_t test_read_mode1()
{
    bool mismatch = false;
    vwrite(1, 0x00);
    outgdc(GDC_MODE, 0x08);
    // The counters are signed because each loop ends by going below zero: map masks 15, 12, 9, 6,
    // 3, 0. Starting at 15 writes all four planes, so the model's static copy agrees with memory
    // from the first comparison, even on a repeated run.
    for (int8_t cplane = 15; cplane >= 0 && !mismatch; cplane = int8_t(cplane - 3)) {
        outseq(SEQ_MAP_MASK, cplane);
        for (int8_t ccompare = 15; ccompare >= 0 && !mismatch; ccompare = int8_t(ccompare - 4)) {
            outgdc(GDC_COLOR_COMPARE, ccompare);
            for (int8_t ccare = 15; ccare >= 0 && !mismatch; ccare = int8_t(ccare - 5)) {
                outgdc(GDC_DONT_CARE, ccare);
                for (unsigned cpattern = 0x01; cpattern <= 0x80; cpattern <<= 1) {
                    vwrite(1, uint8_t(cpattern));
                    if (vread(1) != soft_rm1(cplane, ccompare, ccare, uint8_t(cpattern))) {
                        mismatch = true;
                        break;
                    }
                }
            }
        }
    }
    outgdc(GDC_MODE, 0);
    if (mismatch)
        return errhandle(0, "Error 3: Read mode 1 error\n");
    return 0;
}

int16_t test_gdc_latches()
{
    bool mismatch = false;
    // A passing test_read_mode1 ends with map mask 0, under which no write would reach a plane.
    outseq(SEQ_MAP_MASK, 0x0F);
    outgdc(GDC_MODE, 0);
    outgdc(GDC_DATA_ROTATE, 0);
    outgdc(GDC_BIT_MASK, 0xFF);
    vwrite(0, 0x55);

    outgdc(GDC_READ_MAP, 0);
    // 0x18 selects XOR with the latches and no rotation, so 0x55 in memory and 0xFF written must
    // give 0xAA.
    outgdc(GDC_DATA_ROTATE, 0x18);
    (void)vread(0);
    vwrite(0, 0xFF);
    for (int16_t plane = 3; plane >= 0 && !mismatch; --plane) {
        outgdc(GDC_READ_MAP, plane);
        mismatch = vread(0) != 0xAA;
    }
    if (!mismatch) {
        // XOR is switched off while the new start value is stored. The second round runs from 0xAA
        // to 0x55, so each bit is seen to flip in both directions.
        outgdc(GDC_DATA_ROTATE, 0);
        vwrite(0, 0xAA);
        outgdc(GDC_DATA_ROTATE, 0x18);
        (void)vread(0);
        vwrite(0, 0xFF);
        for (int16_t plane = 3; plane >= 0 && !mismatch; --plane) {
            outgdc(GDC_READ_MAP, plane);
            mismatch = vread(0) != 0x55;
        }
    }
    if (mismatch)
        return errhandle(0, "Error 13: Latched data mismatch at GDC XOR function\n");
    return 0;
}

int16_t test_even_odd()
{
    int16_t seg_mm = inseq(SEQ_MEMORY_MODE);
    outseq(SEQ_MAP_MASK, 0x0F);
    // Clearing bit 2 of the memory mode selects odd/even addressing, where even and odd addresses
    // go to different planes.
    outseq(SEQ_MEMORY_MODE, int16_t(seg_mm & 0xFFFB));
    outgdc(GDC_DATA_ROTATE, 0);
    outgdc(GDC_BIT_MASK, 0xFF);
    outgdc(GDC_READ_MAP, 0);
    outgdc(GDC_MODE, 0x10);
    set_internal_reg(crtc_port(), 0x17, 0xA3);

    // The two bytes differ, 0xAA at the even address and 0x55 at the odd one, so a swapped or
    // doubled byte fails the comparison.
    dos::pokew(VIDEO_SEG, 0, 0x55AA);
    if (dos::peekw(VIDEO_SEG, 0) != 0x55AA)
        return errhandle(0, "Error 14: Data mismatch at Even/odd mode\n");
    outseq(SEQ_MEMORY_MODE, seg_mm);
    outgdc(GDC_MODE, 0x10);
    return 0;
}
