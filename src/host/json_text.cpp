#include "host/json_text.h"

#include <cmath>

namespace host {

namespace {

// Text no file should hold (bytes that are not UTF-8) is replaced, not thrown.
std::string scalar(Json const& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void inline_value(std::string& out, Json const& value)
{
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (auto const& [key, member] : value.items()) {
            out += first ? "" : ", ";
            out += scalar(Json(key)) + ": ";
            inline_value(out, member);
            first = false;
        }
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

bool array_of_objects(Json const& value) { return value.is_array() && !value.empty() && value.front().is_object(); }

} // namespace

std::string json_text(Json const& document)
{
    if (!document.is_object()) {
        std::string out;
        inline_value(out, document);
        return out + "\n";
    }
    std::string out = "{";
    bool first = true;
    for (auto const& [key, member] : document.items()) {
        out += first ? "\n  " : ",\n  ";
        out += scalar(Json(key)) + ": ";
        if (array_of_objects(member)) {
            out += '[';
            for (size_t i = 0; i < member.size(); ++i) {
                out += i ? ",\n    " : "\n    ";
                inline_value(out, member[i]);
            }
            out += "\n  ]";
        } else {
            inline_value(out, member);
        }
        first = false;
    }
    return out + "\n}\n";
}

double json_seconds(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

} // namespace host
