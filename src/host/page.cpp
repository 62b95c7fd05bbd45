/*
 * Fills a mustache template with data and throws when the template turns out invalid.
 */
#include "host/page.h"

#include <stdexcept>

namespace host {

std::string render_page(char const* tmpl, mustache::data const& data, Markup markup)
{
    mustache::mustache page(tmpl);
    if (markup == Markup::Xml)
        page.set_custom_escape([](std::string const& text) {
            std::string clean = text;
            for (char& c : clean)
                if (uint8_t(c) < 0x20 && c != '\n' && c != '\t' && c != '\r')
                    c = '?';
            // A custom escape replaces the library's default one, so the HTML escaping has to be
            // called here explicitly.
            return mustache::html_escape(clean);
        });
    std::string out = page.render(data);
    if (!page.is_valid())
        throw std::logic_error("page template: " + page.error_message());
    return out;
}

} // namespace host
