/*
 * Builds the data tree for the JUnit template and renders it as XML. junit_xml() walks the suites
 * once, turning each case into template data while adding it to both the suite's counts and the
 * overall ones. Optional parts are set to false, which mustache treats as a section to leave out.
 */
#include "host/junit.h"

#include "host/page.h"

#include <fmt/format.h>

namespace host {

extern char const junit_template[];

namespace {

// Each case counts as a test, and the comparisons add 0 or 1, so a passed case raises only the
// total.
struct Counts {
    size_t tests = 0, failures = 0, errors = 0, skipped = 0;
    void add(JunitCase const& c)
    {
        ++tests;
        failures += c.outcome == JunitCase::Outcome::Failed;
        errors += c.outcome == JunitCase::Outcome::Error;
        skipped += c.outcome == JunitCase::Outcome::Skipped;
    }
    void set(mustache::data& d) const
    {
        d.set("tests", std::to_string(tests));
        d.set("failures", std::to_string(failures));
        d.set("errors", std::to_string(errors));
        d.set("skipped", std::to_string(skipped));
    }
};

// Tests whether a time is there, not its value: 0 seconds still gives "0.000", while a missing
// time gives false.
void set_time(mustache::data& d, char const* key, std::optional<double> seconds)
{
    d.set(key, seconds ? mustache::data(fmt::format("{:.3f}", *seconds)) : mustache::data(false));
}

// A suite's or a case's <property> elements.
mustache::data property_list(std::vector<std::pair<std::string, std::string>> const& properties)
{
    auto list = page_list();
    for (auto const& [name, value] : properties) {
        mustache::data p;
        p.set("name", name);
        p.set("value", value);
        list.push_back(p);
    }
    return list;
}

mustache::data case_data(JunitCase const& c)
{
    using Outcome = JunitCase::Outcome;
    mustache::data d;
    d.set("case", c.name);
    set_time(d, "case_time", c.seconds);
    bool passed = c.outcome == Outcome::Passed;
    // True only when the case has nothing to nest: one that passed but printed something or has
    // properties is not empty.
    d.set("empty", passed && c.system_out.empty() && c.properties.empty());
    d.set("output", !c.system_out.empty() ? mustache::data(c.system_out) : mustache::data(false));
    d.set("why_skipped", c.outcome == Outcome::Skipped ? mustache::data(c.message) : mustache::data(false));
    d.set("has_properties", !c.properties.empty());
    d.set("properties", property_list(c.properties));
    mustache::data failure;
    failure.set("message", c.message);
    failure.set("type", c.type.empty() ? c.message : c.type);
    failure.set("text", c.text);
    // The same details go under one of the two keys at most, chosen by the outcome; for a passed
    // or skipped case both are false.
    d.set("failure", c.outcome == Outcome::Failed ? failure : mustache::data(false));
    d.set("error", c.outcome == Outcome::Error ? failure : mustache::data(false));
    return d;
}

} // namespace

std::string junit_xml(std::string const& name, std::vector<JunitSuite> const& suites, std::optional<double> seconds)
{
    Counts all;
    auto suite_list = page_list();
    for (auto const& s : suites) {
        Counts counts;
        auto cases = page_list();
        for (auto const& c : s.cases) {
            counts.add(c);
            all.add(c);
            cases.push_back(case_data(c));
        }
        mustache::data d;
        d.set("suite", s.name);
        counts.set(d);
        set_time(d, "time", s.seconds);
        // The list is wrapped in an object because mustache repeats a list section for each entry
        // but renders an object section once, which leaves room for a single enclosing element.
        d.set("properties",
            s.properties.empty() ? mustache::data(false) : mustache::data("list", property_list(s.properties)));
        d.set("cases", cases);
        suite_list.push_back(d);
    }
    mustache::data top;
    top.set("name", name);
    all.set(top);
    set_time(top, "time", seconds);
    top.set("suites", suite_list);
    // The strings were stored unescaped up to here; the markup argument tells the renderer that
    // the output is XML.
    return render_page(junit_template, top, Markup::Xml);
}

} // namespace host
