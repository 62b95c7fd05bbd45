/*
 * Gives a CLI11 parser the programs' help layout and checks or tidies text around its errors. The
 * formatter swaps the usage line for the caller's text and blanks the description and positionals;
 * the option list still comes from the base class.
 */
#include "host/cli_format.h"

namespace host {

namespace {

class HouseFormat final : public CLI::Formatter {
public:
    explicit HouseFormat(std::string usage)
        : m_usage(std::move(usage))
    {
    }
    std::string make_usage(CLI::App const*, std::string) const override { return m_usage + "\n"; }
    std::string make_description(CLI::App const*) const override { return {}; }
    // The files a command takes are named in its usage text.
    std::string make_positionals(CLI::App const*) const override { return {}; }

private:
    std::string m_usage;
};

} // namespace

void use_house_format(CLI::App& app, size_t column, std::string usage, std::string footer)
{
    auto format = std::make_shared<HouseFormat>(std::move(usage));
    format->column_width(column);
    app.formatter(format);
    app.set_help_flag("--help", "this text");
    app.footer(std::move(footer));
}

std::string flag_given_a_value(CLI::App const& app, std::string_view arg)
{
    auto eq = arg.find('=');
    if (!arg.starts_with("--") || eq == std::string_view::npos)
        return {};
    std::string name(arg.substr(0, eq));
    CLI::Option const* option = app.get_option_no_throw(name);
    // --help counts as a flag by its name alone, so --help=x gives "--help takes no value". An
    // unknown name gives an empty result.
    bool flag = name == "--help" || (option && option->get_expected_max() == 0);
    return flag ? name + " takes no value" : std::string();
}

std::string one_line(std::string_view message)
{
    std::string out;
    for (char c : message)
        out += c == '\n' ? ' ' : c;
    // Newlines at the end became spaces above: "a\nb\n" ends as "a b".
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace host
