#include "bench/support/PeakMemory.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr double MiB = 1024.0 * 1024.0;

struct Statm {
    unsigned long Resident = 0;
    unsigned long Data = 0;
};

// The process's page counts from /proc/self/statm; zero when unreadable.
Statm ReadStatm()
{
    FILE* File = std::fopen("/proc/self/statm", "r");
    if (!File)
        return {};
    unsigned long Size = 0, Resident = 0, Shared = 0, Text = 0, Lib = 0, Data = 0;
    const int Read = std::fscanf(File, "%lu %lu %lu %lu %lu %lu", &Size, &Resident, &Shared,
                                 &Text, &Lib, &Data);
    std::fclose(File);
    if (Read != 6)
        return {};
    return {Resident, Data};
}

// The private writable mappings (the heap arena, stacks and blocks mapped
// on their own), in bytes: the data field of /proc/self/statm.
size_t PrivateMappedBytes()
{
    return ReadStatm().Data * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

size_t MemoryInUse()
{
    const struct mallinfo2 Heap = mallinfo2();
    // The arena counts in the mappings whole; only its blocks in use count.
    return Heap.uordblks + PrivateMappedBytes() - Heap.arena;
}

size_t ResidentBytes()
{
    return ReadStatm().Resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

long MinorFaults()
{
    rusage Usage {};
    getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_minflt;
}

size_t PeakMemoryScope::PeakBytes() const
{
    return FHeap.PeakBytes();
}

void PeakMemoryScope::Report(benchmark::State& State) const
{
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    State.counters["heap_peak_MiB"] = double(PeakBytes()) / MiB;
    State.counters["max_rss_MiB"] = double(Usage.ru_maxrss) * 1024.0 / MiB;
}
