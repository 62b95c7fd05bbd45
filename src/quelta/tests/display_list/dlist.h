// The display-list compiler: windows (a source rectangle of a source surface
// shown at a destination rectangle of the display) turned into the chip's
// display list, eight window attribute words and one group of 8-byte entries
// per scanline, each entry one horizontal span.
//
// Coordinates are display pixels; rectangles are half-open (left/top first
// inside, right/bottom first outside).
#pragma once

#include <cstdint>

#include "pc/platform.h"

struct Mapping;

// A picture in video memory.
struct Surface {
    int16_t bpp;       // bytes per pixel, 1 to 4
    int16_t data_type; // pixel data type code (2 bits)
    uint32_t base;     // byte address of pixel (0, 0)
    int32_t pitch;     // bytes per line; 0 repeats the first line
    int32_t width;     // descriptive only
    int32_t height;    // descriptive only
};

struct D_RECT {
    int16_t left, top, right, bottom;
    Mapping* mapping; // the window this rectangle belongs to
};

// One side of a window: a surface and a rectangle on it.
struct SurfaceRect {
    Surface* surface;
    D_RECT* rect;
};

// The window attribute word (hardware format).
struct SPATE {
    uint32_t word = 0;

    static constexpr uint32_t X_SCALE_MASK = 0x7FF;  // bits 0-10
    static constexpr int Y_SCALE_SHIFT = 12;         // bits 12-22
    static constexpr int BYTES_PER_PIXEL_SHIFT = 24; // bits 24-25
    static constexpr int DATA_TYPE_SHIFT = 26;       // bits 26-27

    constexpr uint32_t x_scale() const { return word & X_SCALE_MASK; }
    constexpr uint32_t y_scale() const { return (word >> Y_SCALE_SHIFT) & X_SCALE_MASK; }
    constexpr uint32_t bytes_per_pixel() const { return (word >> BYTES_PER_PIXEL_SHIFT) & 3; }
    constexpr uint32_t data_type() const { return (word >> DATA_TYPE_SHIFT) & 3; }
    constexpr void set_x_scale(uint32_t v) { word = (word & ~X_SCALE_MASK) | (v & X_SCALE_MASK); }
    constexpr void set_y_scale(uint32_t v)
    {
        word = (word & ~(X_SCALE_MASK << Y_SCALE_SHIFT)) | ((v & X_SCALE_MASK) << Y_SCALE_SHIFT);
    }
    constexpr void set_bytes_per_pixel(uint32_t v)
    {
        word = (word & ~(3u << BYTES_PER_PIXEL_SHIFT)) | ((v & 3) << BYTES_PER_PIXEL_SHIFT);
    }
    constexpr void set_data_type(uint32_t v)
    {
        word = (word & ~(3u << DATA_TYPE_SHIFT)) | ((v & 3) << DATA_TYPE_SHIFT);
    }
};

// One window. The caller sets source, destination, priority and overlay;
// build_attr derives the rest.
struct Mapping {
    SurfaceRect source;
    SurfaceRect destination;
    int32_t attrid;         // slot of the attribute word, 0 to 7
    uint32_t xscale;        // source pixels per destination pixel, 16.16
    uint32_t yscale;        // source lines per destination line, 16.16
    uint32_t base_addr;     // source addresses count from here
    uint32_t linear_offset; // 5-bit pitch code of vertically scaled windows
    uint32_t overlay;
    uint32_t y_round;  // added to the vertical accumulator
    uint32_t priority; // the higher value shows where windows overlap
    uint32_t vga;      // 1: a pass-through of the display's own pixels
    uint32_t y_scale;  // 1: vertically scaled
    SPATE attr;
};

// One display-list entry (hardware format): two 32-bit words.
struct DLIST {
    uint32_t word0 = 0; // start_addr 0-25, eos 26, xid0 27, attr_id 28-30
    uint32_t word1 = 0; // span_length 0-15, xscaler_end 22-25, linear_offset 26-30, use_vga_attr 31

    static constexpr uint32_t START_ADDR_MASK = 0x03FFFFFF;
    static constexpr uint32_t EOS = 1u << 26;

    static constexpr DLIST make(uint32_t start_addr, bool eos, uint32_t attr_id, uint32_t span_length,
        uint32_t xscaler_end, uint32_t linear_offset, uint32_t use_vga_attr)
    {
        DLIST e;
        e.word0 = (start_addr & START_ADDR_MASK) | (eos ? EOS : 0) | ((attr_id & 7) << 28);
        e.word1 = (span_length & 0xFFFF) | ((xscaler_end & 0xF) << 22) | ((linear_offset & 0x1F) << 26)
            | ((use_vga_attr & 1) << 31);
        return e;
    }
    constexpr uint32_t start_addr() const { return word0 & START_ADDR_MASK; }
    constexpr bool eos() const { return (word0 & EOS) != 0; }
    constexpr uint32_t attr_id() const { return (word0 >> 28) & 7; }
    constexpr uint32_t span_length() const { return word1 & 0xFFFF; }
    constexpr uint32_t xscaler_end() const { return (word1 >> 22) & 0xF; }
    constexpr uint32_t linear_offset() const { return (word1 >> 26) & 0x1F; }
    constexpr uint32_t use_vga_attr() const { return word1 >> 31; }
};

// A window as a test asks for it: which table entry, at which priority.
struct MAP_SPEC {
    int16_t order;
    int16_t priority;
};

// Node of the active-rectangle list.
struct ActiveRect {
    int16_t xmin, ymin, xmax, ymax;
    Mapping* mapping;
    ActiveRect* next;
};

// Node of a band's span list: sorted by start, contiguous, not overlapping.
struct SpanList {
    int16_t start, end;
    Mapping* mapping;
    SpanList* next;
};

// Attribute slots of the hardware.
constexpr int DL_ATTR_SLOTS = 8;
// Window offset of the first entry (the attribute words come before it).
constexpr uint16_t DL_FIRST_ENTRY = 0x0020;
constexpr uint16_t DL_WINDOW_SEG = 0xA000;

// Vertical accumulators per attribute id, cleared by every build_dlist.
extern uint32_t act_yscaler[DL_ATTR_SLOTS];
extern int16_t line_yscaler[DL_ATTR_SLOTS];
extern int16_t used_yscaler[DL_ATTR_SLOTS];

void build_attr(Mapping* map, int16_t nmap);
dos::FarPtr build_dlist(int16_t nrect, D_RECT* rects);

// The steps of build_dlist.
void sort_rects(int16_t nrect, D_RECT** rects);
ActiveRect* activate(ActiveRect* active_list, D_RECT const* rect);
ActiveRect* deactivate(ActiveRect* active_list, ActiveRect* active_rect);
SpanList* add_span(SpanList* span_list, ActiveRect const* active_rect);
SpanList* free_span_list(SpanList* span_list);
dos::FarPtr add_scanline(dos::FarPtr d_list, SpanList const* span_list, int16_t scany);
