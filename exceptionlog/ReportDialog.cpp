/*
 * Shows the exception report window, the reproduce-steps request and the sending-progress window,
 * laying them out and painting their optional own caption, frame, error picture and support link.
 * Every window procedure reads and writes one shared WindowState, while the options and exchanged
 * values are reached through DialogOptions and DialogValues. ShowExceptionDialog registers the
 * templates and runs the main window modally, repeating it while the terminate question declines.
 * InitMainDialog must set the shown parts, fonts and tabs before LayoutDialogMode sizes anything,
 * and DestroyMainDialog copies the check boxes back into DialogValues before the controls go. The
 * placement and tab-mapping helpers are pure functions over their arguments and the placement
 * file.
 */
#include "exceptionlog/ReportDialog.h"

#include "exceptionlog/LogText.h"
#include "exceptionlog/ModuleOptions.h"
#include "exceptionlog/ProcessHelpers.h"
#include "exceptionlog/ReportPages.h"
#include "platform/forms/Controls.h"
#include "platform/winapi/DialogBoxes.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <memory>

extern char** environ;

namespace {

// ---- process-wide window state ----------------------------------------------------------

enum : int { IdTerminate = 3, IdOK = 2, IdDetails = 4, IdText = 101, IdTabs = 1000, IdLine = 2000,
    IdSend = 3000, IdScreenshot = 4000, IdCopy = 5000 };
enum : int { IdRequestLabel = 100, IdRequestEdit = 101, IdServerText = 100, IdServerBar = 101 };
// Timer ids shared by all three windows: each procedure handles only the ones it started.
enum : UINT_PTR { TimerPaintCheck = 1, TimerAutoClose = 2, TimerForeground = 3 };

struct DialogFonts {
    HFONT Caption = nullptr;
    HFONT Message = nullptr;
    HFONT Link = nullptr;
    HFONT Fixed = nullptr;
    HFONT List = nullptr;
};

// One instance for the whole process, used by whichever report window is open; the fonts and
// brushes in it are made at WM_INITDIALOG and freed at WM_DESTROY.
struct WindowState {
    HWND DialogHandle = nullptr;
    bool DetailedMode = false;
    bool WasPainted = false;
    bool CaptionActive = true;
    bool TopMost = false;
    DialogShownParts Shown;
    int CaptionMetric = SM_CYCAPTION;
    TRect LinkRect;
    bool LinkHover = false;
    DialogPlacement Placement;
    bool SizeRecorded = false;
    HBRUSH Background = nullptr;
    HBRUSH White = nullptr;
    HBITMAP ErrorBitmap = nullptr;
    DialogFonts Fonts;
    int CurrentPage = 0;
    // The auto-close countdown and the foreground keeper.
    int AutoCloseCount = 0;
    // The window the 10 ms foreground timer guards; ForegroundTick ignores ticks for any other
    // window.
    HWND KeptWindow = nullptr;
    // Set while the modeless sending window exists, so CloseSendDialog and SendDialogWindow can
    // reach it from outside its procedure.
    HWND SendWindow = nullptr;
};

// The window state and the exchanged values outlive the static objects:
// a report still being made on another thread when the program's main
// returns goes on using them.
WindowState& WS()
{
    // Allocated once and never deleted, so it stays usable during static destruction.
    static WindowState* S = new WindowState;
    return *S;
}

// Null until SetDialogOptions is called, in which case DialogOptions falls back to a
// default-constructed options object.
const TRazuroModuleOptions* gOptions = nullptr;
TerminateQuestion gTerminateQuestion = nullptr;

AnsiString Text(int Number)
{
    return DialogOptions().GetCustomText(Number);
}

bool OwnLook()
{
    // Bit 0x80 of ExceptionDialogOptions chooses the small caption, flat buttons, the fixed
    // background colour and the caption and frame painted here.
    return DialogOptions().ExceptionDialogOptions & 0x80;
}

// ---- fonts ----------------------------------------------------------------------------------

HFONT MakeFont(int Height, int Weight, bool Underline, Byte Pitch, const AnsiString& Face)
{
    LOGFONT LF;
    LF.lfHeight = Height;
    LF.lfWeight = Weight;
    LF.lfUnderline = Underline ? 1 : 0;
    LF.lfCharSet = DEFAULT_CHARSET;
    LF.lfOutPrecision = OUT_TT_PRECIS;
    LF.lfPitchAndFamily = Pitch;
    LF.lfFaceName = Face;
    return CreateFontIndirect(LF);
}

// The program's texts are CP1251, a character set other than ANSI: the
// faces and size of that case.
constexpr int FixedPoints = 10;
constexpr char CaptionFace[] = "MS Sans Serif";
constexpr char FixedFace[] = "Courier New";
constexpr char ListFace[] = "Courier New";
/// The message font of the system's non-client metrics.
constexpr int MessageHeight = -11;
constexpr char MessageFace[] = "MS Sans Serif";

void CreateDialogFonts()
{
    DialogFonts& F = WS().Fonts;
    // A negative LOGFONT height asks for the character height in pixels: 10 points at 96 pixels
    // per inch gives MulDiv(10, 96, 72) = 13, so -13.
    const int FixedHeight = -MulDiv(FixedPoints, 96, 72);
    F.Caption = MakeFont(MessageHeight, FW_BOLD, false, VARIABLE_PITCH, CaptionFace);
    F.Message = MakeFont(MessageHeight, FW_NORMAL, false, DEFAULT_PITCH, MessageFace);
    F.Link = MakeFont(MessageHeight, FW_BOLD, true, DEFAULT_PITCH, MessageFace);
    F.Fixed = MakeFont(FixedHeight, FW_NORMAL, false, int(FIXED_PITCH) | int(FF_MODERN), FixedFace);
    F.List = MakeFont(FixedHeight, FW_NORMAL, false, int(FIXED_PITCH) | int(FF_MODERN), ListFace);
}

void FreeDialogFonts()
{
    DialogFonts& F = WS().Fonts;
    // Each handle is reset to null so a second FreeDialogFonts, or one after a failed
    // CreateFontIndirect, deletes nothing twice.
    for (HFONT* Font : {&F.Caption, &F.Message, &F.Link, &F.Fixed, &F.List}) {
        if (*Font)
            DeleteObject(*Font);
        *Font = nullptr;
    }
}

TSize TextExtent(HFONT Font, const AnsiString& S)
{
    HDC DC = GetDC(nullptr);
    HGDIOBJ Old = SelectObject(DC, Font);
    TSize Size;
    // An empty line is as high as a blank.
    const AnsiString Measured = S.IsEmpty() ? AnsiString(" ") : S;
    // Measured with the screen DC, so the result is in screen pixels regardless of which window
    // later uses the font.
    GetTextExtentPoint32(DC, Measured.c_str(), Measured.Length(), Size);
    SelectObject(DC, Old);
    ReleaseDC(nullptr, DC);
    return Size;
}

void SetFont(HWND Dlg, int Id, HFONT Font)
{
    SendDlgItemMessage(Dlg, Id, WM_SETFONT, reinterpret_cast<WPARAM>(Font), 1);
}

// ---- auto-close and the foreground keeper --------------------------------------------------

void StartAutoClose(HWND Wnd)
{
    // A limit of zero or less disables auto-close: no timer is started, so AutoCloseTick never
    // runs.
    if (DialogOptions().AutoCloseDialogSecs <= 0)
        return;
    WS().AutoCloseCount = 0;
    SetTimer(Wnd, TimerAutoClose, 1000, nullptr);
}

void StopAutoClose(HWND Wnd)
{
    KillTimer(Wnd, TimerAutoClose);
}

void ResetAutoClose()
{
    WS().AutoCloseCount = 0;
}

// Called once a second; with AutoCloseDialogSecs 30 the window closes after 30 ticks without user
// input, since IsUserInput and every WM_COMMAND or WM_NOTIFY zero the count.
void AutoCloseTick(HWND Wnd)
{
    if (++WS().AutoCloseCount >= DialogOptions().AutoCloseDialogSecs)
        PostMessage(Wnd, WM_CLOSE, 0, 0);
}

void StartForegroundKeeper(HWND Wnd)
{
    WS().KeptWindow = Wnd;
    // Checked every 10 ms so a window that lost the foreground gets it back quickly.
    SetTimer(Wnd, TimerForeground, 10, nullptr);
}

void StopForegroundKeeper(HWND Wnd)
{
    KillTimer(Wnd, TimerForeground);
    WS().KeptWindow = nullptr;
}

void ForegroundTick(HWND Wnd)
{
    // Another window of this program took the foreground (the report
    // process has only these windows): take it back.
    if (WS().TopMost || WS().KeptWindow != Wnd)
        return;
    // A null active window means no window of this thread is active, and then nothing is taken
    // back.
    if (GetActiveWindow() != Wnd && GetActiveWindow() != nullptr)
        SetForegroundWindow(Wnd);
}

/// Input that restarts the countdown.
bool IsUserInput(UINT Msg)
{
    return Msg == WM_KEYDOWN || Msg == WM_LBUTTONDOWN || Msg == WM_RBUTTONDOWN ||
           Msg == WM_MBUTTONDOWN || Msg == WM_LBUTTONDBLCLK || Msg == WM_RBUTTONDBLCLK ||
           Msg == WM_MBUTTONDBLCLK || Msg == WM_MOUSEWHEEL || Msg == WM_NCLBUTTONDOWN ||
           Msg == WM_NCRBUTTONDOWN || Msg == WM_NCMBUTTONDOWN;
}

// ---- shared window set-up -----------------------------------------------------------------

int CaptionHeight()
{
    return GetSystemMetrics(WS().CaptionMetric);
}

void ApplyLookAndTopMost(HWND Wnd)
{
    WindowState& S = WS();
    // Without the own look the tool-window style of the template is removed so the window gets a
    // normal caption, measured with SM_CYCAPTION instead of SM_CYSMCAPTION.
    const intptr_t Ex = GetWindowLong(Wnd, GWL_EXSTYLE);
    if (!OwnLook()) {
        SetWindowLong(Wnd, GWL_EXSTYLE, Ex & ~intptr_t(WS_EX_TOOLWINDOW));
        S.CaptionMetric = SM_CYCAPTION;
    } else {
        S.CaptionMetric = SM_CYSMCAPTION;
        // The caption and frame are ours to paint.
        SetDialogOwnFrame(Wnd, true);
    }
    // Bit 0x40 makes the window top-most; while TopMost is set ForegroundTick does not pull the
    // window forward.
    S.TopMost = DialogOptions().ExceptionDialogOptions & 0x40;
    if (S.TopMost)
        SetWindowPos(Wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

/// The own look's caption and frame (WM_NCPAINT, WM_NCACTIVATE; the
/// latter tells whether the window is active): true when painted, false
/// without the own look (the window system paints them).
bool PaintOwnCaption(UINT Msg, WPARAM WParam, const AnsiString& Caption, HWND Wnd)
{
    if (!OwnLook() || (Msg != WM_NCPAINT && Msg != WM_NCACTIVATE))
        return false;
    WindowState& S = WS();
    // WM_NCACTIVATE carries the new active state in WParam; WM_NCPAINT keeps the last one, so a
    // repaint keeps the current colours.
    if (Msg == WM_NCACTIVATE)
        S.CaptionActive = WParam != 0;
    HDC DC = GetWindowDC(Wnd);
    if (!DC)
        return true;
    TRect R;
    GetWindowRect(Wnd, R);
    // A window that can be sized has the thick frame: the detailed look.
    const bool Thick = GetWindowLong(Wnd, GWL_STYLE) & WS_THICKFRAME;
    HFONT Font = S.Fonts.Caption ? S.Fonts.Caption : S.Fonts.Message;
    PaintOwnCaptionOn(DC, R, S.CaptionActive, Thick, CaptionHeight(), Caption, Font);
    ReleaseDC(Wnd, DC);
    return true;
}

/// The request and progress windows: look, top-most, the height of the
/// caption plus the template's client height.
void PrepareDialogWindow(HWND Wnd)
{
    WS().CaptionActive = true;
    ApplyLookAndTopMost(Wnd);
    TRect W;
    GetWindowRect(Wnd, W);
    TRect C;
    GetClientRect(Wnd, C);
    SetWindowPos(Wnd, nullptr, 0, 0, W.Width(), W.Height() - C.Height() + C.Height(),
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HBITMAP MakeErrorBitmap()
{
    // The error picture: a red disc with a white cross on a background of
    // the top-left pixel's colour (drawn transparent).
    HDC Screen = GetDC(nullptr);
    HDC DC = CreateCompatibleDC(Screen);
    // A 32 by 32 picture; the magenta fill is the top-left pixel that DrawErrorBitmap takes as the
    // transparent colour.
    HBITMAP Bitmap = CreateCompatibleBitmap(Screen, 32, 32);
    ReleaseDC(nullptr, Screen);
    HGDIOBJ OldBitmap = SelectObject(DC, Bitmap);
    HBRUSH Back = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(DC, Rect(0, 0, 32, 32), Back);
    DeleteObject(Back);
    HBRUSH Red = CreateSolidBrush(RGB(204, 0, 0));
    HPEN Dark = CreatePen(PS_SOLID, 1, RGB(128, 0, 0));
    HGDIOBJ OldBrush = SelectObject(DC, Red);
    HGDIOBJ OldPen = SelectObject(DC, Dark);
    Ellipse(DC, 1, 1, 31, 31);
    HPEN White = CreatePen(PS_SOLID, 3, RGB(255, 255, 255));
    SelectObject(DC, White);
    MoveToEx(DC, 10, 10, nullptr);
    LineTo(DC, 22, 22);
    MoveToEx(DC, 22, 10, nullptr);
    LineTo(DC, 10, 22);
    SelectObject(DC, OldPen);
    SelectObject(DC, OldBrush);
    SelectObject(DC, OldBitmap);
    DeleteObject(White);
    DeleteObject(Dark);
    DeleteObject(Red);
    DeleteDC(DC);
    return Bitmap;
}

void DrawErrorBitmap(HDC DC)
{
    HDC Mem = CreateCompatibleDC(DC);
    HGDIOBJ Old = SelectObject(Mem, WS().ErrorBitmap);
    // The key colour is read back from the bitmap rather than fixed, so it matches whatever the
    // screen-compatible bitmap stored for the fill.
    const COLORREF Transparent = GetPixel(Mem, 0, 0);
    // In client coordinates the picture stands 8 pixels in from the left
    // and below the caption.
    TransparentBlt(DC, 8, 8, 32, 32, Mem, 0, 0, 32, 32, Transparent);
    SelectObject(Mem, Old);
    DeleteDC(Mem);
}

void DrawSupportLink(HWND Dlg)
{
    WindowState& S = WS();
    // Without a support URL nothing is drawn and LinkRect stays unused.
    if (!S.Shown.LinkShown)
        return;
    HDC DC = GetDC(Dlg);
    // The rectangle is cleared first because the text is drawn transparent and would otherwise
    // pile up on each hover repaint.
    FillRect(DC, S.LinkRect, S.Background);
    HGDIOBJ Old = SelectObject(DC, S.Fonts.Link);
    SetBkMode(DC, TRANSPARENT);
    SetTextColor(DC, RGB(0, 0, 128));
    TRect R = S.LinkRect;
    DrawText(DC, Text(21), R, DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(DC, Old);
    ReleaseDC(Dlg, DC);
}

void OpenSupportURL(const AnsiString& URL)
{
    // The desktop's opener with the address as one argument; no shell.
    const std::string Address = URL.ToUtf8();
    const char* Argv[] = {"xdg-open", Address.c_str(), nullptr};
    pid_t Pid = 0;
    // posix_spawnp looks the opener up on PATH; a failed spawn leaves nothing to reap and opens
    // nothing.
    if (posix_spawnp(&Pid, "xdg-open", nullptr, nullptr, const_cast<char**>(Argv), environ) == 0) {
        int Status = 0;
        // WNOHANG returns at once, so the window never waits for the opener; the child is reaped
        // here only if it has already ended.
        waitpid(Pid, &Status, WNOHANG);
    }
}

// ---- the Details pages --------------------------------------------------------------------

/// The page shown in the tab control; owned here, freed when another is
/// chosen or the window closes.
TWinControl*& CurrentPageControl()
{
    // At most one page exists at a time: ShowPage and LayoutDialogMode delete the old one before
    // any new one is made.
    static TWinControl* Page = nullptr;
    return Page;
}

void DestroyPage()
{
    delete CurrentPageControl();
    CurrentPageControl() = nullptr;
}

/// Where a page goes: the tab control's display area (its client pixels).
TRect PageArea(HWND Dlg)
{
    // 1000 is IdTabs; TCM_ADJUSTRECT turns the control's client rectangle into its display area
    // below the tab row.
    HWND Tabs = GetDlgItem(Dlg, 1000);
    TRect R;
    GetClientRect(Tabs, R);
    SendMessage(Tabs, TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&R));
    return R;
}

void ShowPage(HWND Dlg, int Page)
{
    DestroyPage();
    const ReportDialogValues& V = DialogValues();
    // The page data is rebuilt from the full report text on each tab change, so a section added by
    // AddReportSection is seen on the next page shown.
    ReportPagesData Data = ReportPagesFromText(V.FullReportText);
    Data.CustomDataText = V.CustomDataText;
    ReportPageSettings Settings;
    Settings.FixedFace = FixedFace;
    Settings.FixedSize = FixedPoints;
    Settings.ListFace = ListFace;
    Settings.ListSize = FixedPoints;
    Settings.MessageFace = MessageFace;
    Settings.OwnLook = OwnLook();
    Settings.Background = RGB(212, 208, 200);
    Settings.CoordinatesIni = GetIniFileName();
    // Work on a page counts as activity and restarts the auto-close countdown.
    Settings.OnActivity = [] { ResetAutoClose(); };
    CurrentPageControl() =
        CreateReportPage(GetDlgItem(Dlg, 1000), Page, PageArea(Dlg), Data, DialogOptions(), Settings);
}

void FitPage(HWND Dlg)
{
    if (TWinControl* Page = CurrentPageControl()) {
        const TRect R = PageArea(Dlg);
        Page->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    }
}

// ---- main window ----------------------------------------------------------------------------

int ButtonWidth()
{
    // The widest of the four button captions plus one letter's width, never less than 75 pixels,
    // so all buttons share one width.
    int BW = 75;
    for (int N : {14, 15, 16, 17})
        BW = std::max(BW, TextExtent(WS().Fonts.Message, Text(N) + "O").cx);
    return BW;
}

void Move(HWND Dlg, int Id, int X, int Y, int W, int H)
{
    SetWindowPos(GetDlgItem(Dlg, Id), nullptr, X, Y, W, H, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Show(HWND Dlg, int Id, bool Visible)
{
    ShowWindow(GetDlgItem(Dlg, Id), Visible ? SW_SHOWNA : SW_HIDE);
}

void LayoutOnSize(HWND Dlg, int W, int H)
{
    WindowState& S = WS();
    const TRazuroModuleOptions& O = DialogOptions();
    // The template's client size is 466 by 252; DW and DH are how much wider and taller the window
    // is, e.g. W 566 gives DW 100 and tabs 558 wide.
    const int DW = W - 466;
    const int DH = H - 252;
    const int Extra = S.Shown.ExtraHeight;
    // The button row sits 32 pixels above the bottom, raised by the extra height reserved for the
    // check boxes and the link.
    const int Y = H - 32 - Extra;
    Move(Dlg, IdTabs, 4, 52, 458 + DW, 162 + DH - Extra);
    if (S.DetailedMode)
        Move(Dlg, IdText, 48, 8, 410 + DW, 42);
    const int BW = ButtonWidth();
    Move(Dlg, IdOK, (W - BW) / 2, Y, BW, 25);
    Move(Dlg, IdTerminate, 5, Y, BW, 25);
    // The terminate button shows only once the error count passes an active limit, e.g. limit 3
    // and a fourth error.
    Show(Dlg, IdTerminate, O.ErrorsLimitActive && O.ErrorsLimit < DialogValues().ExceptionCount);
    const bool DetailsButton = O.ExceptionDialogOptions & 0x10;
    if (DetailsButton)
        Move(Dlg, IdDetails, W - BW - 5, Y, BW, 25);
    Show(Dlg, IdDetails, DetailsButton);
    Show(Dlg, IdLine, false);
    // The send and copy check boxes share one row, each half of the width less a 4-pixel margin on
    // both sides.
    const int HW = (W - 8) / 2;
    Move(Dlg, IdSend, 4, Y + 34, HW, 16);
    SetDlgItemText(Dlg, IdSend, Text(18));
    Move(Dlg, IdCopy, W - HW - 4, Y + 34, HW, 16);
    SetDlgItemText(Dlg, IdCopy, Text(20));
    Move(Dlg, IdScreenshot, 23, Y + 50, W / 2, 16);
    SetDlgItemText(Dlg, IdScreenshot, Text(19));
    for (int Id : {IdSend, IdCopy, IdScreenshot})
        SetFont(Dlg, Id, S.Fonts.Message);
    const int LinkWidth = TextExtent(S.Fonts.Link, Text(21)).cx;
    // The link sits on the send row, or one 16-pixel row lower when the copy check box takes that
    // row's right side.
    const int LinkTop = Y + 34 + (S.Shown.CopyShown ? 16 : 0);
    S.LinkRect = Rect(W - 4 - LinkWidth, LinkTop, W - 4, LinkTop + 13);
    S.LinkHover = false;
    InvalidateRect(Dlg, nullptr, true);
}

void LayoutDialogMode(HWND Dlg)
{
    WindowState& S = WS();
    // Only the compact form is shown here; the detailed form gets its show state from the stored
    // placement below.
    if (!S.DetailedMode)
        ShowWindow(Dlg, SW_SHOWNORMAL);
    if (!OwnLook())
        for (int Id : {IdOK, IdTerminate, IdDetails, IdSend, IdScreenshot, IdCopy}) {
            HWND C = GetDlgItem(Dlg, Id);
            // Without the own look the flat style is removed from every button and check box so
            // they draw with the system look.
            SetWindowLong(C, GWL_STYLE, GetWindowLong(C, GWL_STYLE) & ~intptr_t(BS_FLAT));
        }
    intptr_t Style = GetWindowLong(Dlg, GWL_STYLE);
    // The detailed form can be sized and maximized; the compact form cannot, and the system menu
    // is only added without the own look.
    intptr_t Frame = WS_THICKFRAME | WS_MAXIMIZEBOX | (OwnLook() ? intptr_t(0) : intptr_t(WS_SYSMENU));
    Style = S.DetailedMode ? (Style | Frame) : (Style & ~Frame);
    SetWindowLong(Dlg, GWL_STYLE, Style);
    // SWP_FRAMECHANGED makes the style change take effect on the frame without moving or sizing
    // the window.
    SetWindowPos(Dlg, nullptr, 0, 0, 0, 0,
        SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const int Extra = S.Shown.ExtraHeight;
    if (S.DetailedMode) {
        SetDlgItemText(Dlg, IdText, Text(3));
        // The stored size is restored with the extra height added, since SaveDialogPlacement
        // writes the height without it.
        S.Placement = LoadDialogPlacement(
            GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), Extra);
        const DialogPlacement& P = S.Placement;
        SetWindowPos(Dlg, nullptr, P.Left, P.Top, P.Width, P.Height + Extra,
            SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(Dlg, P.WindowsState);
        Show(Dlg, IdTabs, true);
        ShowPage(Dlg, S.CurrentPage);
    } else {
        DestroyPage();
        const AnsiString Message = DialogValues().ExceptionMessageText;
        SetDlgItemText(Dlg, IdText, Message);
        // The compact size comes from the message lines plus the send and copy captions, so the
        // window is wide enough for the check box row.
        const CompactTextSize C = CompactTextFor(Message, Text(18) + "    " + Text(20),
            GetSystemMetrics(SM_CXFRAME), [&](const AnsiString& L) { return TextExtent(S.Fonts.Message, L); });
        // B is the frame on both sides plus 60 pixels for the picture and margins; the text box
        // gets the window width less this.
        const int B = (GetSystemMetrics(SM_CXFRAME) - 1) * 2 + 60;
        Move(Dlg, IdText, 48, 8, C.WindowWidth - B, C.Height);
        // Text taller than 39 pixels adds its excess; e.g. frame 4, text 52, caption 18, extra 20
        // gives 6 + 13 + 88 + 18 + 20 = 145 pixels.
        const int WindowHeight = (GetSystemMetrics(SM_CYFRAME) - 1) * 2 +
                                 std::max(C.Height - 39, 0) + 88 + CaptionHeight() + Extra;
        const int Left = (GetSystemMetrics(SM_CXSCREEN) - C.WindowWidth) / 2;
        const int Top = (GetSystemMetrics(SM_CYSCREEN) - WindowHeight) / 2;
        SetWindowPos(Dlg, nullptr, Left, Top, C.WindowWidth, WindowHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        Show(Dlg, IdTabs, false);
    }
    // The arrows show which way the button switches: back to the compact form in the detailed one.
    SetDlgItemText(Dlg, IdDetails, S.DetailedMode ? "<< " + Text(17) : Text(17) + " >>");
    TRect C;
    GetClientRect(Dlg, C);
    // Laid out from the client size after the move, since the WM_SIZE sent by the moves may arrive
    // before DialogHandle is set.
    LayoutOnSize(Dlg, C.Width(), C.Height());
    if (S.DetailedMode)
        FitPage(Dlg);
}

void RecordPlacement(HWND Dlg)
{
    WindowState& S = WS();
    TRect R;
    GetWindowRect(Dlg, R);
    S.Placement.Left = R.Left;
    S.Placement.Top = R.Top;
    S.Placement.Width = R.Width();
    S.Placement.Height = R.Height();
    S.SizeRecorded = true;
}

void SavePlacementIfRecorded()
{
    // Nothing is written unless the window was in the detailed form at some point, so a
    // compact-only report leaves the placement file alone.
    if (WS().SizeRecorded)
        SaveDialogPlacement(WS().Placement, WS().Shown.ExtraHeight);
}

void InitMainDialog(HWND Dlg)
{
    WindowState& S = WS();
    const TRazuroModuleOptions& O = DialogOptions();
    ReportDialogValues& V = DialogValues();
    S.DialogHandle = Dlg;
    // DialogHandle is set before any sizing so WM_SIZE messages from here on lay the window out.
    SetWindowPos(Dlg, HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOSENDCHANGING);
    ApplyLookAndTopMost(Dlg);
    // The shown parts must be known before layout, because ExtraHeight and the check box
    // visibility come from them.
    S.Shown = ShownPartsFor(O, V.IsRepeatedError);
    SetForegroundWindow(Dlg);
    // Bit 0x20 starts the window in the detailed form.
    S.DetailedMode = O.ExceptionDialogOptions & 0x20;
    S.ErrorBitmap = MakeErrorBitmap();
    // The system colour brush is not deleted at WM_DESTROY; only the brush made here for the own
    // look is.
    S.Background = OwnLook() ? CreateSolidBrush(RGB(212, 208, 200)) : GetSysColorBrush(COLOR_BTNFACE);
    S.White = CreateSolidBrush(RGB(255, 255, 255));
    CreateDialogFonts();
    SetFont(Dlg, IdText, S.Fonts.Message);
    SetFont(Dlg, IdOK, S.Fonts.Message);
    SetDlgItemText(Dlg, IdOK, Text(14));
    SetFont(Dlg, IdTerminate, S.Fonts.Message);
    SetDlgItemText(Dlg, IdTerminate, Text(O.TerminateAction == 0 ? 15 : 16));
    SetFont(Dlg, IdDetails, S.Fonts.Message);
    // Send starts checked only when the value from the previous report says so and bit 0x02 allows
    // it, and the screenshot box is enabled only while send is checked.
    CheckDlgButton(Dlg, IdSend, (V.SendChosen && (O.ExceptionDialogOptions & 0x02)) ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(Dlg, IdScreenshot), IsDlgButtonChecked(Dlg, IdSend) == BST_CHECKED);
    Show(Dlg, IdSend, S.Shown.SendShown);
    Show(Dlg, IdScreenshot, S.Shown.SendShown && S.Shown.ScreenshotShown);
    CheckDlgButton(Dlg, IdScreenshot,
        (V.ScreenshotChosen && (O.ExceptionDialogOptions & 0x04)) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(Dlg, IdCopy, BST_UNCHECKED);
    Show(Dlg, IdCopy, S.Shown.CopyShown);
    SetWindowText(Dlg, Text(2));
    SetFont(Dlg, IdTabs, S.Fonts.Message);
    int Position = 0;
    // Tabs are inserted in the order DialogTabTexts gives, which is the order PageOfTab and
    // TabOfPage map against.
    for (int N : DialogTabTexts(O.LogOptions, !V.CustomDataText.IsEmpty())) {
        const AnsiString Caption = Text(N);
        TCITEM Item;
        Item.mask = TCIF_TEXT;
        Item.pszText = Caption.c_str();
        SendDlgItemMessage(Dlg, IdTabs, TCM_INSERTITEM, Position++, reinterpret_cast<LPARAM>(&Item));
    }
    S.CurrentPage = StartPageFor(O.DialogStyle, !V.CustomDataText.IsEmpty());
    SetFocus(GetDlgItem(Dlg, IdOK));
    // The start page is a page number; TabOfPage turns it into the tab index, which differs when
    // the modules or CPU tab is left out.
    SendDlgItemMessage(Dlg, IdTabs, TCM_SETCURSEL,
        TabOfPage(S.CurrentPage, O.LogOptions & 0x10, O.LogOptions & 0x20), 0);
    // Layout needs the fonts, the shown parts and the tabs made above.
    LayoutDialogMode(Dlg);
    // A 1 ms timer that runs once to check whether the window was painted; see the WM_TIMER case.
    SetTimer(Dlg, TimerPaintCheck, 1, nullptr);
    StartAutoClose(Dlg);
    StartForegroundKeeper(Dlg);
}

void DestroyMainDialog(HWND Dlg)
{
    WindowState& S = WS();
    ReportDialogValues& V = DialogValues();
    KillTimer(Dlg, TimerPaintCheck);
    StopAutoClose(Dlg);
    StopForegroundKeeper(Dlg);
    // The choices are only kept for parts that were shown; a hidden check box counts as unchecked.
    V.SendChosen = S.Shown.SendShown && IsDlgButtonChecked(Dlg, IdSend) == BST_CHECKED;
    V.ScreenshotChosen = V.SendChosen && S.Shown.ScreenshotShown &&
                         IsDlgButtonChecked(Dlg, IdScreenshot) == BST_CHECKED;
    V.CopyChosen = S.Shown.CopyShown && IsDlgButtonChecked(Dlg, IdCopy) == BST_CHECKED;
    FreeDialogFonts();
    // Only the own-look brush was created here; the other is a system brush.
    if (OwnLook())
        DeleteObject(S.Background);
    S.Background = nullptr;
    DeleteObject(S.White);
    DeleteObject(S.ErrorBitmap);
    S.White = S.ErrorBitmap = nullptr;
    DestroyPage();
    // A window closed in the detailed form writes its last size and position.
    if (S.DetailedMode) {
        RecordPlacement(Dlg);
        SavePlacementIfRecorded();
    }
    S.DialogHandle = nullptr;
}

intptr_t MainDialogProc(HWND Dlg, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    WindowState& S = WS();
    // Any key or mouse button, including on the caption, restarts the auto-close countdown before
    // the message is handled.
    if (IsUserInput(Msg))
        ResetAutoClose();
    switch (Msg) {
    case WM_INITDIALOG: InitMainDialog(Dlg); return 0;
    case WM_TIMER:
        // The check runs once; if no WM_PAINT came, UpdateWindow forces one, and a window that
        // still has not painted ends so the caller can show a message box instead.
        if (WParam == TimerPaintCheck) {
            KillTimer(Dlg, TimerPaintCheck);
            // A shown window paints now; one that cannot paint never will.
            if (!S.WasPainted)
                UpdateWindow(Dlg);
            if (!S.WasPainted)
                EndDialog(Dlg, IdOK);
        } else if (WParam == TimerAutoClose) {
            AutoCloseTick(Dlg);
        } else if (WParam == TimerForeground) {
            ForegroundTick(Dlg);
        }
        return 1;
    case WM_PAINT: {
        // WasPainted tells ShowExceptionDialog whether the window was ever seen.
        S.WasPainted = true;
        HDC DC = GetDC(Dlg);
        DrawErrorBitmap(DC);
        ReleaseDC(Dlg, DC);
        DrawSupportLink(Dlg);
        return 1;
    }
    case WM_NCPAINT:
    // Returning false leaves the caption and frame to the system when the own look is off.
    case WM_NCACTIVATE: return PaintOwnCaption(Msg, WParam, Text(2), Dlg);
    case WM_COMMAND:
        ResetAutoClose();
        switch (LoWord(WParam)) {
        case IdOK: EndDialog(Dlg, IdOK); return 1;
        case IdTerminate:
            DialogValues().TerminateChosen = true;
            EndDialog(Dlg, IdTerminate);
            return 1;
        case IdDetails:
            // Leaving the detailed form stores its size and position before the switch, so the
            // next detailed view opens where this one was.
            if (S.DetailedMode) {
                RecordPlacement(Dlg);
                SavePlacementIfRecorded();
            }
            S.DetailedMode = !S.DetailedMode;
            InvalidateRect(Dlg, nullptr, true);
            LayoutDialogMode(Dlg);
            return 1;
        case IdSend:
            EnableWindow(GetDlgItem(Dlg, IdScreenshot), IsDlgButtonChecked(Dlg, IdSend) == BST_CHECKED);
            return 1;
        default: return 0;
        }
    case WM_NOTIFY: {
        ResetAutoClose();
        const auto* Header = reinterpret_cast<const NMHDR*>(LParam);
        // Only a selection change of the tab control is handled; other notifications just restart
        // the countdown.
        if (Header && Header->idFrom == IdTabs && Header->code == TCN_SELCHANGE) {
            const TRazuroModuleOptions& O = DialogOptions();
            const int Tab = static_cast<int>(SendDlgItemMessage(Dlg, IdTabs, TCM_GETCURSEL, 0, 0));
            S.CurrentPage = PageOfTab(Tab, O.LogOptions & 0x10, O.LogOptions & 0x20);
            ShowPage(Dlg, S.CurrentPage);
        }
        return 1;
    }
    case WM_MOUSEMOVE: {
        const TPoint P{GetXLParam(LParam), GetYLParam(LParam)};
        // The hand cursor and hover flag follow the pointer over LinkRect; the flag decides
        // whether a button release opens the link.
        S.LinkHover = S.Shown.LinkShown && PtInRect(S.LinkRect, P);
        if (S.LinkHover)
            SetCursor(LoadCursor(0, IDC_HAND));
        DrawSupportLink(Dlg);
        return 0;
    }
    case WM_LBUTTONUP:
        if (S.LinkHover) {
            // The window stops being top-most before the browser opens, so the opened page can
            // come in front of it.
            S.TopMost = false;
            SetWindowPos(Dlg, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            OpenSupportURL(Trim(DialogOptions().SupportURL));
        }
        return 0;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        // Returning 0 lets the system colour the dialog; with the own look the fixed background
        // brush is returned for the dialog and static controls.
        if (!OwnLook())
            return 0;
        if (Msg == WM_CTLCOLORSTATIC) {
            SetBkMode(reinterpret_cast<HDC>(WParam), TRANSPARENT);
            SetTextColor(reinterpret_cast<HDC>(WParam), RGB(0, 0, 0));
        }
        return reinterpret_cast<intptr_t>(S.Background);
    case WM_SIZE: {
        // WM_SIZE can arrive during creation, before InitMainDialog has run.
        if (!S.DialogHandle)
            return 0;
        LayoutOnSize(Dlg, LoWord(LParam), HiWord(LParam));
        // The show state is stored as 3 for maximized, 6 for minimized and 1 otherwise; only the
        // normal state records the new rectangle.
        if (WParam == SIZE_MAXIMIZED)
            S.Placement.WindowsState = 3;
        else if (WParam == SIZE_MINIMIZED)
            S.Placement.WindowsState = 6;
        else if (S.DetailedMode) {
            S.Placement.WindowsState = 1;
            RecordPlacement(Dlg);
        }
        if (S.DetailedMode)
            FitPage(Dlg);
        return 0;
    }
    case WM_DESTROY: DestroyMainDialog(Dlg); return 0;
    default: return 0;
    }
}

// ---- request and progress windows ---------------------------------------------------------

int WrappedHeight(const AnsiString& S, int Width)
{
    int H = 0;
    for (const AnsiString& Line : SplitCrLfLines(S)) {
        const TSize E = TextExtent(WS().Fonts.Message, Line);
        // Each line counts as many text rows as its width needs: width 900 in 454 pixels gives
        // (899 / 454) + 1 = 2 rows.
        H += E.cy * ((E.cx - 1) / Width + 1);
    }
    return H;
}

intptr_t RequestDialogProc(HWND Dlg, UINT Msg, WPARAM WParam, LPARAM)
{
    if (IsUserInput(Msg))
        ResetAutoClose();
    switch (Msg) {
    case WM_INITDIALOG: {
        PrepareDialogWindow(Dlg);
        CreateDialogFonts();
        SetWindowText(Dlg, Text(81));
        SetDlgItemText(Dlg, IdRequestLabel, Text(82));
        SetDlgItemText(Dlg, IdOK, Text(83));
        SetFont(Dlg, IdRequestLabel, WS().Fonts.Message);
        SetFont(Dlg, IdOK, WS().Fonts.Message);
        SetFont(Dlg, IdRequestEdit, WS().Fonts.Fixed);
        // The template holds a 10-pixel label; the window grows by the label's real height less 10
        // and moves up by half of that to stay centred.
        const int H = WrappedHeight(Text(82), 454);
        TRect W;
        GetWindowRect(Dlg, W);
        SetWindowPos(Dlg, nullptr, W.Left, W.Top - (H - 10) / 2, W.Width(), W.Height() + H - 10,
            SWP_NOZORDER | SWP_NOACTIVATE);
        Move(Dlg, IdRequestLabel, 10, 10, 454, H);
        Move(Dlg, IdRequestEdit, 10, H + 14, 454, 187);
        Move(Dlg, IdOK, 389, H + 207, 75, 23);
        SetFocus(GetDlgItem(Dlg, IdRequestEdit));
        StartAutoClose(Dlg);
        StartForegroundKeeper(Dlg);
        return 0;
    }
    case WM_TIMER:
        if (WParam == TimerAutoClose)
            AutoCloseTick(Dlg);
        else if (WParam == TimerForeground)
            ForegroundTick(Dlg);
        return 1;
    case WM_NCPAINT:
    case WM_NCACTIVATE: return PaintOwnCaption(Msg, WParam, Text(81), Dlg);
    case WM_COMMAND:
        ResetAutoClose();
        if (LoWord(WParam) == IdOK) {
            // The typed text, trimmed, becomes its own section of the report; an empty text adds
            // nothing.
            AddReportSection(7, Text(81), Trim(GetDlgItemText(Dlg, IdRequestEdit)));
            EndDialog(Dlg, IdOK);
            return 1;
        }
        return 0;
    case WM_DESTROY:
        StopAutoClose(Dlg);
        StopForegroundKeeper(Dlg);
        FreeDialogFonts();
        return 0;
    default: return 0;
    }
}

intptr_t SendDialogProc(HWND Dlg, UINT Msg, WPARAM WParam, LPARAM)
{
    switch (Msg) {
    case WM_INITDIALOG:
        PrepareDialogWindow(Dlg);
        CreateDialogFonts();
        // Stored so CloseSendDialog and SendDialogWindow can find this window from outside.
        WS().SendWindow = Dlg;
        SetWindowText(Dlg, Text(75));
        SetFont(Dlg, IdServerText, WS().Fonts.Message);
        StartForegroundKeeper(Dlg);
        return 0;
    case WM_TIMER:
        if (WParam == TimerForeground)
            ForegroundTick(Dlg);
        return 1;
    case WM_NCPAINT:
    case WM_NCACTIVATE: return PaintOwnCaption(Msg, WParam, Text(75), Dlg);
    case WM_CLOSE_SEND_DIALOG: EndDialog(Dlg, 0); return 1;
    case WM_COMMAND: return 1;  // Escape does not stop a send.
    case WM_DESTROY:
        StopForegroundKeeper(Dlg);
        FreeDialogFonts();
        WS().SendWindow = nullptr;
        return 0;
    default: return 0;
    }
}

// ---- templates ----------------------------------------------------------------------------

void RegisterTemplates()
{
    // The templates are registered once per process; later calls return here.
    if (FindDialogTemplate("EL_DIALOG"))
        return;
    constexpr uint32_t Child = WS_CHILD | WS_VISIBLE;
    DialogTemplate Main;
    Main.Style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_MAXIMIZEBOX | DS_MODALFRAME;
    Main.ExStyle = WS_EX_TOOLWINDOW;
    Main.CX = 310;
    Main.CY = 150;
    Main.Caption = "DIALOG";
    Main.Items = {
        {"BUTTON", "Kill", IdTerminate, Child | WS_TABSTOP | BS_FLAT, 0, 4, 128, 50, 14},
        {"BUTTON", "OK", IdOK, Child | WS_TABSTOP | BS_DEFPUSHBUTTON | BS_FLAT, 0, 130, 128, 50, 14},
        {"BUTTON", "Details", IdDetails, Child | WS_TABSTOP | BS_FLAT, 0, 256, 128, 50, 14},
        {"STATIC", "Text", IdText, Child | SS_CENTER, 0, 32, 4, 270, 20},
        {"SysTabControl32", "", IdTabs, Child | WS_TABSTOP, 0, 4, 28, 300, 90},
        {"STATIC", "", IdLine, Child | SS_ETCHEDHORZ, 0, 4, 124, 300, 1},
        {"BUTTON", "Send an email to the program author", IdSend,
            Child | WS_TABSTOP | BS_AUTOCHECKBOX | BS_FLAT, 0, 4, 146, 150, 10},
        {"BUTTON", "Attach a screenshot", IdScreenshot,
            Child | WS_TABSTOP | BS_AUTOCHECKBOX | BS_FLAT, 0, 16, 156, 150, 10},
        {"BUTTON", "Copy to clipboard", IdCopy,
            Child | WS_TABSTOP | BS_AUTOCHECKBOX | BS_LEFTTEXT | BS_RIGHT | BS_FLAT, 0, 156, 146, 150, 10},
    };
    RegisterDialogTemplate("EL_DIALOG", Main);

    DialogTemplate Request;
    Request.Style = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_CENTER | DS_MODALFRAME;
    Request.ExStyle = WS_EX_TOOLWINDOW;
    Request.CX = 316;
    // Client pixels for the label, the 187-pixel edit box and the button
    // below it (the label's own height is added at start).
    Request.CY = 167;
    Request.Caption = "Request.";
    Request.Items = {
        {"STATIC", "Please describe the steps to reproduce the error:", IdRequestLabel, Child, 0,
            7, 6, 302, 8},
        {"EDIT", "", IdRequestEdit,
            Child | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN, 0, 7, 16, 302, 115},
        {"BUTTON", "OK", IdOK, Child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 259, 136, 50, 14},
    };
    RegisterDialogTemplate("EL_REQUEST", Request);

    DialogTemplate Server;
    Server.Style = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_CENTER | DS_MODALFRAME;
    Server.ExStyle = WS_EX_TOOLWINDOW;
    Server.CX = 200;
    Server.CY = 40;
    Server.Caption = "SMTP sending...";
    Server.Items = {
        {"msctls_progress32", "", IdServerBar, Child, 0, 7, 22, 186, 10},
        {"STATIC", "Static", IdServerText, Child, 0, 7, 7, 186, 10},
    };
    RegisterDialogTemplate("EL_SERVER", Server);
}

}  // namespace

// ---- public -------------------------------------------------------------------------------

ReportDialogValues& DialogValues()
{
    // Like the window state, allocated once and never freed so it outlives static destruction.
    static ReportDialogValues* V = new ReportDialogValues;
    return *V;
}

void SetDialogOptions(const TRazuroModuleOptions* Options)
{
    gOptions = Options;
}

const TRazuroModuleOptions& DialogOptions()
{
    // Used when SetDialogOptions was never called or was given null.
    static const TRazuroModuleOptions* Defaults = new TRazuroModuleOptions;
    return gOptions ? *gOptions : *Defaults;
}

int AutoCloseCounter()
{
    return WS().AutoCloseCount;
}

DialogShownParts ShownPartsFor(const TRazuroModuleOptions& O, bool IsRepeatedError)
{
    DialogShownParts P;
    // The send box shows when any send mode is set, except for a repeated error; the screenshot
    // box needs bit 0x10 of SendOptions and a shown send box.
    P.SendShown = (O.EmailSendMode != 0 || O.WebSendMode != 0) && !IsRepeatedError;
    P.ScreenshotShown = (O.SendOptions & 0x10) && P.SendShown;
    P.CopyShown = O.ExceptionDialogOptions & 0x08;
    P.LinkShown = !Trim(O.SupportURL).IsEmpty();
    // Extra height: 0 with nothing shown, 34 for two rows (send with screenshot, or copy with link
    // on the next row), 20 for one row.
    if (!P.SendShown && !P.ScreenshotShown && !P.CopyShown && !P.LinkShown)
        P.ExtraHeight = 0;
    else if ((P.SendShown && P.ScreenshotShown) || (P.CopyShown && P.LinkShown))
        P.ExtraHeight = 34;
    else
        P.ExtraHeight = 20;
    return P;
}

CompactTextSize CompactTextFor(const AnsiString& Message, const AnsiString& ButtonLine, int FrameX,
    const TextMeasure& Measure)
{
    // L is the widest text a 640-pixel window can hold after the frame and margins; with frame 4
    // it is 640 - 66 = 574.
    const int B = (FrameX - 1) * 2 + 60;
    const int L = 640 - B;
    std::vector<AnsiString> Lines = SplitCrLfLines(Message);
    Lines.push_back(ButtonLine);
    int Widest = 0;
    int Height = 0;
    for (const AnsiString& Line : Lines) {
        const TSize E = Measure(Line.IsEmpty() ? AnsiString(" ") : Line);
        // A line widens the text only when its raw width exceeds the width so far, which already
        // includes the 16-pixel margin.
        if (E.cx > Widest) {
            Widest = E.cx + 16;
            if (Widest > L) {
                // A too-wide line adds a row for each further L pixels: width 616 against L 574
                // adds one row, and the width is capped at 574.
                Height += ((Widest - L) / L + 1) * E.cy;
                Widest = L;
            }
        }
        Height += E.cy;
    }
    CompactTextSize R;
    R.Width = Widest;
    R.Height = Height;
    // The window never gets narrower than 250 pixels.
    R.WindowWidth = std::max(Widest + B, 250);
    return R;
}

std::vector<int> DialogTabTexts(Byte LogOptions, bool HasCustomData)
{
    // The first two tab texts are always there; the modules, CPU and custom-data tabs follow only
    // when their bit or data is present.
    std::vector<int> Texts = {4, 6};
    if (LogOptions & 0x10)
        Texts.push_back(8);
    if (LogOptions & 0x20)
        Texts.push_back(10);
    if (HasCustomData)
        Texts.push_back(12);
    return Texts;
}

int StartPageFor(Byte DialogStyle, bool HasCustomData)
{
    // Style 4 selects the custom-data page; without custom data that page does not exist, so page
    // 0 is used.
    if (!HasCustomData && DialogStyle == 4)
        return 0;
    return DialogStyle & 0x7F;
}

int TabOfPage(int Page, bool HasModules, bool HasCPU)
{
    // Each missing tab before the page shifts it left: with no modules tab, page 3 is tab 2; with
    // neither, page 4 is tab 2.
    int Tab = Page;
    if (Tab > 1 && !HasModules)
        --Tab;
    if (Tab > 2 && !HasCPU)
        --Tab;
    return Tab;
}

int PageOfTab(int Tab, bool HasModules, bool HasCPU)
{
    // The inverse of TabOfPage, found by searching the five pages and skipping missing ones; an
    // unknown tab gives page 0.
    for (int Page = 0; Page <= 4; ++Page)
        if ((Page != 2 || HasModules) && (Page != 3 || HasCPU) && TabOfPage(Page, HasModules, HasCPU) == Tab)
            return Page;
    return 0;
}

DialogPlacement LoadDialogPlacement(int ScreenWidth, int ScreenHeight, int ExtraHeight)
{
    auto Read = [](const char* Key, int Default) {
        // A missing or non-numeric value gives the default.
        return StrToIntDef(ReadIniText("Coordinates", Key, IntToStr(Default)), Default);
    };
    DialogPlacement P;
    P.Width = Read("Width", 745);
    P.Height = Read("Height", 468);
    P.Left = Read("Left", (ScreenWidth - P.Width) / 2);
    // By default the window is centred with its extra height: screen 1024 by 768, extra 34 gives
    // Left 139 and Top 133.
    P.Top = Read("Top", (ScreenHeight - (P.Height + ExtraHeight)) / 2);
    P.WindowsState = Read("WindowsState", 1);
    // A window reaching past the right or bottom edge is moved back on screen, and then no further
    // than the top-left corner.
    if (P.Top + P.Height > ScreenHeight)
        P.Top = ScreenHeight - (P.Height + ExtraHeight);
    if (P.Left + P.Width > ScreenWidth)
        P.Left = ScreenWidth - P.Width;
    P.Left = std::max(P.Left, 0);
    P.Top = std::max(P.Top, 0);
    return P;
}

void SaveDialogPlacement(const DialogPlacement& P, int ExtraHeight)
{
    // Size and position are written only for the normal state, so a maximized or minimized window
    // keeps the last normal rectangle in the file.
    if (P.WindowsState == 1) {
        WriteIniText("Coordinates", "Width", IntToStr(P.Width));
        WriteIniText("Coordinates", "Height", IntToStr(P.Height - ExtraHeight));
        WriteIniText("Coordinates", "Left", IntToStr(P.Left));
        WriteIniText("Coordinates", "Top", IntToStr(P.Top));
    }
    WriteIniText("Coordinates", "WindowsState", IntToStr(P.WindowsState));
}

TerminateQuestion SetTerminateQuestion(TerminateQuestion Ask)
{
    // Returns the previous question so a caller can put it back.
    const TerminateQuestion Old = gTerminateQuestion;
    gTerminateQuestion = Ask;
    return Old;
}

bool ShowExceptionDialog()
{
    RegisterTemplates();
    MessageBeep(MB_ICONHAND);
    WS().KeptWindow = nullptr;
    ReportDialogValues& V = DialogValues();
    // Each pass clears the terminate choice and paint flag; the loop repeats only when terminate
    // was chosen and the question answered no.
    for (;;) {
        V.TerminateChosen = false;
        WS().WasPainted = false;
        DialogBoxParam(0, "EL_Dialog", nullptr, &MainDialogProc, 0);
        // A window that could not be shown: the message at least.
        if (!WS().WasPainted)
            MessageBox(nullptr, V.ExceptionMessageText, Text(2),
                MB_ICONHAND | MB_TASKMODAL | MB_TOPMOST | MB_SERVICE_NOTIFICATION);
        // Without a question installed, a terminate choice is taken at once.
        if (!V.TerminateChosen || !gTerminateQuestion || gTerminateQuestion())
            break;
    }
    // False tells the caller the report was only shown as a message box.
    return WS().WasPainted;
}

void ShowReproduceRequest()
{
    const TRazuroModuleOptions& O = DialogOptions();
    const ReportDialogValues& V = DialogValues();
    // The request needs bit 0x02 of LogOptions, a new error and a report that goes somewhere: sent
    // or saved to the log file.
    if (!(O.LogOptions & 0x02) || V.IsRepeatedError || !(V.SendChosen || O.SaveLogFile))
        return;
    RegisterTemplates();
    DialogBoxParam(0, "EL_Request", nullptr, &RequestDialogProc, 0);
}

HWND StartSendDialog()
{
    const TRazuroModuleOptions& O = DialogOptions();
    WS().SendWindow = nullptr;
    // Bit 0x01 of SendOptions and at least one send mode are needed; otherwise no window is made
    // and null is returned.
    if (!(O.SendOptions & 0x01) || (O.EmailSendMode == 0 && O.WebSendMode == 0))
        return nullptr;
    RegisterTemplates();
    return CreateDialogParam(0, "EL_Server", nullptr, &SendDialogProc, 0);
}

void CloseSendDialog()
{
    // SendWindow is cleared here as well as in WM_DESTROY so a second call does nothing.
    if (HWND Wnd = WS().SendWindow)
        DestroyDialog(Wnd);
    WS().SendWindow = nullptr;
}

HWND SendDialogWindow()
{
    return WS().SendWindow;
}

void AddReportSection(int Kind, const AnsiString& Title, const AnsiString& Section)
{
    // Empty text adds no section.
    if (Section.IsEmpty())
        return;
    ReportDialogValues& V = DialogValues();
    // In the log's item form, section Kind with one field: blank lines the
    // user typed become "." there, so they never part the report in the
    // log (reports are parted by blank lines).
    TLogItem Log(Kind - 1);
    Log.AddSection(Title);
    Log.AddLine(Title, Section);
    AnsiString Item;
    Log.Format(Item);
    // A blank line parts it from the section after it, as the report's
    // sections are parted.
    Item += "\r\n\r\n";
    // After the General section and the blank line that closes it.
    const int Position = std::min(V.GeneralSectionText.Length() + 2, V.FullReportText.Length());
    // The General section grows by the inserted item, so a later AddReportSection places its
    // section after this one.
    const int OldLength = V.GeneralSectionText.Length();
    V.FullReportText = V.FullReportText.SubString(1, Position) + Item +
                       V.FullReportText.SubString(Position + 1, V.FullReportText.Length());
    V.GeneralSectionText = V.FullReportText.SubString(1, OldLength + Item.Length());
}

void PaintOwnCaptionOn(HDC DC, const TRect& Window, bool Active, bool Detailed, int CaptionHeight,
    const AnsiString& Caption, HFONT Font)
{
    // The frame sizes less one pixel are the border painted around the window's edge.
    const int FX = GetSystemMetrics(SM_CXFRAME) - 1;
    const int FY = GetSystemMetrics(SM_CYFRAME) - 1;
    const TRect W0 = Rect(0, 0, Window.Width(), Window.Height());
    const TRect Inner = Rect(W0.Left + FX, W0.Top + FY, W0.Right - FX, W0.Bottom - FY);
    TRect Cap = Rect(W0.Left + FX + 1, W0.Top + FY + 1, W0.Right - FX - 1, 0);
    Cap.Bottom = Cap.Top + CaptionHeight - 1;
    TRect CaptionFrame = Inner;
    CaptionFrame.Bottom = Cap.Bottom + 1;
    const COLORREF Start = Active ? RGB(130, 155, 194) : RGB(151, 151, 151);
    const COLORREF Outer = Active ? 0x404040 : 0x303030;
    const COLORREF InnerColour = Active ? 0x808080 : 0x606060;
    double R = GetRValue(Start), G = GetGValue(Start), B = GetBValue(Start);
    TRect Band = Cap;
    // One band for every 5 pixels of caption, each 4 % darker and 2 pixels smaller top and bottom:
    // with height 20, red goes 125, 120, 115, 110.
    for (int I = 0; I < CaptionHeight / 5; ++I) {
        R = std::min(255.0, std::round(R * 0.96));
        G = std::min(255.0, std::round(G * 0.96));
        B = std::min(255.0, std::round(B * 0.96));
        HBRUSH Brush = CreateSolidBrush(RGB(int(R), int(G), int(B)));
        FillRect(DC, Band, Brush);
        DeleteObject(Brush);
        Band.Top += 2;
        Band.Bottom -= 2;
    }
    HBRUSH OuterBrush = CreateSolidBrush(Outer);
    HBRUSH InnerBrush = CreateSolidBrush(InnerColour);
    // The detailed window frames both the caption and the whole inner area; the compact one frames
    // only the caption, one pixel shorter.
    FrameRect(DC, W0, OuterBrush);
    if (Detailed) {
        FrameRect(DC, CaptionFrame, OuterBrush);
        FrameRect(DC, Inner, OuterBrush);
    } else {
        TRect Higher = CaptionFrame;
        --Higher.Bottom;
        FrameRect(DC, Higher, OuterBrush);
    }
    FillRect(DC, Rect(W0.Left + 1, W0.Top + 1, Inner.Left, W0.Bottom - 1), InnerBrush);
    FillRect(DC, Rect(W0.Left + 1, W0.Top + 1, W0.Right - 1, Inner.Top), InnerBrush);
    FillRect(DC, Rect(W0.Left + 1, Inner.Bottom, W0.Right - 1, W0.Bottom - 1), InnerBrush);
    FillRect(DC, Rect(Inner.Right, W0.Top + 1, W0.Right - 1, W0.Bottom - 1), InnerBrush);
    DeleteObject(OuterBrush);
    DeleteObject(InnerBrush);
    HGDIOBJ Old = SelectObject(DC, Font);
    SetBkMode(DC, TRANSPARENT);
    // The text rectangle starts one pixel above the caption band.
    TRect T = Cap;
    --T.Top;
    // The active caption draws a dark copy one pixel further right first, then white text over it,
    // giving a shadow; the inactive one draws light grey text only.
    if (Active) {
        SetTextColor(DC, 0x222222);
        TRect Shadow = T;
        Shadow.Left += 5;
        DrawText(DC, Caption, Shadow, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SetTextColor(DC, RGB(255, 255, 255));
    } else {
        SetTextColor(DC, 0xE0E0E0);
    }
    T.Left += 4;
    DrawText(DC, Caption, T, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(DC, Old);
}
