#pragma once
// The numbered window messages, notification codes, styles and results of the window layer.
// The values are fixed: messages travel between threads and processes and sit in settings.
#include <cstdint>

namespace ui {

using WindowHandle = std::uintptr_t; // 0 is no window; handles are never reused

// Window messages.
inline constexpr unsigned WM_NULL = 0;
inline constexpr unsigned WM_CREATE = 1;
inline constexpr unsigned WM_DESTROY = 2;
inline constexpr unsigned WM_SIZE = 5;
inline constexpr unsigned WM_SETTEXT = 12; // lParam: const wchar_t*
inline constexpr unsigned WM_PAINT = 15;   // wParam: the QPainter* of the paint event
inline constexpr unsigned WM_CLOSE = 16;
inline constexpr unsigned WM_QUIT = 18;
inline constexpr unsigned WM_ERASEBKGND = 20;
inline constexpr unsigned WM_SETCURSOR = 32;
inline constexpr unsigned WM_NOTIFY = 78; // lParam: const NotifyHeader*
inline constexpr unsigned WM_NCLBUTTONDOWN = 161;
inline constexpr unsigned WM_NCRBUTTONDOWN = 164;
inline constexpr unsigned WM_NCMBUTTONDOWN = 167;
inline constexpr unsigned WM_KEYDOWN = 256; // wParam: virtual key
inline constexpr unsigned WM_SYSKEYDOWN = 260;
inline constexpr unsigned WM_INITDIALOG = 272;
inline constexpr unsigned WM_COMMAND = 273; // wParam: MakeWParam(id, code), lParam: sender handle
inline constexpr unsigned WM_SYSCOMMAND = 274;
inline constexpr unsigned WM_TIMER = 275; // wParam: timer id
inline constexpr unsigned WM_INITMENUPOPUP = 279; // wParam: Menu*
inline constexpr unsigned CB_ADDSTRING = 323;      // lParam: const wchar_t*
inline constexpr unsigned WM_MOUSEMOVE = 512;      // lParam: MakeLParam(x, y), client coordinates
inline constexpr unsigned WM_LBUTTONDOWN = 513;
inline constexpr unsigned WM_LBUTTONUP = 514;
inline constexpr unsigned WM_LBUTTONDBLCLK = 515;
inline constexpr unsigned WM_RBUTTONDOWN = 516;
inline constexpr unsigned WM_RBUTTONUP = 517;
inline constexpr unsigned WM_MBUTTONDOWN = 519;
inline constexpr unsigned WM_USER = 1024;
inline constexpr unsigned WM_TRAY_NOTIFY = 1134; // wParam: icon id, lParam: mouse message
inline constexpr unsigned WM_EXIT_APP = 2023;
inline constexpr unsigned WM_APP = 0x8000;
inline constexpr unsigned WM_SERVICES_STATE = 33767; // lParam: tick count while running, 0 stopped

// System commands (WM_SYSCOMMAND wParam).
inline constexpr unsigned SC_SIZE = 0xF000;
inline constexpr unsigned SC_MOVE = 0xF010;
inline constexpr unsigned SC_MINIMIZE = 0xF020;
inline constexpr unsigned SC_MAXIMIZE = 0xF030;
inline constexpr unsigned SC_CLOSE = 0xF060;
inline constexpr unsigned SC_RESTORE = 0xF120;
inline constexpr unsigned SC_TASKLIST = 0xF130;

// WM_SIZE kinds.
inline constexpr unsigned SIZE_RESTORED = 0;
inline constexpr unsigned SIZE_MINIMIZED = 1;
inline constexpr unsigned SIZE_MAXIMIZED = 2;

// Mouse-key flags of mouse messages.
inline constexpr unsigned MK_LBUTTON = 1;
inline constexpr unsigned MK_RBUTTON = 2;
inline constexpr unsigned MK_MBUTTON = 0x10;

// Virtual keys (letters and digits are their upper-case ASCII codes).
inline constexpr unsigned VK_BACK = 0x08;
inline constexpr unsigned VK_TAB = 0x09;
inline constexpr unsigned VK_RETURN = 0x0D;
inline constexpr unsigned VK_ESCAPE = 0x1B;
inline constexpr unsigned VK_SPACE = 0x20;
inline constexpr unsigned VK_LEFT = 0x25;
inline constexpr unsigned VK_UP = 0x26;
inline constexpr unsigned VK_RIGHT = 0x27;
inline constexpr unsigned VK_DOWN = 0x28;
inline constexpr unsigned VK_DELETE = 0x2E;
inline constexpr unsigned VK_F1 = 0x70;

// Notification codes of WM_COMMAND (high word of wParam).
inline constexpr unsigned BN_CLICKED = 0;
inline constexpr unsigned STN_CLICKED = 0;
inline constexpr unsigned CBN_SELCHANGE = 1;
inline constexpr unsigned EN_SETFOCUS = 0x100;
inline constexpr unsigned EN_KILLFOCUS = 0x200;
inline constexpr unsigned EN_CHANGE = 0x300;

// Notification codes of WM_NOTIFY.
inline constexpr int NM_CLICK = -2;
inline constexpr int NM_DBLCLK = -3;
inline constexpr int NM_RCLICK = -5;
inline constexpr int LVN_ITEMCHANGED = -101;
inline constexpr int LVN_COLUMNCLICK = -108;
inline constexpr int LVN_BEGINDRAG = -109;
inline constexpr int TVN_SELCHANGED = -402;
inline constexpr int TCN_SELCHANGE = -551;
inline constexpr int DTN_DATETIMECHANGE = -759;
inline constexpr int SPLITTER_MOVED = 1025;

struct NotifyHeader {
    WindowHandle sender = 0;
    std::uintptr_t id = 0;
    int code = 0;
};

// A list-view notification: the row and column concerned (-1 for none, e.g. a click on empty space).
struct ListNotify {
    NotifyHeader header;
    int row = -1;
    int column = -1;
};

struct SplitterNotify {
    NotifyHeader header;
    std::int32_t delta = 0;
};

// Window styles (the layer honours the bits it names).
inline constexpr std::uint32_t WS_POPUP = 0x80000000u;
inline constexpr std::uint32_t WS_CHILD = 0x40000000u;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000u;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000u;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000u;
inline constexpr std::uint32_t SS_NOTIFY = 0x100;
inline constexpr std::uint32_t SS_CENTER = 0x1;
inline constexpr std::uint32_t SS_RIGHT = 0x2;
inline constexpr std::uint32_t SS_ENDELLIPSIS = 0x4000;
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x1;
inline constexpr std::uint32_t ES_MULTILINE = 0x4;
inline constexpr std::uint32_t ES_PASSWORD = 0x20;
inline constexpr std::uint32_t ES_READONLY = 0x800;
inline constexpr std::uint32_t ES_WANTRETURN = 0x1000;
inline constexpr std::uint32_t ES_NUMBER = 0x2000;
inline constexpr std::uint32_t CBS_SORT = 0x100;
inline constexpr std::uint32_t LVS_SINGLESEL = 0x4;
inline constexpr std::uint32_t LVS_SHOWSELALWAYS = 0x8;
inline constexpr std::uint32_t DS_MODALFRAME = 0x80;
inline constexpr std::uint32_t DS_CENTER = 0x800;
// Extended styles.
inline constexpr std::uint32_t WS_EX_TOPMOST = 0x8;
inline constexpr std::uint32_t WS_EX_TOOLWINDOW = 0x80;

// Dialog and message-box results.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Message-box flags.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_SETFOREGROUND = 0x10000;
inline constexpr unsigned MB_TOPMOST = 0x40000;

constexpr std::uintptr_t MakeWParam(unsigned low, unsigned high)
{
    return (static_cast<std::uintptr_t>(high & 0xFFFF) << 16) | (low & 0xFFFF);
}
constexpr std::intptr_t MakeLParam(int low, int high)
{
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(high & 0xFFFF) << 16) |
                                      static_cast<std::uint32_t>(low & 0xFFFF));
}
constexpr unsigned LoWord(std::uintptr_t value) { return static_cast<unsigned>(value & 0xFFFF); }
constexpr unsigned HiWord(std::uintptr_t value) { return static_cast<unsigned>((value >> 16) & 0xFFFF); }
// Signed coordinates of a mouse message.
constexpr int PointX(std::intptr_t value) { return static_cast<std::int16_t>(value & 0xFFFF); }
constexpr int PointY(std::intptr_t value) { return static_cast<std::int16_t>((value >> 16) & 0xFFFF); }

} // namespace ui
