#pragma once
// Message boxes: OK, OK/Cancel, Yes/No (/Cancel), Retry/Cancel with the information,
// question, warning and error icons and the second button as default on request; the result
// is the pressed button's id (IDOK, IDCANCEL, IDYES, IDNO, ...). Callable from any thread: a
// worker waits while the GUI thread shows the box. Where no windows run, the text goes to the
// message log (SetMessageLog) and the default button's id is returned.
#include <functional>
#include <string>

#include "platform/WindowMessages.h"

class QMessageBox;

namespace ui {

class Window;

// owner 0: no owner.
int MessageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption, unsigned flags);
// The application's main window when it is shown, else the active window, else none.
WindowHandle SafeOwner();
// The button a box with these flags returns when nobody can answer it.
int DefaultButton(unsigned flags);

// Where the texts of boxes that cannot be shown ("<caption>: <text>") and the layer's own
// faults (a dialog that cannot be built) go; nowhere by default.
void SetMessageLog(std::function<void(const std::wstring& line)> log);
void LogMessage(const std::wstring& line);

// A box whose QMessageBox the caller may adjust (caption, timers) before it runs; the same
// threading and fallbacks as MessageBox. The setup runs on the GUI thread.
int RunMessageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption, unsigned flags,
                  const std::function<void(QMessageBox&)>& setup);

} // namespace ui
