// The publisher's signing command, run as a program: its signature passes the package check.
#include <gtest/gtest.h>

#include <fcntl.h>

#include "framework/PackageCheck.h"
#include "framework/support/PackageKeys.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"
#include "platform/support/TempFolder.h"

namespace {

// Each text becomes one element of the command, so the space inside a release time such as
// "2026-12-20 10:00:00" needs no quoting. The exit code is read because the start waits for the
// program to end.
int Sign(const std::vector<std::string>& arguments)
{
    std::vector<std::wstring> command{platform::FromUtf8(SIGN_PACKAGE_EXE)};
    for (const std::string& argument : arguments)
        command.push_back(platform::FromUtf8(argument));
    return platform::StartProgram(command, {.wait = true}).exitCode;
}

TEST(SignPackageCommand, SignsWithThePrivateKeyAndRefusesAnythingElse)
{
    const testfs::TempFolder folder("sign_package");
    const TestKeyPair keys = GenerateKeyPair();
    folder.Write("private.pem", keys.privatePem);
    folder.Write("public.pem", keys.publicPem);
    folder.Write("Setup.sh", "#!/bin/sh\necho installing\n");
    const std::string key = (folder / "private.pem").string();
    const std::string package = (folder / "Setup.sh").string();

    // Each row spoils one thing: no release time, the public key in place of the private one, a
    // date without a time of day, a package file that does not exist.
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    } refused[] = {
        {{key, package}, 1},
        {{(folder / "public.pem").string(), package, "2026-12-20 10:00:00"}, 1},
        {{key, package, "2026-12-20"}, 1},
        {{key, (folder / "missing").string(), "2026-12-20 10:00:00"}, 1},
    };
    // These run before the good call, since its signature file would make the check for a missing
    // ".sig" fail.
    for (const Case& c : refused) {
        EXPECT_EQ(Sign(c.arguments), c.exitCode) << c.arguments.at(0);
        EXPECT_FALSE(std::filesystem::exists(package + ".sig"));
    }

    ASSERT_EQ(Sign({key, package, "2026-12-20 10:00:00"}), 0);
    // The check takes an open folder and a name inside it, not a full path, so the folder must
    // stay open through the call.
    const platform::UniqueFd dir(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const PackageKey publisher = keys.PublicKey();
    VerifiedPackage verified;
    EXPECT_EQ(VerifyPackageFile(dir.get(), "Setup.sh", &publisher, "2026-12-20 10:00:00", verified),
              PackageCheckResult::Valid);
    EXPECT_EQ(verified.releaseTime, "2026-12-20 10:00:00");
}

} // namespace
