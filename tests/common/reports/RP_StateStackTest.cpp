#include "common/reports/RP_StateStack.h"

#include "common/reports/RP_Document.h"
#include "common/reports/RP_Page.h"
#include "common/reports/RP_View.h"

#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"
#include "platform/forms/Graphics.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

/// A change as the designer makes one: the edit, then both flags cleared
/// and a snapshot taken.
void Change(TDocument& Doc, TStateStack& Stack, int FontSize)
{
    auto* View = new TView(vkText, &Doc);
    View->FontSize = FontSize;
    Doc.CurrentPage()->AddView(View);
    Doc.Saved = false;
    Doc.StateStored = false;
    Stack.PushState();
}

int LastFontSize(TDocument& Doc)
{
    TView* View = Doc.CurrentPage()->LastView();
    return View ? View->FontSize : 0;
}

struct Opened {
    Opened()
    {
        Doc.SetNameSaveFile("T.dcr");
        Doc.Saved = true;
    }
    TDocument Doc{nullptr};
};

}  // namespace

TEST(RP_StateStack, OpeningGivesOneSavedSnapshot)
{
    Opened O;
    O.Doc.StateStored = true;  // left over from an earlier designer
    TStateStack Stack(&O.Doc);
    EXPECT_EQ(Stack.Count(), 1);
    EXPECT_EQ(Stack.SavedIndex, 0);
    EXPECT_FALSE(Stack.CanUndo());
    EXPECT_FALSE(Stack.CanRedo());
    EXPECT_TRUE(O.Doc.Saved) << "a snapshot keeps the flag it found";
    Stack.PushState();
    EXPECT_EQ(Stack.Count(), 1) << "the present state is already stored";
}

TEST(RP_StateStack, UndoRedoAndTheSavedState)
{
    Opened O;
    TStateStack Stack(&O.Doc);
    Change(O.Doc, Stack, 11);
    Change(O.Doc, Stack, 12);
    EXPECT_FALSE(O.Doc.Saved);
    Stack.Undo();
    EXPECT_EQ(LastFontSize(O.Doc), 11);
    EXPECT_FALSE(O.Doc.Saved);
    Stack.Undo();
    EXPECT_EQ(LastFontSize(O.Doc), 0);
    EXPECT_TRUE(O.Doc.Saved) << "back at the state of the file";
    Stack.Undo();
    EXPECT_EQ(Stack.Current, 0) << "undo at the oldest state re-reads it";
    Stack.Redo();
    Stack.Redo();
    EXPECT_EQ(LastFontSize(O.Doc), 12);
    EXPECT_FALSE(Stack.CanRedo());

    Stack.Undo();
    Change(O.Doc, Stack, 20);
    EXPECT_EQ(Stack.Count(), 3) << "a new change drops the redo tail";
    EXPECT_FALSE(Stack.CanRedo());

    Stack.RestoreFirst();
    EXPECT_EQ(O.Doc.CurrentPage()->ViewCount(), 0);
}

TEST(RP_StateStack, UndoKeepsTheFileNameAndTheSelection)
{
    Opened O;
    TStateStack Stack(&O.Doc);
    Change(O.Doc, Stack, 11);
    O.Doc.CurrentPage()->LastView()->SetSelected(true);
    O.Doc.StateStored = false;
    O.Doc.Saved = false;
    Stack.PushState();
    O.Doc.SetNameSaveFile("Other.dcr");  // "save as" between snapshots
    Change(O.Doc, Stack, 12);
    Stack.Undo();
    EXPECT_EQ(O.Doc.NameSaveFile(), "Other.dcr");
    EXPECT_TRUE(O.Doc.CurrentPage()->LastView()->Selected);
    EXPECT_EQ(O.Doc.SelectedCount(), 1);
}

TEST(RP_StateStack, UndoOfUnsavedPresentStoresItFirst)
{
    Opened O;
    TStateStack Stack(&O.Doc);
    Change(O.Doc, Stack, 11);
    // An edit not yet snapshotted: undo must keep a way back to it.
    O.Doc.CurrentPage()->LastView()->FontSize = 30;
    O.Doc.StateStored = false;
    O.Doc.Saved = false;
    Stack.Undo();
    Stack.Redo();
    EXPECT_EQ(LastFontSize(O.Doc), 30);
}

TEST(RP_StateStack, LimitsKeepTheFirstSnapshot)
{
    Opened O;
    TStateStack Stack(&O.Doc);
    Change(O.Doc, Stack, 11);
    Stack.NoteSaved();
    EXPECT_EQ(Stack.SavedIndex, 1);
    Stack.SizeLimit = 2;  // every snapshot is over it
    Change(O.Doc, Stack, 12);
    Change(O.Doc, Stack, 13);
    EXPECT_EQ(Stack.Count(), 2) << "trimmed down to the first and the newest";
    EXPECT_EQ(Stack.SavedIndex, -1) << "the saved snapshot is gone";
    Stack.Undo();
    EXPECT_EQ(Stack.Current, 0);
    EXPECT_FALSE(O.Doc.Saved);
    Stack.Redo();
    EXPECT_FALSE(O.Doc.Saved) << "no state counts as saved until the next save";

    Stack.SizeLimit = 0;
    Stack.CountLimit = 3;
    for (int I = 0; I < 5; ++I)
        Change(O.Doc, Stack, 14 + I);
    EXPECT_EQ(Stack.Count(), 4) << "the limit is checked before each new snapshot";

    Int64 Sum = 0;
    for (int I = 0; I < Stack.Count(); ++I)
        Sum += static_cast<TMemoryStream*>(Stack.Get(I))->Size();
    EXPECT_EQ(Stack.TotalSize, Sum);
}

// Undo gives back the picture the element showed, whatever became of its
// file (a template names the file only): the very bitmap, not a copy, and
// no reading of the disk.
TEST(RP_StateStack, UndoKeepsThePictureAsItWas)
{
    struct Case {
        bool Replaced;  // false: the file is gone; true: another picture is in its place
        const char* Why;
    } const Cases[] = {
        {false, "the picture's file was deleted"},
        {true, "another picture took the file's name"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        TempDir Dir;
        const AnsiString File = Dir.File("logo.bmp");
        const auto Filled = [](TColor Color, int Size) {
            auto B = std::make_shared<TBitmap>();
            B->SetSize(Size, Size);
            B->Canvas()->Brush()->SetColor(Color);
            B->Canvas()->FillRect(Rect(0, 0, Size, Size));
            return B;
        };
        Opened O;
        auto* View = new TView(vkPicture, &O.Doc);
        View->Lines->Add(File);
        View->Picture = Filled(clRed, 3);
        const std::shared_ptr<TBitmap> Shown = View->Picture;
        O.Doc.CurrentPage()->AddView(View);
        TStateStack Stack(&O.Doc);

        if (C.Replaced) {
            TFileStream Out(File, fmCreate);
            Filled(clBlue, 5)->SaveToStream(&Out);
        }
        Change(O.Doc, Stack, 11);
        Stack.Undo();
        ASSERT_EQ(O.Doc.CurrentPage()->ViewCount(), 1);
        TView* Back = O.Doc.CurrentPage()->GetView(0);
        ASSERT_EQ(Back->Kind, vkPicture);
        EXPECT_EQ(Back->Picture.get(), Shown.get()) << "the same bitmap comes back";
        EXPECT_EQ(Back->Picture->Width(), 3);
        EXPECT_EQ(Back->Picture->Canvas()->Pixels(1, 1), clRed);
        Stack.Redo();
        EXPECT_EQ(O.Doc.CurrentPage()->GetView(0)->Picture.get(), Shown.get()) << "and on redo";
    }
}

namespace {

/// A change of the only element's picture, as the picture editor makes it:
/// a new bitmap (Side x Side, 32-bit pixels) replaces the pointer.
std::shared_ptr<TBitmap> ReplacePicture(TDocument& Doc, TStateStack& Stack, int Side)
{
    auto Picture = std::make_shared<TBitmap>();
    Picture->SetSize(Side, Side);
    Doc.CurrentPage()->GetView(0)->Picture = Picture;
    Doc.Saved = false;
    Doc.StateStored = false;
    Stack.PushState();
    return Picture;
}

}  // namespace

// Pictures replaced one after another stay alive in the undo states that
// hold them: past the pictures' budget the oldest states go, and only what
// dropping them frees counts. The first state and one undo step stay.
TEST(RP_StateStack, PicturesOnlyUndoHoldsAreKeptWithinTheirBudget)
{
    Opened O;
    auto* View = new TView(vkPicture, &O.Doc);
    View->Picture->SetSize(10, 10);
    const std::shared_ptr<TBitmap> First = View->Picture;
    O.Doc.CurrentPage()->AddView(View);
    TStateStack Stack(&O.Doc);
    Stack.PictureLimit = 3 * 400;  // three 10 x 10 pictures

    std::vector<std::shared_ptr<TBitmap>> Replaced;
    for (int I = 0; I < 6; ++I)
        Replaced.push_back(ReplacePicture(O.Doc, Stack, 10));
    // States: the first, three held only by undo, the one before the last
    // change, the present.
    EXPECT_EQ(Stack.Count(), 6);
    EXPECT_EQ(Replaced[0].use_count(), 1) << "the oldest replaced picture is freed";
    EXPECT_EQ(Replaced[1].use_count(), 2) << "held by its state";
    Stack.Undo();
    EXPECT_EQ(O.Doc.CurrentPage()->GetView(0)->Picture.get(), Replaced[4].get());
    Stack.RestoreFirst();
    EXPECT_EQ(O.Doc.CurrentPage()->GetView(0)->Picture.get(), First.get());

    // One picture over the budget by itself: still one undo step back to it.
    Stack.Redo();
    Stack.PictureLimit = 100;
    const std::shared_ptr<TBitmap> Large = ReplacePicture(O.Doc, Stack, 20);
    ReplacePicture(O.Doc, Stack, 10);
    Stack.Undo();
    EXPECT_EQ(O.Doc.CurrentPage()->GetView(0)->Picture.get(), Large.get());

    // Changes that replace no picture keep their states: the picture only
    // the first state holds is over the budget, but no drop can free it.
    Change(O.Doc, Stack, 11);
    const int Before = Stack.Count();
    for (int I = 0; I < 4; ++I)
        Change(O.Doc, Stack, 12 + I);
    EXPECT_EQ(Stack.Count(), Before + 4);
}
