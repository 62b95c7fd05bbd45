// The layout of the JSON files the host and the campaign write (report.json):
// the top-level members one per line, an array of objects one element per
// line, everything else on one line with ", " and ": " between the parts, so
// that a file reads (and greps) a row at a time. The values are the JSON
// library's own.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace host {

using Json = nlohmann::ordered_json;

std::string json_text(Json const& document);

// A number of seconds as the files give it: to the millisecond.
double json_seconds(double seconds);

} // namespace host
