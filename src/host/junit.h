// junit.xml as CI systems read it, for the run report (a test case per row
// run) and the campaign (a test case per fault). Made from junit.xml.mustache.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host {

struct JunitCase {
    // Error: the case did not come to a result (the run ended inside it).
    enum class Outcome { Passed, Skipped, Failed, Error };
    std::string name;
    std::optional<double> seconds;
    Outcome outcome = Outcome::Passed;
    std::string message;    // skipped: why; failed: the failure's message; error: what ended it
    std::string type;       // failed: what failed (the message when empty)
    std::string text;       // failed, error: the text
    std::string system_out; // what the case printed, if anything
    std::vector<std::pair<std::string, std::string>> properties; // name, value
};

struct JunitSuite {
    std::string name;
    std::optional<double> seconds;
    std::vector<JunitCase> cases;
    std::vector<std::pair<std::string, std::string>> properties; // name, value
};

// The file's text (`seconds`: the whole run's). Every string is UTF-8; it is
// escaped here.
std::string junit_xml(
    std::string const& name, std::vector<JunitSuite> const& suites, std::optional<double> seconds = std::nullopt);

} // namespace host
