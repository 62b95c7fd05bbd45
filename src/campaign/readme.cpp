/*
 * Copies a text through and puts freshly made text between each opening mark and the closing mark
 * after it. The scan runs left to right with one position, `at`, the end of what is already dealt
 * with. Both marks are written out again, so the result can be refreshed in turn. The first
 * unclosed or unknown part gives up the whole result, and a failure prints nothing on standard
 * output.
 */
#include "campaign/readme.h"

#include "campaign/cli.h"
#include "host/exit_status.h"
#include "host/files.h"
#include "host/options.h"

#include <iostream>

namespace host::campaign {

namespace {

constexpr std::string_view open_mark = "<!-- generated: ";
constexpr std::string_view close_mark = "<!-- end generated -->\n";

std::optional<std::string> part(std::string_view name)
{
    if (name == "quelta --help")
        return "```\n" + host::help_text("quelta") + "```\n";
    if (name == "quelta_campaign --help")
        return "```\n" + help_text() + "```\n";
    if (name == "exit statuses")
        return exit_status_markdown();
    return std::nullopt;
}

} // namespace

std::optional<std::string> refresh_readme(std::string_view readme, std::string& error)
{
    std::string out;
    size_t at = 0;
    for (size_t open; (open = readme.find(open_mark, at)) != std::string_view::npos;) {
        size_t name_end = readme.find(" -->\n", open);
        size_t close = name_end == std::string_view::npos ? name_end : readme.find(close_mark, name_end);
        if (close == std::string_view::npos) {
            error = "a generated part is not closed with \"<!-- end generated -->\"";
            return std::nullopt;
        }
        auto name = readme.substr(open + open_mark.size(), name_end - open - open_mark.size());
        auto text = part(name);
        if (!text) {
            error = "no generated part \"" + std::string(name) + "\"";
            return std::nullopt;
        }
        // The 5 is the length of " -->" and its newline, so the opening line is copied whole.
        out += readme.substr(at, name_end + 5 - at);
        out += *text;
        out += close_mark;
        at = close + close_mark.size();
    }
    return out + std::string(readme.substr(at));
}

int print_readme(std::string const& path)
{
    auto text = read_file(path);
    // Stands for a file that cannot be read; refresh_readme overwrites it when it fails itself.
    std::string error = "cannot read it";
    auto refreshed = text ? refresh_readme(*text, error) : std::nullopt;
    if (!refreshed) {
        std::cerr << "quelta_campaign: --readme " << path << ": " << error << "\n";
        return exit_bad_input;
    }
    std::cout << *refreshed;
    return exit_ok;
}

} // namespace host::campaign
