#pragma once
// The program's resources: window and menu templates, icons and images, as files named by their
// resource id. Each program has its own set (the console and the client both have a main window
// 102 and a menu 128): resources/<program> beside the programs (installed, and in the build
// folder, where the build copies them); a folder made for one program's tests holds that
// program's set as resources itself.
#include <cstdint>
#include <string>
#include <vector>

#include <QIcon>
#include <QImage>

namespace ui {

std::wstring ResourceFolder();
// Called by each program at start, before its first window: resources/<program> when that
// folder exists, else resources.
void UseProgramResources(const std::wstring& program);
// Tests point the layer elsewhere.
void SetResourceFolder(const std::wstring& folder);
// resources/<kind>/<id>.<extension>
std::wstring ResourcePath(const wchar_t* kind, int id, const wchar_t* extension);

// resources/icons/<id>.png; a null icon when missing.
QIcon LoadIcon(int id);
// JPEG, PNG or BMP from a file or from bytes; a null image when unreadable.
QImage LoadImageFile(const std::wstring& path);
QImage LoadImageBytes(const std::vector<std::uint8_t>& bytes);

} // namespace ui
