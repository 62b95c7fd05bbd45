// A strict JSON syntax check (RFC 8259), for the files the host writes.
#pragma once

#include <cctype>
#include <string_view>

namespace json_check {

// Checks by recursive descent whether a text is a single JSON value, and builds nothing from it.
// The methods share one cursor, m_i, which only moves forward; value() picks a branch by the first
// character and calls itself for nested elements. A method that fails may leave the cursor in
// mid-token, so false has to travel up to whole() without another attempt. Nothing resets the
// cursor, so a Parser is good for one check.
class Parser {
public:
    explicit Parser(std::string_view s)
        : m_s(s)
    {
    }
    // True when the whole text is one JSON value.
    bool whole()
    {
        bool ok = value();
        space();
        // Leftover text fails here: for "01", number() stops after the 0 and m_i stays short of
        // the end.
        return ok && m_i == m_s.size();
    }

private:
    void space()
    {
        while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\n' || m_s[m_i] == '\r' || m_s[m_i] == '\t'))
            ++m_i;
    }
    // A mismatch consumes only whitespace, so the loops in value() can try ',' and then the
    // closing bracket.
    bool eat(char c)
    {
        space();
        if (m_i < m_s.size() && m_s[m_i] == c)
            return ++m_i, true;
        return false;
    }
    bool literal(std::string_view w)
    {
        if (m_s.substr(m_i, w.size()) != w)
            return false;
        m_i += w.size();
        return true;
    }
    bool string()
    {
        if (!eat('"'))
            return false;
        while (m_i < m_s.size()) {
            // Unsigned, so that bytes from 80h up are not negative and pass the control-character
            // test below.
            unsigned char c = uint8_t(m_s[m_i++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (m_i >= m_s.size())
                    return false;
                char e = m_s[m_i++];
                if (e == 'u') {
                    for (int k = 0; k < 4; ++k)
                        if (m_i >= m_s.size() || !std::isxdigit(uint8_t(m_s[m_i++])))
                            return false;
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    return false;
                }
            }
        }
        return false;
    }
    bool number()
    {
        size_t start = m_i;
        if (m_i < m_s.size() && m_s[m_i] == '-')
            ++m_i;
        if (m_i >= m_s.size() || !std::isdigit(uint8_t(m_s[m_i])))
            return false;
        if (m_s[m_i] == '0')
            ++m_i;
        else
            while (m_i < m_s.size() && std::isdigit(uint8_t(m_s[m_i])))
                ++m_i;
        if (m_i < m_s.size() && m_s[m_i] == '.') {
            ++m_i;
            if (m_i >= m_s.size() || !std::isdigit(uint8_t(m_s[m_i])))
                return false;
            while (m_i < m_s.size() && std::isdigit(uint8_t(m_s[m_i])))
                ++m_i;
        }
        return m_i > start;
    }
    bool value()
    {
        space();
        // Bounds the recursion: 64 nested values pass, a 65th fails. Empty text also ends here.
        if (m_i >= m_s.size() || ++m_depth > 64)
            return false;
        bool ok = false;
        char c = m_s[m_i];
        if (c == '{') {
            ++m_i;
            ok = true;
            if (!eat('}')) {
                // A comma demands another member, so {"a":1,} fails when string() meets the brace.
                do
                    ok = string() && eat(':') && value();
                while (ok && eat(','));
                ok = ok && eat('}');
            }
        } else if (c == '[') {
            ++m_i;
            ok = true;
            if (!eat(']')) {
                do
                    ok = value();
                while (ok && eat(','));
                ok = ok && eat(']');
            }
        } else if (c == '"') {
            ok = string();
        } else if (c == 't') {
            ok = literal("true");
        } else if (c == 'f') {
            ok = literal("false");
        } else if (c == 'n') {
            ok = literal("null");
        } else {
            // Any other character lands here and fails unless it starts a number, as does the ']'
            // in [1,].
            ok = number();
        }
        --m_depth;
        return ok;
    }

    // Not owned: the text must outlive the Parser.
    std::string_view m_s;
    size_t m_i = 0;
    int m_depth = 0;
};

inline bool valid(std::string_view text) { return Parser(text).whole(); }

} // namespace json_check
