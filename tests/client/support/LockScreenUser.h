#pragma once
// The person at a café PC's lock screen, through the test's own client of the PC's X server: is
// the screen locked, and the member's login typed as a member types it.
#include <chrono>
#include <string>
#include <thread>

#include "client/support/OtherXClient.h"
#include "framework/support/TestServices.h"

// The lock screen holds the keyboard and the pointer exactly while it is up.
inline bool LockScreenHoldsKeyboard(OtherClient& other)
{
    return other.GrabKeyboard() == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

// A window of the process covers the whole first screen.
inline bool ScreenCoveredBy(OtherClient& other, uint32_t pid)
{
    xcb_screen_t* screen = other.Screens()[0];
    for (const auto& window : other.MappedTopWindows(screen))
        if (window.pid == pid && window.width >= screen->width_in_pixels &&
            window.height >= screen->height_in_pixels)
            return true;
    return false;
}

// A click on the lock screen opens the login; the account, Tab, the password and Return log in.
// The login shows after the click, so a try whose keys came before it is repeated. True once the
// lock screen let the keyboard go.
inline bool LogInAtLockScreen(OtherClient& other, const std::string& account, const std::string& password)
{
    using namespace std::chrono_literals;
    constexpr int kAttempts = 4;
    auto keys = Keys(account);
    keys.push_back(kTab);
    for (const uint32_t key : Keys(password))
        keys.push_back(key);
    keys.push_back(kReturn);
    xcb_screen_t* screen = other.Screens()[0];
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        other.MovePointer(screen->width_in_pixels / 2, screen->height_in_pixels / 2);
        other.Click();
        std::this_thread::sleep_for(500ms);
        other.Type(keys);
        // The keyboard is also free for a moment while the lock screen hands it to the login:
        // only a keyboard that stays free means the login went through.
        const auto staysFree = [&] {
            for (int check = 0; check < 3; ++check) {
                if (LockScreenHoldsKeyboard(other))
                    return false;
                std::this_thread::sleep_for(500ms);
            }
            return true;
        };
        if (WaitUntil([&] { return !LockScreenHoldsKeyboard(other); }, 5s) && staysFree())
            return true;
    }
    return false;
}
