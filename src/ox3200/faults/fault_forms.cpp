#include "ox3200/faults/fault_forms.h"

#include <algorithm>
#include <sstream>

namespace ox3200 {

namespace {

constexpr FaultForm k_forms[] = {
    { "reg", "reg:NAME.bitN=0|1",
        "Bit N of register NAME is stuck at the level given as software reads it back; the unit still acts on "
        "what was written. NAME is the chip's own register name (CRTC_13, ACL_X_COUNT, CLK0_PLL3 ...).",
        "Both levels of every writable bit (the register's write mask) of every register on the card.",
        FaultClass::RegisterBit },
    { "vram", "vram:ADDR.bitN=0|1",
        "Bit N (0-7) of the video-memory byte at linear address ADDR (hexadecimal) is stuck: a bad cell or data "
        "line of one memory chip, as every reader (CPU, display, engines) sees it.",
        "A seeded random sample of addresses over the installed memory, one random bit each, both levels; the "
        "seed is in the campaign's report.",
        FaultClass::MemoryBit },
    { "vram", "vram:bank=N",
        "Writes to 64 KB bank N are lost (a missing or dead memory bank); reads give what the bank held.",
        "Every bank of the installed memory.", FaultClass::MemoryBank },
    { "gc", "gc:rotator.bitN=0|1",
        "Bit N of the graphics controller's data rotator output is stuck (write modes 0 and 3).",
        "Both levels of bits 0-7.", FaultClass::DataPath },
    { "gc", "gc:write_mode=N",
        "Write mode N (0-3) stores the CPU byte unprocessed: the mode's data selector is broken.", "Modes 0-3.",
        FaultClass::DataPath },
    { "gc", "gc:bit_mask_plane=P", "The bit mask has no effect on plane P (0-3) in write modes 0 and 2.",
        "Planes 0-3.", FaultClass::DataPath },
    { "gc", "gc:latches", "CPU reads do not load the four data latches.", "The one fault.", FaultClass::DataPath },
    { "gc", "gc:odd_even", "Odd/even addressing writes odd bytes to the even plane.", "The one fault.",
        FaultClass::DataPath },
    { "gc", "gc:plane=P.bitN=0|1", "Bit N of every byte of plane P is stuck on the plane's data lines.",
        "Both levels of bits 0-7 of planes 0-3.", FaultClass::DataPath },
    { "gc", "gc:compare_plane=P", "The colour comparator (read mode 1) treats plane P (0-3) as \"don't care\".",
        "Planes 0-3.", FaultClass::DataPath },
    { "display", "display:stopped",
        "The CRT timing generator stops: the beam stays where it is, no further line is displayed and no "
        "vertical retrace begins.",
        "The one fault.", FaultClass::Display },
    { "sprite", "sprite:SIGNAL.bitN=0|1",
        "A bit of a sprite signal stuck as the display takes it (the registers still read back what was "
        "written): colour (the colour word the DAC gets, bits 0-5 colour 0, 8-13 colour 1), x (column, bits "
        "0-15), y (line, bits 0-11), address (image address in video memory, bits 10-25).",
        "Both levels of every bit of the four signals.", FaultClass::Sprite },
    { "accel", "accel:rop.bitN=0|1",
        "Bit N (0-7) of the raster-operation unit's output is stuck in every byte the engine writes.",
        "Both levels of bits 0-7.", FaultClass::Accel },
    { "accel", "accel:pattern_y_wrap",
        "The pattern's line counter never wraps at the pattern height: fills run on into the memory after the "
        "pattern.",
        "The one fault.", FaultClass::Accel },
    { "accel", "accel:direction.bitN",
        "ACL_DIRECTION bit N (0 x decreasing, 1 y decreasing, 2 x major, 7 line mode) never reaches the engine: "
        "it acts as if 0.",
        "Bits 0, 1, 2 and 7.", FaultClass::Accel },
    { "accel", "accel:line_last_pixel", "The line engine stops one pixel before the end point.", "The one fault.",
        FaultClass::Accel },
    { "accel", "accel:hang",
        "Once started the engine never goes idle: the busy status stays set and terminate does not clear it.",
        "The one fault.", FaultClass::Accel },
    { "dlist", "dlist:ignore_y_scale",
        "The display-list vertical scaler steps one source line per display line: an expanded window is not "
        "doubled in height.",
        "The one fault.", FaultClass::DisplayList },
    { "dlist", "dlist:ignore_x_scale", "The horizontal expander is off: spans are fetched 1:1.", "The one fault.",
        FaultClass::DisplayList },
    { "dlist", "dlist:off",
        "The display-list engine never composes the picture although CRT_DISP_FEAT holds its enable.",
        "The one fault.", FaultClass::DisplayList },
    { "dlist", "dlist:attr=I.bitN=0|1",
        "Bit N (0-31) of window attribute word I (0-7) stuck as the engine reads it.",
        "Both levels of every bit of attribute word 0.", FaultClass::DisplayList },
    { "dlist", "dlist:entry.bitN=0|1",
        "Bit N of every display-list entry stuck as the engine reads it (bits 0-31 word 0, 32-63 word 1).",
        "Both levels of bits 0-63.", FaultClass::DisplayList },
    { "dlist", "dlist:fetch.bitN=0|1", "Address line N (0-25) of the display-list span fetcher stuck.",
        "Both levels of bits 0-25.", FaultClass::DisplayList },
    { "crc", "crc:value.bitN=0|1",
        "Bit N (0-15) of the frame-signature (CRC) result stuck as CLKDAC_CRC_VALUE gives it: a bad output "
        "latch of the signature register.",
        "Both levels of bits 0-15.", FaultClass::Crc },
    { "crc", "crc:swap=XY",
        "The CRC unit's component selector has two colour inputs swapped (RG, RB or GB): selecting one of them "
        "signs the other.",
        "RG, RB and GB.", FaultClass::Crc },
    { "dac", "dac:ENTRY.bitN=0|1",
        "Bit N of palette entry ENTRY (0-255) stuck as the DAC outputs it (bits 0-5 blue, 6-11 green, 12-17 "
        "red, of the 6-bit values); reading the palette back still gives what was written.",
        "Both levels of the 18 bits of entries 0, 7 and 15 and of a seeded random sample of other entries.",
        FaultClass::Dac },
    { "clock", "clock:pllN.bitB=0|1",
        "Bit B of PLL word N (0-7, CLK0_PLL0-7) stuck as the clock synthesiser takes it: a dot clock (and with it "
        "the refresh rate) off frequency, while the register still reads back what was written.",
        "Both levels of the 14 programmable bits (bits 0-6 and 8-14) of the eight PLL words.", FaultClass::Clock },
};

} // namespace

std::span<FaultForm const> fault_forms() { return k_forms; }

std::vector<std::string_view> fault_kinds()
{
    std::vector<std::string_view> kinds;
    for (auto const& f : k_forms)
        if (kinds.empty() || kinds.back() != f.kind)
            kinds.push_back(f.kind);
    return kinds;
}

std::string fault_forms_markdown()
{
    std::ostringstream out;
    out << "# Fault classes\n\n"
           "Generated from the fault injector's table (src/ox3200/faults/fault_forms.cpp) by "
           "`quelta_campaign --fault-doc`; do not edit by hand.\n\n"
           "Each fault is given to `quelta`/`quelta_np` as `--fault FORM` (repeatable) and to "
           "`quelta_campaign` as one line of a fault file. The last column says which instances the campaign "
           "(`quelta_campaign --classes`) runs.\n";
    for (auto kind : fault_kinds()) {
        out << "\n## " << kind << ":\n\n| form | what it breaks | campaign instances |\n|---|---|---|\n";
        for (auto const& f : k_forms)
            if (f.kind == kind)
                out << "| `" << f.syntax << "` | " << f.breaks << " | " << f.instances << " |\n";
    }
    return out.str();
}

std::string fault_forms_help(int indent)
{
    std::string pad(size_t(std::max(0, indent)), ' ');
    size_t const room = 80 - std::min<size_t>(pad.size(), 40);
    std::string out;
    for (auto kind : fault_kinds()) {
        std::string line;
        for (auto const& f : k_forms) {
            if (f.kind != kind)
                continue;
            if (!line.empty() && line.size() + f.syntax.size() + 2 > room) {
                out += pad + line + ",\n";
                line.clear();
            } else if (!line.empty()) {
                line += ", ";
            }
            line += f.syntax;
        }
        out += pad + line + "\n";
    }
    return out;
}

} // namespace ox3200
