// The keyboard: a type-ahead buffer fed by a key script.
//
// A script is a list of keys. A plain key is typed when the program waits for
// a key with the buffer empty: when it blocks in a key read, or when it keeps
// polling the keyboard (kbhit) for MachineConfig::idle_key_wait of virtual time
// without looking at any clock. A program that polls while it watches the tick
// counter or the CMOS clock is timing something (a row held for some ticks) and
// is not given plain keys. A timed key is typed `wait` after the script reaches
// it (when the key before it left the script), whether or not the program waits;
// from then on kbhit sees it.
#pragma once

#include "pc/clock.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace pc {

class Machine;

// One keystroke as the BIOS buffers it: the character code (0 for an extended
// key such as F1..F10) and the scan code.
struct KeyStroke {
    uint8_t ascii = 0;
    uint8_t scan = 0;
    constexpr uint16_t bios_word() const { return uint16_t(scan << 8 | ascii); }
    constexpr bool operator==(KeyStroke const&) const = default;
};

struct ScriptKey {
    KeyStroke key;
    // A timed key is typed this long after the script reaches it (0: at that
    // moment); a plain key when the program waits for one.
    Nanos wait = 0;
    bool after_wait = false; // timed even with a wait of 0 (wait=0s)
    bool timed() const { return wait > 0 || after_wait; }
};

class KeySource {
public:
    void add(ScriptKey key) { m_keys.push_back(key); }
    bool empty() const { return m_keys.empty(); }
    size_t size() const { return m_keys.size(); }
    ScriptKey const& front() const { return m_keys.front(); }
    void pop() { m_keys.pop_front(); }

private:
    std::deque<ScriptKey> m_keys;
};

class Keyboard {
public:
    explicit Keyboard(Machine& machine);
    ~Keyboard();

    // Replaces the script; a timed key at its head starts its wait now.
    void set_script(KeySource script);
    size_t script_left() const { return m_script.size(); }
    // The timed key the script is waiting to type: its wait and when it ends.
    struct PendingWait {
        Nanos length = 0;
        Nanos until = 0;
    };
    std::optional<PendingWait> pending_wait() const;

    // The type-ahead buffer (keys typed and not yet read).
    bool key_ready() const { return !m_buffer.empty(); }
    std::optional<KeyStroke> peek() const;
    void type(KeyStroke key);
    // A key poll (kbhit, INT 16h AH=01h): may type a plain key to a program that
    // is waiting for one; tells the host every few ms of virtual time.
    void note_poll();

    // Waits for a key as a program blocked on the keyboard does: a typed key
    // first; else the script's next plain key; else virtual time runs on to the
    // next timed key. Tells the host before it waits. A script that has run dry
    // stops the machine (HostStop, exit code 65).
    KeyStroke read_blocking();

private:
    void arm();
    void release();

    Machine& m_machine;
    KeySource m_script;
    std::deque<KeyStroke> m_buffer;
    uint64_t m_release_event = 0;
    Nanos m_release_at = 0;
    Nanos m_last_poll_report = 0;
    bool m_polled = false;
    // The current run of keyboard polls without a look at a clock.
    bool m_idle_polling = false;
    Nanos m_idle_since = 0;
    uint64_t m_clock_looks_seen = 0;
};

// Scan codes of the keys a script can name.
constexpr uint8_t scan_escape = 0x01;
constexpr uint8_t scan_enter = 0x1C;
constexpr uint8_t scan_space = 0x39;
constexpr uint8_t scan_f1 = 0x3B; // F1..F10 are 3Bh..44h
// The keystroke of a printable ASCII letter or digit on a US keyboard.
KeyStroke key_for_char(char c);

} // namespace pc
