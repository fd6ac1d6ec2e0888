#include "bench/support/ColdRun.h"

#include "platform/rtl/Heap.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The variable that tells a new process which path to run: "Name:Arg".
constexpr const char* ColdRunVariable = "PRICETAGS_COLD_RUN";
// The line the new process prints: the prefix, milliseconds, MiB, the user
// and system milliseconds, the fresh MiB, all and in 2 MB pages, then the
// minor page faults.
constexpr const char* ColdLinePrefix = "cold-run ";
// The lines it prints before that one for its stages: the prefix, a
// counter's name, its value.
constexpr const char* StageLinePrefix = "cold-stage ";

std::map<std::string, ColdRunFunction>& Paths()
{
    static std::map<std::string, ColdRunFunction> Registered;
    return Registered;
}

std::string ThisProgram()
{
    char Path[4096];
    const ssize_t N = readlink("/proc/self/exe", Path, sizeof Path - 1);
    if (N <= 0) {
        std::cerr << "cold run: cannot find this program's file\n";
        std::exit(1);
    }
    return std::string(Path, static_cast<size_t>(N));
}

int RunColdPath(const std::string& Request)
{
    const size_t Colon = Request.rfind(':');
    const std::string Name = Request.substr(0, Colon);
    const long Arg = Colon == std::string::npos ? 0 : std::atol(Request.c_str() + Colon + 1);
    const auto It = Paths().find(Name);
    if (It == Paths().end()) {
        std::cerr << "cold run: no path named " << Name << "\n";
        return 1;
    }
    ColdClock Clock;
    It->second(Clock, Arg);
    rusage Usage {};
    getrusage(RUSAGE_SELF, &Usage);
    for (const auto& [Counter, Value] : Clock.StageCounters())
        std::printf("%s%s %.3f\n", StageLinePrefix, Counter.c_str(), Value);
    std::printf("%s%.3f %.3f %.3f %.3f %.3f %.3f %ld\n", ColdLinePrefix, Clock.Milliseconds(),
                double(Usage.ru_maxrss) / 1024.0, Clock.UserMilliseconds(),
                Clock.SysMilliseconds(), Clock.FreshMib(), Clock.FreshHugeMib(),
                Clock.MinorFaults());
    std::fflush(stdout);
    return 0;
}

/// The scratch folders removed when the program ends.
std::vector<std::filesystem::path>& ScratchDirs()
{
    static std::vector<std::filesystem::path> Dirs;
    return Dirs;
}

/// Ends a benchmark program without running static destructors: Qt's
/// application, when a benchmark made one, is not taken down at exit
/// (it crashes on its input devices there), and nothing else is left to
/// save but the scratch folders.
[[noreturn]] void EndBenchProgram(int Code)
{
    for (const std::filesystem::path& Dir : ScratchDirs()) {
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(Code);
}

}  // namespace

void RemoveAtBenchEnd(std::filesystem::path Dir)
{
    ScratchDirs().push_back(std::move(Dir));
}

ResidentMemory ReadResidentMemory()
{
    ResidentMemory Memory;
    FILE* File = std::fopen("/proc/self/smaps_rollup", "r");
    if (!File)
        return Memory;
    char Line[256];
    while (std::fgets(Line, sizeof Line, File)) {
        if (std::strncmp(Line, "Rss:", 4) == 0)
            Memory.Kib = std::atol(Line + 4);
        else if (std::strncmp(Line, "AnonHugePages:", 14) == 0)
            Memory.HugeKib = std::atol(Line + 14);
    }
    std::fclose(File);
    return Memory;
}

bool RegisterColdRun(const char* Name, ColdRunFunction Run)
{
    Paths()[Name] = Run;
    return true;
}

void ReportColdFirstRun(benchmark::State& State, const char* Name, long Arg)
{
    // The new process inherits this one's core pinning.
    const std::string Command = std::string(ColdRunVariable) + "='" + Name + ":" +
                                std::to_string(Arg) + "' '" + ThisProgram() + "'";
    FILE* Child = popen(Command.c_str(), "r");
    double Ms = -1, Rss = -1, UserMs = -1, SysMs = -1, FreshMib = -1, FreshHugeMib = -1;
    long MinorFaults = -1;
    std::map<std::string, double> Stages;
    if (Child) {
        char Line[256];
        while (std::fgets(Line, sizeof Line, Child)) {
            const size_t Prefix = std::strlen(ColdLinePrefix);
            const size_t StagePrefix = std::strlen(StageLinePrefix);
            char Counter[128];
            double Value = 0;
            if (std::strncmp(Line, ColdLinePrefix, Prefix) == 0)
                std::sscanf(Line + Prefix, "%lf %lf %lf %lf %lf %lf %ld", &Ms, &Rss, &UserMs,
                            &SysMs, &FreshMib, &FreshHugeMib, &MinorFaults);
            else if (std::strncmp(Line, StageLinePrefix, StagePrefix) == 0
                     && std::sscanf(Line + StagePrefix, "%127s %lf", Counter, &Value) == 2)
                Stages[Counter] = Value;
        }
        if (pclose(Child) != 0)
            Ms = -1;
    }
    if (Ms < 0) {
        std::cerr << "cold run of " << Name << " failed\n";
        std::exit(1);
    }
    State.counters["cold_first_ms"] = Ms;
    State.counters["cold_first_rss_MiB"] = Rss;
    State.counters["cold_first_user_ms"] = UserMs;
    State.counters["cold_first_sys_ms"] = SysMs;
    State.counters["cold_first_fresh_MiB"] = FreshMib;
    State.counters["cold_first_fresh_2m_MiB"] = FreshHugeMib;
    State.counters["cold_first_minflt"] = double(MinorFaults);
    for (const auto& [Counter, Value] : Stages)
        State.counters[Counter] = Value;
}

int BenchMain(int argc, char** argv)
{
    UseProgramHeap();
    if (const char* Request = std::getenv(ColdRunVariable))
        EndBenchProgram(RunColdPath(Request));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    EndBenchProgram(0);
}
