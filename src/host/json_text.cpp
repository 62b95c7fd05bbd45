#include "host/json_text.h"

#include <cmath>

namespace host {

namespace {

// Text no file should hold (bytes that are not UTF-8) is replaced, not thrown.
std::string scalar(Json const& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

bool array_of_objects(Json const& value) { return value.is_array() && !value.empty() && value.front().is_object(); }

void inline_value(std::string& out, Json const& value);

// Rows: an array of objects gets one element per line.
enum class Layout { Inline, Rows };

// The members of `object`, `first` before the first and `between` before the
// others.
void members(std::string& out, Json const& object, char const* first, char const* between, Layout layout)
{
    bool is_first = true;
    for (auto const& [key, member] : object.items()) {
        out += is_first ? first : between;
        out += scalar(Json(key)) + ": ";
        if (layout == Layout::Rows && array_of_objects(member)) {
            out += '[';
            for (size_t i = 0; i < member.size(); ++i) {
                out += i ? ",\n    " : "\n    ";
                inline_value(out, member[i]);
            }
            out += "\n  ]";
        } else {
            inline_value(out, member);
        }
        is_first = false;
    }
}

void inline_value(std::string& out, Json const& value)
{
    if (value.is_object()) {
        out += '{';
        members(out, value, "", ", ", Layout::Inline);
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        for (size_t i = 0; i < value.size(); ++i) {
            out += i ? ", " : "";
            inline_value(out, value[i]);
        }
        out += ']';
    } else {
        out += scalar(value);
    }
}

} // namespace

std::string json_text(Json const& document)
{
    std::string out;
    if (!document.is_object()) {
        inline_value(out, document);
        return out + "\n";
    }
    out = "{";
    members(out, document, "\n  ", ",\n  ", Layout::Rows);
    return out + "\n}\n";
}

double json_seconds(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

} // namespace host
