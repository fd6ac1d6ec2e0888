/*
 * Connects the clipboard object to the Qt clipboard. Text goes out through ToQString and comes
 * back through FromOutsideText. Enhanced metafiles travel as raw bytes under one MIME type, with
 * an optional PNG image alongside them. Format queries map the standard clipboard format numbers
 * onto Qt's text, image and URL checks. Every member fetches QGuiApplication::clipboard() afresh
 * and treats a null clipboard as empty, and IsEmf checks metafile bytes both when they are read
 * and when they are written.
 */
#include "platform/forms/Clipbrd.h"

#include "platform/winapi/GdiPrivate.h"
#include "platform/forms/Graphics.h"
#include "platform/winapi/OleDragDropPrivate.h"
#include "platform/rtl/StrUtils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdint>

namespace {

/// The MIME type programs on Linux exchange enhanced metafiles under.
const char EmfMime[] = "image/x-emf";
const char SInvalidMetafile[] = "Metafile is not valid";

uint32_t ReadU32(const std::string& Bytes, size_t Offset)
{
    uint32_t V = 0;
    for (size_t I = 0; I < 4; ++I)
        V |= static_cast<uint32_t>(static_cast<unsigned char>(Bytes[Offset + I])) << (8 * I);
    return V;
}

/// An EMF starts with its header record (type 1) that carries the " EMF"
/// signature at offset 40 and the file's size at offset 48.
bool IsEmf(const std::string& Bytes)
{
    constexpr uint32_t HeaderType = 1;
    constexpr uint32_t Signature = 0x464D4520;
    constexpr size_t HeaderSize = 88;
    // The size test comes first so that the read at offset 48 stays inside the string. The
    // declared size must equal the byte count exactly, so trailing or missing bytes fail the
    // check.
    return Bytes.size() >= HeaderSize && ReadU32(Bytes, 0) == HeaderType && ReadU32(Bytes, 40) == Signature &&
        ReadU32(Bytes, 48) == Bytes.size();
}

}  // namespace

TClipboard::~TClipboard() = default;

PRICETAGS_DEFINE_CLASS(TClipboard)

AnsiString TClipboard::AsText() const
{
    QClipboard* C = QGuiApplication::clipboard();
    return C ? FromOutsideText(C->text()) : AnsiString();
}

AnsiString TClipboard::FirstTextLine() const
{
    const AnsiString Text = AsText();
    // AnsiString indexes from 1, and the first CR or LF ends the line, so "a\tb\r\nc" gives
    // SubString(1, 3), which is "a\tb". Text with no break comes back whole.
    for (int I = 1; I <= Text.Length(); ++I)
        if (Text[I] == '\r' || Text[I] == '\n')
            return Text.SubString(1, I - 1);
    return Text;
}

bool TClipboard::TextHoldsCells() const
{
    // Trimming first drops blank cells at the ends, so "\tabc\t" holds no cells while "a\tb" does.
    return Trim(FirstTextLine()).Pos("\t") > 0;
}

void TClipboard::SetAsText(const AnsiString& Value)
{
    if (QClipboard* C = QGuiApplication::clipboard())
        C->setText(ToQString(Value));
}

std::string TClipboard::AsEnhMetaFile() const
{
    QClipboard* C = QGuiApplication::clipboard();
    const QMimeData* Data = C ? C->mimeData() : nullptr;
    if (!Data || !Data->hasFormat(EmfMime))
        return std::string();
    // Bytes stored under the EMF type that fail the header check come back empty, exactly as if
    // there were no metafile.
    std::string Bytes = Data->data(EmfMime).toStdString();
    return IsEmf(Bytes) ? Bytes : std::string();
}

void TClipboard::SetAsEnhMetaFile(const std::string& EmfBytes, TBitmap* Picture)
{
    // The bytes are validated before the clipboard is touched, so invalid bytes raise and leave
    // the current contents in place.
    if (!IsEmf(EmfBytes))
        throw EInvalidGraphic(SInvalidMetafile);
    QClipboard* C = QGuiApplication::clipboard();
    if (!C)
        return;
    // The clipboard owns the data once it is set.
    auto* Data = new QMimeData();
    Data->setData(EmfMime, QByteArray(EmfBytes.data(), static_cast<qsizetype>(EmfBytes.size())));
    // The PNG rendition is added only for a non-empty picture, as image data on the same MIME
    // object that carries the EMF bytes.
    if (Picture && !Picture->Empty())
        Data->setImageData(QImage::fromData(QByteArray::fromStdString(Picture->SaveToPngBytes()), "PNG"));
    C->setMimeData(Data);
}

bool TClipboard::HasFormat(UINT Format) const
{
    QClipboard* C = QGuiApplication::clipboard();
    const QMimeData* Data = C ? C->mimeData() : nullptr;
    if (!Data)
        return false;
    // All three text formats answer through hasText, whatever encoding was asked for. A
    // dropped-file query is true for any URL list.
    switch (Format) {
    case CF_TEXT:
    case CF_OEMTEXT:
    case CF_UNICODETEXT: return Data->hasText();
    case CF_BITMAP: return Data->hasImage();
    case CF_HDROP: return Data->hasUrls();
    case CF_ENHMETAFILE: return Data->hasFormat(EmfMime);
    default: {
        // Registered formats: whatever data object is there says.
        const auto Object = InterfacePtr<IDataObject>::Attach(DataObjectOf(Data));
        // Any other format number is asked of the IDataObject that wraps the Qt data, and the data
        // may sit in either global memory or a stream.
        FORMATETC F;
        F.cfFormat = Format;
        F.tymed = TYMED_HGLOBAL | TYMED_ISTREAM;
        return Object->QueryGetData(F) == S_OK;
    }
    }
}

void TClipboard::Clear()
{
    if (QClipboard* C = QGuiApplication::clipboard())
        C->clear();
}

TClipboard* Clipboard()
{
    // The function-local static is built on the first call, and every caller gets the same
    // pointer.
    static TClipboard Instance;
    return &Instance;
}
