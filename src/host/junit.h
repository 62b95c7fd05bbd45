// junit.xml as CI systems read it, for the run report (a test case per row
// run) and the campaign (a test case per fault). Made from junit.xml.mustache.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

struct JunitCase {
    enum class Outcome { Passed, Skipped, Failed };
    std::string name;
    std::optional<double> seconds;
    Outcome outcome = Outcome::Passed;
    std::string message;    // skipped: why; failed: the failure's type
    std::string text;       // failed: the failure text
    std::string system_out; // passed: what the case printed, if anything
};

struct JunitSuite {
    std::string name;
    std::optional<double> seconds;
    std::vector<JunitCase> cases;
};

// The file's text (`seconds`: the whole run's). Every string is UTF-8; it is
// escaped here.
std::string junit_xml(
    std::string const& name, std::vector<JunitSuite> const& suites, std::optional<double> seconds = std::nullopt);

} // namespace host
