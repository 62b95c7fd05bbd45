/*
 * Recursive-descent reader that turns JSON text into a tree of Value nodes in one pass. parse()
 * starts a Parser at offset 0; value() looks at one character to choose the kind and calls itself
 * for members and elements, filling each child in place inside its parent. The shared state is the
 * offset and the first error, and a false return unwinds the whole recursion at once. The finished
 * tree is read through Value's operator[], which answers a missing key with a null value.
 */
#include "host/json_value.h"

#include <cstdlib>

namespace host::json {

namespace {

// The offset never passes the end of the text: each step forward follows a bounds check or a
// matched word, which keeps the substr calls from throwing. The text is only viewed, so it must
// outlive the parser.
struct Parser {
    std::string_view s;
    size_t at = 0;
    std::string error;

    void space()
    {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\n' || s[at] == '\r' || s[at] == '\t'))
            ++at;
    }
    // Records the failure nearest its cause: a later call leaves the first message alone. The
    // result is false so that callers can return it directly.
    bool fail(std::string const& what)
    {
        if (error.empty())
            error = "offset " + std::to_string(at) + ": expected " + what;
        return false;
    }
    bool literal(std::string_view word)
    {
        // substr shortens at the end of the text, so a cut-off word such as "tru" compares unequal
        // instead of reading past the end.
        if (s.substr(at, word.size()) != word)
            return fail(std::string(word));
        at += word.size();
        return true;
    }
    // Encodes in one to three bytes, which is enough for the four hex digits of an escape (at most
    // 0xFFFF). For example 0xE9 takes the two-byte branch and gives 0xC3 0xA9.
    static void utf8(std::string& out, unsigned c)
    {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    bool string(std::string& out)
    {
        if (at >= s.size() || s[at] != '"')
            return fail("a string");
        ++at;
        while (at < s.size() && s[at] != '"') {
            char c = s[at++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at >= s.size())
                return fail("an escape");
            char e = s[at++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                if (at + 4 > s.size())
                    return fail("four hex digits");
                unsigned c16 = unsigned(std::strtoul(std::string(s.substr(at, 4)).c_str(), nullptr, 16));
                at += 4;
                utf8(out, c16);
                break;
            }
            // The quote, the backslash and the slash stand for themselves after a backslash.
            default: out += e; break;
            }
        }
        if (at >= s.size())
            return fail("the end of a string");
        ++at;
        return true;
    }
    bool value(Value& v, int depth)
    {
        // Bounds the recursion, and with it the stack: the outermost value has depth 0, so 65
        // levels are read and a 66th is refused.
        if (depth > 64)
            return fail("less nesting");
        space();
        if (at >= s.size())
            return fail("a value");
        char c = s[at];
        if (c == '{') {
            v.type = Value::Type::Object;
            ++at;
            space();
            if (at < s.size() && s[at] == '}') {
                ++at;
                return true;
            }
            for (;;) {
                space();
                std::string key;
                if (!string(key))
                    return false;
                space();
                if (at >= s.size() || s[at] != ':')
                    return fail("':'");
                ++at;
                if (!value(v.object[key], depth + 1))
                    return false;
                space();
                if (at < s.size() && s[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < s.size() && s[at] == '}') {
                    ++at;
                    return true;
                }
                return fail("',' or '}'");
            }
        }
        if (c == '[') {
            v.type = Value::Type::Array;
            ++at;
            space();
            if (at < s.size() && s[at] == ']') {
                ++at;
                return true;
            }
            for (;;) {
                // The element is parsed where it will stay. The reference holds during the call,
                // because the recursion adds only to the child's own array. After a comma an
                // element must follow, so "[1,]" fails at offset 3.
                v.array.emplace_back();
                if (!value(v.array.back(), depth + 1))
                    return false;
                space();
                if (at < s.size() && s[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < s.size() && s[at] == ']') {
                    ++at;
                    return true;
                }
                return fail("',' or ']'");
            }
        }
        if (c == '"') {
            v.type = Value::Type::String;
            return string(v.string);
        }
        if (c == 't' || c == 'f') {
            v.type = Value::Type::Bool;
            v.boolean = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        // No type is set here, since a new Value is already Null.
        if (c == 'n')
            return literal("null");
        size_t start = at;
        while (at < s.size() && (std::string_view("+-.eE0123456789").find(s[at]) != std::string_view::npos))
            ++at;
        if (at == start)
            return fail("a value");
        v.type = Value::Type::Number;
        // strtod needs a terminated string, which a view into the text is not, hence the copy.
        v.number = std::strtod(std::string(s.substr(start, at - start)).c_str(), nullptr);
        return true;
    }
};

} // namespace

Value const& Value::operator[](std::string const& key) const
{
    // Static, so the returned reference stays valid; its own object is empty, so chained lookups
    // through a missing key also end here.
    static Value const none;
    auto it = object.find(key);
    return it == object.end() ? none : it->second;
}

std::optional<Value> parse(std::string_view text, std::string& error)
{
    Parser p { text };
    Value v;
    if (!p.value(v, 0)) {
        error = p.error;
        return std::nullopt;
    }
    p.space();
    // One value must be the whole text: "{} x" stops at offset 3 and is refused.
    if (p.at != text.size()) {
        p.fail("the end of the text");
        error = p.error;
        return std::nullopt;
    }
    return v;
}

} // namespace host::json
