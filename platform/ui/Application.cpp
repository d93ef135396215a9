#include "platform/ui/Application.h"

#include <clocale>

#include <QApplication>
#include <QFont>
#include <QThread>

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

} // namespace

Application::Application(int argc, char** argv) : argc_(argc)
{
    app_ = std::make_unique<QApplication>(argc_, argv);
    // Qt sets the locale from the environment; formatted and parsed numbers keep the ".".
    std::setlocale(LC_NUMERIC, "C");
    app_->setQuitOnLastWindowClosed(false);
    substituteFonts();
    g_instance = this;
}

Application::~Application()
{
    g_instance = nullptr;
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

void PostQuitMessage(int exitCode)
{
    if (qApp)
        QMetaObject::invokeMethod(qApp, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

} // namespace ui
