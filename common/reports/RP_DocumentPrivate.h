#pragma once

// Declarations shared by the document's files: where the drawings of
// generated pages wait while a print view shows them or a print plays them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class TPageInfo;

/// The drawings of one build's output pages. The first pages stay in
/// memory up to a budget; the drawings of the pages after them go into a
/// temporary file as they close, and come back into memory while they are
/// drawn (a few at a time, the ones drawn last). A long run then holds a
/// few pages in memory instead of every page, and the memory of a page
/// that closes is the memory the page before it left. Without a temporary
/// file (none can be made, the disk is full) pages stay in memory.
class PageStore {
public:
    PageStore() = default;
    ~PageStore();
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    /// Takes a page whose drawing has just closed: kept in memory within
    /// the budget, else written out and dropped from memory.
    void Keep(TPageInfo& Page);
    /// Brings a written page's drawing back into memory (Page is not
    /// resident). Raises Exception when the file cannot be read back.
    void Load(const TPageInfo& Page);
    /// Page's drawing is replaced or the page goes: the store forgets it.
    void Forget(const TPageInfo& Page);

    /// Bytes of drawings kept in memory before pages are written out.
    /// Returns the budget before; tests set a small one.
    static size_t SetBudget(size_t Bytes);

private:
    /// Writes Bytes at the file's end; false (nothing written) when there
    /// is no file or it cannot be written.
    bool Write(const std::string& Bytes, int64_t& At);
    void Evict();

    std::FILE* FFile = nullptr;
    bool FFileFailed = false;
    int64_t FEnd = 0;
    /// Bytes of the drawings kept in memory by Keep.
    size_t FKept = 0;
    /// Written pages back in memory, the one loaded last at the end.
    std::vector<const TPageInfo*> FLoaded;
};
