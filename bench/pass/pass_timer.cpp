// Times whole automatic colour passes of quelta_np (headless, fixed clock),
// pinned to one processor, and prints one table: for each catalogue row the
// virtual time it represents, the median wall time over the runs and virtual
// over wall time; then the whole pass as virtual seconds over wall seconds
// (virtual: the log's start time to its closing line; wall: the process),
// the ratio taken run by run and its median given.
//
//   pass_timer QUELTA_NP [RUNS] [extra quelta_np options ...]
//
// The processor is the first the timer may run on, or QUELTA_BENCH_CPU;
// QUELTA_BENCH_CPUS=N takes the first N it may run on instead.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <chrono>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Row {
    std::string label; // "colour 33  800x600 8 bit Accelerator  NO_ERRORS"
    double virtual_s = 0;
    std::vector<double> wall_s;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string slurp(fs::path const& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Seconds of the day in "HH:MM:SS" after `key` in the log; -1 if missing.
int log_seconds(std::string const& log, std::string const& key)
{
    auto at = log.rfind(key);
    if (at == std::string::npos)
        return -1;
    int h = 0, m = 0, s = 0;
    if (std::sscanf(log.c_str() + at + key.size(), "%d:%d:%d", &h, &m, &s) != 3)
        return -1;
    return h * 3600 + m * 60 + s;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s QUELTA_NP [RUNS] [options ...]\n", argv[0]);
        return 2;
    }
    std::string const program = fs::absolute(argv[1]).string();
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::string extra;
    for (int i = 3; i < argc; ++i)
        extra += std::string(" '") + argv[i] + "'";

    // One processor for the timer and the passes it starts, or the first
    // QUELTA_BENCH_CPUS it may run on (the pictures deflated beside the pass).
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int want = 1;
    if (char const* count = std::getenv("QUELTA_BENCH_CPUS"))
        want = std::max(1, std::atoi(count));
    std::vector<int> cpus;
    if (char const* chosen = std::getenv("QUELTA_BENCH_CPU"))
        cpus.push_back(std::atoi(chosen));
    else if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int c = 0; c < CPU_SETSIZE && int(cpus.size()) < want; ++c)
            if (CPU_ISSET(c, &allowed))
                cpus.push_back(c);
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    std::string cpu_list;
    for (int c : cpus) {
        CPU_SET(c, &pinned);
        cpu_list += (cpu_list.empty() ? "" : ",") + std::to_string(c);
    }
    if (cpus.empty() || cpus[0] < 0 || sched_setaffinity(0, sizeof pinned, &pinned) != 0) {
        std::fprintf(stderr, "pass_timer: cannot pin to processor %s\n", cpu_list.empty() ? "-" : cpu_list.c_str());
        return 1;
    }

    fs::path dir = fs::temp_directory_path() / ("quelta-pass-timer-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<Row> rows;
    std::vector<double> pass_wall;
    std::vector<double> pass_ratio;
    int pass_virtual = -1;
    for (int run = 0; run < runs; ++run) {
        std::string cmd = "cd '" + dir.string() + "' && '" + program
            + "' --display none --keys 'F10 C X' --board clock=1996-07-09T13:58:10" + extra + " >out.txt 2>err.txt";
        auto t0 = std::chrono::steady_clock::now();
        int raw = std::system(cmd.c_str());
        pass_wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
            std::fprintf(stderr, "pass_timer: the pass ended with status %d (see %s)\n",
                WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, dir.c_str());
            return 1;
        }
        std::istringstream err(slurp(dir / "err.txt"));
        std::string line;
        size_t n = 0;
        while (std::getline(err, line)) {
            auto v = line.find(" virtual ");
            auto w = line.find("  wall ");
            if (v == std::string::npos || w == std::string::npos)
                continue;
            if (run == 0) {
                Row r;
                r.label = line.substr(0, v);
                r.label.erase(r.label.find_last_not_of(' ') + 1);
                r.virtual_s = std::atof(line.c_str() + v + 9);
                rows.push_back(r);
            }
            if (n < rows.size())
                rows[n].wall_s.push_back(std::atof(line.c_str() + w + 7));
            ++n;
        }
        std::string log = slurp(dir / "QUELTA.OUT");
        int start = log_seconds(log, "Start time: ");
        int end = log_seconds(log, " loops at ");
        if (start >= 0 && end >= 0) {
            pass_virtual = (end - start + 86400) % 86400;
            pass_ratio.push_back(pass_virtual / pass_wall.back());
        }
    }
    fs::remove_all(dir);

    std::string const options = extra.empty() ? std::string(", no outputs") : ", options" + extra;
    std::printf("pinned to processor%s %s; %d runs%s\n", cpus.size() > 1 ? "s" : "", cpu_list.c_str(), runs,
        options.c_str());
    std::printf("%-52s %10s %10s %13s\n", "row", "virtual s", "wall s", "virtual/wall");
    double rows_virtual = 0, rows_wall = 0;
    for (auto const& r : rows) {
        double wall = median(r.wall_s);
        rows_virtual += r.virtual_s;
        rows_wall += wall;
        std::printf("%-52s %10.3f %10.3f %12.0fx\n", r.label.c_str(), r.virtual_s, wall,
            wall > 0 ? r.virtual_s / wall : 0.0);
    }
    std::printf("%-52s %10.3f %10.3f %12.0fx\n", "all rows", rows_virtual, rows_wall,
        rows_wall > 0 ? rows_virtual / rows_wall : 0.0);
    std::printf("%-52s %10d %10.3f %12.0fx   (median of %d runs, each virtual over wall; virtual from the log, "
                "whole seconds)\n",
        "whole pass (process)", pass_virtual, median(pass_wall), median(pass_ratio), runs);
    return 0;
}
