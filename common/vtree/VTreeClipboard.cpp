// Cut, copy and paste of nodes through the clipboard, and the registry of
// live trees by id: the clipboard's objects name their tree by its id, so
// a tree that is gone is simply not found.

#include "common/vtree/VTree.h"

#include "common/vtree/VTreePrivate.h"

#include <algorithm>
#include <unordered_map>

namespace {

std::unordered_map<uint64_t, TBaseVirtualTree*>& LiveTrees()
{
    static std::unordered_map<uint64_t, TBaseVirtualTree*> Trees;
    return Trees;
}

uint64_t& LastSerial()
{
    static uint64_t Serial = 0;
    return Serial;
}

/// The clipboard's tree data as the tree's data source.
class ClipboardSource : public IVTDataSource {
public:
    explicit ClipboardSource(std::string Bytes) : FBytes(std::move(Bytes)) {}
    bool QueryGetData(Word Format) override { return Format == CF_VIRTUALTREE(); }
    bool GetData(Word Format, std::string& Bytes) override
    {
        if (Format != CF_VIRTUALTREE())
            return false;
        Bytes = FBytes;
        return true;
    }

private:
    std::string FBytes;
};

/// What a cut, copy or drag of Nodes offers. The node chunks are made now:
/// a later paste must not depend on the marks (a paste, a cancel or the
/// tree going may clear them). For the clipboard (ForClipboard) every other
/// format is rendered now too, so that what the clipboard offers stays
/// whole and alike after the tree is cleared or gone; a drag's object
/// renders them from the selection when asked, while the drag runs.
vtree_private::ClipboardContent ContentOf(TBaseVirtualTree* Tree, const TNodeArray& Nodes,
                                          bool ForClipboard)
{
    vtree_private::ClipboardContent Content;
    Content.TreeId = Tree->TreeId();
    TMemoryStream Stream;
    Tree->WriteNodeChunks(&Stream, Nodes);
    const uint32_t Size = static_cast<uint32_t>(Stream.Size());
    Content.TreeData.reserve(4 + Size);
    Content.TreeData.assign(reinterpret_cast<const char*>(&Size), 4);
    Content.TreeData.append(static_cast<const char*>(Stream.Memory()),
                            static_cast<size_t>(Stream.Size()));
    Content.Formats = Tree->NativeClipboardFormats();
    FORMATETC Reference;
    Reference.cfFormat = CF_VTREFERENCE();
    Content.Formats.push_back(Reference);
    if (!ForClipboard)
        return Content;
    for (const FORMATETC& F : Content.Formats) {
        const Word Format = static_cast<Word>(F.cfFormat);
        if (Format == CF_VIRTUALTREE() || Format == CF_VTREFERENCE())
            continue;
        std::string Block;
        if (Tree->RenderClipboardFormatFor(Format, Block, /*ForClipboard=*/true))
            Content.Rendered[Format] = std::move(Block);
    }
    return Content;
}

}  // namespace

namespace vtree_private {

bool RenderTreeFormat(uint64_t TreeId, Word Format, std::string& Block, bool ForClipboard)
{
    TBaseVirtualTree* Tree = TBaseVirtualTree::TreeById(TreeId);
    return Tree && Tree->RenderClipboardFormatFor(Format, Block, ForClipboard);
}

void ClipboardObjectReleased(uint64_t TreeId, uint64_t Serial)
{
    if (Serial == 0)
        return;
    TBaseVirtualTree* Tree = TBaseVirtualTree::TreeById(TreeId);
    if (Tree && Tree->ClipboardSerial() == Serial)
        Tree->CancelCutOrCopy();
}

}  // namespace vtree_private

void TBaseVirtualTree::RegisterTree(TBaseVirtualTree* Tree)
{
    static uint64_t LastId = 0;
    Tree->FTreeId = ++LastId;
    LiveTrees()[Tree->FTreeId] = Tree;
}

void TBaseVirtualTree::UnregisterTree(TBaseVirtualTree* Tree)
{
    LiveTrees().erase(Tree->FTreeId);
    vtree_private::DetachClipboard(Tree->FTreeId);
}

TBaseVirtualTree* TBaseVirtualTree::TreeById(uint64_t Id)
{
    const auto It = LiveTrees().find(Id);
    return It == LiveTrees().end() ? nullptr : It->second;
}

TFormatEtcArray TBaseVirtualTree::NativeClipboardFormats()
{
    TStrings* Allowed = FClipboardFormats->Count() > 0 ? FClipboardFormats.get() : nullptr;
    TFormatEtcArray Formats = ListTreeFormats(ClassType(), Allowed);
    // The tree data travels whatever the list names: without it no tree
    // could take the nodes.
    if (std::none_of(Formats.begin(), Formats.end(),
                     [](const FORMATETC& F) { return F.cfFormat == CF_VIRTUALTREE(); })) {
        FORMATETC F;
        F.cfFormat = CF_VIRTUALTREE();
        Formats.insert(Formats.begin(), F);
    }
    DoGetUserClipboardFormats(Formats);
    return Formats;
}

void TBaseVirtualTree::DoGetUserClipboardFormats(TFormatEtcArray& Formats)
{
    if (OnGetUserClipboardFormats)
        OnGetUserClipboardFormats(this, Formats);
}

HRESULT TBaseVirtualTree::DoRenderOLEData(const FORMATETC& FormatEtcIn, STGMEDIUM& Medium,
                                          bool ForClipboard)
{
    HRESULT Result = E_FAIL;
    if (OnRenderOLEData)
        OnRenderOLEData(this, FormatEtcIn, Medium, ForClipboard, Result);
    return Result;
}

bool TBaseVirtualTree::RenderClipboardFormat(Word Format, std::string& Block, bool ForClipboard)
{
    FORMATETC F;
    F.cfFormat = Format;
    F.tymed = TYMED_HGLOBAL | TYMED_ISTREAM;
    STGMEDIUM Medium;
    const HRESULT Result = DoRenderOLEData(F, Medium, ForClipboard);
    // A handler that failed may still have filled the medium.
    const bool Read = Result == S_OK && ReadStgMedium(Medium, Block);
    ReleaseStgMedium(Medium);
    return Read;
}

void TBaseVirtualTree::CopyToClipboard()
{
    PutOnClipboard(/*Cut=*/false);
}

void TBaseVirtualTree::CutToClipboard()
{
    if (FOptions->MiscOptions().Contains(toReadOnly))
        return;
    PutOnClipboard(/*Cut=*/true);
}

void TBaseVirtualTree::FlagClipboardNodes()
{
    for (PVirtualNode Node : SelectedNodesInOrder(false))
        if (!Node->Has(vsDisabled))
            Node->Include(vsCutOrCopy);
}

void TBaseVirtualTree::PutOnClipboard(bool Cut)
{
    if (FSelectionCount == 0)
        return;
    CancelCutOrCopy();
    FlagClipboardNodes();
    const TNodeArray Nodes = ClipboardNodesInOrder(true);
    // Only disabled nodes are selected: no empty cut or copy goes on the
    // clipboard.
    if (Nodes.empty())
        return;
    FClipboardSerial = ++LastSerial();
    ChangeState({Cut ? tsCutPending : tsCopyPending}, {});

    vtree_private::ClipboardContent Content = ContentOf(this, Nodes, /*ForClipboard=*/true);
    Content.Serial = FClipboardSerial;
    InvalidateTree();
    if (!vtree_private::SetClipboardContent(std::move(Content)))
        CancelCutOrCopy();
}

InterfacePtr<IDataObject> TBaseVirtualTree::CreateDragDataObject()
{
    return InterfacePtr<IDataObject>::Attach(
        vtree_private::NewDragDataObject(
            ContentOf(this, SelectedNodesInOrder(true), /*ForClipboard=*/false)));
}

void TBaseVirtualTree::CancelCutOrCopy()
{
    if (!FStates.Contains(tsCutPending) && !FStates.Contains(tsCopyPending))
        return;
    const uint64_t Serial = FClipboardSerial;
    FClipboardSerial = 0;
    for (PVirtualNode Run = FirstNodeRaw(); Run; Run = NextNodeRaw(Run))
        Run->Exclude(vsCutOrCopy);
    ChangeState({}, {tsCutPending, tsCopyPending});
    InvalidateTree();
    vtree_private::ClearClipboardOf(FTreeId, Serial);
}

bool TBaseVirtualTree::PasteFromClipboard()
{
    if (FOptions->MiscOptions().Contains(toReadOnly))
        return false;
    std::string Bytes;
    if (!vtree_private::ClipboardBytes(CF_VIRTUALTREE(), Bytes))
        return false;
    uint64_t OwnerId = 0;
    uint64_t Serial = 0;
    vtree_private::ClipboardOwner(OwnerId, Serial);
    TBaseVirtualTree* Source = TreeById(OwnerId);
    ClipboardSource Data(std::move(Bytes));
    const bool Cut = Source && Source->FClipboardSerial == Serial &&
                     Source->FStates.Contains(tsCutPending);
    if (!Cut)
        // A copy pastes as often as asked: the source keeps its copy.
        return ProcessOLEData(Source, &Data, FFocusedNode, FDefaultPasteMode, false);
    // A cut of this program moves its nodes, once. Nodes moved inside their
    // tree lose their mark as they are attached again; nodes moved to
    // another tree are freed there, so the remaining marks are cleared by
    // walking the source tree, never through the moved nodes.
    const bool Result = ProcessOLEData(Source, &Data, FFocusedNode, FDefaultPasteMode, true);
    Source->CancelCutOrCopy();
    return Result;
}
