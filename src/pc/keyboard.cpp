/*
 * Turns a key script into keystrokes at moments of virtual time and passes them through one buffer
 * to polls and blocking reads. Timed keys enter the buffer from a clock event, at most one pending
 * at a time; plain keys leave the script only from note_poll() or read_blocking(). Whoever pops
 * the script calls arm() afterwards, so that a timed key now at the head starts its wait.
 */
#include "pc/keyboard.h"

#include "pc/machine.h"

#include <cctype>
#include <cstring>

namespace pc {

namespace {
constexpr Nanos poll_report_interval = 4_ms;
constexpr char const* dry_message
    = "key script ran dry: the program is waiting for a key and the script has none left";
}

KeyStroke key_for_char(char c)
{
    // Set-1 make codes of the main block, by row.
    static constexpr char const* rows[] = { "1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm" };
    static constexpr uint8_t first_scan[] = { 0x02, 0x10, 0x1E, 0x2C };
    char lower = char(std::tolower(uint8_t(c)));
    // 'W' is found as 'w' in row 1 at offset 1, giving scan 0x10 + 1 = 0x11 while ascii stays 'W'.
    // The test of `lower` keeps NUL from matching a row's terminator.
    for (int r = 0; r < 4; ++r)
        if (char const* at = std::strchr(rows[r], lower); at && lower)
            return KeyStroke { uint8_t(c), uint8_t(first_scan[r] + (at - rows[r])) };
    if (c == ' ')
        return KeyStroke { 0x20, scan_space };
    if (c == '\r')
        return KeyStroke { 0x0D, scan_enter };
    if (c == 0x1B)
        return KeyStroke { 0x1B, scan_escape };
    return KeyStroke { uint8_t(c), 0 };
}

Keyboard::Keyboard(Machine& machine)
    : m_machine(machine)
{
}

Keyboard::~Keyboard() = default;

void Keyboard::set_script(KeySource script)
{
    // An event left from the old script would pop the new one's head.
    if (m_release_event)
        m_machine.clock().cancel(m_release_event);
    m_release_event = 0;
    m_script = std::move(script);
    arm();
}

std::optional<KeyStroke> Keyboard::peek() const
{
    if (m_buffer.empty())
        return std::nullopt;
    return m_buffer.front();
}

void Keyboard::type(KeyStroke key) { m_buffer.push_back(key); }

void Keyboard::note_poll()
{
    Nanos now = m_machine.clock().now();
    uint64_t looks = m_machine.clock_looks();
    // A look at a clock or an unread key restarts the idle run.
    if (!m_idle_polling || looks != m_clock_looks_seen || !m_buffer.empty()) {
        m_idle_polling = true;
        m_idle_since = now;
        m_clock_looks_seen = looks;
    } else if (now - m_idle_since >= m_machine.config().idle_key_wait
        && (m_script.empty() || !m_script.front().timed())) {
        // The program is waiting for a key: type the next one, as a blocked read would get it.
        m_idle_polling = false;
        if (m_machine.on_key_wait)
            m_machine.on_key_wait(); // an interactive front end may type a key here
        if (m_buffer.empty()) {
            if (m_script.empty())
                throw HostStop { exit_keys_ran_dry, std::string(dry_message) };
            type(m_script.front().key);
            m_script.pop();
            arm();
        }
    }
    if (m_polled && now - m_last_poll_report < poll_report_interval)
        return;
    m_polled = true;
    m_last_poll_report = now;
    if (m_machine.on_key_poll)
        m_machine.on_key_poll();
}

std::optional<Keyboard::PendingWait> Keyboard::pending_wait() const
{
    // A pending event implies a timed key at the script's head, so front() is valid here and in
    // release().
    if (!m_release_event)
        return std::nullopt;
    return PendingWait { m_script.front().wait, m_release_at };
}

// A timed key at the head of the script starts its wait.
void Keyboard::arm()
{
    // Zero waits are typed at once, in order, without an event.
    while (!m_release_event && !m_script.empty() && m_script.front().timed() && m_script.front().wait == 0) {
        type(m_script.front().key);
        m_script.pop();
    }
    if (m_release_event || m_script.empty() || !m_script.front().timed())
        return;
    m_release_at = m_machine.clock().now() + m_script.front().wait;
    m_release_event = m_machine.clock().schedule(m_release_at, [this] { release(); });
}

void Keyboard::release()
{
    // Cleared first, or arm() would return without scheduling the next key.
    m_release_event = 0;
    type(m_script.front().key);
    m_script.pop();
    arm();
}

KeyStroke Keyboard::read_blocking()
{
    m_idle_polling = false;
    if (m_buffer.empty()) {
        if (m_machine.on_key_wait)
            m_machine.on_key_wait();
        // The host's callback may have typed a key, so the buffer is tested again.
        while (m_buffer.empty()) {
            if (m_script.empty())
                throw HostStop { exit_keys_ran_dry, std::string(dry_message) };
            if (!m_script.front().timed()) {
                KeyStroke key = m_script.front().key;
                m_script.pop();
                // Zero-wait keys that follow go into the buffer and are read after this one.
                arm();
                return key;
            }
            // Reaching this time lets release() fill the buffer, which ends the loop.
            m_machine.clock().advance_to(m_release_at);
        }
    }
    KeyStroke key = m_buffer.front();
    m_buffer.pop_front();
    return key;
}

} // namespace pc
