/*
 * Builds the paths of resource files from one shared folder and loads icons and images. The folder
 * is chosen at the first request unless it was set before, and a mutex guards it because any
 * thread may ask. Changing it affects only paths built afterwards.
 */
#include "platform/ui/Resources.h"

#include <filesystem>
#include <mutex>

#include <QFile>

#include "platform/ProgramPath.h"

namespace ui {

namespace {

std::mutex g_lock;
std::wstring g_folder; // empty: not chosen yet

std::wstring defaultFolder()
{
    return (std::filesystem::path(platform::ExecutablePath()).parent_path() / "resources").wstring();
}

} // namespace

std::wstring ResourceFolder()
{
    // defaultFolder runs under this lock, so it must not call back into the functions that take
    // it.
    std::lock_guard guard(g_lock);
    if (g_folder.empty())
        g_folder = defaultFolder();
    return g_folder;
}

void UseProgramResources(const std::wstring& program)
{
    const std::filesystem::path own = std::filesystem::path(defaultFolder()) / program;
    std::error_code error;
    // An empty name would point at the resources folder itself. The error code makes a missing
    // folder a plain false instead of an exception, and the current choice then stays.
    if (!program.empty() && std::filesystem::is_directory(own, error))
        SetResourceFolder(own.wstring());
}

void SetResourceFolder(const std::wstring& folder)
{
    std::lock_guard guard(g_lock);
    g_folder = folder;
}

std::wstring ResourcePath(const wchar_t* kind, int id, const wchar_t* extension)
{
    return ResourceFolder() + L"/" + kind + L"/" + std::to_wstring(id) + L"." + extension;
}

QIcon LoadIcon(int id)
{
    const QString path = QString::fromStdWString(ResourcePath(L"icons", id, L"png"));
    // QIcon reads its file only when needed, so a missing one is caught here.
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QImage LoadImageFile(const std::wstring& path)
{
    return QImage(QString::fromStdWString(path));
}

QImage LoadImageBytes(const std::vector<std::uint8_t>& bytes)
{
    QImage image;
    if (!bytes.empty())
        image.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
    return image;
}

} // namespace ui
