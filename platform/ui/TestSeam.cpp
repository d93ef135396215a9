/*
 * Drives live windows from test code by sending Qt input to the widgets behind a dialog's
 * controls, and captures windows as PNG files. A control id leads through GetDlgItem to a Window,
 * in which FindWidget picks the Qt widget of the wanted class; ControlWidget adds the checks that
 * throw. Mouse events are sent synchronously, so their handlers have run when the call returns,
 * while WaitFor and Grab process pending events. The driving and grabbing calls belong on the GUI
 * thread, after EnsureApplication.
 */
#include "platform/ui/TestSeam.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTimer>
#include <QWidget>

#include "platform/ui/Application.h"
#include "platform/ui/Dialog.h"

namespace ui::seam {

void EnsureApplication()
{
    // Qt needs argv to stay valid as long as the application object lives, hence static storage.
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt cannot tear an application down from exit handlers.
    static Application* app = nullptr;
    if (!Application::Instance())
        app = std::make_unique<Application>(1, argv).release();
    (void)app;
}

Dialog* FindDialog(int templateId)
{
    // Searched from the end, so the latest entry wins when one template is open twice.
    const auto dialogs = Dialog::AllDialogs();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
        if ((*it)->TemplateId() == templateId && (*it)->IsWindow())
            return *it;
    }
    return nullptr;
}

void RunSoon(std::function<void()> code)
{
    QTimer::singleShot(0, qApp, std::move(code));
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // The condition is tested before the clock: with timeoutMs 0, one that already holds returns
    // true without processing an event.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

namespace {

// The widget of the Qt class that is the control or inside it; of several (the pages of a list
// view's report and icon views), the one shown.
template <typename T>
T* FindWidget(Window* control)
{
    QWidget* widget = control ? control->Widget() : nullptr;
    if (auto* found = qobject_cast<T*>(widget))
        return found;
    if (!widget)
        return nullptr;
    // isHidden() asks for the child's own state and not its ancestors', so the current page is
    // found even while the dialog is off screen.
    const QList<T*> found = widget->findChildren<T*>();
    for (T* child : found) {
        if (!child->isHidden())
            return child;
    }
    return found.isEmpty() ? nullptr : found.front();
}

// The control's widget of the Qt class, enabled.
template <typename T>
T* ControlWidget(Dialog& dialog, int id, const char* what)
{
    Window* control = dialog.GetDlgItem(id);
    T* widget = FindWidget<T>(control);
    const std::string where = "dialog " + std::to_string(dialog.TemplateId()) + ", control " + std::to_string(id);
    if (!widget)
        throw std::logic_error(where + " is not " + what);
    // The widget found may be a disabled part of an enabled control, so both are asked. A null
    // control has thrown above, as it gives no widget.
    if (!widget->isEnabled() || !control->IsWindowEnabled())
        throw std::logic_error(where + " is disabled");
    return widget;
}

// button is the one that changed, held the set that is down afterwards: a press has the left
// button in both, a release has an empty held, a move names no button.
void SendMouse(QWidget* on, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), QPointF(on->mapToGlobal(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(on, &event);
}

void ClickAt(QWidget* on, QPoint at)
{
    SendMouse(on, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(on, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

} // namespace

void TypeInto(Dialog& dialog, int id, const std::wstring& text)
{
    if (FindWidget<QPlainTextEdit>(dialog.GetDlgItem(id))) {
        auto* edit = ControlWidget<QPlainTextEdit>(dialog, id, "an edit");
        edit->selectAll();
        edit->insertPlainText(QString::fromStdWString(text));
        return;
    }
    auto* edit = ControlWidget<QLineEdit>(dialog, id, "an edit");
    // Qt keeps a read-only field enabled, so ControlWidget lets it through and it is turned down
    // here.
    if (edit->isReadOnly())
        throw std::logic_error("dialog " + std::to_string(dialog.TemplateId()) + ", control " + std::to_string(id) +
                               " is read-only");
    edit->setFocus();
    edit->selectAll();
    // Replaces the selection and, unlike setText(), goes through the field's validator.
    edit->insert(QString::fromStdWString(text));
}

void Click(Dialog& dialog, int id)
{
    // click() on a disabled button does nothing; the throw in ControlWidget turns that into a
    // failing test.
    ControlWidget<QAbstractButton>(dialog, id, "a button")->click();
}

void ChooseItem(Dialog& dialog, int id, int index)
{
    const std::string where = "dialog " + std::to_string(dialog.TemplateId()) + ", control " + std::to_string(id);
    Window* control = dialog.GetDlgItem(id);
    // Tried before the item views, because a combo box's drop-down list is an item view too.
    if (auto* combo = FindWidget<QComboBox>(control)) {
        if (index < 0 || index >= combo->count())
            throw std::logic_error(where + " has no item " + std::to_string(index));
        combo->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a user's choice, so
        // handlers of a pick need it emitted here.
        emit combo->activated(index);
        return;
    }
    if (auto* tabs = FindWidget<QTabBar>(control)) {
        if (index < 0 || index >= tabs->count())
            throw std::logic_error(where + " has no tab " + std::to_string(index));
        ClickAt(tabs, tabs->tabRect(index).center());
        return;
    }
    auto* view = ControlWidget<QAbstractItemView>(dialog, id, "a combo box, tab control or list view");
    const QModelIndex row = view->model()->index(index, 0);
    if (!row.isValid())
        throw std::logic_error(where + " has no row " + std::to_string(index));
    // visualRect() is relative to the viewport and depends on the scroll position, so scrolling
    // comes first.
    view->scrollTo(row);
    ClickAt(view->viewport(), view->visualRect(row).center());
}

void ClickAt(Window& window, int x, int y)
{
    ClickAt(window.ClientWidget(), QPoint(x, y));
}

void DragFromTo(Window& window, int fromX, int fromY, int toX, int toY)
{
    // The drag is one move straight to the end point, with the left button in held so that the
    // window's mouse message carries MK_LBUTTON.
    QWidget* on = window.ClientWidget();
    SendMouse(on, QEvent::MouseButtonPress, QPoint(fromX, fromY), Qt::LeftButton, Qt::LeftButton);
    SendMouse(on, QEvent::MouseMove, QPoint(toX, toY), Qt::NoButton, Qt::LeftButton);
    SendMouse(on, QEvent::MouseButtonRelease, QPoint(toX, toY), Qt::LeftButton, Qt::NoButton);
}

QImage Grab(Window& window)
{
    // Widgets that layouts show later (buttons added to a shown bar) are shown first.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QWidget* widget = window.Widget();
    return widget ? widget->grab().toImage() : QImage();
}

bool SavePng(Window& window, const std::wstring& path)
{
    const QImage image = Grab(window);
    return !image.isNull() && image.save(QString::fromStdWString(path), "PNG");
}

namespace {

std::wstring ScreenshotPath(const std::string& name)
{
    // A variable that is set but empty counts as unset. The error_code overloads keep a failed
    // lookup or folder creation from throwing; the save then fails and the caller gets an empty
    // path.
    const char* folder = std::getenv("VANTREL_SCREENSHOTS");
    std::error_code error;
    // Beside the test program itself, also while a test runs it as if installed elsewhere.
    const std::filesystem::path where = folder && *folder
                                            ? std::filesystem::path(folder)
                                            : std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "screenshots";
    std::filesystem::create_directories(where, error);
    return (where / (name + ".png")).wstring();
}

} // namespace

std::wstring SaveScreenshot(Window& window, const std::string& name)
{
    const std::wstring path = ScreenshotPath(name);
    return SavePng(window, path) ? path : std::wstring();
}

bool WaitForPopupMenu(int timeoutMs)
{
    return WaitFor([] { return QApplication::activePopupWidget() != nullptr; }, timeoutMs);
}

std::wstring SavePopupMenuScreenshot(const std::string& name)
{
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup)
        return {};
    QCoreApplication::processEvents();
    const std::wstring path = ScreenshotPath(name);
    return popup->grab().toImage().save(QString::fromStdWString(path), "PNG") ? path : std::wstring();
}

void ClosePopupMenus()
{
    // Closing a sub-menu makes the menu below it the active popup, so the loop works outwards
    // until none is left.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

} // namespace ui::seam

// Sanitized test runs: fontconfig keeps its process-wide caches to the end on purpose.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its name, hence the C linkage; the rule covers leaks
    // with that library in their stack.
    return "leak:libfontconfig.so\n";
}
