// The pixels behind the windows. A top-level window holds one image, and
// every shown child that lies inside its parent draws straight into its
// parent's pixels, through a view of them at its own place; drawing is
// clipped to what of the window shows (inside its parents, not under its
// shown children nor under the siblings above it), so the children's
// pixels never overwrite one another. A window of many controls thus
// keeps one image rather than one full-size image a control. Hidden
// windows, windows reaching out of their parent and windows under a
// parent that is not ours keep images of their own, made on first use.
//
// Qt keeps an image of every shown top-level widget (its backing store)
// and paints the widgets into it before it puts it on the screen. A shown
// top-level window's pixels are that image itself where it can be (the
// same size and pixel format, one device pixel a pixel): the window's
// painting lands where Qt shows it, and the pixels are not held twice.
// Qt replaces the image when the window changes size or screen, so its
// identity is checked before the pixels are used; pixels lost with it are
// repainted. A caret or an overlay is drawn over what Qt shows of a
// window, never in its pixels: a top-level window where one is drawn
// keeps pixels of its own from then on.
//
// Shared pixels have to be repainted where a window's place changes: what
// a child covered in its parent when it moves, hides, goes or is
// restacked is invalidated in the parent and the windows there, and a
// child shown or moved repaints with its own children.

#include "platform/winapi/WindowPrivate.h"

#include "platform/winapi/DcBackend.h"
#include "platform/winapi/SystemMetrics.h"

#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace {

using PixelMemory = std::shared_ptr<unsigned char[]>;

void ReleasePixels(void* Info)
{
    delete static_cast<PixelMemory*>(Info);
}

// An image over pixels of Memory starting at First; the memory lives as
// long as any image made over it (also a copy Qt keeps).
QImage ImageOver(const PixelMemory& Memory, unsigned char* First, QSize Size, qsizetype Stride)
{
    return QImage(First, Size.width(), Size.height(), Stride, QImage::Format_RGB32, ReleasePixels,
        new PixelMemory(Memory));
}

QSize BackingSizeOf(HWND Wnd)
{
    if (!Wnd->BackingSize.isEmpty())
        return Wnd->BackingSize;
    const TRect B = Wnd->Control->OwnerBounds();
    return QSize(std::max(B.Width(), 1), std::max(B.Height(), 1));
}

// The window of a child widget of ours; null for other widgets (an
// overlay, Qt's inner parts of its controls, a window of its own).
HWND ChildWindowOf(QObject* O)
{
    if (!O->isWidgetType())
        return nullptr;
    auto* W = static_cast<QWidget*>(O);
    if (W->isWindow())
        return nullptr;
    HWND Wnd = OwnWindowOfWidget(W);
    return IsLiveWindow(Wnd) ? Wnd : nullptr;
}

// What of a child widget shows, in its parent's coordinates.
QRegion ShapeInParent(const QWidget* W)
{
    const QRegion Mask = W->mask();
    if (Mask.isEmpty())
        return QRegion(W->geometry());
    return (Mask & W->rect()).translated(W->pos());
}

// Whether two rectangles share a pixel; an empty one shares none. Written
// out, as it runs for every child of a window at each invalidation.
inline bool Overlap(const QRect& A, const QRect& B)
{
    return !A.isEmpty() && !B.isEmpty() && A.left() <= B.right() && B.left() <= A.right()
           && A.top() <= B.bottom() && B.top() <= A.bottom();
}

// A child object's place in its parent: the widget's rectangle, at least
// one pixel each way as its backing is; empty for an object that is no
// widget.
QRect PlaceOfChild(QObject* O)
{
    if (!O->isWidgetType())
        return QRect();
    const auto* W = static_cast<QWidget*>(O);
    return QRect(W->pos(), W->size().expandedTo(QSize(1, 1)));
}

// The window's ChildPlaces in step with its widget's children: children
// added at the end, as Qt adds them, are appended; a list that changed
// otherwise is made anew. Places change with the children's events
// (NoteWidgetShape); a hidden child's may lag, and it is wholly repainted
// when shown.
const std::vector<std::pair<QObject*, QRect>>& ChildPlacesOf(HWND Wnd)
{
    auto& Places = Wnd->ChildPlaces;
    const QObjectList& Children = Wnd->Widget->children();
    size_t Known = Places.size();
    if (Known > size_t(Children.size())
        || (Known > 0 && Children[qsizetype(Known) - 1] != Places[Known - 1].first)) {
        Places.clear();
        Wnd->ChildPlacesReach = QRect();
        Known = 0;
    }
    for (size_t I = Known; I < size_t(Children.size()); ++I) {
        Places.emplace_back(Children[qsizetype(I)], PlaceOfChild(Children[qsizetype(I)]));
        Wnd->ChildPlacesReach |= Places.back().second;
    }
    return Places;
}

// Invalidates Area (window coordinates) in the window and, where it
// reaches them, in its child windows.
void InvalidateArea(HWND Wnd, const QRegion& Area)
{
    QWidget* W = Wnd->Widget;
    const QRegion Inside = Area & QRect(QPoint(0, 0), BackingSizeOf(Wnd));
    if (!W || Inside.isEmpty())
        return;
    InvalidateWindow(Wnd, Inside, true);
    // The children of a hidden window keep pixels of their own, which the
    // area does not touch, and repaint whole when shown.
    if (!W->isVisible())
        return;
    // A window of thousands of children is invalidated at each child's move
    // or hide, and most children lie elsewhere: they are passed over on
    // their kept places, without a visit to each child object.
    const QRect Reach = Inside.boundingRect();
    const auto& Places = ChildPlacesOf(Wnd);
    if (!Overlap(Wnd->ChildPlacesReach, Reach))
        return;
    for (const auto& [O, Place] : Places) {
        if (!Overlap(Place, Reach))
            continue;
        if (HWND Child = ChildWindowOf(O))
            InvalidateArea(Child, Inside.translated(-static_cast<QWidget*>(O)->pos()));
    }
}

void InvalidateTree(HWND Wnd)
{
    InvalidateArea(Wnd, QRegion(QRect(QPoint(0, 0), BackingSizeOf(Wnd))));
}

// Puts Image in the window's bitmap object, which stays (DCs may hold it).
// New pixels are painted anew, and so are the windows whose pixels lay in
// the old ones. A window getting its first pixels is invalid from its
// making with its paint asked for, and none lie in it: asking again, from
// inside that paint, would paint the window and its children twice.
void SetBackingImage(HWND Wnd, QImage Image, PixelMemory Memory, bool Shared)
{
    if (Wnd->Backing) {
        FlushBitmap(Wnd->Backing);
        Wnd->Backing->Image = std::move(Image);
    } else {
        Wnd->Backing = CreateBitmapObject(std::move(Image), false);
    }
    Wnd->Pixels = std::move(Memory);
    Wnd->BackingBits = Wnd->Backing->Image.constBits();
    Wnd->SharedBacking = Shared;
    Wnd->StoreBacking = false;
    Wnd->Store = nullptr;
    if (Wnd->HadBacking) {
        InvalidateTree(Wnd);
        return;
    }
    Wnd->HadBacking = true;
    Wnd->EraseNeeded = true;
    const QRegion Rest = QRegion(QRect(QPoint(0, 0), BackingSizeOf(Wnd))) - Wnd->Invalid;
    if (!Rest.isEmpty())
        InvalidateWindow(Wnd, Rest, true);
}

// ---- pixels in Qt's image of a top-level window ----------------------------------------------

// Whether pixels of Qt's image can be the window's: 32 bits a pixel, red,
// green and blue where the window layer keeps them. The X11 and Wayland
// backends keep an opaque window's image premultiplied, the offscreen one
// plain; an opaque window's alpha is full either way, so both hold the
// same bytes.
bool PixelsLikeOurs(const QImage& Image)
{
    return Image.format() == QImage::Format_RGB32 || Image.format() == QImage::Format_ARGB32_Premultiplied;
}

// Qt's image of a shown top-level window's widget when the window's pixels
// can be it: the same size and pixel layout, one device pixel a pixel.
QImage* StoreImageOf(HWND Wnd)
{
    QWidget* W = Wnd->Widget;
    if (!Wnd->TopLevel || !Wnd->OwnPainting || Wnd->KeepOwnImage || !W || !W->isWindow() || !W->isVisible() ||
        W->devicePixelRatio() != 1)
        return nullptr;
    QBackingStore* Store = W->backingStore();
    QPaintDevice* Device = Store ? Store->paintDevice() : nullptr;
    if (!Device || Device->devType() != QInternal::Image)
        return nullptr;
    auto* Image = static_cast<QImage*>(Device);
    if (Image->isNull() || !PixelsLikeOurs(*Image) || Image->devicePixelRatio() != 1 ||
        Image->size() != BackingSizeOf(Wnd))
        return nullptr;
    return Image;
}

// Whether the image a top-level window's pixels lie in is still Qt's.
bool StoreHeld(HWND Wnd)
{
    QWidget* W = Wnd->Widget;
    QBackingStore* Store = W ? W->backingStore() : nullptr;
    QPaintDevice* Device = Store ? Store->paintDevice() : nullptr;
    if (!Wnd->Backing || Store != Wnd->Store || !Device || Device->devType() != QInternal::Image)
        return false;
    const auto* Image = static_cast<const QImage*>(Device);
    const QImage& View = Wnd->Backing->Image;
    return Image->constBits() == Wnd->Pixels.get() && Image->size() == View.size() &&
           Image->bytesPerLine() == View.bytesPerLine() && PixelsLikeOurs(*Image);
}

// Calls Visit for every window under Wnd whose pixels are a view of Base.
template <class Visitor>
void ForEachView(HWND Wnd, const unsigned char* Base, Visitor&& Visit)
{
    QWidget* W = Wnd->Widget;
    if (!W)
        return;
    for (QObject* O : W->children()) {
        HWND Child = ChildWindowOf(O);
        if (!Child)
            continue;
        if (Child->SharedBacking && Child->Backing && Child->Pixels.get() == Base)
            Visit(Child);
        ForEachView(Child, Base, Visit);
    }
}

// Takes a view's pixels away: it gets new ones when next acquired, and
// is painted there.
void DropView(HWND Wnd)
{
    FlushBitmap(Wnd->Backing);
    Wnd->Backing->Image = QImage();
    Wnd->Pixels.reset();
    Wnd->BackingBits = nullptr;
    Wnd->StoreBacking = false;
    Wnd->Store = nullptr;
}

// Qt's image holding the top-level window's pixels has gone (or is
// going): the window and the views of it in its children drop them.
void DropStore(HWND Top)
{
    ForEachView(Top, Top->Pixels.get(), DropView);
    DropView(Top);
}

// Puts the pixels of a top-level window and of the views in its children
// in Memory, starting at Base, Stride bytes a row; the pixels themselves
// have been copied there.
void MovePixels(HWND Top, const PixelMemory& Memory, unsigned char* Base, qsizetype Stride)
{
    const unsigned char* OldBase = Top->Pixels.get();
    const qsizetype OldStride = Top->Backing->Image.bytesPerLine();
    auto Move = [&](HWND V) {
        const ptrdiff_t Offset = V->BackingBits - OldBase;
        unsigned char* First = Base + (Offset / OldStride) * Stride + Offset % OldStride;
        const QSize Size = V->Backing->Image.size();
        FlushBitmap(V->Backing);
        V->Backing->Image = ImageOver(Memory, First, Size, Stride);
        V->BackingBits = First;
        V->Pixels = Memory;
    };
    ForEachView(Top, OldBase, Move);
    Move(Top);
}

// The top-level window's pixels become Qt's image Store of it. Pixels of
// its own the same size move there, with the views of them; otherwise the
// window starts anew, to be painted.
HBITMAP UseStore(HWND Wnd, QImage& Store)
{
    auto* Bits = const_cast<unsigned char*>(std::as_const(Store).constBits());
    const qsizetype Stride = Store.bytesPerLine();
    const QBackingStore* Holder = Wnd->Widget->backingStore();
    if (Wnd->StoreBacking && Wnd->Store == Holder && Wnd->Pixels.get() == Bits && Wnd->Backing &&
        Wnd->Backing->Image.constBits() == Bits && Wnd->Backing->Image.size() == Store.size())
        return Wnd->Backing;
    // Qt frees the image: no view of it keeps it.
    const PixelMemory Memory(PixelMemory(), Bits);
    const bool Kept = Wnd->Backing && !Wnd->SharedBacking && Wnd->Pixels && Wnd->BackingBits &&
        Wnd->Backing->Image.constBits() == Wnd->BackingBits && Wnd->Backing->Image.size() == Store.size();
    if (Kept) {
        FlushBitmap(Wnd->Backing);
        const QImage& Own = Wnd->Backing->Image;
        const size_t Row = size_t(Own.width()) * 4;
        for (int Y = 0; Y < Own.height(); ++Y)
            std::memcpy(Bits + Y * Stride, Own.constScanLine(Y), Row);
        MovePixels(Wnd, Memory, Bits, Stride);
    } else {
        QImage Image = ImageOver(Memory, Bits, Store.size(), Stride);
        Image.fill(ToRgb(GetSysColor(COLOR_BTNFACE)));
        SetBackingImage(Wnd, std::move(Image), Memory, /*Shared=*/false);
    }
    Wnd->StoreBacking = true;
    Wnd->Store = Holder;
    return Wnd->Backing;
}

// The window whose image Wnd's pixels lie in (Wnd itself for pixels of
// its own); null when a parent on the way went.
HWND HolderOf(HWND Wnd)
{
    HWND Cur = Wnd;
    while (Cur->SharedBacking) {
        QWidget* P = Cur->Widget ? Cur->Widget->parentWidget() : nullptr;
        HWND Parent = P ? OwnWindowOfWidget(P) : nullptr;
        if (!IsLiveWindow(Parent))
            return nullptr;
        Cur = Parent;
    }
    return Cur;
}

// Whether the window's pixels are there to be drawn on and read. Memory
// of the window layer lives while any view of it does; pixels in Qt's
// image of a top-level window are dropped here when Qt has replaced the
// image, or the window is no longer under that top-level window.
bool PixelsHeld(HWND Wnd)
{
    if (!Wnd->Backing || !Wnd->Pixels)
        return false;
    if (Wnd->Pixels.use_count() > 0)
        return true;
    HWND Holder = HolderOf(Wnd);
    const bool InHolder = Holder && Holder->StoreBacking && Holder->Pixels.get() == Wnd->Pixels.get();
    if (InHolder && StoreHeld(Holder))
        return true;
    if (InHolder)
        DropStore(Holder);
    else
        DropView(Wnd);
    return false;
}

// What children uncovered in their parents while an UncoverBatch is open,
// by parent (window coordinates).
struct UncoveredAreas {
    int Depth = 0;
    std::unordered_map<HWND, QRegion> Areas;
};

UncoveredAreas& Uncovered()
{
    static UncoveredAreas U;
    return U;
}

// Places gathered from a whole pass stay a few rectangles: past this many,
// their bounding rectangle stands for them (more is repainted, never less).
constexpr int GatheredRectsMost = 64;

// Window pixels handed out so far (AcquireBacking): all drawing in
// windows, and every paint, takes them first.
uint64_t gDrawings = 0;

// The parent repaints where the window last showed, less Kept (parent
// coordinates), which the window still covers. A window that took its
// place after the last drawing left nothing there: a form built in code
// moves and sizes its new controls before any of them paints.
void ExposePlace(HWND Wnd, const QRect& Kept = QRect())
{
    Wnd->PlaceShown = false;
    if (Wnd->PlaceDrawings == gDrawings)
        return;
    QWidget* P = Wnd->Widget ? Wnd->Widget->parentWidget() : nullptr;
    HWND Parent = P ? OwnWindowOfWidget(P) : nullptr;
    if (!IsLiveWindow(Parent))
        return;
    // A form being freed hides first, and each of its controls would leave
    // its place in it.
    for (QWidget* Outer = P; Outer; Outer = Outer->parentWidget())
        if (const HWND O = OwnWindowOfWidget(Outer); O && O->Going)
            return;
    QRegion Area(Wnd->Place);
    if (!Kept.isEmpty())
        Area -= Kept;
    UncoveredAreas& U = Uncovered();
    if (U.Depth == 0) {
        InvalidateArea(Parent, Area);
        return;
    }
    QRegion& Gathered = U.Areas[Parent];
    Gathered |= Area;
    if (Gathered.rectCount() > GatheredRectsMost)
        Gathered = QRegion(Gathered.boundingRect());
}

// The window whose pixels a shown child's lie in, and the child's place
// there; null when the child keeps pixels of its own.
HWND SharingParent(HWND Wnd, QRect& Place)
{
    QWidget* W = Wnd->Widget;
    if (Wnd->TopLevel || !Wnd->OwnPainting || !W || W->isWindow() || !W->isVisible())
        return nullptr;
    QWidget* P = W->parentWidget();
    HWND Parent = P ? OwnWindowOfWidget(P) : nullptr;
    if (!IsLiveWindow(Parent) || !Parent->OwnPainting || Parent->Widget != P)
        return nullptr;
    Place = QRect(W->pos(), BackingSizeOf(Wnd));
    if (!QRect(QPoint(0, 0), BackingSizeOf(Parent)).contains(Place))
        return nullptr;
    return Parent;
}

// The view of the parent's pixels at Place; false when the parent's image
// is not over its pixel memory (Qt copied it away).
bool ShareParentPixels(HWND Wnd, HWND Parent, const QRect& Place)
{
    const HBITMAP Outer = AcquireBacking(Parent);
    if (!Outer || !Parent->Pixels || Outer->Image.constBits() != Parent->BackingBits)
        return false;
    const QImage& O = Outer->Image;
    // Writing through a view never detaches the parent's image, which
    // would move it away from the memory the views lie in.
    auto* First = const_cast<unsigned char*>(O.constBits()) + Place.y() * O.bytesPerLine() + Place.x() * 4;
    const bool Current = Wnd->SharedBacking && Wnd->Backing && Wnd->BackingBits == First &&
        Wnd->Backing->Image.constBits() == First && Wnd->Backing->Image.size() == Place.size() &&
        Wnd->Backing->Image.bytesPerLine() == O.bytesPerLine();
    if (!Current)
        SetBackingImage(Wnd, ImageOver(Parent->Pixels, First, Place.size(), O.bytesPerLine()), Parent->Pixels,
            /*Shared=*/true);
    return true;
}

// A window DC's surface: the window's backing image, brought up to date
// when the DC first draws or reads pixels, so that a DC taken to measure
// text makes no image.
class WindowBackend final : public DcBackend {
public:
    explicit WindowBackend(HWND Wnd) : FWnd(Wnd), FSize(BackingSizeOf(Wnd)) {}
    ~WindowBackend() override
    {
        FInner.reset();
        ReleaseGdiObject(FBitmap);
    }

    QSize Size() const override { return FInner ? FInner->Size() : FSize; }
    QSize Dpi() const override
    {
        const int Ppi = SystemMetrics::Current().PixelsPerInch;
        return QSize(Ppi, Ppi);
    }
    QImage* Pixels() override { return Inner() ? FInner->Pixels() : nullptr; }
    void Flush() override
    {
        if (FInner)
            FInner->Flush();
    }
    void Settle() override
    {
        if (FInner)
            FInner->Settle();
    }

    QRect PatBlt(const DrawContext& C, const QRect& R, GdiObject& Brush, unsigned Rop3) override
    {
        return Inner() ? FInner->PatBlt(C, R, Brush, Rop3) : QRect();
    }
    QRect Polyline(const DrawContext& C, const QPolygon& Points) override
    {
        return Inner() ? FInner->Polyline(C, Points) : QRect();
    }
    QRect PolyPolygon(const DrawContext& C, const std::vector<QPolygon>& Polygons) override
    {
        return Inner() ? FInner->PolyPolygon(C, Polygons) : QRect();
    }
    QRect PolyBezier(const DrawContext& C, const QPolygon& Points) override
    {
        return Inner() ? FInner->PolyBezier(C, Points) : QRect();
    }
    QRect Shape(const DrawContext& C, ShapeKind Kind, const QRect& R, QSize Corner) override
    {
        return Inner() ? FInner->Shape(C, Kind, R, Corner) : QRect();
    }
    QRect Path(const DrawContext& C, const QPainterPath& P, bool Fill, bool Stroke) override
    {
        return Inner() ? FInner->Path(C, P, Fill, Stroke) : QRect();
    }
    QRect Text(const DrawContext& C, const TextCall& T) override
    {
        return Inner() ? FInner->Text(C, T) : QRect();
    }
    QRect Blit(const DrawContext& C, const QRect& Dest, const BlitSource& Source, const Blend& How) override
    {
        return Inner() ? FInner->Blit(C, Dest, Source, How) : QRect();
    }
    COLORREF SetPixel(const DrawContext& C, QPoint P, COLORREF Color) override
    {
        return Inner() ? FInner->SetPixel(C, P, Color) : CLR_INVALID;
    }
    bool Scroll(const QRect& Area, int DX, int DY) override
    {
        return Inner() && FInner->Scroll(Area, DX, DY);
    }

private:
    // The raster backend on the window's image; null once the window went.
    DcBackend* Inner()
    {
        // The pixels may have gone with Qt's image of the top-level
        // window since the last drawing: the DC draws on the new ones.
        if (FInner && !PixelsHeld(FWnd)) {
            FInner.reset();
            ReleaseGdiObject(FBitmap);
            FBitmap = nullptr;
        }
        if (!FInner) {
            const HBITMAP B = AcquireBacking(FWnd);
            if (!B)
                return nullptr;
            FBitmap = B;
            RetainGdiObject(B);
            FInner = MakeRasterBackend(B);
        }
        return FInner.get();
    }

    HWND FWnd;
    QSize FSize;
    HBITMAP FBitmap = nullptr;
    std::unique_ptr<DcBackend> FInner;
};

}  // namespace

std::unique_ptr<DcBackend> MakeWindowBackend(HWND Wnd)
{
    return std::make_unique<WindowBackend>(Wnd);
}

void ResizeBacking(HWND Wnd, int Width, int Height)
{
    const QSize Size(std::max(Width, 1), std::max(Height, 1));
    if (Wnd->BackingSize == Size)
        return;
    Wnd->BackingSize = Size;
    Wnd->WhollyAsked = false;
    InvalidateWindow(Wnd, QRegion(QRect(QPoint(0, 0), Size)), true);
}

HBITMAP AcquireBacking(HWND Wnd)
{
    if (!IsLiveWindow(Wnd))
        return nullptr;
    ++gDrawings;
    QRect Place;
    if (HWND Parent = SharingParent(Wnd, Place))
        if (ShareParentPixels(Wnd, Parent, Place))
            return Wnd->Backing;
    if (Wnd->StoreBacking && !StoreHeld(Wnd))
        DropStore(Wnd);
    if (QImage* Store = StoreImageOf(Wnd))
        return UseStore(Wnd, *Store);
    const QSize Size = BackingSizeOf(Wnd);
    const bool Current = Wnd->Backing && !Wnd->SharedBacking && Wnd->Backing->Image.size() == Size &&
        Wnd->Backing->Image.constBits() == Wnd->BackingBits;
    if (Current)
        return Wnd->Backing;
    const qsizetype Stride = static_cast<qsizetype>(Size.width()) * 4;
    PixelMemory Memory(new unsigned char[static_cast<size_t>(Stride) * Size.height()]);
    QImage Image = ImageOver(Memory, Memory.get(), Size, Stride);
    Image.fill(ToRgb(GetSysColor(COLOR_BTNFACE)));
    SetBackingImage(Wnd, std::move(Image), std::move(Memory), /*Shared=*/false);
    return Wnd->Backing;
}

HBITMAP HeldBacking(HWND Wnd)
{
    return IsLiveWindow(Wnd) && PixelsHeld(Wnd) ? Wnd->Backing : nullptr;
}

void KeepOwnWindowImage(HWND Wnd)
{
    QWidget* W = IsLiveWindow(Wnd) && Wnd->Widget ? Wnd->Widget->window() : nullptr;
    HWND Top = W ? OwnWindowOfWidget(W) : nullptr;
    if (!IsLiveWindow(Top) || Top->KeepOwnImage)
        return;
    Top->KeepOwnImage = true;
    if (!Top->StoreBacking)
        return;
    if (!StoreHeld(Top)) {
        DropStore(Top);
        return;
    }
    const QImage& Store = Top->Backing->Image;
    const qsizetype Stride = qsizetype(Store.width()) * 4;
    PixelMemory Memory(new unsigned char[size_t(Stride) * size_t(Store.height())]);
    for (int Y = 0; Y < Store.height(); ++Y)
        std::memcpy(Memory.get() + Y * Stride, Store.constScanLine(Y), size_t(Stride));
    MovePixels(Top, Memory, Memory.get(), Stride);
    Top->StoreBacking = false;
    Top->Store = nullptr;
}

void ReleaseBacking(HWND Wnd)
{
    if (Wnd->PlaceShown)
        ExposePlace(Wnd);
    // The window goes: nothing of it is left to repaint.
    Uncovered().Areas.erase(Wnd);
    DeleteObject(Wnd->Backing);
    Wnd->Backing = nullptr;
    Wnd->Pixels.reset();
    Wnd->BackingBits = nullptr;
    Wnd->SharedBacking = false;
}

QRegion DrawableRegion(HWND Wnd)
{
    QWidget* W = Wnd->Widget;
    QRegion Result(QRect(QPoint(0, 0), BackingSizeOf(Wnd)));
    if (!W || !W->isVisible())
        return Result;
    for (QObject* O : W->children())
        if (ChildWindowOf(O) && static_cast<QWidget*>(O)->isVisible())
            Result -= ShapeInParent(static_cast<QWidget*>(O));
    // Up through the windows whose pixels these are: Offset is the
    // window's origin in Cur's coordinates.
    HWND Cur = Wnd;
    QPoint Offset(0, 0);
    while (Cur->SharedBacking) {
        QWidget* CurW = Cur->Widget;
        QWidget* P = CurW->parentWidget();
        HWND Parent = P ? OwnWindowOfWidget(P) : nullptr;
        if (!IsLiveWindow(Parent))
            break;
        const QRegion Mask = CurW->mask();
        if (!Mask.isEmpty())
            Result &= Mask.translated(-Offset);
        Offset += CurW->pos();
        bool Above = false;
        for (QObject* O : P->children()) {
            if (O == CurW) {
                Above = true;
                continue;
            }
            if (Above && ChildWindowOf(O) && static_cast<QWidget*>(O)->isVisible())
                Result -= ShapeInParent(static_cast<QWidget*>(O)).translated(-Offset);
        }
        Cur = Parent;
    }
    return Result;
}

// Keeps the child's place in its parent's ChildPlaces.
void NotePlaceInParent(HWND Wnd, QWidget* W)
{
    QWidget* P = W->parentWidget();
    HWND Parent = P ? OwnWindowOfWidget(P) : nullptr;
    if (!IsLiveWindow(Parent) || Parent->Widget != P)
        return;
    // In step first, so that a child just added is found; where it was
    // found last, else from the end, as the child placed is most often
    // the one made last.
    const auto& Places = ChildPlacesOf(Parent);
    size_t Index = Wnd->PlaceIndex;
    if (Index >= Places.size() || Places[Index].first != W) {
        const auto It = std::find_if(Places.rbegin(), Places.rend(), [W](const auto& E) { return E.first == W; });
        if (It == Places.rend())
            return;
        Index = size_t(Places.rend() - It) - 1;
        Wnd->PlaceIndex = Index;
    }
    const QRect Place = PlaceOfChild(W);
    Parent->ChildPlaces[Index].second = Place;
    Parent->ChildPlacesReach |= Place;
}

UncoverBatch::UncoverBatch()
{
    ++Uncovered().Depth;
}

UncoverBatch::~UncoverBatch()
{
    UncoveredAreas& U = Uncovered();
    if (--U.Depth > 0)
        return;
    const std::unordered_map<HWND, QRegion> Areas = std::exchange(U.Areas, {});
    for (const auto& [Parent, Area] : Areas)
        if (IsLiveWindow(Parent))
            InvalidateArea(Parent, Area);
}

void NoteWidgetShape(HWND Wnd, QEvent* Event)
{
    QWidget* W = Wnd->Widget;
    const QEvent::Type Type = Event->type();
    // A child gone (or moved to another parent) may come back at an address
    // the list holds: the list is made anew.
    if (Type == QEvent::ChildRemoved)
        Wnd->ChildPlaces.clear();
    if (Type == QEvent::Hide)
        Wnd->WhollyAsked = false;
    if (Wnd->TopLevel || !W || W->isWindow())
        return;
    if (Type != QEvent::Move && Type != QEvent::Resize && Type != QEvent::Show && Type != QEvent::Hide &&
        Type != QEvent::ZOrderChange)
        return;
    if (Type == QEvent::Move || Type == QEvent::Resize || Type == QEvent::Show)
        NotePlaceInParent(Wnd, W);
    // A move and a resize in one step come as two events with the widget
    // already at its new place: the second uncovers nothing. A shown window
    // without a mask that moves or changes size uncovers only what of its
    // old place its new one leaves: the rest it repaints itself below.
    const bool Uncovers = Type == QEvent::Hide || Type == QEvent::ZOrderChange || Wnd->Place != W->geometry();
    const bool WasShown = Wnd->PlaceShown;
    if (Wnd->PlaceShown && Uncovers) {
        const bool StillCovers = (Type == QEvent::Move || Type == QEvent::Resize) && W->isVisible()
            && W->mask().isEmpty();
        ExposePlace(Wnd, StillCovers ? W->geometry() : QRect());
    }
    if (Type == QEvent::Hide || !W->isVisible())
        return;
    Wnd->Place = W->geometry();
    // A window moving on keeps the count from where it showed: what it
    // still covers of its last place may hold its pixels.
    if (!WasShown)
        Wnd->PlaceDrawings = gDrawings;
    Wnd->PlaceShown = true;
    InvalidateTree(Wnd);
}
