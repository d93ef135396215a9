/*
 * Gives the program its view of the desktop: screen measures, the mouse pointer, opening files and
 * playing sounds through external programs, and the colour and file dialogs. The dialog functions
 * first look for an answer queued by the functions in seam and show a Qt dialog only when none is
 * waiting. Both queues are shared by the whole process under one lock, and answers are used up in
 * the order they were queued.
 */
#include "platform/ui/Desktop.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include <QColorDialog>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

#include "platform/ui/Drawing.h"

namespace ui {

namespace {

// An empty path stands for a cancelled dialog, as it does in the results of the file functions.
struct FileAnswer {
    std::wstring path;
    int filterIndex = 0;
};

// Guards both queues. It is held just while an answer is added or taken, not while a dialog is
// open.
std::mutex g_lock;
std::deque<FileAnswer> g_fileAnswers;
std::deque<std::optional<std::uint32_t>> g_colorAnswers;

// Takes the oldest answer; on an empty queue it returns false and leaves answer unchanged.
bool nextFileAnswer(FileAnswer& answer)
{
    std::lock_guard guard(g_lock);
    if (g_fileAnswers.empty())
        return false;
    answer = g_fileAnswers.front();
    g_fileAnswers.pop_front();
    return true;
}

Rect fromQRect(const QRect& rect)
{
    return Rect::FromSize(rect.x(), rect.y(), rect.width(), rect.height());
}

QString qtFilter(const std::wstring& filter)
{
    QStringList parts;
    for (const std::wstring& part : ConvertFileFilter(filter))
        parts << QString::fromStdWString(part);
    return parts.join(QStringLiteral(";;"));
}

} // namespace

Rect ScreenRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? fromQRect(screen->geometry()) : Rect{};
}

int ScreenCount()
{
    // Reports at least one screen, even when Qt lists none.
    return std::max(1, static_cast<int>(QGuiApplication::screens().size()));
}

Rect WorkArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? fromQRect(screen->availableGeometry()) : Rect{};
}

int LogicalDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Adding 0.5 before the cast rounds to the nearest whole number: 119.6 becomes 120. Without a
    // screen the usual 96 is assumed.
    return screen ? static_cast<int>(screen->logicalDotsPerInch() + 0.5) : 96;
}

Point GetCursorPos()
{
    const QPoint at = QCursor::pos();
    return {at.x(), at.y()};
}

void SetCursor(Window& window, Cursor cursor)
{
    QWidget* widget = window.ClientWidget();
    if (!widget)
        return;
    switch (cursor) {
    case Cursor::Arrow: widget->setCursor(Qt::ArrowCursor); break;
    case Cursor::Forbidden: widget->setCursor(Qt::ForbiddenCursor); break;
    case Cursor::SizeWestEast: widget->setCursor(Qt::SizeHorCursor); break;
    case Cursor::SizeNorthSouth: widget->setCursor(Qt::SizeVerCursor); break;
    case Cursor::Wait: widget->setCursor(Qt::WaitCursor); break;
    }
}

bool OpenWithDesktop(const std::wstring& target)
{
    if (target.empty())
        return false;
    // The target is passed as a single argument without a shell, so spaces need no quoting. True
    // means that xdg-open was started, not that it could open the target.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdWString(target)});
}

bool PlaySoundFile(const std::wstring& path)
{
    if (path.empty())
        return false;
    // The first player found is used, and its start result is final: the others are not tried if
    // it fails.
    for (const char* player : {"pw-play", "paplay", "aplay"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(player));
        if (!program.isEmpty())
            return QProcess::startDetached(program, {QString::fromStdWString(path)});
    }
    return false;
}

// Turns "Text|*.txt;*.log|All files|*.*||" into "Text (*.txt *.log)" and "All files (*.*)". The
// closing bars leave one empty field without a partner, which the pairing loop skips. The order is
// kept, so an index into the result is also the index of the pair.
std::vector<std::wstring> ConvertFileFilter(const std::wstring& filter)
{
    std::vector<std::wstring> fields;
    size_t at = 0;
    while (at < filter.size()) {
        const size_t bar = filter.find(L'|', at);
        fields.push_back(filter.substr(at, bar == std::wstring::npos ? std::wstring::npos : bar - at));
        if (bar == std::wstring::npos)
            break;
        at = bar + 1;
    }
    std::vector<std::wstring> result;
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        const std::wstring& text = fields[i];
        std::wstring patterns = fields[i + 1];
        if (text.empty() && patterns.empty())
            break;
        std::replace(patterns.begin(), patterns.end(), L';', L' ');
        // Qt takes the patterns from the parentheses of the text.
        result.push_back(text.find(L"(" + patterns + L")") != std::wstring::npos ? text
                                                                                 : text + L" (" + patterns + L")");
    }
    return result;
}

bool ChooseColor(Window* owner, std::uint32_t& rgb)
{
    {
        // The inner block releases the lock before the modal dialog opens; otherwise other users
        // of the queues would wait until the user closes it. A queued answer without a value acts
        // as a cancel, and rgb stays unchanged then.
        std::lock_guard guard(g_lock);
        if (!g_colorAnswers.empty()) {
            const auto answer = g_colorAnswers.front();
            g_colorAnswers.pop_front();
            if (answer)
                rgb = *answer;
            return answer.has_value();
        }
    }
    const QColor chosen = QColorDialog::getColor(ToQColor(rgb), owner ? owner->Widget() : nullptr);
    if (!chosen.isValid())
        return false;
    rgb = Rgb(chosen.red(), chosen.green(), chosen.blue());
    return true;
}

std::wstring GetOpenFileName(Window* owner, const std::wstring& filter, const std::wstring& folder)
{
    if (FileAnswer answer; nextFileAnswer(answer))
        return answer.path;
    return QFileDialog::getOpenFileName(owner ? owner->Widget() : nullptr, QString(), QString::fromStdWString(folder),
                                        qtFilter(filter))
        .toStdWString();
}

// The filter index counts from zero and works both ways: it preselects a filter and returns the
// one chosen. An index outside the list preselects nothing, and a returned filter that is not
// found gives 0.
std::wstring GetSaveFileName(Window* owner, const std::wstring& filter, const std::wstring& defaultExtension,
                             int& filterIndex, const std::wstring& fileName)
{
    std::wstring path;
    if (FileAnswer answer; nextFileAnswer(answer)) {
        path = answer.path;
        filterIndex = answer.filterIndex;
    } else {
        const auto filters = ConvertFileFilter(filter);
        QString selected = filterIndex >= 0 && filterIndex < static_cast<int>(filters.size())
                               ? QString::fromStdWString(filters[static_cast<size_t>(filterIndex)])
                               : QString();
        // The dialog does not ask before an existing file is chosen, and the name may still gain
        // an extension below, so checking for an existing file is left to the caller, on the
        // returned path.
        path = QFileDialog::getSaveFileName(owner ? owner->Widget() : nullptr, QString(),
                                            QString::fromStdWString(fileName), qtFilter(filter), &selected,
                                            QFileDialog::DontConfirmOverwrite)
                   .toStdWString();
        const auto found = std::find(filters.begin(), filters.end(), selected.toStdWString());
        filterIndex = found == filters.end() ? 0 : static_cast<int>(found - filters.begin());
    }
    if (path.empty() || defaultExtension.empty())
        return path;
    // A dot counts as an extension only in the last path component: "/a.b/report" with "txt"
    // becomes "/a.b/report.txt", while "/a/report.csv" stays as it is. The extension may be given
    // with or without its leading dot.
    const size_t slash = path.rfind(L'/');
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        path += defaultExtension.front() == L'.' ? defaultExtension : L"." + defaultExtension;
    return path;
}

namespace seam {
// The open and save dialogs draw from the same queue, so answers must be queued in the order the
// dialogs will be asked for. The open dialog ignores the filter index.
void AnswerNextFileDialog(const std::wstring& path, int filterIndex)
{
    std::lock_guard guard(g_lock);
    g_fileAnswers.push_back({path, filterIndex});
}

void AnswerNextColorDialog(std::optional<std::uint32_t> rgb)
{
    std::lock_guard guard(g_lock);
    g_colorAnswers.push_back(rgb);
}
} // namespace seam

} // namespace ui
