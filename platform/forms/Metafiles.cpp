/*
 * Holds one closed EMF recording as bytes, with its frame kept in 0.01 mm and shown as 96-dpi
 * pixels through rounding conversions. Bytes come in three ways: SetData checks them fully and
 * cuts them to the header's length, TakeRecording takes a canvas's own output unchecked, and
 * TakeBack picks one of the two from the caller's flag and the header. TMetafileCanvas records
 * into an EMF DC sized from the metafile or a reference device, and hands the bytes over in its
 * destructor. PlayEnhMetaFile chooses the checking or non-checking player by FChecked.
 */
#include "platform/forms/Metafiles.h"

#include "platform/classes/Streams.h"
#include "platform/winapi/EnhMetaFiles.h"

#include <uemf.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

// ---- TMetafile -------------------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TMetafile)

TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;

void TMetafile::Assign(TPersistent* Source)
{
    if (!Source) {
        Clear();
        return;
    }
    if (auto* M = dynamic_cast<TMetafile*>(Source)) {
        // Assigning to itself returns without firing Changed.
        if (M == this)
            return;
        FData = M->FData;
        FChecked = M->FChecked;
        FMMWidth = M->FMMWidth;
        FMMHeight = M->FMMHeight;
        Changed(this);
        return;
    }
    // Sources that are not metafiles go to the base class.
    inherited::Assign(Source);
}

void TMetafile::Clear()
{
    // The records' memory goes too: a page of a long print is cleared to
    // give it back.
    std::string().swap(FData);
    FChecked = false;
    FMMWidth = FMMHeight = 0;
    Changed(this);
}

namespace {

int PixelsOf(int HundredthsMM)
{
    // 2540 hundredths of a millimetre make 96 pixels, and adding 1270 rounds to the nearest pixel:
    // 21000 gives 2017270 / 2540, which is 794. The 64-bit product keeps large frames from
    // overflowing.
    return static_cast<int>((static_cast<int64_t>(HundredthsMM) * 96 + 1270) / 2540);
}

int HundredthsOf(int Pixels)
{
    // Truncates: 794 px gives 2016760 / 96, which is 21007. That value converts back to 794.
    return static_cast<int>(static_cast<int64_t>(Pixels) * 2540 / 96);
}

}  // namespace

int TMetafile::Width() const
{
    return PixelsOf(FMMWidth);
}

int TMetafile::Height() const
{
    return PixelsOf(FMMHeight);
}

void TMetafile::SetWidth(int Value)
{
    SetMMWidth(HundredthsOf(std::max(Value, 0)));
}

void TMetafile::SetHeight(int Value)
{
    SetMMHeight(HundredthsOf(std::max(Value, 0)));
}

void TMetafile::SetMMWidth(int Value)
{
    FMMWidth = std::max(Value, 0);
    Changed(this);
}

void TMetafile::SetMMHeight(int Value)
{
    FMMHeight = std::max(Value, 0);
    Changed(this);
}

namespace {

/// A frame's extent in 0.01 mm; a file from outside may span more than an
/// int, which stops at the largest.
int FrameSpan(int32_t From, int32_t To)
{
    // A reversed frame, such as left 100 and right 50, gives 0.
    return static_cast<int>(std::clamp<int64_t>(int64_t(To) - From, 0, INT_MAX));
}

}  // namespace

void TMetafile::SetData(std::string Bytes)
{
    std::string Error;
    const size_t Length = CheckEnhMetaFileBits(Bytes.data(), Bytes.size(), &Error);
    // A zero length means the check failed. The exception leaves every member as it was.
    if (!Length)
        throw EInvalidGraphic("Metafile is not valid");
    // Bytes past the length the check returns are dropped.
    Bytes.resize(Length);
    const auto* H = reinterpret_cast<const U_EMRHEADER*>(Bytes.data());
    FMMWidth = FrameSpan(H->rclFrame.left, H->rclFrame.right);
    FMMHeight = FrameSpan(H->rclFrame.top, H->rclFrame.bottom);
    FData = std::move(Bytes);
    FChecked = true;
    Changed(this);
}

void TMetafile::TakeRecording(std::string Bytes)
{
    // The writer's header and records are sound by making: playing them
    // checks them no more than the records checked as they came in.
    const auto* H = reinterpret_cast<const U_EMRHEADER*>(Bytes.data());
    assert(Bytes.size() >= sizeof(U_EMRHEADER) && H->nBytes == Bytes.size() && "a whole recording");
    FMMWidth = FrameSpan(H->rclFrame.left, H->rclFrame.right);
    FMMHeight = FrameSpan(H->rclFrame.top, H->rclFrame.bottom);
    FData = std::move(Bytes);
    FChecked = true;
    Changed(this);
}

void TMetafile::TakeBack(std::string Bytes, bool Checked)
{
    const auto* H = reinterpret_cast<const U_EMRHEADER*>(Bytes.data());
    // Records not marked checked, too short for a header, not starting with one, or whose header
    // length differs from the buffer go through SetData's full check.
    if (!Checked || Bytes.size() < sizeof(U_EMRHEADER) || H->emr.iType != U_EMR_HEADER
        || H->nBytes != Bytes.size()) {
        SetData(std::move(Bytes));
        return;
    }
    TakeRecording(std::move(Bytes));
}

void TMetafile::LoadFromStream(TStream* Stream)
{
    // The header says how long the metafile is; read that much only.
    const Int64 Left = Stream->Size() - Stream->Position();
    U_EMRHEADER H {};
    // At least the header's first 88 bytes must remain; they are read before the full length is
    // known.
    if (Left < 88)
        throw EInvalidGraphic("Metafile is not valid");
    const Int64 Start = Stream->Position();
    Stream->ReadBuffer(&H, 88);
    if (H.emr.iType != U_EMR_HEADER || H.dSignature != U_ENHMETA_SIGNATURE || H.nBytes < 88 || H.nBytes > Left
        || H.nBytes > INT32_MAX) {
        // Restores the position so a failed read consumes nothing.
        Stream->Seek(Start, soBeginning);
        throw EInvalidGraphic("Metafile is not valid");
    }
    std::string Bytes(H.nBytes, '\0');
    std::memcpy(Bytes.data(), &H, 88);
    Stream->ReadBuffer(Bytes.data() + 88, static_cast<int>(H.nBytes - 88));
    SetData(std::move(Bytes));
}

void TMetafile::SaveToStream(TStream* Stream)
{
    // An empty metafile writes no bytes.
    if (!FData.empty())
        Stream->WriteBuffer(FData.data(), static_cast<int>(FData.size()));
}

void TMetafile::Draw(TCanvas* ACanvas, const TRect& R)
{
    PlayEnhMetaFile(ACanvas->Handle(), this, R);
}

// ---- TMetafileCanvas -------------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TMetafileCanvas)

TMetafileCanvas::TMetafileCanvas(TMetafile* AMetafile, HDC ReferenceDevice) : FMetafile(AMetafile)
{
    // Prefers the metafile's own size in pixels, then the reference device's resolution, then the
    // screen's.
    TSize Size {AMetafile ? AMetafile->Width() : 0, AMetafile ? AMetafile->Height() : 0};
    if (Size.cx <= 0 || Size.cy <= 0) {
        // No size of its own: the reference device's surface (the screen's).
        const int W = ReferenceDevice ? GetDeviceCaps(ReferenceDevice, HORZRES) : 0;
        const int H = ReferenceDevice ? GetDeviceCaps(ReferenceDevice, VERTRES) : 0;
        Size = TSize {W > 0 ? W : GetSystemMetrics(SM_CXSCREEN), H > 0 ? H : GetSystemMetrics(SM_CYSCREEN)};
    }
    FDC = CreateEnhMetaFileDC(Size.cx, Size.cy);
    SetHandle(FDC);
}

TMetafileCanvas::~TMetafileCanvas()
{
    // The canvas lets go of the DC before it is closed.
    SetHandle(nullptr);
    if (FMetafile)
        FMetafile->TakeRecording(CloseEnhMetaFileDC(FDC, FMetafile->MMWidth(), FMetafile->MMHeight()));
    else
        DeleteDC(FDC);
}

BOOL PlayEnhMetaFile(HDC DC, const TMetafile* Metafile, const TRect& Rect)
{
    // Returns before touching DC, so nothing is drawn.
    if (!Metafile || Metafile->Empty())
        return false;
    // Records checked as they came in (a page read back from a long
    // print's file) are not checked a second time.
    if (Metafile->RecordsChecked())
        return PlayCheckedEnhMetaFileBits(DC, Metafile->Data().data(), Metafile->Data().size(), Rect);
    return PlayEnhMetaFileBits(DC, Metafile->Data().data(), Metafile->Data().size(), Rect);
}
