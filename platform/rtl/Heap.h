#pragma once

#include <cstddef>

// How the program's heap takes memory from the system and hands it back.
// The program and its benchmarks set it the same way at the start of main,
// so a benchmark measures the heap the program runs on.

/// An import or a print frees tens of megabytes at once; the heap keeps
/// them for the next one instead of handing them back to the system and
/// faulting every page in again (the C library's own threshold moves with
/// the largest block freed so far). The first 96 MB of the heap are taken
/// from the system at once, untouched. They come in 4 KB pages as they are
/// first used and settle in 2 MB pages later, when the program rests
/// (SettleProgramHeap). An import of 60 000 rows works through over 50 MB
/// several times (the cell table, the invoice rows), and in 4 KB pages
/// each new 4 KB takes an entry of its own in the processor's cache of
/// page addresses: such an import runs 10-20% slower there than in 2 MB
/// pages. But a 2 MB page the process touches for the first time costs
/// several times what 4 KB pages of the same size do where the system is
/// a virtual machine whose host takes free memory back (free page
/// reporting): asked for at once, they made most of the first import's or
/// print's system time (the benchmarks' cold_first_fresh_2m_MiB shows how
/// much of it a first run touches). A page that is used in part also
/// counts whole in the program's memory. So the first run takes small
/// pages, and the ranges it used whole are put into 2 MB pages while the
/// program waits for the operator. Where every page fault passes through
/// the host of a virtual machine it is the other way round: each new 4 KB
/// page costs tens of microseconds, a 2 MB page little more than clearing
/// it, and a first import of 10 000 rows took four times its later ones.
/// Which of the two the system is is measured once at the start (some
/// small pages and the heap's first 2 MB page, which the start uses
/// anyway): where 2 MB pages come at less than half the cost, the heap's
/// first 8 MB, which every session fills, are asked for them from the
/// start, and the rest settles as above; where they come cheaper by a
/// quarter at least, a large read asks for them (ExpectHeapUse). A system
/// that cannot put pages in use together is asked for 2 MB pages for the
/// whole heap from the start, as far as it offers them. Nothing of the
/// 96 MB is resident until used, but for the few small pages below the
/// first 2 MB boundary, which the start fills anyway and which are taken
/// in one call.
/// Call once, first thing in main.
void UseProgramHeap();

/// Puts every 2 MB range of the heap that the program has used whole into
/// one 2 MB page, a copy the system makes; ranges in such a page already
/// and ranges used in part stay as they are. Takes some milliseconds per
/// range on a system whose free memory goes back to its host: for a time
/// the program rests (a benchmark calls it where the operator would pause
/// between the first import and the next). Does nothing before
/// UseProgramHeap and where the system cannot do it.
void SettleProgramHeap();

/// Starts the program's watch over its heap: a thread of the lowest
/// priority that looks once a second whether the program has worked and
/// then rested for a second, and settles the heap then. It takes no heap
/// memory. Call once after UseProgramHeap; later calls do nothing.
void SettleProgramHeapWhenIdle();

/// The program is about to fill at least Bytes more of its heap (a
/// workbook read into its cells). Where 2 MB pages come cheaper by a
/// quarter at least when first used, the whole 2 MB ranges of the heap's
/// free top that so much fills are asked for them now; elsewhere, and
/// before UseProgramHeap, it does nothing.
void ExpectHeapUse(size_t Bytes);
