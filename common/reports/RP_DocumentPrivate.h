#pragma once

// Declarations shared by the document's files: where the drawings of
// generated pages wait while a print view shows them or a print plays them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class TPageInfo;

/// The drawings of one build's output pages. A build whose drawings fit a
/// budget keeps them all in memory. One that outgrows it is a long run: it
/// keeps only its first pages, up to an eighth of the budget, and the
/// drawings of the other pages go into a temporary file (those kept so far
/// at once, the later ones as they close) and come back into memory while
/// they are drawn (a few at a time, the ones drawn last). A long run then
/// holds a few pages in memory instead of every page, and the memory of a
/// page that closes is the memory the page before it left. Without a
/// temporary file (none can be made, the disk is full) pages stay in
/// memory.
class PageStore {
public:
    PageStore() = default;
    ~PageStore();
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    /// Takes a page whose drawing has just closed: kept in memory within
    /// the budget, else written out and dropped from memory. The first
    /// page past the budget writes out the pages kept past the first
    /// eighth of it.
    void Keep(TPageInfo& Page);
    /// Brings a written page's drawing back into memory (Page is not
    /// resident). Raises Exception when the file cannot be read back.
    void Load(const TPageInfo& Page);
    /// Page's drawing is replaced or the page goes: the store forgets it.
    void Forget(const TPageInfo& Page);

    /// Bytes of drawings a build keeps in memory whole; a longer one keeps
    /// an eighth of it. Returns the budget before; tests set a small one.
    static size_t SetBudget(size_t Bytes);

private:
    /// Writes Bytes at the file's end; false (nothing written) when there
    /// is no file or it cannot be written.
    bool Write(const std::string& Bytes, int64_t& At);
    /// Writes Page's drawing of Size bytes out and drops it from memory;
    /// false (the drawing stays) when it cannot be written.
    bool WriteOut(TPageInfo& Page, size_t Size);
    /// The build has outgrown the budget: the pages kept past the long
    /// run's share are written out.
    void WriteOutKeptPast(size_t Share);
    void Evict();

    std::FILE* FFile = nullptr;
    bool FFileFailed = false;
    int64_t FEnd = 0;
    /// Bytes of the drawings kept in memory by Keep.
    size_t FKept = 0;
    /// Whether the build has outgrown the budget.
    bool FLong = false;
    /// The pages kept by Keep, in build order, with their drawings' sizes;
    /// a page forgotten since leaves a null. Where each stands in it.
    std::vector<std::pair<const TPageInfo*, size_t>> FKeptPages;
    std::unordered_map<const TPageInfo*, size_t> FKeptAt;
    /// Written pages back in memory, the one loaded last at the end.
    std::vector<const TPageInfo*> FLoaded;
};
