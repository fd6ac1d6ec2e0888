#include "platform/rtl/Heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uintptr_t HugePage = uintptr_t(2) << 20;
constexpr size_t SmallPage = 4096;
constexpr size_t SmallPerHuge = HugePage / SmallPage;

/// The process's resident memory, KiB: all of it and in 2 MB pages.
struct Resident {
    long Kib = 0;
    long HugeKib = 0;
};

Resident ReadResident()
{
    Resident R;
    FILE* File = std::fopen("/proc/self/smaps_rollup", "r");
    if (!File)
        return R;
    char Line[256];
    while (std::fgets(Line, sizeof Line, File)) {
        if (std::strncmp(Line, "Rss:", 4) == 0)
            R.Kib = std::atol(Line + 4);
        else if (std::strncmp(Line, "AnonHugePages:", 14) == 0)
            R.HugeKib = std::atol(Line + 14);
    }
    std::fclose(File);
    return R;
}

/// How much of a 2 MB range a program has used: which of its 4 KB pages.
struct RangeUse {
    const char* Name;
    bool (*Used)(size_t Page);
};

const RangeUse Uses[] = {
    {"whole", [](size_t) { return true; }},
    {"first half", [](size_t Page) { return Page < SmallPerHuge / 2; }},
    {"all but the last page", [](size_t Page) { return Page + 1 < SmallPerHuge; }},
    {"every other page", [](size_t Page) { return Page % 2 == 0; }},
    {"one page", [](size_t Page) { return Page == 7; }},
    {"whole again", [](size_t) { return true; }},
};
constexpr size_t RangeCount = sizeof Uses / sizeof Uses[0];

unsigned char PageMark(size_t Range, size_t Page)
{
    return static_cast<unsigned char>(1 + (Range * 31 + Page * 7) % 251);
}

/// In a process of its own, as the program starts: the heap set up, 2 MB
/// ranges of it used whole or in part, the heap settled. Every byte
/// written reads back, and the process holds no more memory than before:
/// a range used in part is not filled up to a 2 MB page.
void SettleKeepsBytesAndMemory()
{
    UseProgramHeap();
    const size_t Size = (RangeCount + 1) * HugePage;
    auto* const Block = static_cast<unsigned char*>(std::malloc(Size));
    if (!Block)
        std::exit(2);
    auto* const First = reinterpret_cast<unsigned char*>(
        (reinterpret_cast<uintptr_t>(Block) + HugePage - 1) & ~(HugePage - 1));
    for (size_t R = 0; R < RangeCount; ++R)
        for (size_t P = 0; P < SmallPerHuge; ++P)
            if (Uses[R].Used(P))
                std::memset(First + R * HugePage + P * SmallPage, PageMark(R, P), SmallPage);
    // The first look at the figures takes memory of its own (the C
    // library's file buffers): it is not counted.
    (void)ReadResident();
    const Resident Before = ReadResident();
    SettleProgramHeap();
    const Resident After = ReadResident();
    int Code = 0;
    for (size_t R = 0; R < RangeCount; ++R)
        for (size_t P = 0; P < SmallPerHuge; ++P) {
            const unsigned char* const Page = First + R * HugePage + P * SmallPage;
            const unsigned char Want = Uses[R].Used(P) ? PageMark(R, P) : 0;
            for (size_t I = 0; I < SmallPage; ++I)
                if (Page[I] != Want) {
                    std::fprintf(stderr, "range '%s', page %zu, byte %zu: %u, not %u\n",
                                 Uses[R].Name, P, I, Page[I], Want);
                    std::exit(3);
                }
        }
    // The two whole ranges may come together in 2 MB pages; nothing else
    // may grow (a few pages of slack for the C library's own bookkeeping).
    if (After.Kib - Before.Kib > 64 || After.HugeKib > Before.HugeKib + 2 * 2048) {
        std::fprintf(stderr, "resident %ld -> %ld KiB, in 2 MB pages %ld -> %ld KiB\n",
                     Before.Kib, After.Kib, Before.HugeKib, After.HugeKib);
        Code = 4;
    }
    std::free(Block);
    std::exit(Code);
}

TEST(Heap, SettlingKeepsTheBytesAndAddsNoMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitized build allocates through the sanitizer, not the heap set up here";
#endif
    EXPECT_EXIT(SettleKeepsBytesAndMemory(), testing::ExitedWithCode(0), "");
}

/// In a process of its own: the heap set up, then told of a large use
/// ahead, as a workbook's read does, and a block of that size filled, and
/// then one of a tenth. Every byte reads back, and the process grows by
/// no more than the block and one 2 MB page for the one used in part.
void ExpectedUseKeepsBytesAndMemory()
{
    UseProgramHeap();
    constexpr size_t Size = 24 << 20;
    (void)ReadResident();
    const Resident Before = ReadResident();
    ExpectHeapUse(Size);
    int Code = 0;
    for (const size_t Part : {Size, Size / 10}) {
        auto* const Block = static_cast<unsigned char*>(std::malloc(Part));
        if (!Block)
            std::exit(2);
        for (size_t I = 0; I < Part; ++I)
            Block[I] = static_cast<unsigned char>(I * 7 + 1);
        for (size_t I = 0; I < Part; ++I)
            if (Block[I] != static_cast<unsigned char>(I * 7 + 1)) {
                std::fprintf(stderr, "byte %zu of %zu\n", I, Part);
                std::exit(3);
            }
        // Kept, as the cells of a workbook are while it is imported.
    }
    const Resident After = ReadResident();
    const long Allowed = long((Size + Size / 10) / 1024) + 2048 + 256;
    if (After.Kib - Before.Kib > Allowed) {
        std::fprintf(stderr, "resident %ld -> %ld KiB, allowed %ld more\n", Before.Kib,
                     After.Kib, Allowed);
        Code = 4;
    }
    std::exit(Code);
}

TEST(Heap, AnExpectedUseKeepsTheBytesAndAddsNoMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitized build allocates through the sanitizer, not the heap set up here";
#endif
    EXPECT_EXIT(ExpectedUseKeepsBytesAndMemory(), testing::ExitedWithCode(0), "");
}

}  // namespace
