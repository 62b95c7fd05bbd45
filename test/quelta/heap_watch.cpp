// The replaceable global allocation functions of this binary, counting while
// armed. Blocks come from malloc, so leak checkers see every one.
#include "heap_watch.h"

#include <cstdlib>
#include <new>

namespace {

bool armed = false;
int64_t fail_at = -1;
heap_watch::Counts counts;

void* take(std::size_t size)
{
    if (armed) {
        // The short circuit leaves attempts alone while fail_at is -1. The post-increment compares
        // the old number: with fail_at 2, attempts 0 and 1 pass, the third returns null, and later
        // ones pass again because the count has moved on.
        if (fail_at >= 0 && counts.attempts++ == fail_at)
            return nullptr;
        ++counts.taken;
        if (counts.taken - counts.given_back > counts.peak)
            counts.peak = counts.taken - counts.given_back;
    }
    // malloc(0) may return null, which take_or_throw would turn into bad_alloc.
    return std::malloc(size == 0 ? 1 : size);
}

void give_back(void* p)
{
    if (p == nullptr)
        return;
    // A block taken before arming counts here too if it is freed while armed, so given_back can
    // exceed taken.
    if (armed)
        ++counts.given_back;
    std::free(p);
}

void* take_or_throw(std::size_t size)
{
    void* p = take(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

} // namespace

namespace heap_watch {

void arm(int64_t fail)
{
    counts = {};
    fail_at = fail;
    armed = true;
}

Counts disarm()
{
    // The counts stay as they are until the next arm, so a repeated call returns the same numbers.
    armed = false;
    fail_at = -1;
    return counts;
}

} // namespace heap_watch

void* operator new(std::size_t size) { return take_or_throw(size); }
void* operator new[](std::size_t size) { return take_or_throw(size); }
void* operator new(std::size_t size, std::nothrow_t const&) noexcept { return take(size); }
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept { return take(size); }
void operator delete(void* p) noexcept { give_back(p); }
void operator delete[](void* p) noexcept { give_back(p); }
void operator delete(void* p, std::size_t) noexcept { give_back(p); }
void operator delete[](void* p, std::size_t) noexcept { give_back(p); }
void operator delete(void* p, std::nothrow_t const&) noexcept { give_back(p); }
void operator delete[](void* p, std::nothrow_t const&) noexcept { give_back(p); }
