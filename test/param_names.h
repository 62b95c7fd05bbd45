// Names of parameterized cases in the test lists: short, readable and the
// same on every run (a parameter's bytes hold pointers, so they are neither).
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace test_names {

// `text` with each run of characters other than letters and digits as one '_'
// ("gc:plane=2.bit5=1" -> "gc_plane_2_bit5_1").
inline std::string identifier(std::string_view text)
{
    std::string name;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name.push_back(c);
        else if (!name.empty() && name.back() != '_')
            name.push_back('_');
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

} // namespace test_names
