// The run report's three files: index.html (html.cpp, from index.html.mustache),
// report.json (json.cpp) and junit.xml (junit.cpp, from junit.xml.mustache).
#pragma once

#include "host/json_text.h"
#include "host/report/model.h"

#include <iosfwd>
#include <string>

namespace host {

void write_report_html(std::ostream& out, Report const& report);
void write_report_json(std::ostream& out, Report const& report);
void write_report_junit(std::ostream& out, Report const& report);
// The report as the JSON document report.json holds.
Json report_json(Report const& report);
// The three files into `dir`; throws OutputError.
void write_report_files(std::string const& dir, Report const& report);

} // namespace host
