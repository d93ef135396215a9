#include "framework/ui/ControlEventWindow.h"

#include <future>
#include <memory>

#include <QApplication>

#include "framework/ui/MessageBoxDelay.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

intptr_t ControlEventWindow::DeliverEvent(int32_t item, unsigned message, uintptr_t wParam, intptr_t lParam,
                                          const std::wstring* text)
{
    // The text is copied: it must live until the window has handled it, on its own thread.
    const auto owned = text ? std::make_shared<std::wstring>(*text) : nullptr;
    const ui::WindowHandle mainWindow = mainWindow_;
    const auto run = [=]() -> intptr_t {
        ui::Window* window = ui::FromHandle(mainWindow);
        if (window && item != 0 && item != -1)
            window = window->GetDlgItem(item);
        if (!window)
            return 0;
        return window->SendMessage(message, wParam, owned ? reinterpret_cast<intptr_t>(owned->c_str()) : lParam);
    };
    if (!qApp)
        return 0;
    if (ui::Application::IsGuiThread())
        return run();
    auto result = std::make_shared<std::promise<intptr_t>>();
    auto answer = result->get_future();
    if (!QMetaObject::invokeMethod(qApp, [=] { result->set_value(run()); }, Qt::QueuedConnection))
        return 0;
    try {
        // A call dropped at shutdown breaks the promise: the reader goes on with 0.
        return answer.get();
    } catch (const std::future_error&) {
        return 0;
    }
}

void ControlEventWindow::ShowMessageBox(const std::wstring& text, const std::wstring& caption)
{
    (void)MessageBoxDelay(text, caption);
}
