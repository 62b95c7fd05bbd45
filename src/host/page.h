// Pages and files made from logic-less templates (kainjow mustache). The
// template texts are files beside the code that fills them, built into the
// program (see quelta_embed_text in the top CMakeLists.txt).
#pragma once

#include <kainjow/mustache.hpp>

#include <string>

namespace host {

namespace mustache = kainjow::mustache;

enum class Markup { Html, Xml };

// `tmpl` filled from `data`, every value escaped for `markup` (XML as well:
// the control bytes XML 1.0 allows nowhere become '?'). A template that does
// not parse is a fault of the build: throws std::logic_error.
std::string render_page(char const* tmpl, mustache::data const& data, Markup markup = Markup::Html);

// A list of values for a template section.
inline mustache::data page_list() { return mustache::data(mustache::data::type::list); }

} // namespace host
