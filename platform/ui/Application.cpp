#include "platform/ui/Application.h"

#include <clocale>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>

#include "platform/ui/Window.h"

namespace ui {

namespace {

Application* g_instance = nullptr;

// Metric-compatible faces for the fonts the templates name.
void substituteFonts()
{
    const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    for (const char* face : {"MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Arial", "Tahoma", "Segoe UI",
                             "Microsoft Sans Serif"})
        QFont::insertSubstitutions(QString::fromLatin1(face), sans);
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
    QFont::insertSubstitutions(QStringLiteral("Courier New"),
                               {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
}

// The mouse message of a button press (client or frame), 0 for other buttons.
unsigned pressMessage(const QMouseEvent& event)
{
    const bool frame = event.type() == QEvent::NonClientAreaMouseButtonPress;
    switch (event.button()) {
    case Qt::LeftButton: return frame ? WM_NCLBUTTONDOWN : WM_LBUTTONDOWN;
    case Qt::RightButton: return frame ? WM_NCRBUTTONDOWN : WM_RBUTTONDOWN;
    case Qt::MiddleButton: return frame ? WM_NCMBUTTONDOWN : WM_MBUTTONDOWN;
    default: return 0;
    }
}

} // namespace

// Offers key and button presses to the program's filter and to the windows around the target.
class Application::InputFilter : public QObject {
public:
    MessageFilter filter;

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        unsigned msg = 0;
        uintptr_t wParam = 0;
        intptr_t lParam = 0;
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            wParam = VirtualKeyOf(*key);
            msg = key->modifiers() & Qt::AltModifier ? WM_SYSKEYDOWN : WM_KEYDOWN;
            if (wParam == 0)
                return false;
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            msg = pressMessage(*mouse);
            const QPoint at = mouse->position().toPoint();
            lParam = MakeLParam(at.x(), at.y());
            if (msg == 0)
                return false;
            break;
        }
        default: return false;
        }
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (!widget)
            return false;
        // An input that a child ignored reaches its parent again (a mouse press as a new event with
        // the same screen point): offer it once.
        QPoint global;
        if (event->type() != QEvent::KeyPress)
            global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        const Signature signature{msg, wParam, global, static_cast<QInputEvent*>(event)->timestamp()};
        if (signature == last_ && lastReceiver_ && widget->isAncestorOf(lastReceiver_))
            return false;
        last_ = signature;
        lastReceiver_ = widget;
        Window* target = nullptr;
        // A top-level of Qt's own on the way up: a file or colour dialog, a message box, a menu.
        bool ownTopLevel = false;
        for (QWidget* up = widget; up && !target; up = up->parentWidget()) {
            target = Window::FromWidget(up);
            ownTopLevel = ownTopLevel || (!target && up->isWindow());
        }
        if (!target)
            return false;
        const WindowHandle handle = target->Handle();
        if (filter && filter(*target, msg, wParam, lParam))
            return true;
        // Such a window keeps its input: the window it opened over must not take its Return or Escape.
        if (ownTopLevel)
            return false;
        std::vector<WindowHandle> chain;
        for (Window* window = target; window; window = window->GetParent())
            chain.push_back(window->Handle());
        for (const WindowHandle around : chain) {
            Window* current = FromHandle(handle);
            if (!current)
                return true; // the target went away while the input was offered
            Window* window = FromHandle(around);
            if (window && window->PreTranslateMessage(*current, msg, wParam, lParam))
                return true;
        }
        return false;
    }

private:
    struct Signature {
        unsigned msg = 0;
        uintptr_t wParam = 0;
        QPoint global;
        quint64 timestamp = 0;
        bool operator==(const Signature&) const = default;
    };
    Signature last_;
    QPointer<QWidget> lastReceiver_;
};

Application::Application(int argc, char** argv) : argc_(argc)
{
    app_ = std::make_unique<QApplication>(argc_, argv);
    // Qt sets the locale from the environment; formatted and parsed numbers keep the ".".
    std::setlocale(LC_NUMERIC, "C");
    app_->setQuitOnLastWindowClosed(false);
    substituteFonts();
    input_ = std::make_unique<InputFilter>();
    app_->installEventFilter(input_.get());
    g_instance = this;
}

Application::~Application()
{
    g_instance = nullptr;
    app_->removeEventFilter(input_.get());
}

void Application::SetMessageFilter(MessageFilter filter)
{
    input_->filter = std::move(filter);
}

Application* Application::Instance()
{
    return g_instance;
}

bool Application::IsGuiThread()
{
    return qApp && QThread::currentThread() == qApp->thread();
}

int Application::Run()
{
    return app_->exec();
}

bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

void PostQuitMessage(int exitCode)
{
    if (qApp)
        QMetaObject::invokeMethod(qApp, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

void PumpWaitingMessages()
{
    if (Application::IsGuiThread())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace ui
