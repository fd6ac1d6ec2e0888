#pragma once

// How the program's heap takes memory from the system and hands it back.
// The program and its benchmarks set it the same way at the start of main,
// so a benchmark measures the heap the program runs on.

/// An import or a print frees tens of megabytes at once; the heap keeps
/// them for the next one instead of handing them back to the system and
/// faulting every page in again (the C library's own threshold moves with
/// the largest block freed so far). The first 96 MB of the heap are taken
/// from the system at once, untouched, and asked to come in 2 MB pages
/// where the system offers them. An import of 60 000 rows works through
/// over 50 MB several times (the cell table, the invoice rows), and in
/// 4 KB pages each new 4 KB takes an entry of its own in the processor's
/// cache of page addresses: such an import runs 10-20% slower there. The
/// first import or print of a process pays for the 2 MB pages where the
/// system is a virtual machine whose host takes free memory back (free
/// page reporting): a 2 MB page the process touches for the first time
/// then costs several times what 4 KB pages of the same size do, most of
/// the first run's system time (the benchmarks' cold_first_fresh_2m_MiB
/// shows how much of it a first run touches). The memory touched is the
/// most the import holds at once, the cell table and the new rows
/// together. Nothing of it is resident until used,
/// but for the few small pages below the first 2 MB boundary, which the
/// start fills anyway and which are taken in one call.
/// Call once, first thing in main.
void UseProgramHeap();
