#pragma once
// The desktop around the windows: screen metrics, the pointer, opening things with the
// desktop's handler, file dialogs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Window.h"

namespace ui {

// The primary screen, and its part without panels and taskbars.
Rect ScreenRect();
Rect WorkArea();
// The screens of the display (at least 1).
int ScreenCount();
// Dots per inch of the primary screen (96 for unscaled).
int LogicalDpi();

Point GetCursorPos();
enum class Cursor { Arrow, Forbidden, SizeWestEast, SizeNorthSouth, Wait };
void SetCursor(Window& window, Cursor cursor);

// Opens a folder, a file or an address with the desktop's handler: xdg-open is started with
// the target as its one argument, no shell involved. False when it cannot start.
bool OpenWithDesktop(const std::wstring& target);

// Plays a sound file without waiting, with the first player of the desktop found on the path
// (pw-play, paplay, aplay), the file as its one argument. False when none can start.
bool PlaySoundFile(const std::wstring& path);

// Filters in the form "Text (*.txt)|*.txt|All (*.*)|*.*||". The chosen file, "" when cancelled.
std::wstring GetOpenFileName(Window* owner, const std::wstring& filter, const std::wstring& folder);
// No overwrite prompt: the caller decides. The default extension is added when the name has none;
// filterIndex gives and returns the chosen filter (0-based); the dialog starts with the file name.
std::wstring GetSaveFileName(Window* owner, const std::wstring& filter, const std::wstring& defaultExtension,
                             int& filterIndex, const std::wstring& fileName = L"");
// The colour picker starting at the colour (0x00BBGGRR); true with the chosen colour, false
// when cancelled.
bool ChooseColor(Window* owner, std::uint32_t& rgb);
// "Text (*.txt)|*.txt||" -> "Text (*.txt)", one filter per element.
std::vector<std::wstring> ConvertFileFilter(const std::wstring& filter);

namespace seam {
// The next file dialog returns this file and filter without showing ("" for cancelled).
void AnswerNextFileDialog(const std::wstring& path, int filterIndex = 0);
// The next colour picker returns this colour without showing (nothing: cancelled).
void AnswerNextColorDialog(std::optional<std::uint32_t> rgb);
} // namespace seam

} // namespace ui
