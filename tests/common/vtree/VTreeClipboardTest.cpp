// Cut, copy and paste through the clipboard: a copy pastes as often as
// asked (its node chunks are made when copying), also after its tree is
// gone; a cut moves its nodes once; cancelling a cut or copy unmarks the
// nodes and takes the object off the clipboard; pasted nodes keep their
// order in every attach mode; the formats the object offers and renders,
// all made when copying; the data object's answers to any reader (format
// queries, the enumerator, stored media, advise sinks, the node chunks in
// a block or a stream).

#include "common/vtree/VTree.h"
#include "tests/common/vtree/CaptionHost.h"

#include "platform/forms/Forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Host = CaptionHost;

struct Trees {
    std::unique_ptr<TForm> Form = std::make_unique<TForm>(nullptr, 0);
    TVirtualStringTree* A = nullptr;
    TVirtualStringTree* B = nullptr;
    Host HA{u"a"};
    Host HB{u"b"};

    Trees()
    {
        A = Make(HA, 4);
        B = Make(HB, 2);
    }
    TVirtualStringTree* Make(Host& H, Cardinal Count) { return H.MakeTree(Form.get(), Count); }
    /// The top-level texts of a tree, in order.
    /// The texts of Parent's children (the top level for null), in order.
    static std::vector<std::u16string> Texts(TVirtualStringTree* T, PVirtualNode Parent = nullptr)
    {
        std::vector<std::u16string> R;
        for (PVirtualNode N = (Parent ? Parent : T->RootNode())->FirstChild; N; N = N->NextSibling)
            R.push_back(T->Text(N, NoColumn));
        return R;
    }
    static PVirtualNode Top(TVirtualStringTree* T, int I)
    {
        PVirtualNode N = T->FirstChildOf(nullptr);
        while (I-- > 0)
            N = N->NextSibling;
        return N;
    }
};

using Texts = std::vector<std::u16string>;

}  // namespace

// The clipboard as another part of the program reads and writes it.
namespace clipboard_probe {

InterfacePtr<IDataObject> Current()
{
    IDataObject* Raw = nullptr;
    if (OleGetClipboard(&Raw) != S_OK)
        return {};
    return InterfacePtr<IDataObject>::Attach(Raw);
}

std::vector<unsigned> Formats()
{
    std::vector<unsigned> Result;
    const auto Data = Current();
    IEnumFORMATETC* Raw = nullptr;
    if (!Data || Data->EnumFormatEtc(DATADIR_GET, &Raw) != S_OK)
        return Result;
    const auto Enum = InterfacePtr<IEnumFORMATETC>::Attach(Raw);
    FORMATETC F;
    while (Enum->Next(1, &F, nullptr) == S_OK)
        Result.push_back(F.cfFormat);
    return Result;
}

std::string Render(unsigned Format)
{
    const auto Data = Current();
    FORMATETC F;
    F.cfFormat = Format;
    STGMEDIUM M;
    std::string Bytes;
    if (Data && Data->GetData(F, M) == S_OK) {
        ReadStgMedium(M, Bytes);
        ReleaseStgMedium(M);
    }
    return Bytes;
}

std::string RenderNamed(const char* Name)
{
    return Render(RegisterClipboardFormat(Name));
}

bool Store(const char* Name, const std::string& Bytes)
{
    const auto Data = Current();
    if (!Data)
        return false;
    FORMATETC F;
    F.cfFormat = RegisterClipboardFormat(Name);
    STGMEDIUM M;
    M.tymed = TYMED_HGLOBAL;
    M.hGlobal = GlobalAlloc(GHND, Bytes.size());
    std::memcpy(GlobalLock(M.hGlobal), Bytes.data(), Bytes.size());
    GlobalUnlock(M.hGlobal);
    return Data->SetData(F, M, 1) == S_OK;
}

}  // namespace clipboard_probe

TEST(VTreeClipboard, CopiesPasteEveryTimeAndAfterTheirTreeIsGone)
{
    Trees T;
    T.A->SetSelected(Trees::Top(T.A, 1), true);
    T.A->SetSelected(Trees::Top(T.A, 3), true);
    T.A->CopyToClipboard();
    EXPECT_TRUE(Trees::Top(T.A, 1)->Has(vsCutOrCopy));
    T.B->SetDefaultPasteMode(amInsertAfter);
    ASSERT_TRUE(T.B->PasteFromClipboard());
    ASSERT_TRUE(T.B->PasteFromClipboard());
    EXPECT_EQ(T.B->RootNodeCount(), 6u);
    EXPECT_EQ(Trees::Texts(T.B), (Texts{u"b0", u"b1", u"a1", u"a3", u"a1", u"a3"}));
    EXPECT_TRUE(Trees::Top(T.A, 1)->Has(vsCutOrCopy)) << "the copy is still pending";
    // The source goes; its copy still pastes.
    delete T.A;
    T.A = nullptr;
    ASSERT_TRUE(T.B->PasteFromClipboard());
    EXPECT_EQ(T.B->RootNodeCount(), 8u);
}

TEST(VTreeClipboard, EditMessagesCopyCutAndPaste)
{
    Trees T;
    T.A->SetSelected(Trees::Top(T.A, 1), true);
    T.A->Perform(WM_COPY, 0, 0);
    EXPECT_TRUE(Trees::Top(T.A, 1)->Has(vsCutOrCopy));
    EXPECT_TRUE(T.A->TreeStates().Contains(tsCopyPending));
    T.B->SetDefaultPasteMode(amInsertAfter);
    T.B->Perform(WM_PASTE, 0, 0);
    EXPECT_EQ(Trees::Texts(T.B), (Texts{u"b0", u"b1", u"a1"}));
    // A cut moves the node on the next paste.
    T.A->Perform(WM_CUT, 0, 0);
    EXPECT_TRUE(T.A->TreeStates().Contains(tsCutPending));
    T.B->Perform(WM_PASTE, 0, 0);
    EXPECT_EQ(T.A->RootNodeCount(), 3u);
    EXPECT_EQ(T.B->RootNodeCount(), 4u);
}

TEST(VTreeClipboard, PastedNodesKeepTheirOrderInEveryMode)
{
    const struct {
        TVTNodeAttachMode Mode;
        Texts Expected;  // texts of the target's top level, or of its first node's children
        bool Children;
    } Cases[] = {
        {amInsertBefore, {u"a0", u"a2", u"b0", u"b1"}, false},
        {amInsertAfter, {u"b0", u"a0", u"a2", u"b1"}, false},
        {amAddChildFirst, {u"a0", u"a2"}, true},
        {amAddChildLast, {u"a0", u"a2"}, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(static_cast<int>(C.Mode));
        Trees T;
        T.A->SetSelected(Trees::Top(T.A, 0), true);
        T.A->SetSelected(Trees::Top(T.A, 2), true);
        T.A->CopyToClipboard();
        T.B->SetFocusedNode(Trees::Top(T.B, 0));
        T.B->SetDefaultPasteMode(C.Mode);
        ASSERT_TRUE(T.B->PasteFromClipboard());
        if (C.Children)
            EXPECT_EQ(Trees::Texts(T.B, Trees::Top(T.B, 0)), C.Expected);
        else
            EXPECT_EQ(Trees::Texts(T.B), C.Expected);
    }
}

// Cut nodes pasted into another tree are freed in their own; nothing
// touches them afterwards (the sanitizer build sees it). Inside one tree
// they move and lose their mark.
TEST(VTreeClipboard, CutNodesMovedInsideTheirTreeKeepNoMark)
{
    Trees T;
    T.A->SetSelected(Trees::Top(T.A, 0), true);
    T.A->CutToClipboard();
    T.A->SetFocusedNode(Trees::Top(T.A, 3));
    T.A->SetDefaultPasteMode(amInsertAfter);
    ASSERT_TRUE(T.A->PasteFromClipboard());
    EXPECT_EQ(Trees::Texts(T.A), (Texts{u"a1", u"a2", u"a3", u"a0"}));
    for (PVirtualNode N = T.A->FirstChildOf(nullptr); N; N = N->NextSibling)
        EXPECT_FALSE(N->Has(vsCutOrCopy));
    EXPECT_FALSE(T.A->TreeStates().Contains(tsCutPending));
    EXPECT_FALSE(T.A->PasteFromClipboard()) << "a cut pastes once";
}

TEST(VTreeClipboard, CutMovesOnceAndCancelUnmarks)
{
    Trees T;
    T.A->SetSelected(Trees::Top(T.A, 0), true);
    T.A->CutToClipboard();
    EXPECT_TRUE(T.A->TreeStates().Contains(tsCutPending));
    ASSERT_TRUE(T.B->PasteFromClipboard());
    EXPECT_EQ(T.A->RootNodeCount(), 3u) << "the cut node left its tree";
    EXPECT_EQ(T.B->RootNodeCount(), 3u);
    EXPECT_FALSE(T.A->TreeStates().Contains(tsCutPending));
    EXPECT_FALSE(T.B->PasteFromClipboard()) << "a cut pastes once";

    // Cut, then cancel: the marks go and so does the clipboard's object.
    T.A->SetSelected(Trees::Top(T.A, 1), true);
    T.A->CutToClipboard();
    EXPECT_TRUE(Trees::Top(T.A, 1)->Has(vsCutOrCopy));
    T.A->CancelCutOrCopy();
    EXPECT_FALSE(Trees::Top(T.A, 1)->Has(vsCutOrCopy));
    EXPECT_FALSE(T.A->TreeStates().Contains(tsCutPending));
    EXPECT_FALSE(T.B->PasteFromClipboard());
    EXPECT_EQ(T.A->RootNodeCount(), 3u);

    // A new copy of another tree ends the pending one.
    T.A->SetSelected(Trees::Top(T.A, 0), true);
    T.A->CopyToClipboard();
    T.B->SetSelected(Trees::Top(T.B, 0), true);
    T.B->CopyToClipboard();
    EXPECT_FALSE(T.A->TreeStates().Contains(tsCopyPending));
    EXPECT_FALSE(Trees::Top(T.A, 0)->Has(vsCutOrCopy));
}

TEST(VTreeClipboard, FormatsOfferedAndRendered)
{
    Trees T;
    T.A->SetSelected(Trees::Top(T.A, 2), true);
    T.A->CopyToClipboard();
    const std::vector<unsigned> Formats = clipboard_probe::Formats();
    for (unsigned Want : {unsigned(CF_VIRTUALTREE()), unsigned(CF_VTREFERENCE()),
                          unsigned(CF_HTML()), unsigned(CF_VRTF()), unsigned(CF_CSV()), 1u, 13u}) {
        SCOPED_TRACE(Want);
        EXPECT_NE(std::find(Formats.begin(), Formats.end(), Want), Formats.end());
    }
    // Unicode text of the copied node; the reference names this process
    // and the tree's id.
    EXPECT_EQ(clipboard_probe::Render(13), std::string("a\0" "2\0" "\r\0\n\0\0\0", 10));
    const std::string Ref = clipboard_probe::Render(CF_VTREFERENCE());
    ASSERT_EQ(Ref.size(), 8u);
    uint32_t Pid = 0;
    uint32_t Id = 0;
    std::memcpy(&Pid, Ref.data(), 4);
    std::memcpy(&Id, Ref.data() + 4, 4);
    EXPECT_EQ(Pid, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(Id, static_cast<uint32_t>(T.A->TreeId()));
    // Data others store on the object is kept and offered.
    ASSERT_TRUE(clipboard_probe::Store("Pricetags Note", "abc"));
    EXPECT_EQ(clipboard_probe::RenderNamed("Pricetags Note"), "abc");
    // The source goes: the node chunks and the texts stay, all of them
    // offered and rendered alike; the reference to the tree goes.
    delete T.A;
    T.A = nullptr;
    EXPECT_FALSE(clipboard_probe::Render(CF_VIRTUALTREE()).empty());
    EXPECT_EQ(clipboard_probe::Render(13), std::string("a\0" "2\0" "\r\0\n\0\0\0", 10));
    EXPECT_EQ(clipboard_probe::Render(1), std::string("a2\r\n", 5));
    EXPECT_TRUE(clipboard_probe::Render(CF_VTREFERENCE()).empty());
    const std::vector<unsigned> After = clipboard_probe::Formats();
    for (unsigned Want : {unsigned(CF_VIRTUALTREE()), unsigned(CF_HTML()), unsigned(CF_VRTF()),
                          unsigned(CF_CSV()), 1u, 13u}) {
        SCOPED_TRACE(Want);
        EXPECT_NE(std::find(After.begin(), After.end(), Want), After.end());
        EXPECT_FALSE(clipboard_probe::Render(Want).empty());
    }
    EXPECT_EQ(std::find(After.begin(), After.end(), unsigned(CF_VTREFERENCE())), After.end());
}

// Every format the clipboard lists renders what was copied, also when the
// source tree is emptied after the copy or gone.
TEST(VTreeClipboard, ListedFormatsRenderTheCopyAfterTheTreeChanges)
{
    const struct {
        const char* Name;
        bool Delete;  // delete the tree, else empty it
    } Cases[] = {{"cleared", false}, {"deleted", true}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Trees T;
        T.A->SetSelected(Trees::Top(T.A, 1), true);
        T.A->CopyToClipboard();
        if (C.Delete) {
            delete T.A;
            T.A = nullptr;
        } else {
            T.A->Clear();
        }
        for (unsigned Format : clipboard_probe::Formats()) {
            SCOPED_TRACE(Format);
            EXPECT_FALSE(clipboard_probe::Render(Format).empty());
        }
        EXPECT_EQ(clipboard_probe::Render(1), std::string("a1\r\n", 5));
        ASSERT_TRUE(T.B->PasteFromClipboard());
        EXPECT_EQ(Trees::Texts(T.B), (Texts{u"b0", u"b1", u"a1"}));
    }
}

// A drag's object renders its texts from the live tree; once the tree is
// gone it lists only what it still has, the node chunks.
TEST(VTreeClipboard, DragObjectOfAGoneTreeListsOnlyItsNodeChunks)
{
    Trees T;
    T.A->SetSelected(Trees::Top(T.A, 0), true);
    const InterfacePtr<IDataObject> Data = T.A->CreateDragDataObject();
    FORMATETC Text;
    Text.cfFormat = 1;
    EXPECT_EQ(Data->QueryGetData(Text), S_OK);
    delete T.A;
    T.A = nullptr;
    EXPECT_NE(Data->QueryGetData(Text), S_OK);
    IEnumFORMATETC* Raw = nullptr;
    ASSERT_EQ(Data->EnumFormatEtc(DATADIR_GET, &Raw), S_OK);
    const auto Enum = InterfacePtr<IEnumFORMATETC>::Attach(Raw);
    std::vector<unsigned> Listed;
    FORMATETC F;
    while (Enum->Next(1, &F, nullptr) == S_OK)
        Listed.push_back(F.cfFormat);
    EXPECT_EQ(Listed, std::vector<unsigned>{CF_VIRTUALTREE()});
}

// A copy or a cut marks every selected node that is not disabled, a
// selected child of a selected parent too, and carries exactly those.
TEST(VTreeClipboard, CutAndCopyTakeTheSelectedNodesThatAreNotDisabled)
{
    const struct {
        bool Cut;
        Texts SourceAfter;  // the source's top level after the paste
    } Cases[] = {
        {false, {u"a0", u"a1", u"a2", u"a3"}},  // a copy leaves the source alone
        {true, {u"a1", u"a2", u"a3"}},          // a cut moves a0 with its child, not a2
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Cut ? "cut" : "copy");
        Trees T;
        PVirtualNode Parent = Trees::Top(T.A, 0);
        T.A->SetChildCount(Parent, 1);
        PVirtualNode Child = Parent->FirstChild;
        T.HA.Captions[Child] = u"c0";
        T.A->SetSelected(Parent, true);
        T.A->SetSelected(Child, true);
        PVirtualNode Disabled = Trees::Top(T.A, 2);
        T.A->SetSelected(Disabled, true);
        T.A->SetDisabled(Disabled, true);
        if (C.Cut)
            T.A->CutToClipboard();
        else
            T.A->CopyToClipboard();
        EXPECT_TRUE(Parent->Has(vsCutOrCopy));
        EXPECT_TRUE(Child->Has(vsCutOrCopy));
        EXPECT_FALSE(Disabled->Has(vsCutOrCopy));
        EXPECT_EQ(clipboard_probe::Render(1), std::string("a0\r\n\tc0\r\n", 10));
        T.B->SetDefaultPasteMode(amInsertAfter);
        ASSERT_TRUE(T.B->PasteFromClipboard());
        EXPECT_EQ(Trees::Texts(T.B), (Texts{u"b0", u"b1", u"a0"}));
        EXPECT_EQ(Trees::Texts(T.B, Trees::Top(T.B, 2)), (Texts{u"c0"}));
        EXPECT_EQ(Trees::Texts(T.A), C.SourceAfter);
    }
}

// With only disabled nodes selected nothing is copied: the clipboard keeps
// what it holds.
TEST(VTreeClipboard, CopyOfOnlyDisabledNodesLeavesTheClipboard)
{
    Trees T;
    T.B->SetSelected(Trees::Top(T.B, 1), true);
    T.B->CopyToClipboard();
    T.A->SetSelected(Trees::Top(T.A, 0), true);
    T.A->SetDisabled(Trees::Top(T.A, 0), true);
    T.A->CopyToClipboard();
    EXPECT_FALSE(T.A->TreeStates().Contains(tsCopyPending));
    EXPECT_FALSE(Trees::Top(T.A, 0)->Has(vsCutOrCopy));
    EXPECT_TRUE(T.B->TreeStates().Contains(tsCopyPending));
    T.A->SetDefaultPasteMode(amInsertAfter);
    ASSERT_TRUE(T.A->PasteFromClipboard());
    EXPECT_EQ(Trees::Texts(T.A), (Texts{u"a0", u"a1", u"a2", u"a3", u"b1"}));
}

namespace {

FORMATETC FormatOf(unsigned Format, DWORD Tymed = TYMED_HGLOBAL)
{
    FORMATETC F;
    F.cfFormat = Format;
    F.tymed = Tymed;
    return F;
}

STGMEDIUM BlockMedium(const std::string& Bytes)
{
    STGMEDIUM M;
    M.tymed = TYMED_HGLOBAL;
    M.hGlobal = GlobalAlloc(GHND, Bytes.size());
    if (!Bytes.empty()) {
        std::memcpy(GlobalLock(M.hGlobal), Bytes.data(), Bytes.size());
        GlobalUnlock(M.hGlobal);
    }
    return M;
}

/// Counts the changes it hears of.
struct CountingSink : TInterfacedObject, IAdviseSink {
    int Changes = 0;
    void OnDataChange(const FORMATETC&, const STGMEDIUM&) override { ++Changes; }
};

}  // namespace

// The answers of a tree's data object to what any reader may ask.
TEST(VTreeDataObject, AnswersEveryQuestion)
{
    Trees T;
    T.A->SetSelected(Trees::Top(T.A, 1), true);
    const InterfacePtr<IDataObject> Data = T.A->CreateDragDataObject();
    const unsigned Picture = RegisterClipboardFormat("Pricetags Picture");
    const unsigned FileName = RegisterClipboardFormat("Pricetags File");
    static char16_t Name[] = u"/tmp/a.txt";
    const struct {
        const char* What;
        std::function<HRESULT(IDataObject*)> Ask;
        HRESULT Expected;
    } Cases[] = {
        {"text in global memory", [](IDataObject* D) { return D->QueryGetData(FormatOf(1)); },
         S_OK},
        {"text in a stream only",
         [](IDataObject* D) { return D->QueryGetData(FormatOf(1, TYMED_ISTREAM)); }, DV_E_TYMED},
        {"text as a thumbnail",
         [](IDataObject* D) {
             FORMATETC F = FormatOf(1);
             F.dwAspect = DVASPECT_THUMBNAIL;
             return D->QueryGetData(F);
         },
         DV_E_DVASPECT},
        {"text of one page",
         [](IDataObject* D) {
             FORMATETC F = FormatOf(1);
             F.lindex = 0;
             return D->QueryGetData(F);
         },
         DV_E_LINDEX},
        {"a format it has not",
         [](IDataObject* D) { return D->QueryGetData(FormatOf(CF_BITMAP)); },
         static_cast<HRESULT>(0x8004006A)},
        {"the formats to set",
         [](IDataObject* D) {
             IEnumFORMATETC* Enum = reinterpret_cast<IEnumFORMATETC*>(1);
             const HRESULT R = D->EnumFormatEtc(DATADIR_SET, &Enum);
             return Enum ? E_UNEXPECTED : R;
         },
         OLE_S_USEREG},
        {"an unadvise before any advise", [](IDataObject* D) { return D->DUnadvise(1); },
         E_NOTIMPL},
        {"the advises before any advise",
         [](IDataObject* D) {
             IEnumSTATDATA* Enum = reinterpret_cast<IEnumSTATDATA*>(1);
             const HRESULT R = D->EnumDAdvise(&Enum);
             return Enum ? E_UNEXPECTED : R;
         },
         OLE_E_ADVISENOTSUPPORTED},
        {"the canonical format",
         [](IDataObject* D) {
             FORMATETC Out;
             return D->GetCanonicalFormatEtc(FormatOf(1), Out);
         },
         DATA_S_SAMEFORMATETC},
        {"data into a given medium",
         [](IDataObject* D) {
             STGMEDIUM M;
             return D->GetDataHere(FormatOf(1), M);
         },
         E_NOTIMPL},
        {"a picture to copy",
         [Picture](IDataObject* D) {
             STGMEDIUM M;
             M.tymed = TYMED_GDI;
             M.handle = &M;
             return D->SetData(FormatOf(Picture, TYMED_GDI), M, /*Release=*/0);
         },
         DV_E_TYMED},
        {"a picture handed over",
         [Picture](IDataObject* D) {
             STGMEDIUM M;
             M.tymed = TYMED_ENHMF;
             M.handle = reinterpret_cast<void*>(0x1234);
             return D->SetData(FormatOf(Picture, TYMED_ENHMF), M, /*Release=*/1);
         },
         S_OK},
        {"a file name to copy",
         [FileName](IDataObject* D) {
             STGMEDIUM M;
             M.tymed = TYMED_FILE;
             M.handle = Name;
             return D->SetData(FormatOf(FileName, TYMED_FILE), M, /*Release=*/0);
         },
         S_OK},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        EXPECT_EQ(C.Ask(Data.Get()), C.Expected);
    }
    // The media set are given back as they were stored: the picture's
    // handle, a name of the object's own.
    STGMEDIUM M;
    ASSERT_EQ(Data->GetData(FormatOf(Picture, TYMED_ENHMF), M), S_OK);
    EXPECT_EQ(M.tymed, DWORD(TYMED_ENHMF));
    EXPECT_EQ(M.handle, reinterpret_cast<void*>(0x1234));
    ReleaseStgMedium(M);
    ASSERT_EQ(Data->GetData(FormatOf(FileName, TYMED_FILE), M), S_OK);
    ASSERT_NE(M.handle, nullptr);
    EXPECT_NE(M.handle, static_cast<void*>(Name));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(M.handle)), Name);
    ReleaseStgMedium(M);
}

// Skip past the end leaves the position; to the end exactly is fine.
TEST(VTreeDataObject, EnumeratorSkipsOnlyWithinItsFormats)
{
    Trees T;
    T.A->SetSelected(Trees::Top(T.A, 1), true);
    const InterfacePtr<IDataObject> Data = T.A->CreateDragDataObject();
    IEnumFORMATETC* Raw = nullptr;
    ASSERT_EQ(Data->EnumFormatEtc(DATADIR_GET, &Raw), S_OK);
    const auto Enum = InterfacePtr<IEnumFORMATETC>::Attach(Raw);
    FORMATETC All[32];
    ULONG Count = 0;
    Enum->Next(32, All, &Count);
    ASSERT_GT(Count, 2u);
    Enum->Reset();
    FORMATETC F;
    EXPECT_EQ(Enum->Skip(1), S_OK);
    EXPECT_EQ(Enum->Skip(Count + 5), S_FALSE);
    ASSERT_EQ(Enum->Next(1, &F, nullptr), S_OK);
    EXPECT_EQ(F.cfFormat, All[1].cfFormat) << "the position stayed";
    Enum->Reset();
    EXPECT_EQ(Enum->Skip(Count), S_OK);
    EXPECT_EQ(Enum->Next(1, &F, nullptr), S_FALSE);
}

// Setting a format twice lets the first medium go; an advise sink hears
// of each change.
TEST(VTreeDataObject, SetDataReplacesAndTellsTheAdvised)
{
    Trees T;
    T.A->SetSelected(Trees::Top(T.A, 1), true);
    const InterfacePtr<IDataObject> Data = T.A->CreateDragDataObject();
    const InterfacePtr<CountingSink> Sink(new CountingSink);
    DWORD Connection = 0;
    ASSERT_EQ(Data->DAdvise(FormatOf(1), ADVF_NODATA, Sink.Get(), &Connection), S_OK);
    const FORMATETC Note = FormatOf(RegisterClipboardFormat("Pricetags Note"), TYMED_ISTREAM);
    IStream* First = nullptr;
    IStream* Second = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, &First), S_OK);
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, &Second), S_OK);
    Second->Write("two", 3, nullptr);
    First->AddRef();  // the test's own count, to see the object's go
    STGMEDIUM M;
    M.tymed = TYMED_ISTREAM;
    M.pstm = First;
    ASSERT_EQ(Data->SetData(Note, M, /*Release=*/1), S_OK);
    M = STGMEDIUM();
    M.tymed = TYMED_ISTREAM;
    M.pstm = Second;
    ASSERT_EQ(Data->SetData(Note, M, /*Release=*/1), S_OK);
    EXPECT_EQ(First->Release(), 0u) << "the object let the first stream go";
    EXPECT_EQ(Sink->Changes, 2);
    ASSERT_EQ(Data->GetData(Note, M), S_OK);
    std::string Bytes;
    ReadStgMedium(M, Bytes);
    ReleaseStgMedium(M);
    EXPECT_EQ(Bytes, "two");
    // A block the object gave out, set back on it for the same format, is
    // copied: the block it shares goes with the old medium.
    const FORMATETC Own = FormatOf(RegisterClipboardFormat("Pricetags Own"));
    STGMEDIUM B = BlockMedium("own");
    ASSERT_EQ(Data->SetData(Own, B, /*Release=*/1), S_OK);
    ASSERT_EQ(Data->GetData(Own, M), S_OK);
    EXPECT_NE(M.pUnkForRelease, nullptr);
    ASSERT_EQ(Data->SetData(Own, M, /*Release=*/1), S_OK);
    ASSERT_EQ(Data->GetData(Own, M), S_OK);
    ReadStgMedium(M, Bytes);
    ReleaseStgMedium(M);
    EXPECT_EQ(Bytes, "own");
    EXPECT_EQ(Sink->Changes, 4);
    EXPECT_EQ(Data->DUnadvise(Connection), S_OK);
    B = BlockMedium("x");
    Data->SetData(Own, B, /*Release=*/1);
    EXPECT_EQ(Sink->Changes, 4) << "no word after the unadvise";
}

// The node chunks come in a block (count first) or, when a stream will do,
// in a stream (the chunks alone); no nodes, no tree data.
TEST(VTreeDataObject, TreeDataInABlockOrAStream)
{
    Trees T;
    T.A->SetSelected(Trees::Top(T.A, 1), true);
    const InterfacePtr<IDataObject> Data = T.A->CreateDragDataObject();
    STGMEDIUM M;
    std::string Block;
    ASSERT_EQ(Data->GetData(FormatOf(CF_VIRTUALTREE()), M), S_OK);
    EXPECT_EQ(M.tymed, DWORD(TYMED_HGLOBAL));
    ReadStgMedium(M, Block);
    ReleaseStgMedium(M);
    ASSERT_GT(Block.size(), 4u);
    uint32_t Count = 0;
    std::memcpy(&Count, Block.data(), 4);
    EXPECT_EQ(Count, Block.size() - 4);
    std::string Chunks;
    ASSERT_EQ(Data->GetData(FormatOf(CF_VIRTUALTREE(), TYMED_HGLOBAL | TYMED_ISTREAM), M), S_OK);
    EXPECT_EQ(M.tymed, DWORD(TYMED_ISTREAM));
    ReadStgMedium(M, Chunks);
    ReleaseStgMedium(M);
    EXPECT_EQ(Chunks, Block.substr(4));
    // Dropped on the other tree, the stream inserts the node.
    T.B->SetDefaultPasteMode(amInsertAfter);
    ASSERT_TRUE(T.B->ProcessOLEData(T.A, Data.Get(), nullptr, amAddChildLast, false));
    EXPECT_EQ(Trees::Texts(T.B), (Texts{u"b0", u"b1", u"a1"}));

    T.A->UnselectAll();
    const InterfacePtr<IDataObject> Empty = T.A->CreateDragDataObject();
    EXPECT_EQ(Empty->GetData(FormatOf(CF_VIRTUALTREE()), M), E_FAIL);
}

namespace {

/// A host with transfer handlers of its own: a format of its own ("label
/// clip" for the clipboard, "label drag" for a drag), the ANSI text, its
/// own data object and drag manager.
struct TransferHost {
    UINT Label = RegisterClipboardFormat("Pricetags Label");
    InterfacePtr<IDataObject> Data;
    InterfacePtr<TVTDragManager> Manager;
    int Rendered = 0;

    void UserFormats(TBaseVirtualTree*, TFormatEtcArray& Formats)
    {
        FORMATETC F;
        F.cfFormat = Label;
        Formats.push_back(F);
    }
    void Render(TBaseVirtualTree*, const FORMATETC& Format, STGMEDIUM& Medium, bool ForClipboard,
                HRESULT& Result)
    {
        ++Rendered;
        std::string Bytes;
        if (Format.cfFormat == Label)
            Bytes = ForClipboard ? "label clip" : "label drag";
        else if (Format.cfFormat == CF_TEXT)
            Bytes = std::string("host text", 10);
        else
            return;
        Medium = BlockMedium(Bytes);
        Result = S_OK;
    }
    void CreateDataObject(TBaseVirtualTree*, InterfacePtr<IDataObject>& Out) { Out = Data; }
    void CreateDragManager(TBaseVirtualTree*, InterfacePtr<TVTDragManager>& Out) { Out = Manager; }
};

}  // namespace

// The host's formats are offered and rendered through its handler, for the
// clipboard and for a drag; the tree renders what the handler does not.
TEST(VTreeClipboard, HostFormatsRenderedByItsHandler)
{
    Trees T;
    TransferHost H;
    T.A->OnGetUserClipboardFormats =
        TVTGetUserClipboardFormatsEvent(&H, &TransferHost::UserFormats);
    T.A->OnRenderOLEData = TVTRenderOLEDataEvent(&H, &TransferHost::Render);
    T.A->SetSelected(Trees::Top(T.A, 1), true);
    T.A->CopyToClipboard();
    const std::vector<unsigned> Formats = clipboard_probe::Formats();
    EXPECT_NE(std::find(Formats.begin(), Formats.end(), H.Label), Formats.end());
    EXPECT_EQ(clipboard_probe::Render(H.Label), "label clip");
    EXPECT_EQ(clipboard_probe::Render(CF_TEXT), std::string("host text", 10));
    EXPECT_EQ(clipboard_probe::Render(CF_CSV()), std::string("a1\r\n", 5));
    // A drag's object asks when read.
    const InterfacePtr<IDataObject> Drag = T.A->CreateDragDataObject();
    STGMEDIUM M;
    FORMATETC F;
    F.cfFormat = H.Label;
    ASSERT_EQ(Drag->GetData(F, M), S_OK);
    std::string Bytes;
    ReadStgMedium(M, Bytes);
    ReleaseStgMedium(M);
    EXPECT_EQ(Bytes, "label drag");
}

// The host may supply the drag manager (asked once, on first use) and the
// data object of a drag; left empty, the tree makes its own.
TEST(VTreeClipboard, HostSuppliesDragManagerAndDataObject)
{
    Trees T;
    TransferHost H;
    auto* Tree = new TVirtualStringTree(T.Form.get());
    Tree->OnCreateDragManager = TVTCreateDragManagerEvent(&H, &TransferHost::CreateDragManager);
    Tree->OnCreateDataObject = TVTCreateDataObjectEvent(&H, &TransferHost::CreateDataObject);
    H.Manager = InterfacePtr<TVTDragManager>(new TVTDragManager(Tree));
    Tree->SetParent(T.Form.get());
    Tree->SetRootNodeCount(1);
    Tree->SetSelected(Tree->FirstNode(), true);
    EXPECT_EQ(Tree->DragManager(), H.Manager.Get());
    // No object from the host: the tree's own, of its selection.
    const InterfacePtr<IDataObject> Own = Tree->DragManager()->DataObject();
    ASSERT_TRUE(Own);
    EXPECT_EQ(TBaseVirtualTree::TreeOfDataObject(Own.Get()), Tree);
    H.Data = T.B->CreateDragDataObject();
    EXPECT_EQ(Tree->DragManager()->DataObject().Get(), H.Data.Get());
    // Without a handler the tree makes its manager itself.
    EXPECT_NE(T.B->DragManager(), nullptr);
    EXPECT_NE(T.B->DragManager(), H.Manager.Get());
}
