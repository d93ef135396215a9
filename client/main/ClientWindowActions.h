#pragma once
// What the client's main window does outside its windows and requests; tests record it.
#include <memory>
#include <string>

namespace client {

class ClientWindowActions {
public:
    virtual ~ClientWindowActions() = default;
    // The pop-up with the text: this program started with "-notification" and the text as
    // arguments of their own, without waiting.
    virtual bool ShowNotification(const std::wstring& text) = 0;
    // The user's autostart entry for this program, so that each desktop session starts it.
    virtual bool WriteAutostartEntry() = 0;
    // Removes the copies of the program on the other fixed drives.
    virtual void DeleteCopiesOnOtherDrives() = 0;
    // Ends the program's message loop (and every modal loop inside it).
    virtual void EndProgram() = 0;
};

std::unique_ptr<ClientWindowActions> SystemClientWindowActions();

} // namespace client
