// The EMF record library, loaded when the first metafile is recorded or
// checked instead of by the loader at every start: most starts draw no
// metafile, and mapping the library costs each of them time. Every
// function of it that the metafile code calls is defined here with the
// header's own signature (the compiler rejects one that differs) and
// forwards to the library's function of the same name. The forwarders are
// hidden: exported from the program, they would also catch the library's
// calls among its own functions.

#include "platform/winapi/EmfLibrary.h"

#include "platform/winapi/EnhMetaFiles.h"

#include <uemf.h>
#include <uemf_safe.h>

#include <dlfcn.h>

// F(Result, Name, Parameters, Arguments) for each function called.
#define PRICETAGS_UEMF_FUNCTIONS(F)                                                                \
    F(U_COLORREF, colorref3_set, (uint8_t red, uint8_t green, uint8_t blue), (red, green, blue))   \
    F(U_LOGBRUSH, logbrush_set, (uint32_t lbStyle, U_COLORREF lbColor, int32_t lbHatch),           \
        (lbStyle, lbColor, lbHatch))                                                               \
    F(U_XFORM, xform_set,                                                                          \
        (U_FLOAT eM11, U_FLOAT eM12, U_FLOAT eM21, U_FLOAT eM22, U_FLOAT eDx, U_FLOAT eDy),        \
        (eM11, eM12, eM21, eM22, eDx, eDy))                                                        \
    F(U_LOGPEN, logpen_set, (uint32_t lopnStyle, U_POINT lopnWidth, U_COLORREF lopnColor),         \
        (lopnStyle, lopnWidth, lopnColor))                                                         \
    F(PU_EXTLOGPEN, extlogpen_set,                                                                 \
        (uint32_t elpPenStyle, uint32_t elpWidth, uint32_t elpBrushStyle, U_COLORREF elpColor,     \
            int32_t elpHatch, U_NUM_STYLEENTRY elpNumEntries, U_STYLEENTRY* elpStyleEntry),        \
        (elpPenStyle, elpWidth, elpBrushStyle, elpColor, elpHatch, elpNumEntries, elpStyleEntry))  \
    F(U_LOGFONT, logfont_set,                                                                      \
        (int32_t lfHeight, int32_t lfWidth, int32_t lfEscapement, int32_t lfOrientation,           \
            int32_t lfWeight, uint8_t lfItalic, uint8_t lfUnderline, uint8_t lfStrikeOut,          \
            uint8_t lfCharSet, uint8_t lfOutPrecision, uint8_t lfClipPrecision, uint8_t lfQuality, \
            uint8_t lfPitchAndFamily, uint16_t* lfFaceName),                                       \
        (lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight, lfItalic, lfUnderline,          \
            lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily,  \
            lfFaceName))                                                                           \
    F(U_RGNDATAHEADER, rgndataheader_set, (U_NUM_RECTL nCount, U_RECTL rcBound),                   \
        (nCount, rcBound))                                                                         \
    F(PU_RGNDATA, rgndata_set, (U_RGNDATAHEADER rdh, PU_RECTL Buffer), (rdh, Buffer))              \
    F(char*, U_EMRHEADER_set,                                                                      \
        (const U_RECTL rclBounds, const U_RECTL rclFrame, U_PIXELFORMATDESCRIPTOR* const pfmtDesc, \
            U_CBSTR nDesc, uint16_t* const Description, const U_SIZEL szlDevice,                   \
            const U_SIZEL szlMillimeters, const uint32_t bOpenGL),                                 \
        (rclBounds, rclFrame, pfmtDesc, nDesc, Description, szlDevice, szlMillimeters, bOpenGL))   \
    F(char*, U_EMRPOLYBEZIER_set,                                                                  \
        (const U_RECTL rclBounds, const uint32_t count, const U_POINTL* points),                   \
        (rclBounds, count, points))                                                                \
    F(char*, U_EMRPOLYLINE_set,                                                                    \
        (const U_RECTL rclBounds, const uint32_t count, const U_POINTL* points),                   \
        (rclBounds, count, points))                                                                \
    F(char*, U_EMRPOLYPOLYGON_set,                                                                 \
        (const U_RECTL rclBounds, const uint32_t nPolys, const uint32_t* aPolyCounts,              \
            const uint32_t cptl, const U_POINTL* points),                                          \
        (rclBounds, nPolys, aPolyCounts, cptl, points))                                            \
    F(char*, U_EMRSETBRUSHORGEX_set, (const U_POINTL ptlOrigin), (ptlOrigin))                      \
    F(char*, U_EMRSETPIXELV_set, (const U_POINTL ptlPixel, const U_COLORREF crColor),              \
        (ptlPixel, crColor))                                                                       \
    F(char*, U_EMRSETBKMODE_set, (const uint32_t iMode), (iMode))                                  \
    F(char*, U_EMRSETPOLYFILLMODE_set, (const uint32_t iMode), (iMode))                            \
    F(char*, U_EMRSETROP2_set, (const uint32_t iMode), (iMode))                                    \
    F(char*, U_EMRSETSTRETCHBLTMODE_set, (const uint32_t iMode), (iMode))                          \
    F(char*, U_EMRSETTEXTALIGN_set, (const uint32_t iMode), (iMode))                               \
    F(char*, U_EMRSETTEXTCOLOR_set, (const U_COLORREF crColor), (crColor))                         \
    F(char*, U_EMRSETBKCOLOR_set, (const U_COLORREF crColor), (crColor))                           \
    F(char*, U_EMRSETWORLDTRANSFORM_set, (const U_XFORM xform), (xform))                           \
    F(char*, U_EMRSELECTOBJECT_set, (const uint32_t ihObject), (ihObject))                         \
    F(char*, U_EMRCREATEPEN_set, (const uint32_t ihPen, const U_LOGPEN lopn), (ihPen, lopn))       \
    F(char*, U_EMRCREATEBRUSHINDIRECT_set, (const uint32_t ihBrush, const U_LOGBRUSH lb),          \
        (ihBrush, lb))                                                                             \
    F(char*, U_EMRDELETEOBJECT_set, (const uint32_t ihObject), (ihObject))                         \
    F(char*, U_EMRELLIPSE_set, (const U_RECTL rclBox), (rclBox))                                   \
    F(char*, U_EMRRECTANGLE_set, (const U_RECTL rclBox), (rclBox))                                 \
    F(char*, U_EMRROUNDRECT_set, (const U_RECTL rclBox, const U_SIZEL szlCorner),                  \
        (rclBox, szlCorner))                                                                       \
    F(char*, U_EMREXTSELECTCLIPRGN_set, (const uint32_t iMode, const PU_RGNDATA RgnData),          \
        (iMode, RgnData))                                                                          \
    F(char*, U_EMRBITBLT_set,                                                                      \
        (const U_RECTL rclBounds, const U_POINTL Dest, const U_POINTL cDest, const U_POINTL Src,   \
            const U_XFORM xformSrc, const U_COLORREF crBkColorSrc, const uint32_t iUsageSrc,       \
            const uint32_t dwRop, const PU_BITMAPINFO Bmi, const uint32_t cbPx, char* Px),         \
        (rclBounds, Dest, cDest, Src, xformSrc, crBkColorSrc, iUsageSrc, dwRop, Bmi, cbPx, Px))    \
    F(char*, U_EMRSTRETCHDIBITS_set,                                                               \
        (const U_RECTL rclBounds, const U_POINTL Dest, const U_POINTL cDest, const U_POINTL Src,   \
            const U_POINTL cSrc, const uint32_t iUsageSrc, const uint32_t dwRop,                   \
            const PU_BITMAPINFO Bmi, const uint32_t cbPx, char* Px),                               \
        (rclBounds, Dest, cDest, Src, cSrc, iUsageSrc, dwRop, Bmi, cbPx, Px))                      \
    F(char*, U_EMREXTCREATEFONTINDIRECTW_set,                                                      \
        (uint32_t ihFont, const char* elf, const char* elfw),                                      \
        (ihFont, elf, elfw))                                                                       \
    F(char*, U_EMRPOLYLINE16_set,                                                                  \
        (const U_RECTL rclBounds, const uint32_t cpts, const U_POINT16* points),                   \
        (rclBounds, cpts, points))                                                                 \
    F(char*, U_EMRPOLYPOLYGON16_set,                                                               \
        (const U_RECTL rclBounds, const uint32_t nPolys, const uint32_t* aPolyCounts,              \
            const uint32_t cpts, const U_POINT16* points),                                         \
        (rclBounds, nPolys, aPolyCounts, cpts, points))                                            \
    F(char*, U_EMRCREATEDIBPATTERNBRUSHPT_set,                                                     \
        (const uint32_t ihBrush, const uint32_t iUsage, const PU_BITMAPINFO Bmi,                   \
            const uint32_t cbPx, const char* Px),                                                  \
        (ihBrush, iUsage, Bmi, cbPx, Px))                                                          \
    F(char*, U_EMREXTCREATEPEN_set,                                                                \
        (const uint32_t ihPen, const PU_BITMAPINFO Bmi, const uint32_t cbPx, char* Px,             \
            const PU_EXTLOGPEN elp),                                                               \
        (ihPen, Bmi, cbPx, Px, elp))                                                               \
    F(char*, U_EMRALPHABLEND_set,                                                                  \
        (const U_RECTL rclBounds, const U_POINTL Dest, const U_POINTL cDest, const U_POINTL Src,   \
            const U_POINTL cSrc, const U_XFORM xformSrc, const U_COLORREF crBkColorSrc,            \
            const uint32_t iUsageSrc, const U_BLEND Blend, const PU_BITMAPINFO Bmi,                \
            const uint32_t cbPx, char* Px),                                                        \
        (rclBounds, Dest, cDest, Src, cSrc, xformSrc, crBkColorSrc, iUsageSrc, Blend, Bmi, cbPx,   \
            Px))                                                                                   \
    F(char*, U_EMRTRANSPARENTBLT_set,                                                              \
        (const U_RECTL rclBounds, const U_POINTL Dest, const U_POINTL cDest, const U_POINTL Src,   \
            const U_POINTL cSrc, const U_XFORM xformSrc, const U_COLORREF crBkColorSrc,            \
            const uint32_t iUsageSrc, const uint32_t TColor, const PU_BITMAPINFO Bmi,              \
            const uint32_t cbPx, char* Px),                                                        \
        (rclBounds, Dest, cDest, Src, cSrc, xformSrc, crBkColorSrc, iUsageSrc, TColor, Bmi, cbPx,  \
            Px))                                                                                   \
    F(int, U_emf_record_safe, (const char* record), (record))

namespace {

// The library's file name as passed to dlopen: with no slash in it, the dynamic loader searches
// its usual directories for it.
constexpr const char* LibraryFile = "libuemf.so.0";

/// The functions of the library at File, each found by its name. Error
/// says why the library cannot be used ('' when it can); Handle is the
/// library when it can, null otherwise.
struct EmfLibrary {
// One pointer member per listed function, typed as a pointer to the function of that name declared
// at global scope, so its type follows the header's signature. Each starts null and is set only by
// Find.
#define PRICETAGS_UEMF_POINTER(Result, Name, Parameters, Arguments)                                \
    decltype(&::Name) Name = nullptr;
    // Expands to one member for each entry of the list, in list order.
    PRICETAGS_UEMF_FUNCTIONS(PRICETAGS_UEMF_POINTER)
#undef PRICETAGS_UEMF_POINTER
    AnsiString Error;
    // Null both when dlopen failed and when a lookup failed, because the constructor closes the
    // library in that case. EmfLibraryError relies on this: a non-null Handle means every function
    // was found and the library is still open.
    void* Handle = nullptr;

    // Opens File and then looks up every listed function. The first failure ends construction with
    // Error set.
    explicit EmfLibrary(const char* File)
    {
        // RTLD_NOW resolves the library's own undefined symbols at open, so a missing dependency
        // fails here rather than at some later record call. RTLD_LOCAL keeps its symbols out of
        // the global scope used by later loads.
        Handle = dlopen(File, RTLD_NOW | RTLD_LOCAL);
        if (!Handle) {
            // Fail must run right after the failing dl call, because dlerror reports only the
            // latest error.
            Fail(File);
            return;
        }
#define PRICETAGS_UEMF_FIND(Result, Name, Parameters, Arguments)                                   \
    if (!Find(Name, #Name)) {                                                                      \
        Fail(File);                                                                                \
        dlclose(Handle);                                                                           \
        Handle = nullptr;                                                                          \
        return;                                                                                    \
    }
        // Looks up the functions in list order and stops at the first name the library lacks.
        // Pointers found before it stay set but are never reached, because Library throws whenever
        // Error is non-empty.
        PRICETAGS_UEMF_FUNCTIONS(PRICETAGS_UEMF_FIND)
#undef PRICETAGS_UEMF_FIND
    }

    // Function is deduced from the member passed, so the cast target is exactly that member's
    // pointer type. The same template serves all the differently typed slots.
    template <typename Function>
    bool Find(Function& Slot, const char* Name) const
    {
        // dlsym returns void*. Converting it to a function pointer is the POSIX-sanctioned use of
        // reinterpret_cast.
        Slot = reinterpret_cast<Function>(dlsym(Handle, Name));
        // A null result counts as the name being absent from the library.
        return Slot != nullptr;
    }

    // Records why the library at File is unusable. A non-empty Error is the only failure signal
    // the rest of the file checks.
    void Fail(const char* File)
    {
        // The loader's reason names the file, or the function it lacks.
        const char* Reason = dlerror();
        // With no pending loader error the reason part is empty, but the text still names the
        // file. The whole message is what LoadEmfLibrary raises and what EmfLibraryError returns.
        Error = "Не удалось загрузить библиотеку "_a + AnsiString::FromUtf8(File) + ": "
            + AnsiString::FromUtf8(Reason ? Reason : "");
    }
};

/// The program's library, loaded once (the first caller loads it, others
/// wait) and kept to the end of the run; raises EInvalidGraphicOperation
/// when it cannot be used.
const EmfLibrary& Library()
{
    // A function-local static is initialised once, and concurrent first callers wait for that one
    // initialisation. A failed load therefore stays failed for the whole run: it is never retried.
    // No destructor closes the handle, so the library stays mapped until exit.
    static const EmfLibrary Loaded(LibraryFile);
    // Every call after a failed load throws again, including the forwarders' calls. No record
    // function can run through a null pointer.
    if (!Loaded.Error.IsEmpty())
        throw EInvalidGraphicOperation(Loaded.Error);
    // Reached only when every pointer was found.
    return Loaded;
}

}  // namespace

// Gives callers a point to trigger the load, and its exception, before they start building
// records, instead of at the first forwarded call.
void LoadEmfLibrary()
{
    // The result is dropped: the call is made only for its load or its exception.
    Library();
}

// Builds a separate EmfLibrary for File, independent of the program's static one. If File is the
// library already loaded, dlopen returns the same handle with its reference count raised.
AnsiString EmfLibraryError(const char* File)
{
    const EmfLibrary Tried(File);
    // Only a library whose every function was found is still open here. The failure paths already
    // closed theirs, so closing once more is avoided. For the program's own library, dlclose only
    // lowers the count the dlopen above raised.
    if (Tried.Handle)
        dlclose(Tried.Handle);
    // Empty when File could serve; otherwise the same text Library would raise for it.
    return Tried.Error;
}

// extern "C" gives each forwarder the unmangled name that the library header declares, so the
// metafile code's calls link to it. Hidden visibility keeps it out of the dynamic symbol table.
// Each call goes through Library(), so it may throw EInvalidGraphicOperation to the caller instead
// of returning.
#define PRICETAGS_UEMF_FORWARD(Result, Name, Parameters, Arguments)                                \
    extern "C" __attribute__((visibility("hidden"))) Result Name Parameters                        \
    {                                                                                              \
        return Library().Name Arguments;                                                           \
    }
// One forwarder per list entry. For example, the logbrush_set entry becomes a function taking
// lbStyle, lbColor and lbHatch that returns Library().logbrush_set(lbStyle, lbColor, lbHatch).
PRICETAGS_UEMF_FUNCTIONS(PRICETAGS_UEMF_FORWARD)
#undef PRICETAGS_UEMF_FORWARD
