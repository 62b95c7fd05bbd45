/*
 * Reads and writes whole files and reports failures through return values or message text. The
 * bounded reader works in chunks on a C stream, so it can stop early and take the cause from
 * errno.
 */
#include "host/files.h"

#include <fmt/format.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

std::optional<std::string> read_file(std::filesystem::path const& path)
{
    std::error_code ec;
    // On Linux a directory can be opened for reading, so it is turned away first. The error_code
    // overload keeps a failed lookup from throwing.
    if (std::filesystem::is_directory(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return s.str();
}

namespace {

// The system's error text in lower case, as the rest of a message.
std::string reason(int error)
{
    std::string text = std::strerror(error);
    // tolower() is undefined for negative values other than EOF, hence the cast.
    if (!text.empty())
        text[0] = char(std::tolower(uint8_t(text[0])));
    return text;
}

} // namespace

BoundedRead read_bounded(std::filesystem::path const& path, size_t max_bytes)
{
    BoundedRead r;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        r.why = reason(errno);
        return r;
    }
    struct stat st { };
    // Asks about the open handle, not the path, so the answer concerns the very file being read.
    if (::fstat(::fileno(f.get()), &st) == 0 && S_ISDIR(st.st_mode)) {
        r.why = "is a directory";
        return r;
    }
    std::string text;
    char buf[65536];
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, f.get());
        text.append(buf, n);
        // Tested after each chunk, so at most one buffer is held beyond the limit. A file of
        // exactly max_bytes passes.
        if (text.size() > max_bytes) {
            r.why = fmt::format("longer than {} MB", max_bytes / (1024 * 1024));
            r.too_long = true;
            return r;
        }
        // A short count means the end or an error, and ferror() tells which. A file of exactly
        // 65536 bytes takes a second pass that reads 0.
        if (n < sizeof buf) {
            if (std::ferror(f.get()))
                r.why = reason(errno);
            else
                r.text = std::move(text);
            return r;
        }
    }
}

bool write_file(std::filesystem::path const& path, std::string_view bytes, std::string& error)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // Buffered bytes may reach the file only here, so the stream is tested after closing.
    out.close();
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

std::string standard_output_failure()
{
    std::cout.flush();
    if (std::cout)
        return {};
    // The stream keeps no reason; one byte more, written past it, tells it
    // (what it was to carry is lost already).
    errno = 0;
    // If this write succeeds there is no errno to report, and the general wording is used.
    int error = ::write(STDOUT_FILENO, "\n", 1) < 0 ? errno : 0;
    return std::string("cannot write to standard output: ") + (error ? std::strerror(error) : "a write failed");
}

} // namespace host
