#pragma once
// The operator's pop-up on the server PC when a café PC's event has its switch entry on.
#include <string>

// This program with "-notification", "-msg=<message>" and "-soundpath=<path entry>" as separate
// arguments, started in the desktop user's session. The message loses control characters and
// '"'; a sound path that is no regular file is left empty. One pop-up per source and switch a
// minute, so no peer can flood the desktop.
void NotifyOperator(const std::wstring& switchKey, const std::wstring& pathKey, const std::wstring& message,
                    const std::wstring& source);
