// Faults as the hardware takes them: one type per class, as the fault grammar
// (fault_grammar.h) makes them from their text and as each unit installs its
// own. And the one result type of the grammar: a value or the line that says
// why there is none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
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

// Why a text is no fault, or why the board will not take one: one line.
struct Error {
    std::string message;
};

// A value, or the error that says why there is none.
template <typename T>
class ErrorOr {
public:
    // From anything a T is made of (a fault of one class for a Fault).
    template <typename U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Error>) ErrorOr(U&& value)
        : m_value(std::forward<U>(value))
    {
    }
    ErrorOr(Error error)
        : m_error(std::move(error))
    {
    }
    bool has_value() const { return m_value.has_value(); }
    explicit operator bool() const { return has_value(); }
    T const& value() const { return *m_value; }
    T& value() { return *m_value; }
    T const& operator*() const { return *m_value; }
    T const* operator->() const { return &*m_value; }
    std::string const& error() const { return m_error.message; }

private:
    std::optional<T> m_value;
    Error m_error;
};

// Nothing, or the error.
template <>
class ErrorOr<void> {
public:
    ErrorOr() = default;
    ErrorOr(Error error)
        : m_error(std::move(error))
        , m_failed(true)
    {
    }
    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }
    std::string const& error() const { return m_error.message; }

private:
    Error m_error;
    bool m_failed = false;
};

} // namespace ox3200
