#pragma once
// The program's resources: window and menu templates, icons and images.
// They live in the folder "resources" beside the program (installed, and in the build folder,
// where the build copies them), as files named by their resource id.
#include <cstdint>
#include <string>
#include <vector>

#include <QIcon>
#include <QImage>

namespace ui {

std::wstring ResourceFolder();
// Tests and programs with their own resource set point the layer elsewhere.
void SetResourceFolder(const std::wstring& folder);
// resources/<kind>/<id>.<extension>
std::wstring ResourcePath(const wchar_t* kind, int id, const wchar_t* extension);

// resources/icons/<id>.png; a null icon when missing.
QIcon LoadIcon(int id);
// JPEG, PNG or BMP from a file or from bytes; a null image when unreadable.
QImage LoadImageFile(const std::wstring& path);
QImage LoadImageBytes(const std::vector<std::uint8_t>& bytes);

} // namespace ui
