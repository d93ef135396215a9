/*
 * Shows message boxes on the GUI thread, turning the flags into Qt buttons, icon and default
 * button, and the pressed button back into an id. Each request is first recorded in the seam
 * state, where a queued answer ends it at once. Without an application object the text is logged
 * and the default button's id returned. On the GUI thread the box runs directly; a call from
 * another thread queues it there and waits for the result. The seam state and the message log each
 * have their own mutex.
 */
#include "platform/ui/MessageBox.h"

#include <deque>
#include <future>
#include <mutex>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ui/Application.h"
#include "platform/ui/TestSeam.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

// Answers are used up first in, first out: with IDYES and then IDNO queued, the next box gets
// IDYES and the one after it IDNO. The lock covers all the fields, since boxes may be asked for
// from several threads.
struct Seam {
    std::mutex lock;
    std::deque<int> answers;
    seam::MessageBoxRecord last;
    int count = 0;
};

Seam& seamState()
{
    static Seam state;
    return state;
}

struct MessageLog {
    std::mutex lock;
    std::function<void(const std::wstring&)> log;
};

MessageLog& messageLog()
{
    static MessageLog state;
    return state;
}


// A type not listed gets a lone OK. Keep the cases in step with orderOf, because the default
// button taken from there must be one the box has.
QMessageBox::StandardButtons buttonsOf(unsigned flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
    case MB_RETRYCANCEL: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon iconOf(unsigned flags)
{
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int idOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Ignore: return IDIGNORE;
    default: return 0;
    }
}

// The buttons in the order the flags name them.
std::vector<QMessageBox::StandardButton> orderOf(unsigned flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {QMessageBox::Ok, QMessageBox::Cancel};
    case MB_YESNOCANCEL: return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case MB_YESNO: return {QMessageBox::Yes, QMessageBox::No};
    case MB_RETRYCANCEL: return {QMessageBox::Retry, QMessageBox::Cancel};
    default: return {QMessageBox::Ok};
    }
}

// The index is capped at the last button, so asking beyond the row still gives a valid one:
// MB_YESNO with MB_DEFBUTTON3 starts at index 2, is capped to 1 and gives No.
QMessageBox::StandardButton defaultOf(unsigned flags)
{
    const auto order = orderOf(flags);
    size_t index = (flags & MB_DEFBUTTON3) ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
    return order[std::min(index, order.size() - 1)];
}

int showBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption, unsigned flags,
            const std::function<void(QMessageBox&)>& setup)
{
    Window* window = FromHandle(owner);
    QMessageBox box(iconOf(flags), QString::fromStdWString(caption), QString::fromStdWString(text), buttonsOf(flags),
                    window ? window->Widget() : nullptr);
    box.setDefaultButton(defaultOf(flags));
    if (flags & MB_TOPMOST)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Over a lock screen, which no managed window can come above.
    if (Window::AnyCoverShown())
        box.setWindowFlags(box.windowFlags() | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
    // Runs after the flags are applied, so what the setup changes wins over them.
    if (setup)
        setup(box);
    // raise and activateWindow need a shown window, so the box is shown before exec starts its
    // modal loop.
    if (flags & MB_SETFOREGROUND) {
        box.show();
        box.raise();
        box.activateWindow();
    }
    const int code = box.exec();
    // A button added by the setup that is not a standard one gives 0.
    if (QAbstractButton* clicked = box.clickedButton())
        return idOf(box.standardButton(clicked));
    // Closed by code with a result of its own (a button id).
    return code > 0 ? code : DefaultButton(flags);
}

} // namespace

int DefaultButton(unsigned flags)
{
    return idOf(defaultOf(flags));
}

WindowHandle SafeOwner()
{
    if (Application* app = Application::Instance()) {
        if (Window* main = app->MainWindow(); main && main->IsWindowVisible())
            return main->Handle();
    }
    if (QWidget* active = QApplication::activeWindow()) {
        if (Window* window = Window::FromWidget(active))
            return window->Handle();
    }
    return 0;
}

void LogMessage(const std::wstring& line)
{
    MessageLog& state = messageLog();
    // The log function runs under this lock, so lines arrive one at a time, and it must not call
    // LogMessage or SetMessageLog itself: the mutex is not recursive.
    std::lock_guard guard(state.lock);
    if (state.log)
        state.log(line);
}

void SetMessageLog(std::function<void(const std::wstring& line)> log)
{
    MessageLog& state = messageLog();
    std::lock_guard guard(state.lock);
    state.log = std::move(log);
}

int RunMessageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption, unsigned flags,
                  const std::function<void(QMessageBox&)>& setup)
{
    {
        // The lock ends with this block. Held while a box runs, it would stall other threads'
        // boxes until the user answers.
        Seam& seam = seamState();
        std::lock_guard guard(seam.lock);
        seam.last = {text, caption, flags};
        ++seam.count;
        // The queued value is returned without a check that the box has such a button; nothing is
        // shown or logged, and the setup does not run.
        if (!seam.answers.empty()) {
            const int answer = seam.answers.front();
            seam.answers.pop_front();
            return answer;
        }
    }
    if (!qApp) {
        LogMessage(caption + L": " + text);
        return DefaultButton(flags);
    }
    if (Application::IsGuiThread())
        return showBox(owner, text, caption, flags, setup);
    // The lambda below holds its own copies of the texts, the flags and the setup, and shares the
    // promise with the waiting thread.
    auto result = std::make_shared<std::promise<int>>();
    auto answer = result->get_future();
    QMetaObject::invokeMethod(
        qApp, [=] { result->set_value(showBox(owner, text, caption, flags, setup)); }, Qt::QueuedConnection);
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return DefaultButton(flags); // the application ended before the box could show
    }
}

int MessageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption, unsigned flags)
{
    return RunMessageBox(owner, text, caption, flags, {});
}

namespace seam {

void AnswerNextMessageBox(int answer)
{
    Seam& seam = seamState();
    std::lock_guard guard(seam.lock);
    seam.answers.push_back(answer);
}

MessageBoxRecord LastMessageBox()
{
    Seam& seam = seamState();
    std::lock_guard guard(seam.lock);
    return seam.last;
}

// Never reset, so the boxes of one step are the difference of two counts.
int MessageBoxCount()
{
    Seam& seam = seamState();
    std::lock_guard guard(seam.lock);
    return seam.count;
}

} // namespace seam
} // namespace ui
