#include "platform/ui/TestSeam.h"

#include <chrono>
#include <memory>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "platform/ui/Application.h"
#include "platform/ui/Dialog.h"

namespace ui::seam {

void EnsureApplication()
{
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

QImage Grab(Window& window)
{
    QWidget* widget = window.Widget();
    return widget ? widget->grab().toImage() : QImage();
}

bool SavePng(Window& window, const std::wstring& path)
{
    const QImage image = Grab(window);
    return !image.isNull() && image.save(QString::fromStdWString(path), "PNG");
}

} // namespace ui::seam

// Sanitized test runs: fontconfig keeps its process-wide caches to the end on purpose.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
