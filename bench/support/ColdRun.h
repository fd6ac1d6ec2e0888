#pragma once

// The first run of a path in a new process. A benchmark's timed loop runs
// its path again and again on a warm heap, warm caches and fonts already
// loaded; the operator's first print or import of the day meets none of
// that. A path registered here is run once in a process of its own (this
// benchmark program started again, pinned to the same cores), and its time
// is reported beside the warm figures as the counter "cold_first_ms", the
// process's peak resident size as "cold_first_rss_MiB", and the processor
// time of the timed part, in the program and in the system (page faults,
// file reads), as "cold_first_user_ms" and "cold_first_sys_ms". The memory
// the timed part made resident is "cold_first_fresh_MiB", and the part of
// it that came in 2 MB pages "cold_first_fresh_2m_MiB": on a virtual
// machine whose host takes free memory back, a 2 MB page the process has
// not used before costs several times what 4 KB pages of the same size do,
// and these two tell how much of the first run's system time is that. A
// path may end stages of its timed part (ColdClock::EndStage) to have these
// figures for each of them. The minor page faults of the timed part (each
// a page new to the process, or one of the program's file mapped in) are
// "cold_first_minflt", and "cold_<Stage>_minflt" for a stage: unlike the
// times they do not move with the load of the machine.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

/// Has Dir, a scratch folder of this process, removed when the benchmark
/// program ends: it ends without running static destructors.
void RemoveAtBenchEnd(std::filesystem::path Dir);

/// The process's resident memory and the part of it in 2 MB pages of
/// private memory, in KiB, from /proc/self/smaps_rollup; zero when it
/// cannot be read.
struct ResidentMemory {
    long Kib = 0;
    long HugeKib = 0;
};
[[nodiscard]] ResidentMemory ReadResidentMemory();

/// The clock of a cold run: the path starts it after its own set-up (what
/// the program has done before the operator asks: the GUI started, the
/// settings read) and stops it when the work is done.
class ColdClock {
public:
    void Start()
    {
        // Read outside the timed part: the read takes a while.
        FMemoryStart = ReadResidentMemory();
        FStageMemory = FMemoryStart;
        getrusage(RUSAGE_SELF, &FUsageStart);
        FStageFaults = FUsageStart.ru_minflt;
        FStart = std::chrono::steady_clock::now();
        FStageStart = FStart;
    }
    /// Ends a stage of the timed part (the first begins at Start, each
    /// next one here): its milliseconds, the memory it made resident, all
    /// and in 2 MB pages, and its minor page faults become the counters
    /// "cold_<Stage>_ms", "cold_<Stage>_fresh_MiB",
    /// "cold_<Stage>_fresh_2m_MiB" and "cold_<Stage>_minflt". The memory
    /// is read between the stages: in the whole time, not in theirs.
    void EndStage(const char* Stage)
    {
        const auto End = std::chrono::steady_clock::now();
        rusage Usage {};
        getrusage(RUSAGE_SELF, &Usage);
        const ResidentMemory Memory = ReadResidentMemory();
        const std::string Prefix = std::string("cold_") + Stage;
        FStageCounters.emplace_back(
            Prefix + "_ms", std::chrono::duration<double, std::milli>(End - FStageStart).count());
        FStageCounters.emplace_back(Prefix + "_fresh_MiB",
                                    double(Memory.Kib - FStageMemory.Kib) / 1024.0);
        FStageCounters.emplace_back(Prefix + "_fresh_2m_MiB",
                                    double(Memory.HugeKib - FStageMemory.HugeKib) / 1024.0);
        FStageCounters.emplace_back(Prefix + "_minflt", double(Usage.ru_minflt - FStageFaults));
        FStageMemory = Memory;
        FStageFaults = Usage.ru_minflt;
        FStageStart = std::chrono::steady_clock::now();
    }
    void Stop()
    {
        FElapsed = std::chrono::steady_clock::now() - FStart;
        rusage End {};
        getrusage(RUSAGE_SELF, &End);
        FUserMs = Milliseconds(FUsageStart.ru_utime, End.ru_utime);
        FSysMs = Milliseconds(FUsageStart.ru_stime, End.ru_stime);
        FMinorFaults = End.ru_minflt - FUsageStart.ru_minflt;
        const ResidentMemory Memory = ReadResidentMemory();
        FFreshMib = double(Memory.Kib - FMemoryStart.Kib) / 1024.0;
        FFreshHugeMib = double(Memory.HugeKib - FMemoryStart.HugeKib) / 1024.0;
    }
    [[nodiscard]] double Milliseconds() const
    {
        return std::chrono::duration<double, std::milli>(FElapsed).count();
    }
    /// Processor time between Start and Stop in the program and in the
    /// system.
    [[nodiscard]] double UserMilliseconds() const { return FUserMs; }
    [[nodiscard]] double SysMilliseconds() const { return FSysMs; }
    /// Minor page faults between Start and Stop.
    [[nodiscard]] long MinorFaults() const { return FMinorFaults; }
    /// Memory made resident between Start and Stop (less what was handed
    /// back), all of it and in 2 MB pages.
    [[nodiscard]] double FreshMib() const { return FFreshMib; }
    [[nodiscard]] double FreshHugeMib() const { return FFreshHugeMib; }
    /// The counters of the stages ended, in order.
    [[nodiscard]] const std::vector<std::pair<std::string, double>>& StageCounters() const
    {
        return FStageCounters;
    }

private:
    static double Milliseconds(const timeval& From, const timeval& To)
    {
        return double(To.tv_sec - From.tv_sec) * 1e3 + double(To.tv_usec - From.tv_usec) / 1e3;
    }

    std::chrono::steady_clock::time_point FStart;
    std::chrono::steady_clock::duration FElapsed {};
    rusage FUsageStart {};
    ResidentMemory FMemoryStart;
    std::chrono::steady_clock::time_point FStageStart;
    ResidentMemory FStageMemory;
    std::vector<std::pair<std::string, double>> FStageCounters;
    long FStageFaults = 0;
    long FMinorFaults = 0;
    double FUserMs = 0;
    double FSysMs = 0;
    double FFreshMib = 0;
    double FFreshHugeMib = 0;
};

/// A path run cold; Arg is the benchmark's argument (the size).
using ColdRunFunction = void (*)(ColdClock& Clock, long Arg);

/// Registers Run under Name, at static initialisation as BENCHMARK does;
/// returns true so it can initialise a static.
bool RegisterColdRun(const char* Name, ColdRunFunction Run);

/// Runs the path Name with Arg once in a new process of this program and
/// adds its counters to State. Stops the program with a message when the
/// new process fails or reports nothing.
void ReportColdFirstRun(benchmark::State& State, const char* Name, long Arg = 0);

/// The benchmark program's main: sets the heap as the program's main does,
/// then runs either the benchmarks or, in a process started by
/// ReportColdFirstRun, the one cold path it was started for.
int BenchMain(int argc, char** argv);
