// Runs without an exec each. `PROGRAM --serve-runs` loads once, says it is
// ready, then reads requests on standard input: each forks a run that starts
// as if the program had been started anew with the request's arguments, in
// the request's folder, standard input from /dev/null and its output into
// the request's files. The server answers on standard output with the run's
// process id, then with its wait status when it ends, one request at a time.
// A campaign of thousands of short runs saves the loader's and the
// libraries' start-up on each.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::run_server {

// The first argument that makes a program a server.
inline constexpr char const* flag = "--serve-runs";
inline constexpr std::string_view ready = "ready\n";

struct Request {
    std::string dir;
    std::string out;               // standard output's file
    std::string err;               // standard error's file
    std::vector<std::string> args; // argv, argv[0] first
};

// A request on the wire: a 4-byte length (host order), then each field
// ended by a NUL.
std::string encode(Request const& r);
// The request of a message (without its length); nullopt when malformed.
std::optional<Request> decode(std::string_view message);

// In a forked child, before its program starts (async-signal-safe): into
// `dir`, standard input from /dev/null, standard output and error into the
// files `out` and `err` (made anew). False when any step fails.
bool enter_run(char const* dir, char const* out, char const* err);

// All of `text` to `fd`, again after an interruption; false on an error.
bool write_all(int fd, std::string_view text);

// Serves until standard input ends; `run` is the program's own entry.
int serve(std::function<int(int, char**)> const& run);

} // namespace host::run_server
