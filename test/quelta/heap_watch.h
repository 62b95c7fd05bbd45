// Watches the global heap of this test binary while armed: how many blocks
// were taken and given back, and optionally one allocation that fails (the
// nothrow forms give nullptr, the others throw std::bad_alloc).
#pragma once

#include <cstdint>

namespace heap_watch {

struct Counts {
    int64_t taken = 0;
    int64_t given_back = 0;
    int64_t attempts = 0; // counted only while an allocation is set to fail
    int64_t peak = 0;     // most blocks held at once
};

// Starts counting from zero; allocation number `fail_at` (0 = the first)
// fails, -1 = none.
void arm(int64_t fail_at = -1);
// Stops counting and returns what was counted.
Counts disarm();

// Arms for as long as it lives.
class Scope {
public:
    explicit Scope(int64_t fail_at = -1) { arm(fail_at); }
    ~Scope()
    {
        if (!m_done)
            disarm();
    }
    Counts finish()
    {
        m_done = true;
        return disarm();
    }
    Scope(Scope const&) = delete;
    Scope& operator=(Scope const&) = delete;

private:
    bool m_done = false;
};

} // namespace heap_watch
