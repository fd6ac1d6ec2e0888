// The tree's data object on the clipboard: the formats the tree offers,
// its node chunks and texts made when the nodes were copied, the reference
// to the tree (the process id and the tree's id, never an address) and
// whatever others store on it.

#include "common/vtree/VTree.h"
#include "common/vtree/VTreePrivate.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace vtree_private;

HGLOBAL BlockOf(const std::string& Bytes)
{
    HGLOBAL Block = GlobalAlloc(GHND | GMEM_SHARE, Bytes.size());
    if (Block && !Bytes.empty()) {
        std::memcpy(GlobalLock(Block), Bytes.data(), Bytes.size());
        GlobalUnlock(Block);
    }
    return Block;
}

/// Copies the medium Source into Dest. With CopyContent a global block gets
/// a new block with its bytes and a file name (the medium's handle points at
/// a zero-terminated UTF-16 name) is copied into Name, which then holds it;
/// without it the handle is shared and ReleaseObject, counted once more,
/// becomes the copy's release object. A stream is shared and counted either
/// way. DV_E_TYMED for pictures with CopyContent and for unknown media,
/// E_OUTOFMEMORY when no block can be had; Dest is empty then.
HRESULT CopyMedium(const STGMEDIUM& Source, STGMEDIUM& Dest, bool CopyContent,
                   IUnknown* ReleaseObject, std::u16string& Name)
{
    Dest = STGMEDIUM();
    Dest.tymed = Source.tymed;
    switch (Source.tymed) {
    case TYMED_HGLOBAL:
        if (!CopyContent) {
            Dest.hGlobal = Source.hGlobal;
            Dest.pUnkForRelease = ReleaseObject;
            break;
        }
        Dest.hGlobal = GlobalAlloc(GHND, GlobalSize(Source.hGlobal));
        if (!Dest.hGlobal) {
            Dest = STGMEDIUM();
            return E_OUTOFMEMORY;
        }
        if (const size_t Size = GlobalSize(Source.hGlobal)) {
            std::memcpy(GlobalLock(Dest.hGlobal), GlobalLock(Source.hGlobal), Size);
            GlobalUnlock(Source.hGlobal);
            GlobalUnlock(Dest.hGlobal);
        }
        break;
    case TYMED_FILE:
        // Nothing here frees a file name: a reader's copy points at the
        // object's own name and holds the object meanwhile.
        if (!CopyContent) {
            Dest.handle = Source.handle;
            Dest.pUnkForRelease = ReleaseObject;
            break;
        }
        Name = Source.handle ? std::u16string(static_cast<const char16_t*>(Source.handle))
                             : std::u16string();
        Dest.handle = Name.data();
        break;
    case TYMED_ISTREAM:
        Dest.pstm = Source.pstm;
        if (Dest.pstm)
            Dest.pstm->AddRef();
        break;
    case TYMED_ISTORAGE:
        // No storage interface exists here to count: the handle is shared.
        Dest.handle = Source.handle;
        if (!CopyContent)
            Dest.pUnkForRelease = ReleaseObject;
        break;
    case TYMED_GDI:
    case TYMED_MFPICT:
    case TYMED_ENHMF:
        if (CopyContent) {
            Dest = STGMEDIUM();
            return DV_E_TYMED;
        }
        Dest.handle = Source.handle;
        Dest.pUnkForRelease = ReleaseObject;
        break;
    default:
        Dest = STGMEDIUM();
        return DV_E_TYMED;
    }
    if (Dest.pUnkForRelease)
        Dest.pUnkForRelease->AddRef();
    return S_OK;
}

class TVTDataObject;
TVTDataObject*& Current();

/// One cut, copy or drag of a tree. Its node chunks, and for a cut or copy
/// all its other formats, were made when copying; a drag's other formats
/// come from the tree while it lives. Data others set on it is kept as
/// they gave it (the media copied or taken over).
class TVTDataObject : public TInterfacedObject, public IDataObject {
public:
    explicit TVTDataObject(ClipboardContent Content) : FContent(std::move(Content)) {}
    ~TVTDataObject() override
    {
        if (Current() == this)
            Current() = nullptr;
        for (const std::unique_ptr<StoredMedium>& Stored : FStored)
            ReleaseStgMedium(Stored->Medium);
        if (FContent.TreeId)
            ClipboardObjectReleased(FContent.TreeId, FContent.Serial);
    }
    void Detach(uint64_t TreeId)
    {
        if (FContent.TreeId == TreeId)
            FContent.TreeId = 0;
    }
    const ClipboardContent& Content() const { return FContent; }

    HRESULT GetData(const FORMATETC& Format, STGMEDIUM& Medium) override
    {
        Medium = STGMEDIUM();
        if (Format.cfFormat == CF_VTREFERENCE())
            return RenderReference(Medium);
        const HRESULT Q = QueryGetData(Format);
        if (Q != S_OK)
            return Q;
        if (const StoredMedium* Stored = StoredOf(Format.cfFormat)) {
            std::u16string Unused;
            return CopyMedium(Stored->Medium, Medium, /*CopyContent=*/false, this, Unused);
        }
        if (Format.cfFormat == CF_VIRTUALTREE())
            return RenderTreeData(Format, Medium);
        std::string Bytes;
        if (!Render(static_cast<Word>(Format.cfFormat), Bytes))
            return E_FAIL;
        Medium.tymed = TYMED_HGLOBAL;
        Medium.hGlobal = BlockOf(Bytes);
        return Medium.hGlobal ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetDataHere(const FORMATETC&, STGMEDIUM&) override { return E_NOTIMPL; }
    /// The last entry of that format examined tells what does not match.
    HRESULT QueryGetData(const FORMATETC& Format) override
    {
        // The code readers of a tree's object get for a format it has not
        // (0x8004006A).
        HRESULT Result = DV_E_CLIPFORMAT;
        for (const FORMATETC& Entry : Formats()) {
            if (Entry.cfFormat != Format.cfFormat)
                continue;
            if (!(Entry.tymed & Format.tymed))
                Result = DV_E_TYMED;
            else if (Entry.dwAspect != Format.dwAspect)
                Result = DV_E_DVASPECT;
            else if (Entry.lindex != Format.lindex)
                Result = DV_E_LINDEX;
            else
                return S_OK;
        }
        return Result;
    }
    HRESULT GetCanonicalFormatEtc(const FORMATETC&, FORMATETC&) override
    {
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT SetData(const FORMATETC& Format, STGMEDIUM& Medium, BOOL Release) override
    {
        auto Stored = std::make_unique<StoredMedium>();
        Stored->Format = Format;
        // A medium of this very object (one GetData gave out) is copied:
        // holding it would hold the object itself, and its handle may be
        // the one released below.
        const bool Own = Medium.pUnkForRelease == static_cast<IUnknown*>(this);
        if (Release && !Own) {
            Stored->Medium = Medium;
            Medium = STGMEDIUM();
        } else {
            const HRESULT R =
                CopyMedium(Medium, Stored->Medium, /*CopyContent=*/true, nullptr, Stored->Name);
            if (R != S_OK)
                return R;
            if (Release)
                ReleaseStgMedium(Medium);
        }
        const auto Same = std::find_if(
            FStored.begin(), FStored.end(), [&](const std::unique_ptr<StoredMedium>& S) {
                const FORMATETC& F = S->Format;
                return F.cfFormat == Format.cfFormat && F.ptd == Format.ptd &&
                       F.dwAspect == Format.dwAspect && F.lindex == Format.lindex &&
                       (F.tymed & Format.tymed) != 0;
            });
        if (Same != FStored.end()) {
            // A known format keeps its entry; its old medium goes.
            Stored->Format = (*Same)->Format;
            ReleaseStgMedium((*Same)->Medium);
            *Same = std::move(Stored);
        } else {
            FStored.push_back(std::move(Stored));
        }
        if (FAdviseHolder)
            FAdviseHolder->SendOnDataChange(this, 0, 0);
        return S_OK;
    }
    HRESULT EnumFormatEtc(DWORD Direction, IEnumFORMATETC** Enum) override
    {
        if (!Enum)
            return E_POINTER;
        *Enum = nullptr;
        if (Direction != DATADIR_GET)
            return OLE_S_USEREG;
        *Enum = NewFormatEnumerator(Formats());
        return S_OK;
    }
    HRESULT DAdvise(const FORMATETC& Format, DWORD Advf, IAdviseSink* Sink,
                    DWORD* Connection) override
    {
        if (!FAdviseHolder) {
            IDataAdviseHolder* Raw = nullptr;
            const HRESULT R = CreateDataAdviseHolder(&Raw);
            if (R != S_OK)
                return R;
            FAdviseHolder = InterfacePtr<IDataAdviseHolder>::Attach(Raw);
        }
        return FAdviseHolder->Advise(this, Format, Advf, Sink, Connection);
    }
    HRESULT DUnadvise(DWORD Connection) override
    {
        return FAdviseHolder ? FAdviseHolder->Unadvise(Connection) : E_NOTIMPL;
    }
    HRESULT EnumDAdvise(IEnumSTATDATA** Enum) override
    {
        if (Enum)
            *Enum = nullptr;
        return FAdviseHolder ? FAdviseHolder->EnumAdvise(Enum) : OLE_E_ADVISENOTSUPPORTED;
    }

    /// Whether the object can render Format now: stored data, the node
    /// chunks, the reference while the tree lives, and the other formats
    /// of the tree: rendered when copying for the clipboard, from the live
    /// tree for a drag.
    bool Offers(Word Format) const
    {
        if (StoredOf(Format))
            return true;
        if (std::none_of(FContent.Formats.begin(), FContent.Formats.end(),
                         [Format](const FORMATETC& F) { return F.cfFormat == Format; }))
            return false;
        if (Format == CF_VIRTUALTREE())
            return true;
        if (Format == CF_VTREFERENCE())
            return TreeLives();
        if (FContent.Serial != 0)
            return FContent.Rendered.count(Format) != 0;
        return TreeLives();
    }
    bool Render(Word Format, std::string& Bytes) const
    {
        if (const StoredMedium* Stored = StoredOf(Format))
            return ReadStgMedium(Stored->Medium, Bytes);
        if (Format == CF_VIRTUALTREE()) {
            Bytes = FContent.TreeData;
            return true;
        }
        if (Format == CF_VTREFERENCE()) {
            // The process and the tree's id: a reader finds the tree by
            // the id, and only in this process.
            const uint32_t Pid = static_cast<uint32_t>(getpid());
            const uint32_t Id = static_cast<uint32_t>(FContent.TreeId);
            Bytes.assign(8, '\0');
            std::memcpy(Bytes.data(), &Pid, 4);
            std::memcpy(Bytes.data() + 4, &Id, 4);
            return TreeLives();
        }
        if (const auto It = FContent.Rendered.find(Format); It != FContent.Rendered.end()) {
            Bytes = It->second;
            return true;
        }
        return FContent.Serial == 0 && FContent.TreeId &&
               RenderTreeFormat(FContent.TreeId, Format, Bytes, /*ForClipboard=*/false);
    }

private:
    /// Data others set: its format as given and the medium held. A file
    /// name copied for the object lives in Name.
    struct StoredMedium {
        FORMATETC Format;
        STGMEDIUM Medium;
        std::u16string Name;
    };

    /// The tree of the content is still there (a drag's object is not
    /// detached when its tree goes).
    bool TreeLives() const
    {
        return FContent.TreeId && TBaseVirtualTree::TreeById(FContent.TreeId);
    }
    const StoredMedium* StoredOf(UINT Format) const
    {
        for (const std::unique_ptr<StoredMedium>& Stored : FStored)
            if (Stored->Format.cfFormat == Format)
                return Stored.get();
        return nullptr;
    }
    /// The formats offered now: the tree's that render, then those set by
    /// others.
    std::vector<FORMATETC> Formats() const
    {
        std::vector<FORMATETC> Result;
        for (const FORMATETC& F : FContent.Formats)
            if (!StoredOf(F.cfFormat) && Offers(static_cast<Word>(F.cfFormat)))
                Result.push_back(F);
        for (const std::unique_ptr<StoredMedium>& Stored : FStored)
            Result.push_back(Stored->Format);
        return Result;
    }
    /// The reference: never while the tree empties the clipboard, nor once
    /// it is gone.
    HRESULT RenderReference(STGMEDIUM& Medium) const
    {
        const TBaseVirtualTree* Tree = TBaseVirtualTree::TreeById(FContent.TreeId);
        if (!FContent.TreeId || !Tree || Tree->TreeStates().Contains(tsClipboardFlushing))
            return E_FAIL;
        std::string Bytes;
        Render(CF_VTREFERENCE(), Bytes);
        Medium.tymed = TYMED_HGLOBAL;
        Medium.hGlobal = BlockOf(Bytes);
        return Medium.hGlobal ? S_OK : E_OUTOFMEMORY;
    }
    /// The node chunks: in a stream (the chunks alone) when a stream is
    /// acceptable, else in a block (u32 count, then the chunks). E_FAIL
    /// when no node was taken.
    HRESULT RenderTreeData(const FORMATETC& Format, STGMEDIUM& Medium) const
    {
        const std::string& Data = FContent.TreeData;
        if (Data.size() <= 4)
            return E_FAIL;
        if (!(Format.tymed & TYMED_ISTREAM)) {
            Medium.tymed = TYMED_HGLOBAL;
            Medium.hGlobal = BlockOf(Data);
            return Medium.hGlobal ? S_OK : E_OUTOFMEMORY;
        }
        IStream* Stream = nullptr;
        const HRESULT R = CreateStreamOnHGlobal(nullptr, /*DeleteOnRelease=*/1, &Stream);
        if (R != S_OK)
            return R;
        Stream->Write(Data.data() + 4, static_cast<ULONG>(Data.size() - 4), nullptr);
        Stream->Seek(0, STREAM_SEEK_SET, nullptr);
        Medium.tymed = TYMED_ISTREAM;
        Medium.pstm = Stream;
        return S_OK;
    }

    ClipboardContent FContent;
    std::vector<std::unique_ptr<StoredMedium>> FStored;  // in the order set
    InterfacePtr<IDataAdviseHolder> FAdviseHolder;       // made on the first advise
};

/// The object of ours the clipboard holds, if any (not counted: the
/// clipboard holds the count).
TVTDataObject*& Current()
{
    static TVTDataObject* Object = nullptr;
    return Object;
}

}  // namespace

namespace vtree_private {

bool SetClipboardContent(ClipboardContent Content)
{
    const InterfacePtr<TVTDataObject> Object(new TVTDataObject(std::move(Content)));
    if (OleSetClipboard(Object.Get()) != S_OK)
        return false;
    Current() = Object.Get();
    return true;
}

IDataObject* NewDragDataObject(ClipboardContent Content)
{
    auto* Object = new TVTDataObject(std::move(Content));
    Object->AddRef();
    return Object;
}

bool ClipboardBytes(Word Format, std::string& Bytes)
{
    TVTDataObject* Ours = Current();
    if (Ours && OleIsCurrentClipboard(Ours) == S_OK)
        return Ours->Offers(Format) && Ours->Render(Format, Bytes);
    IDataObject* Raw = nullptr;
    if (OleGetClipboard(&Raw) != S_OK || !Raw)
        return false;
    const auto Data = InterfacePtr<IDataObject>::Attach(Raw);
    FORMATETC F;
    F.cfFormat = Format;
    STGMEDIUM Medium;
    if (Data->GetData(F, Medium) != S_OK)
        return false;
    const bool Read = ReadStgMedium(Medium, Bytes);
    ReleaseStgMedium(Medium);
    return Read;
}

void ClipboardOwner(uint64_t& TreeId, uint64_t& Serial)
{
    TreeId = 0;
    Serial = 0;
    TVTDataObject* Ours = Current();
    if (!Ours || OleIsCurrentClipboard(Ours) != S_OK)
        return;
    TreeId = Ours->Content().TreeId;
    Serial = TreeId ? Ours->Content().Serial : 0;
}

void ClearClipboardOf(uint64_t TreeId, uint64_t Serial)
{
    TVTDataObject* Ours = Current();
    if (!Ours || Ours->Content().TreeId != TreeId || Ours->Content().Serial != Serial ||
        OleIsCurrentClipboard(Ours) != S_OK)
        return;
    // The tree ends the cut or copy itself: no word back from the object.
    Ours->Detach(TreeId);
    OleSetClipboard(nullptr);
}

void DetachClipboard(uint64_t TreeId)
{
    if (TVTDataObject* Ours = Current())
        Ours->Detach(TreeId);
}

}  // namespace vtree_private
