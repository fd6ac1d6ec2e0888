/*
 * Keeps the designer's undo history as a list of in-memory document snapshots, each paired by
 * index with the element pictures it references. PushState trims old entries by count, size and
 * picture memory, drops everything after Current, then appends a new snapshot and moves Current to
 * it; Undo, Redo and RestoreFirst move Current and reload through RestoreState. DeleteState is the
 * one path that frees a snapshot, and it keeps TotalSize, FPictures, Current and SavedIndex in
 * step with the list. The document's StateStored flag gates PushState, so a second call before the
 * flag is cleared records nothing.
 */
#include "common/reports/RP_StateStack.h"

#include "common/reports/RP_Document.h"

#include "platform/classes/Streams.h"
#include "platform/forms/Graphics.h"

#include <map>
#include <memory>
#include <set>

PRICETAGS_DEFINE_CLASS(TStateStack)

TStateStack::TStateStack(TDocument* ADocument) : Document(ADocument)
{
    // A flag left over from an earlier history would skip the first
    // snapshot and leave the stack empty.
    Document->StateStored = false;
    PushState();
    SavedIndex = Current;
}

TStateStack::~TStateStack()
{
    Clear();
}

TMemoryStream* TStateStack::Snapshot(int i) const
{
    return static_cast<TMemoryStream*>(Get(i));
}

namespace {

using PictureSet = std::set<const TBitmap*>;

/// The pictures of one snapshot, each once: pasted copies share theirs.
PictureSet Distinct(const std::vector<std::shared_ptr<TBitmap>>& Pictures)
{
    PictureSet Result;
    for (const auto& P : Pictures)
        if (P)
            Result.insert(P.get());
    return Result;
}

Int64 PictureBytes(const TBitmap& Picture)
{
    return Int64(Picture.Width()) * Picture.Height() * 4;
}

}  // namespace

void TStateStack::TrimPictures()
{
    // With two snapshots or fewer there is nothing between the first and the newest that could be
    // dropped.
    if (PictureLimit <= 0 || Count() <= 2)
        return;
    // Dropping snapshots frees none of what the document shows or the kept
    // snapshots (the first and the newest) hold.
    PictureSet Kept = Distinct(Document->ElementPictures());
    Kept.merge(Distinct(FPictures.front()));
    Kept.merge(Distinct(FPictures.back()));
    // Each other picture and the number of snapshots holding it.
    std::map<const TBitmap*, int> Holders;
    Int64 Bytes = 0;
    // Each picture's bytes are counted once, however many middle snapshots hold it: a 100x50
    // picture held by snapshots 1 and 2 adds 100*50*4 = 20000 bytes once, with a holder count of
    // 2.
    for (size_t I = 1; I + 1 < FPictures.size(); ++I)
        for (const TBitmap* P : Distinct(FPictures[I]))
            if (!Kept.count(P) && Holders[P]++ == 0)
                Bytes += PictureBytes(*P);
    // Each pass drops the oldest middle snapshot; the indexes shift down, so index 1 is always the
    // next one. A shared picture's bytes leave the sum only when its last holder goes.
    while (Bytes > PictureLimit && Count() > 2) {
        for (const TBitmap* P : Distinct(FPictures[1]))
            if (!Kept.count(P) && --Holders[P] == 0)
                Bytes -= PictureBytes(*P);
        DeleteState(1);
    }
}

void TStateStack::PushState()
{
    if (Document->StateStored)
        return;
    // Snapshot 0 stays: the trims stop above it.
    if (CountLimit > 1)
        while (Count() > CountLimit)
            DeleteState(1);
    if (SizeLimit > 1)
        while (TotalSize > SizeLimit && Count() > 1)
            DeleteState(1);
    // Removes the snapshot just after Current until none is left after it, so a new change
    // discards the redo tail.
    while (Current + 1 <= Count() - 1)
        DeleteState(Current + 1);
    TrimPictures();

    auto Stream = std::make_unique<TMemoryStream>();
    // Saved is put back after the save, so taking a snapshot leaves the document's saved state as
    // it was.
    const bool WasSaved = Document->Saved;
    Document->SaveToStream(*Stream, /*Undo=*/true);
    Document->Saved = WasSaved;
    TotalSize += Stream->Size();
    FPictures.push_back(Document->ElementPictures());
    Add(Stream.release());
    Current = Count() - 1;
    Document->StateStored = true;
}

void TStateStack::DeleteState(int i)
{
    TMemoryStream* Stream = Snapshot(i);
    TotalSize -= Stream->Size();
    delete Stream;
    Delete(i);
    FPictures.erase(FPictures.begin() + i);
    // Current follows its snapshot down; if the current one itself is deleted, it moves to the one
    // before.
    if (Current >= i)
        --Current;
    // Once the saved snapshot is gone, no remaining state counts as saved.
    if (SavedIndex == i)
        SavedIndex = -1;
    else if (SavedIndex > i)
        --SavedIndex;
}

void TStateStack::Clear()
{
    for (int I = Count() - 1; I >= 0; --I)
        DeleteState(I);
    TList::Clear();
}

void TStateStack::RestoreState()
{
    TMemoryStream* Stream = Snapshot(Current);
    Stream->SetPosition(0);
    // The name is read before loading and put back after, so the restored state keeps the file
    // name the document has now.
    const AnsiString FileName = Document->NameSaveFile();
    Document->LoadFromStream(*Stream, /*Undo=*/true);
    Document->PutElementPictures(FPictures[static_cast<size_t>(Current)]);
    Document->SetNameSaveFile(FileName);
    // Saved only when the restored snapshot is the one marked by NoteSaved.
    Document->Saved = Current == SavedIndex;
}

void TStateStack::Undo()
{
    // Unrecorded changes at the newest state are pushed first (PushState does nothing if already
    // stored), so stepping back leaves them reachable by Redo.
    if (!Document->Saved && Current == Count() - 1)
        PushState();
    // At index 0 the first snapshot is simply re-read.
    if (Current > 0)
        --Current;
    RestoreState();
}

void TStateStack::Redo()
{
    if (Current < Count() - 1) {
        ++Current;
        RestoreState();
    }
}

void TStateStack::RestoreFirst()
{
    Current = 0;
    RestoreState();
}

void TStateStack::NoteSaved()
{
    SavedIndex = Current;
}
