#include "platform/rtl/Heap.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

// Blocks below this come from the heap, and the heap keeps up to this much
// free at its top.
constexpr int HeapThreshold = 128 << 20;
// Less than the threshold, so the free block stays in the heap.
constexpr size_t HugeReserve = size_t(96) << 20;
constexpr uintptr_t HugePage = uintptr_t(2) << 20;
constexpr uintptr_t SmallPage = 4096;
constexpr size_t SmallPerHuge = HugePage / SmallPage;
// Where 2 MB pages come cheaper, the heap's first megabytes past the first
// 2 MB boundary are asked for them from the start.
constexpr uintptr_t HugeFromStart = uintptr_t(8) << 20;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

// The part of the heap that settles in 2 MB pages, on 2 MB boundaries;
// empty when the system cannot put pages in use together (then the part
// is asked for 2 MB pages from the start).
uintptr_t gFrom = 0;
uintptr_t gTo = 0;
// 2 MB pages come cheaper than small ones when first used, by a quarter at
// least (ExpectHeapUse asks for them then).
bool gHugeCheaper = false;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SanitizedHeap = true;
#else
constexpr bool SanitizedHeap = false;
#endif

// One settling at a time: the idle watch and an explicit call.
std::mutex gSettling;

// The watch looks at the program once a second, and takes a second in
// which the rest of the program used less processor time than this for
// idle.
constexpr long IdleNs = 10L * 1000 * 1000;

long long ClockNs(clockid_t Clock)
{
    timespec T {};
    clock_gettime(Clock, &T);
    return static_cast<long long>(T.tv_sec) * 1000000000LL + T.tv_nsec;
}

/// The idle watch: settles the heap after the program worked and then
/// rested for a look. It runs at the lowest priority, so that on a busy
/// core it yields to other work, and it takes no heap memory. It takes
/// signals as any thread of the program does: a fault's report samples
/// every thread.
void* WatchHeap(void*)
{
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    long long Others = 0;
    bool Worked = false;
    for (;;) {
        const timespec Pause {1, 0};
        nanosleep(&Pause, nullptr);
        const long long Now =
            ClockNs(CLOCK_PROCESS_CPUTIME_ID) - ClockNs(CLOCK_THREAD_CPUTIME_ID);
        const bool Idle = Now - Others < IdleNs;
        Others = Now;
        if (!Idle) {
            Worked = true;
            continue;
        }
        if (!Worked)
            continue;
        Worked = false;
        SettleProgramHeap();
    }
    return nullptr;
}

/// What a 2 MB page the program uses for the first time costs, as a share
/// of what the 512 small pages in its place cost; below zero when it
/// cannot be told (no 2 MB page came at once). Where every page fault
/// passes through the host of a virtual machine, one 4 KB page can take
/// tens of microseconds and a 2 MB page little more than its clearing;
/// where the host takes free memory back, a 2 MB page costs several times
/// its small pages. Measured once: a few small pages of a scratch mapping,
/// then Range, the heap's first 2 MB, which the program's start fills
/// anyway. The measure favours the small pages: its few are often pages
/// the system has just had back from another program, while the heap's
/// first 2 MB page is often one the host must first give again. On a
/// machine of the first kind such a 2 MB page came at 0.6 of the probe's
/// small pages, and the small pages of a first import of 60 000 rows then
/// cost four times what the probe saw each (the import took eleven times
/// a later one).
double HugePageCost(uintptr_t Range)
{
    constexpr size_t Probes = 16;
    void* const Scratch = mmap(nullptr, Probes * SmallPage, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Scratch == MAP_FAILED)
        return -1;
    (void)madvise(Scratch, Probes * SmallPage, MADV_NOHUGEPAGE);
    long long Small[Probes];
    for (size_t I = 0; I < Probes; ++I) {
        const long long Begin = ClockNs(CLOCK_MONOTONIC);
        static_cast<volatile unsigned char*>(Scratch)[I * SmallPage] = 1;
        Small[I] = ClockNs(CLOCK_MONOTONIC) - Begin;
    }
    (void)munmap(Scratch, Probes * SmallPage);
    std::nth_element(Small, Small + Probes / 2, Small + Probes);
    const long long SmallNs = Small[Probes / 2];
    if (SmallNs <= 0)
        return -1;

    void* const Huge = reinterpret_cast<void*>(Range);
    if (madvise(Huge, HugePage, MADV_HUGEPAGE) != 0)
        return -1;
    // The heap's free top: a write that keeps the byte it finds.
    const long long Begin = ClockNs(CLOCK_MONOTONIC);
    __atomic_fetch_or(static_cast<unsigned char*>(Huge), static_cast<unsigned char>(0),
                      __ATOMIC_RELAXED);
    const long long HugeNs = ClockNs(CLOCK_MONOTONIC) - Begin;
    unsigned char Resident[SmallPerHuge];
    if (mincore(Huge, HugePage, Resident) != 0)
        return -1;
    for (const unsigned char Page : Resident)
        if ((Page & 1) == 0)
            return -1;  // one small page came, not a 2 MB one
    return double(HugeNs) / (double(SmallNs) * double(SmallPerHuge));
}

}  // namespace

void UseProgramHeap()
{
    // A sanitized build allocates through the sanitizer, not the C
    // library's heap: there is no heap top to set up, and the probe would
    // touch a block the sanitizer holds as freed.
    if constexpr (SanitizedHeap)
        return;
    mallopt(M_MMAP_THRESHOLD, HeapThreshold);
    mallopt(M_TRIM_THRESHOLD, HeapThreshold);
    // The block grows the heap and goes back to its free top at once; the
    // blocks allocated later are carved from the same addresses.
    void* Block = std::malloc(HugeReserve);
    if (!Block)
        return;
    const uintptr_t Start = reinterpret_cast<uintptr_t>(Block);
    std::free(Block);
    const uintptr_t From = (Start + HugePage - 1) & ~(HugePage - 1);
    const uintptr_t To = (Start + HugeReserve) & ~(HugePage - 1);
    if (To > From) {
        // A call of no length tells whether the system knows the request:
        // then the heap starts in 4 KB pages and settles later. Else it is
        // asked for 2 MB pages at once; a system without such pages refuses
        // that too, and the heap works as before.
        if (madvise(reinterpret_cast<void*>(From), 0, MADV_COLLAPSE) != 0) {
            (void)madvise(reinterpret_cast<void*>(From), To - From, MADV_HUGEPAGE);
        } else {
            gFrom = From;
            gTo = To;
            // A buffer about to be filled whole (a workbook's read) takes 2 MB
            // pages wherever they come cheaper by a quarter: only its last
            // page may hold what is not used. Where they come at less than
            // half the cost, the part of the heap that every session fills
            // (the start, an invoice, a print view) is asked for them at
            // once too. Past it a 2 MB page may hold much that a run never
            // uses, and counts whole: the rest starts small and settles as
            // elsewhere.
            const double Cost = HugePageCost(From);
            gHugeCheaper = Cost >= 0 && Cost < 0.75;
            if (Cost >= 0 && Cost < 0.5) {
                gFrom = std::min(To, From + HugeFromStart);
                (void)madvise(reinterpret_cast<void*>(From), gFrom - From, MADV_HUGEPAGE);
            }
        }
    }
    // Below the first 2 MB boundary the heap stays in 4 KB pages, and the
    // start fills them one fault at a time; they are taken in one call
    // instead (at most 2 MB, most of which the start uses anyway). An
    // older system refuses the call and the pages come as they are used.
    const uintptr_t Low = Start & ~(SmallPage - 1);
    if (From > Low)
        (void)madvise(reinterpret_cast<void*>(Low), From - Low, MADV_POPULATE_WRITE);
}

void SettleProgramHeap()
{
    const std::lock_guard<std::mutex> Guard(gSettling);
    unsigned char Resident[SmallPerHuge];
    for (uintptr_t At = gFrom; At < gTo; At += HugePage) {
        void* const Range = reinterpret_cast<void*>(At);
        if (mincore(Range, HugePage, Resident) != 0)
            continue;
        // Only a range the program has used all of: a 2 MB page for a part
        // of it would add memory the program never asked for.
        bool Full = true;
        for (const unsigned char Page : Resident)
            Full = Full && (Page & 1) != 0;
        // A range already in one 2 MB page is passed over at once by the
        // system; one it cannot take now (pages in use elsewhere, no free
        // 2 MB) stays as it is.
        if (Full)
            (void)madvise(Range, HugePage, MADV_COLLAPSE);
    }
}

void SettleProgramHeapWhenIdle()
{
    static std::atomic<bool> Started {false};
    if (gTo == gFrom || Started.exchange(true))
        return;
    pthread_attr_t Attr;
    if (pthread_attr_init(&Attr) != 0)
        return;
    (void)pthread_attr_setstacksize(&Attr, 256 << 10);
    (void)pthread_attr_setdetachstate(&Attr, PTHREAD_CREATE_DETACHED);
    pthread_t Thread;
    (void)pthread_create(&Thread, &Attr, WatchHeap, nullptr);
    pthread_attr_destroy(&Attr);
}

void ExpectHeapUse(size_t Bytes)
{
    if (!gHugeCheaper)
        return;
    // The free block at the heap's top: blocks larger than any free one are
    // carved from its start.
    const uintptr_t End = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t Top = End - mallinfo2().keepcost;
    const uintptr_t First = std::max(gFrom, (Top + HugePage - 1) & ~(HugePage - 1));
    const uintptr_t Last = std::min(gTo, (Top + Bytes) & ~(HugePage - 1));
    if (Last > First)
        (void)madvise(reinterpret_cast<void*>(First), Last - First, MADV_HUGEPAGE);
}
