// Faults as the hardware takes them: one type per class, as the fault grammar
// (fault_grammar.h) makes them from their text and as each unit installs its
// own.
#pragma once

#include "pc/error_or.h"

#include <cstdint>
#include <string>
#include <variant>

namespace ox3200 {

// reg:NAME.bitN=L: bit N of a register reads back as L.
struct RegisterBitFault {
    std::string name;
    unsigned bit = 0;
    bool level = false;
};

// vram:ADDR.bitN=L: a bit of one video-memory byte stuck.
struct MemoryBitFault {
    uint32_t address = 0;
    unsigned bit = 0;
    bool level = false;
};

// vram:bank=N: a 64 KB bank that loses its writes.
struct MemoryBankFault {
    unsigned bank = 0;
};

// gc:...: one element of the graphics controller's data path broken.
struct DataPathFault {
    enum class Element : uint8_t {
        Rotator,      // rotator.bitN=L
        WriteMode,    // write_mode=N: the mode stores the CPU byte unprocessed
        BitMaskPlane, // bit_mask_plane=P
        Latches,      // latches
        OddEven,      // odd_even
        Plane,        // plane=P.bitN=L
        ComparePlane, // compare_plane=P
    };
    Element element = Element::Latches;
    unsigned index = 0; // the write mode or the plane
    unsigned bit = 0;   // Rotator, Plane
    bool level = false;
};

// display:stopped: the CRT timing generator stops.
struct DisplayFault { };

// sprite:SIGNAL.bitN=L: a sprite signal's bit stuck as the display takes it.
struct SpriteFault {
    enum class Signal : uint8_t { Colour, X, Y, Address };
    Signal signal = Signal::Colour;
    unsigned bit = 0;
    bool level = false;
};

// accel:...: the accelerator engine.
struct AccelFault {
    enum class Kind : uint8_t {
        RopBit,        // rop.bitN=L
        PatternYWrap,  // pattern_y_wrap
        DirectionBit,  // direction.bitN
        LineLastPixel, // line_last_pixel
        Hang,          // hang
    };
    Kind kind = Kind::Hang;
    unsigned bit = 0;
    bool level = false;
};

// dlist:...: the display-list engine.
struct DisplayListFault {
    enum class Kind : uint8_t {
        IgnoreYScale, // ignore_y_scale
        IgnoreXScale, // ignore_x_scale
        Off,          // off
        AttributeBit, // attr=I.bitN=L
        EntryBit,     // entry.bitN=L
        FetchBit,     // fetch.bitN=L
    };
    Kind kind = Kind::Off;
    unsigned word = 0; // AttributeBit: the attribute word
    unsigned bit = 0;
    bool level = false;
};

// crc:...: the frame-signature unit.
struct CrcFault {
    enum class Kind : uint8_t {
        ValueBit, // value.bitN=L
        Swap,     // swap=XY: two of the selector's colour inputs (R, G, B) swapped
    };
    Kind kind = Kind::ValueBit;
    unsigned bit = 0;
    bool level = false;
    char first = 'R'; // Swap, as given
    char second = 'G';
};

// dac:ENTRY.bitN=L: a bit of a palette entry's 18-bit output stuck.
struct DacFault {
    unsigned entry = 0;
    unsigned bit = 0;
    bool level = false;
};

// clock:pllN.bitB=L: a bit of a PLL word stuck on its way to the synthesiser.
struct ClockFault {
    unsigned pll = 0;
    unsigned bit = 0;
    bool level = false;
};

using Fault = std::variant<RegisterBitFault, MemoryBitFault, MemoryBankFault, DataPathFault, DisplayFault,
    SpriteFault, AccelFault, DisplayListFault, CrcFault, DacFault, ClockFault>;

// The classes, in the order of Fault's alternatives.
enum class FaultClass : uint8_t {
    RegisterBit,
    MemoryBit,
    MemoryBank,
    DataPath,
    Display,
    Sprite,
    Accel,
    DisplayList,
    Crc,
    Dac,
    Clock,
};
inline FaultClass class_of(Fault const& fault) { return FaultClass(fault.index()); }

// The grammar's errors are values (pc/error_or.h).
using pc::Error;
using pc::ErrorOr;

} // namespace ox3200
