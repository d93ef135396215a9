#pragma once
// Hooks for tests of windows: answer the next message boxes and popup menus, find dialogs,
// run code inside a modal loop and wait on conditions while the loop runs, grab a window.
#include <functional>
#include <string>

#include <QImage>

namespace ui {

class Dialog;
class Window;

namespace seam {

// The process's application for test programs, created at the first call.
void EnsureApplication();

// The next message box returns the answer without showing (any thread may ask for the box).
void AnswerNextMessageBox(int answer);
struct MessageBoxRecord {
    std::wstring text;
    std::wstring caption;
    unsigned flags = 0;
};
// The last box asked for (answered by the seam or shown).
MessageBoxRecord LastMessageBox();
int MessageBoxCount();

// The next popup menu returns this command (0: dismissed) after its command-update pass.
void ChooseNextPopupCommand(unsigned command);

// The newest live dialog built from the template id, or null.
Dialog* FindDialog(int templateId);

// Runs the code from a zero-time timer: inside DoModal's loop when called just before it.
void RunSoon(std::function<void()> code);

// Processes events until the condition holds or the time is up; the condition's last value.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

// Driving a dialog by control id as its user would; a control that is missing, of another
// kind or disabled throws std::logic_error (a test that types into a disabled edit is wrong).
// Types the text over the edit's whole text.
void TypeInto(Dialog& dialog, int id, const std::wstring& text);
// Clicks the button (or check box, radio button).
void Click(Dialog& dialog, int id);
// Picks the item of a combo box, a tab of a tab control or a row of a list view.
void ChooseItem(Dialog& dialog, int id, int index);

// A left-button press and release at a point of the window's client area, and a drag from one
// point to another.
void ClickAt(Window& window, int x, int y);
void DragFromTo(Window& window, int fromX, int fromY, int toX, int toY);

QImage Grab(Window& window);
bool SavePng(Window& window, const std::wstring& path);
// Saves the window as <name>.png in the screenshot folder (VANTREL_SCREENSHOTS, else the folder
// "screenshots" beside the test program) and returns the file's path; empty when not saved.
std::wstring SaveScreenshot(Window& window, const std::string& name);

// A popup menu shown for real (no choice prepared): waits until it is open, saves the open
// popup (the last sub-menu opened) the same way, closes every open popup.
bool WaitForPopupMenu(int timeoutMs = 10000);
std::wstring SavePopupMenuScreenshot(const std::string& name);
void ClosePopupMenus();

} // namespace seam
} // namespace ui
