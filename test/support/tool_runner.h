// Outside tools the host's tests drive (a headless browser, an X server,
// tmux, xmllint): found on PATH, run through the shell, output captured.
// scripts/deps.sh installs them; a test that needs a missing one fails and
// says so rather than passing without having looked.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tool_test {

// Runs `command` through the shell; its standard output, and the exit status in `status`.
inline std::string capture(std::string const& command, int* status = nullptr)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        if (status)
            *status = -1;
        return out;
    }
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    int raw = ::pclose(p);
    if (status)
        *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

inline bool have_tool(std::string const& name)
{
    int status = 0;
    // Appended in place: GCC 12 misreads the inlined temporaries of a + b + c
    // here as an out-of-bounds copy (-Warray-bounds).
    std::string command = "command -v ";
    command += name;
    command += " >/dev/null 2>&1";
    capture(command, &status);
    return status == 0;
}

#define REQUIRE_TOOL(name)                                                                                         \
    do {                                                                                                           \
        if (!::tool_test::have_tool(name))                                                                         \
            FAIL() << (name) << " is not installed: run scripts/deps.sh";                                          \
    } while (0)

// A headless chromium's DOM of `page` after its scripts ran.
inline std::string browser_dom(std::filesystem::path const& page, std::filesystem::path const& profile)
{
    std::string cmd = "timeout 60 chromium --headless --disable-gpu --disable-quic --no-first-run "
                      "--disable-background-networking --disable-component-update --disable-sync "
                      "--user-data-dir='"
        + profile.string() + "'" + (::geteuid() == 0 ? " --no-sandbox" : "")
        + " --virtual-time-budget=10000 --dump-dom 'file://" + std::filesystem::absolute(page).string()
        + "' 2>/dev/null";
    return capture(cmd);
}

inline size_t count_of(std::string const& text, std::string const& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

} // namespace tool_test
