/*
 * Turns windows into display-list entries by sweeping down the screen. build_attr must run first,
 * because the entries use the slots, scales and base addresses it derives. build_dlist then sorts
 * the rectangles and cuts the screen into bands in which the set of visible windows stays the
 * same. For each band it resolves overlaps into one span list, and add_scanline writes that list
 * once per line. The vertical accumulators carry over from line to line and start afresh with each
 * list. The attribute words are only computed here, not written to the window.
 */
#include "tests/display_list/dlist.h"

#include <cstddef>
#include <new>

#include "pc/platform.h"

// Sum of the fractional line steps per attribute id; the next two arrays tell add_scanline when
// another step is due.
uint32_t act_yscaler[DL_ATTR_SLOTS];
int16_t line_yscaler[DL_ATTR_SLOTS];
int16_t used_yscaler[DL_ATTR_SLOTS];

namespace {

// The compiler's heap: small records per band. Running out ends the program
// at once; nothing of the test can be trusted after a half-written list.
[[noreturn]] void out_of_memory()
{
    // Ends the program with status 0, whereas too many windows gives 1. As it never returns,
    // callers of new_node need no null check.
    dos::printf("\nERROR! Cannot allocate required memory!!");
    dos::printf("\nProgram ended.");
    dos::exit(0);
}

template <typename T>
T* new_node()
{
    T* node = new (std::nothrow) T {};
    if (node == nullptr)
        out_of_memory();
    return node;
}

// Eight slots cannot hold the set: a vertically scaled window with id i keeps
// slot i + 4 free. No layout of the program asks for this.
[[noreturn]] void too_many_windows()
{
    dos::printf("\nERROR! Too many display list windows!!");
    dos::printf("\nProgram ended.");
    dos::exit(1);
}

// log2(p) - 5 for a power of two from 64 to 1 MB, else 0.
uint32_t pitch_code(uint32_t p)
{
    // 64 gives 1, 1024 gives 5 and 1 MB gives 15. A pitch that is not a power of two in this range
    // gets 0, the same code as an unscaled window.
    for (uint32_t n = 6; n <= 20; ++n)
        if (p == (1u << n))
            return n - 5;
    return 0;
}

int32_t first_pixel_address(Surface const& s, D_RECT const& r)
{
    return int32_t(r.left) * s.bpp + int32_t(r.top) * s.pitch + int32_t(s.base);
}

uint32_t priority_of(SpanList const* s) { return s->mapping->priority; }

// Inserts a new span [start, end) of `mapping` after `after`.
SpanList* insert_after(SpanList* after, int16_t start, int16_t end, Mapping* mapping)
{
    SpanList* n = new_node<SpanList>();
    n->start = start;
    n->end = end;
    n->mapping = mapping;
    n->next = after->next;
    after->next = n;
    return n;
}

} // namespace

void build_attr(Mapping* map, int16_t nmap)
{
    int16_t nvga = 0;
    int16_t nyscale = 0;
    int16_t const nattr = DL_ATTR_SLOTS;

    for (int16_t i = 0; i < nmap; ++i) {
        Mapping& m = map[i];
        Surface const& src = *m.source.surface;
        D_RECT const& srect = *m.source.rect;
        Surface const& dst = *m.destination.surface;
        D_RECT const& drect = *m.destination.rect;

        m.attr.word = 0;
        // With an overlay, addresses count from that many bytes before the surface, and source
        // lines are rounded to the nearest instead of down.
        if (m.overlay == 0) {
            m.base_addr = src.base;
            m.y_round = 0;
        } else {
            m.base_addr = src.base - m.overlay;
            m.y_round = 0x8000;
        }
        // The destination must not be empty, as its width and height are divisors. Showing 320
        // pixels across 640 gives 0x8000.
        m.xscale = uint32_t((int32_t(srect.right - srect.left) << 16) / int32_t(drect.right - drect.left));
        m.yscale = uint32_t((int32_t(srect.bottom - srect.top) << 16) / int32_t(drect.bottom - drect.top));

        // Keeps 11 fraction bits and drops the integer part: half scale becomes 0x400, while 1:1
        // becomes 0. Zero therefore stands for no scaling in all the tests below.
        uint32_t xs11 = (m.xscale >> 5) & 0x7FF;
        uint32_t ys11 = (m.yscale >> 5) & 0x7FF;
        m.attr.set_x_scale(xs11);
        m.attr.set_y_scale(ys11);

        if (ys11 != 0) {
            m.y_scale = 1;
            ++nyscale;
        } else {
            m.y_scale = 0;
        }

        // A pass-through must match the display in format and pitch and start at the very same
        // byte. Such a window takes no attribute slot, and its attrid stays as the caller left it.
        if (xs11 == 0 && ys11 == 0 && src.data_type == dst.data_type && src.bpp == dst.bpp && src.pitch == dst.pitch
            && first_pixel_address(src, srect) == first_pixel_address(dst, drect)) {
            m.vga = 1;
            ++nvga;
        } else {
            m.vga = 0;
        }

        if (ys11 == 0 && m.overlay == 0)
            m.linear_offset = 0;
        else
            m.linear_offset = pitch_code(m.overlay != 0 ? m.overlay : uint32_t(src.pitch));

        m.attr.set_bytes_per_pixel(uint32_t(src.bpp - 1) & 3);
        m.attr.set_data_type(uint32_t(src.data_type) & 3);
    }

    int16_t n = int16_t(nmap - nvga);
    // With four windows or fewer the ids stay below 4, so every slot i + 4 is free anyway. With no
    // vertical scaling no slot has to be kept free, and all eight can be used.
    if (n <= 4 || (n <= nattr && nyscale == 0)) {
        int32_t id = 0;
        for (int16_t i = 0; i < nmap; ++i)
            if (map[i].vga == 0)
                map[i].attrid = id++;
    } else if (n + nyscale <= nattr) {
        // Scaled windows take the lowest ids. The others fill up to slot 3 and then jump past the
        // reserved slots: with 5 windows, 2 of them scaled, the scaled ones get 0 and 1 and the
        // rest 2, 3 and 6, leaving 4 and 5 free.
        int32_t id = 0;
        for (int16_t i = 0; i < nmap; ++i)
            if (map[i].vga == 0 && map[i].y_scale != 0)
                map[i].attrid = id++;
        id = nyscale;
        for (int16_t i = 0; i < nmap; ++i) {
            if (map[i].vga != 0 || map[i].y_scale != 0)
                continue;
            if (id == 4)
                id = nyscale + 4;
            map[i].attrid = id++;
        }
    } else {
        too_many_windows();
    }
}

void sort_rects(int16_t nrect, D_RECT** rects)
{
    // Exchange only when the earlier one is strictly greater: stable.
    auto greater = [](D_RECT const* a, D_RECT const* b) {
        return a->top > b->top || (a->top == b->top && a->left > b->left);
    };
    // Only the pointers move, so the caller's array keeps its order. The sweep relies on this
    // order, since it looks no further than the next waiting rectangle.
    for (int16_t i = 1; i < nrect; ++i)
        for (int16_t j = i; j > 0 && greater(rects[j - 1], rects[j]); --j) {
            D_RECT* t = rects[j - 1];
            rects[j - 1] = rects[j];
            rects[j] = t;
        }
}

ActiveRect* activate(ActiveRect* active_list, D_RECT const* rect)
{
    ActiveRect* node = new_node<ActiveRect>();
    node->xmin = rect->left;
    node->ymin = rect->top;
    node->xmax = rect->right;
    node->ymax = rect->bottom;
    node->mapping = rect->mapping;
    node->next = nullptr;
    if (active_list == nullptr)
        return node;

    auto smaller = [](ActiveRect const* a, ActiveRect const* b) {
        return a->ymin < b->ymin || (a->ymin == b->ymin && a->xmin < b->xmin);
    };
    // The search starts behind the head, so a new node never becomes the first. Rectangles must
    // therefore arrive in sorted order.
    ActiveRect* prev = active_list;
    while (prev->next != nullptr && smaller(prev->next, node))
        prev = prev->next;
    node->next = prev->next;
    prev->next = node;
    return active_list;
}

ActiveRect* deactivate(ActiveRect* active_list, ActiveRect* active_rect)
{
    // The node is freed here, so a caller walking the list must fetch its next pointer beforehand.
    // The returned head replaces the old one.
    if (active_list == active_rect) {
        ActiveRect* head = active_rect->next;
        delete active_rect;
        return head;
    }
    for (ActiveRect* p = active_list; p != nullptr; p = p->next)
        if (p->next == active_rect) {
            p->next = active_rect->next;
            delete active_rect;
            break;
        }
    return active_list;
}

SpanList* add_span(SpanList* span_list, ActiveRect const* active_rect)
{
    SpanList* added = new_node<SpanList>();
    int16_t const a = active_rect->xmin;
    int16_t const b = active_rect->xmax;
    Mapping* const m = active_rect->mapping;
    added->start = a;
    added->end = b;
    added->mapping = m;
    added->next = nullptr;

    // The first window of a band sets the extent of the line. Later ones only take over parts of
    // it and add nothing beyond its ends, so a window spanning the full width has to come first.
    if (span_list == nullptr)
        return added;

    uint32_t const prio = m->priority;

    // s: the span that contains a, or ends at it.
    SpanList* s = span_list;
    while (s->next != nullptr && a > s->next->start)
        s = s->next;

    if (s->end > b) {
        // The new span lies within s.
        if (prio > priority_of(s)) {
            int16_t old_end = s->end;
            Mapping* old_mapping = s->mapping;
            if (s->start == a) {
                s->end = b;
                s->mapping = m;
                insert_after(s, b, old_end, old_mapping);
            } else {
                s->end = a;
                SpanList* mid = insert_after(s, a, b, m);
                insert_after(mid, b, old_end, old_mapping);
            }
        }
        delete added;
        return span_list;
    }

    // A span that ends at a shares no pixel with the new one and is left alone. Otherwise its tail
    // from a onwards changes owner.
    if (s->end != a && prio > priority_of(s)) {
        if (s->start == a) {
            s->mapping = m;
        } else {
            int16_t old_end = s->end;
            s->end = a;
            s = insert_after(s, a, old_end, m);
        }
    }

    // The spans that end within the new one.
    SpanList* p = s;
    SpanList* cur = s->next;
    while (cur != nullptr && cur->end <= b) {
        if (priority_of(cur) < prio) {
            // Neighbouring pieces of the new window are joined, so it costs one entry rather than
            // several. With [0, 100), [100, 200) and [200, 300) all of lower priority, a new [50,
            // 300) ends up as one span after [0, 50).
            if (p->mapping == m) {
                p->end = cur->end;
                p->next = cur->next;
                delete cur;
                cur = p->next;
                continue;
            }
            cur->mapping = m;
        }
        p = cur;
        cur = cur->next;
    }

    // The span that ends after it.
    SpanList* e = cur;
    if (e != nullptr && e->start != b && priority_of(e) < prio) {
        // If the new window already owns the span before, moving the common border to b is enough;
        // otherwise the span is split at b.
        if (p->mapping == m) {
            p->end = b;
            e->start = b;
        } else {
            int16_t old_end = e->end;
            Mapping* old_mapping = e->mapping;
            e->end = b;
            e->mapping = m;
            insert_after(e, b, old_end, old_mapping);
        }
    }

    // The record was needed only for an empty list.
    delete added;
    return span_list;
}

SpanList* free_span_list(SpanList* span_list)
{
    while (span_list != nullptr) {
        SpanList* next = span_list->next;
        delete span_list;
        span_list = next;
    }
    return nullptr;
}

dos::FarPtr add_scanline(dos::FarPtr d_list, SpanList const* span_list, int16_t scany)
{
    // An empty list writes nothing and returns the position unchanged.
    for (SpanList const* sp = span_list; sp != nullptr; sp = sp->next) {
        Mapping const& m = *sp->mapping;
        Surface const& src = *m.source.surface;
        D_RECT const& srect = *m.source.rect;
        D_RECT const& drect = *m.destination.rect;
        int32_t const a = m.attrid;

        // The step at the hardware's precision, integer bit kept.
        int32_t const ys = int32_t(m.yscale & 0x0001FFE0);
        // The exact source position in 16.16: at half scale, the third line below the top gives
        // 0x18000, or 1.5 lines.
        int32_t cmp_yscaler = (int32_t(scany) - drect.top) * ys;

        if (m.vga == 0) {
            int32_t const id = a & 7;
            // One step per new line, however many spans the id has on it. The first line adds
            // nothing, and lines on which the window is hidden are not counted.
            if (used_yscaler[id] && scany > line_yscaler[id])
                act_yscaler[id] += uint32_t(ys) & 0xFFFF;
            line_yscaler[id] = scany;
            used_yscaler[id] = 1;
            // Keep the integer part; take the fraction the id's per-line
            // accumulation has reached.
            if (ys != 0x10000 && m.y_round == 0)
                cmp_yscaler -= int32_t(uint32_t(cmp_yscaler - int32_t(act_yscaler[id])) & 0xFFFF);
        }

        // The source column is rounded to the nearest, so a span that starts inside its window
        // picks up at the matching pixel: at half scale, 3 pixels in gives source pixel 2.
        int32_t const srcx = (((int32_t(sp->start) - drect.left) * int32_t(m.xscale) + 0x8000) >> 16) + srect.left;
        int32_t const srcy = ((cmp_yscaler + int32_t(m.y_round)) >> 16) + srect.top;
        uint32_t const address = m.base_addr + uint32_t(srcy * src.pitch) + uint32_t(srcx * src.bpp);

        int32_t const dst_len = int32_t(sp->end) - sp->start;
        uint32_t const xs11 = m.attr.x_scale();
        uint32_t xscaler_end = 0;
        uint32_t span_length = 0;
        if (xs11 != 0) {
            // The length counts source bytes less one. Five pixels at half scale give t = 5120, so
            // 3 source pixels are read; the end phase is the top four fraction bits of t, here 8.
            int32_t const t = dst_len * int32_t(xs11);
            int32_t const count = ((t - int32_t(xs11)) >> 11) + 1;
            xscaler_end = uint32_t(t >> 7) & 0xF;
            span_length = uint32_t(count * src.bpp - 1) & 0xFFFF;
        } else {
            span_length = uint32_t(dst_len * src.bpp - 1) & 0xFFFF;
        }

        // The last span of the line carries the end mark, so the span list has to be complete
        // before this is called.
        DLIST const entry = DLIST::make(
            address, sp->next == nullptr, uint32_t(a), span_length, xscaler_end, m.linear_offset, m.vga);
        dos::poked(d_list, entry.word0);
        dos::poked(d_list + 4, entry.word1);
        d_list = d_list + 8;
    }
    return d_list;
}

dos::FarPtr build_dlist(int16_t nrect, D_RECT* rects)
{
    dos::FarPtr d_list = dos::MK_FP(DL_WINDOW_SEG, DL_FIRST_ENTRY);
    dos::FarPtr const first = d_list;

    D_RECT** sorted = new (std::nothrow) D_RECT*[std::size_t(nrect > 0 ? nrect : 1)];
    if (sorted == nullptr)
        out_of_memory();
    for (int16_t i = 0; i < nrect; ++i)
        sorted[i] = &rects[i];

    // Without this, steps left over from the previous list would shift the source lines of this
    // one.
    for (int i = 0; i < DL_ATTR_SLOTS; ++i) {
        act_yscaler[i] = 0;
        line_yscaler[i] = 0;
        used_yscaler[i] = 0;
    }

    sort_rects(nrect, sorted);

    ActiveRect* active = nullptr;
    int16_t next_rect = 0;
    int16_t y = 0;
    if (nrect > 0) {
        active = activate(active, sorted[next_rect++]);
        while (next_rect < nrect && sorted[next_rect]->top == 0)
            active = activate(active, sorted[next_rect++]);
    }

    // The sweep stops as soon as no rectangle is active, even if others still wait further down.
    // The rectangles must therefore leave no empty lines between them.
    while (active != nullptr) {
        int16_t next_y = active->ymax;
        for (ActiveRect const* r = active->next; r != nullptr; r = r->next)
            if (r->ymax < next_y)
                next_y = r->ymax;

        // The band also ends where the next rectangle begins.
        while (next_rect < nrect && sorted[next_rect]->top <= next_y) {
            // Rectangles that start exactly where the band ends are taken in already, which keeps
            // the sweep going when one window ends and the next begins. Once the first of them
            // lowers next_y, only those with the same top can follow.
            active = activate(active, sorted[next_rect]);
            if (sorted[next_rect]->top > y)
                next_y = sorted[next_rect]->top;
            ++next_rect;
        }

        SpanList* spans = nullptr;
        for (ActiveRect const* r = active; r != nullptr; r = r->next)
            if (r->ymin < next_y)
                spans = add_span(spans, r);

        // The spans hold for the whole band, but each line needs its own entries because the
        // source addresses move on.
        for (int16_t line = y; line < next_y; ++line)
            d_list = add_scanline(d_list, spans, line);
        y = next_y;

        spans = free_span_list(spans);

        for (ActiveRect* r = active; r != nullptr;) {
            // Fetched first, because deactivate frees r.
            ActiveRect* next = r->next;
            if (r->ymax <= y)
                active = deactivate(active, r);
            r = next;
        }
    }

    delete[] sorted;
    // The start of the list is returned, not its end; without rectangles nothing has been written
    // there.
    return first;
}
