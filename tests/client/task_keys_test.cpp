/*
 * Runs TaskKeys against a real X server and judges it twice: by its own return values and by the
 * server's keyboard map, read over a separate connection. Each test starts a server, holds a
 * connection to it, points DISPLAY at it, and only then makes a TaskKeys. That order matters,
 * because the short connections opened in between would otherwise be the last to leave and reset
 * the map under test.
 */
#include "client/TaskKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <X11/XKBlib.h>

#include "framework_ui/support/XServer.h"
#include "platform/TextCodec.h"

namespace {

namespace fs = std::filesystem;

// A client that stays connected: the server resets its keyboard map when its last client leaves.
class HeldConnection {
public:
    // XOpenDisplay gives null on failure, so test connected() before relying on the map to stay.
    explicit HeldConnection(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
    ~HeldConnection()
    {
        if (display_) {
            XCloseDisplay(display_);
        }
    }
    // A copy would close the same display twice.
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;
    [[nodiscard]] bool connected() const { return display_ != nullptr; }

private:
    Display* display_;
};

class TaskKeysTest : public ::testing::Test {
protected:
    TaskKeysTest() { fs::create_directories(folder_); }
    ~TaskKeysTest() override
    {
        // With an error code the removal does not throw, which a destructor must not do.
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    // Makes the display the one the library opens.
    static void UseDisplay(const std::string& display) { ::setenv("DISPLAY", display.c_str(), 1); }
    // The keys of the server's keyboard map that switch virtual terminals.
    static int TerminalSwitchKeys(const std::string& display)
    {
        // The versions go in as those the test was built with, and the library compares them with
        // its own.
        int event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
        Display* connection = XkbOpenDisplay(display.c_str(), &event, &error, &major, &minor, &reason);
        if (!connection) {
            ADD_FAILURE() << "no XKB on " << display;
            // Neither 0 nor a positive count, so no expectation about the keys can pass by
            // mistake.
            return -1;
        }
        XkbDescPtr keyboard =
            XkbGetMap(connection, XkbAllClientInfoMask | XkbAllServerInfoMask, XkbUseCoreKbd);
        int count = 0;
        for (int key = keyboard->min_key_code; key <= keyboard->max_key_code; ++key) {
            for (int i = 0; XkbKeyHasActions(keyboard, key) && i < XkbKeyNumActions(keyboard, key); ++i) {
                count += XkbKeyActionsPtr(keyboard, key)[i].type == XkbSA_SwitchScreen ? 1 : 0;
            }
        }
        XkbFreeKeyboard(keyboard, 0, True);
        XCloseDisplay(connection);
        return count;
    }

    // The process id keeps test programs running at the same time out of each other's folder.
    const fs::path folder_ = fs::temp_directory_path() / ("vantrel-task-keys-" + std::to_string(::getpid()));
};

TEST_F(TaskKeysTest, TurnsTheServersOwnKeysOffAndBackOn)
{
    const XServer x;
    ASSERT_FALSE(x.Display().empty());
    const HeldConnection held(x.Display());
    ASSERT_TRUE(held.connected());
    UseDisplay(x.Display());
    const TaskKeys keys(platform::FromUtf8(TASK_KEY_HOOK_FOLDER));
    // The count before any change. The last expectation compares with it, so the whole set must
    // come back and not just some of the keys.
    const int switchKeys = TerminalSwitchKeys(x.Display());
    ASSERT_GT(switchKeys, 0) << "the default map switches terminals with Ctrl+Alt+Fn";
    EXPECT_EQ(keys.AreTaskKeysDisabled(), 0);

    EXPECT_EQ(keys.DisableTaskKeys(true, true), 1);
    EXPECT_EQ(keys.AreTaskKeysDisabled(), 1);
    EXPECT_EQ(TerminalSwitchKeys(x.Display()), 0);
    EXPECT_EQ(keys.DisableTaskKeys(true, true), 1) << "a second call changes nothing";

    EXPECT_EQ(keys.DisableTaskKeys(false, false), 1);
    EXPECT_EQ(keys.AreTaskKeysDisabled(), 0);
    EXPECT_EQ(TerminalSwitchKeys(x.Display()), switchKeys);
}

// Each case gets its own copy of the library and a TaskKeys for that folder. A refused library
// gives 0 from every call and leaves the map alone.
TEST_F(TaskKeysTest, OnlyTheOwnersUnchangedLibraryWithBothFunctionsIsUsed)
{
    struct Case {
        const char* name;
        const char* library; // copied in as TaskKeyHook.so; null for none
        // Added to the permissions the copied file and the new folder already have; none changes
        // nothing.
        fs::perms fileAdded;
        fs::perms folderAdded;
        int result;
    };
    // Must outlive the cases, which keep pointers into its text.
    const std::string real = (fs::path(TASK_KEY_HOOK_FOLDER) / "TaskKeyHook.so").string();
    const Case cases[] = {
        {"missing", nullptr, fs::perms::none, fs::perms::none, 0},
        {"other exports", NO_TASK_KEYS_LIBRARY, fs::perms::none, fs::perms::none, 0},
        {"file writable by others", real.c_str(), fs::perms::others_write, fs::perms::none, 0},
        {"file writable by its group", real.c_str(), fs::perms::group_write, fs::perms::none, 0},
        {"folder writable by its group", real.c_str(), fs::perms::none, fs::perms::group_write, 0},
        {"safe", real.c_str(), fs::perms::none, fs::perms::none, 1},
    };
    const XServer x;
    ASSERT_FALSE(x.Display().empty());
    const HeldConnection held(x.Display());
    ASSERT_TRUE(held.connected());
    UseDisplay(x.Display());
    for (const Case& c : cases) {
        // A folder each: a library once loaded stays loaded under its path.
        const fs::path folder = folder_ / c.name;
        fs::create_directories(folder);
        if (c.library) {
            fs::copy_file(c.library, folder / "TaskKeyHook.so");
            fs::permissions(folder / "TaskKeyHook.so", c.fileAdded, fs::perm_options::add);
        }
        fs::permissions(folder, c.folderAdded, fs::perm_options::add);
        const TaskKeys keys(folder.wstring());
        EXPECT_EQ(keys.DisableTaskKeys(true, true), c.result) << c.name;
        EXPECT_EQ(keys.AreTaskKeysDisabled(), c.result) << c.name;
        // Compares two truths: the switch keys are gone exactly when the library was used.
        EXPECT_EQ(TerminalSwitchKeys(x.Display()) == 0, c.result == 1) << c.name;
        // Also turns the keys back on after the case that switched them off.
        EXPECT_EQ(keys.DisableTaskKeys(false, false), c.result) << c.name;
    }
}

} // namespace
