// The CRT controller's values wider than one register, piece by piece: the
// standard overflow registers (07h, 09h bit 5, 05h bit 7) and the chip's
// extensions (25h, 33h, 35h, 3Fh) carry their high bits. The CRTC, the
// display timing and the scan-out all read them from here.
#pragma once

#include "ox3200/regs/fields.h"

namespace ox3200::crtc_fields {

// In character clocks.
constexpr FieldPiece horizontal_total[] = { { 0x00, 7, 0, 0 }, { 0x3F, 0, 0, 8 } };
constexpr FieldPiece horizontal_blank_start[] = { { 0x02, 7, 0, 0 }, { 0x3F, 2, 2, 8 } };
// The low six bits of the blanking end.
constexpr FieldPiece horizontal_blank_end[] = { { 0x03, 4, 0, 0 }, { 0x05, 7, 7, 5 } };
constexpr FieldPiece horizontal_retrace_start[] = { { 0x04, 7, 0, 0 }, { 0x3F, 4, 4, 8 } };

// In scan lines.
constexpr FieldPiece vertical_total[] = { { 0x06, 7, 0, 0 }, { 0x07, 0, 0, 8 }, { 0x07, 5, 5, 9 },
    { 0x35, 1, 1, 10 } };
constexpr FieldPiece vertical_display_end[] = { { 0x12, 7, 0, 0 }, { 0x07, 1, 1, 8 }, { 0x07, 6, 6, 9 },
    { 0x35, 2, 2, 10 } };
constexpr FieldPiece vertical_retrace_start[] = { { 0x10, 7, 0, 0 }, { 0x07, 2, 2, 8 }, { 0x07, 7, 7, 9 },
    { 0x35, 3, 3, 10 } };
constexpr FieldPiece vertical_blank_start[] = { { 0x15, 7, 0, 0 }, { 0x07, 3, 3, 8 }, { 0x09, 5, 5, 9 },
    { 0x35, 0, 0, 10 } };
constexpr FieldPiece line_compare[] = { { 0x18, 7, 0, 0 }, { 0x07, 4, 4, 8 }, { 0x09, 6, 6, 9 },
    { 0x25, 4, 4, 10 } };

// Display memory: the start address and the offset from one line to the next.
constexpr FieldPiece start_address[] = { { 0x0D, 7, 0, 0 }, { 0x0C, 7, 0, 8 }, { 0x33, 3, 0, 16 } };
constexpr FieldPiece offset[] = { { 0x13, 7, 0, 0 }, { 0x3F, 7, 7, 8 } };
// The text cursor's location; on this chip also the sprite image's address
// in 1 KB units.
constexpr FieldPiece cursor_location[] = { { 0x0F, 7, 0, 0 }, { 0x0E, 7, 0, 8 } };

} // namespace ox3200::crtc_fields
