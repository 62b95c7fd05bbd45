// A small JSON reader for the files the host itself writes (run and campaign
// reports): objects, arrays, strings, numbers, true, false, null.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::json {

struct Value {
    enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Value> array;
    std::map<std::string, Value> object;

    // Member `key` of an object, or a null value.
    Value const& operator[](std::string const& key) const;
    std::string text(std::string const& key) const { return (*this)[key].string; }
    int integer(std::string const& key) const { return int((*this)[key].number); }
};

// Parses `text`; nullopt with `error` set (the byte offset and what was expected).
std::optional<Value> parse(std::string_view text, std::string& error);

} // namespace host::json
