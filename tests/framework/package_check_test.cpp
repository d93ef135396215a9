// The signed package check: the signature file, the signature over the bytes and the release,
// the sealed private copy, and a real start of that copy.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "framework/PackageCheck.h"
#include "framework/PackageRunner.h"
#include "framework/support/PackageKeys.h"
#include "platform/TextCodec.h"
#include "platform/support/TempFolder.h"

namespace {

const std::string kPackage = "#!/bin/sh\necho installed\n";
// Fixed width with the largest unit first, so text order is time order: "2026-12-20 10:00:01"
// sorts just after this value.
const std::string kRelease = "2026-12-20 10:00:00";

// The descriptor made from the bytes is closed on return, so whatever the tests later read from
// verified has to come from a file of its own.
PackageCheckResult Check(const std::string& bytes, const std::string& signature, const PackageKey* key,
                         const std::string& oldest, VerifiedPackage& verified)
{
    const platform::UniqueFd fd(BytesDescriptor(bytes));
    return VerifyPackageCopy(fd.get(), signature, key, oldest, verified);
}

std::string ReadAll(int fd)
{
    std::string bytes;
    char buffer[4096];
    ssize_t got = 0;
    // Reads at an explicit offset, the number of bytes gathered so far, so the descriptor's own
    // position neither matters nor moves and the same file can be read twice. An error ends the
    // loop like the end of the file does.
    while ((got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0)
        bytes.append(buffer, static_cast<size_t>(got));
    return bytes;
}

TEST(PackageSignatureFile, ReadsOnlyItsOwnShape)
{
    const TestKeyPair keys = GenerateKeyPair();
    const std::string good = SignBytes(keys, kPackage, kRelease);
    // Runs from "signature=" to the end, line break included. Joined to a malformed release line
    // it gives a text whose only flaw is that release line.
    const std::string signatureLine = good.substr(good.find("signature="));
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {good, true},
        {good.substr(0, good.size() - 1), true}, // no final line break
        {"", false},
        {"release=" + kRelease + "\n", false},
        {signatureLine, false},
        {"release=2026-12-20 10:00\n" + signatureLine, false},
        {"release=2026-12-2x 10:00:00\n" + signatureLine, false},
        {"release=" + kRelease + "\nsignature=AAAA\n", false},
        {"release=" + kRelease + "\n" + signatureLine + "extra\n", false},
        {good + std::string(5000, 'x'), false},
    };
    // Both lines are required, in this order and with nothing after them; the final line break
    // alone may be missing. The refused times are one without seconds and one with a letter in a
    // digit's place, and "AAAA" is too short for a signature.
    for (const Case& c : cases)
        EXPECT_EQ(ParsePackageSignature(c.text).has_value(), c.valid) << c.text;
}

TEST(PackageCheck, RefusesEveryPackageItsPublisherDidNotSignForThisRelease)
{
    const TestKeyPair keys = GenerateKeyPair();
    const TestKeyPair stranger = GenerateKeyPair();
    const PackageKey publisher = keys.PublicKey();
    std::string tampered = kPackage;
    // Replaces the 'b' of "/bin", so the length stays the same and the bytes alone give the change
    // away.
    tampered[3] = 'X';
    // The "release time changed" case drops the first 28 characters of a good signature file,
    // which are 8 for "release=", 19 for the time and 1 for the line break. A later time is then
    // put above the genuine signature, which must fail because the signature covers the time as
    // well.
    struct Case {
        const char* name;
        std::string bytes;
        std::string signature;
        // May be null, which must end in NoKey rather than in a package accepted without a check.
        const PackageKey* key;
        // The bound is inclusive: a package of exactly this time passes, and one that is a second
        // older gives OlderRelease although its signature is good.
        std::string oldest;
        PackageCheckResult expected;
    } cases[] = {
        {"signed", kPackage, SignBytes(keys, kPackage, kRelease), &publisher, "", PackageCheckResult::Valid},
        {"same release", kPackage, SignBytes(keys, kPackage, kRelease), &publisher, kRelease,
         PackageCheckResult::Valid},
        {"newer release", kPackage, SignBytes(keys, kPackage, kRelease), &publisher, "2026-12-19 23:59:59",
         PackageCheckResult::Valid},
        {"older release", kPackage, SignBytes(keys, kPackage, kRelease), &publisher, "2026-12-20 10:00:01",
         PackageCheckResult::OlderRelease},
        {"another signer", kPackage, SignBytes(stranger, kPackage, kRelease), &publisher, "",
         PackageCheckResult::WrongSignature},
        {"another package's signature", kPackage, SignBytes(keys, "#!/bin/sh\necho other\n", kRelease),
         &publisher, "", PackageCheckResult::WrongSignature},
        {"one byte changed", tampered, SignBytes(keys, kPackage, kRelease), &publisher, "",
         PackageCheckResult::WrongSignature},
        {"one byte more", kPackage + "\n", SignBytes(keys, kPackage, kRelease), &publisher, "",
         PackageCheckResult::WrongSignature},
        {"release time changed", kPackage,
         "release=2027-01-01 00:00:00\n" + SignBytes(keys, kPackage, kRelease).substr(28), &publisher, "",
         PackageCheckResult::WrongSignature},
        {"garbage signature", kPackage, "not a signature", &publisher, "", PackageCheckResult::NoSignature},
        {"no key", kPackage, SignBytes(keys, kPackage, kRelease), nullptr, "", PackageCheckResult::NoKey},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a file left by an earlier success cannot hide that a refused
        // package handed one out.
        VerifiedPackage verified;
        EXPECT_EQ(Check(c.bytes, c.signature, c.key, c.oldest, verified), c.expected) << c.name;
        // The file is set on Valid and on no other result, so a caller holding a valid descriptor
        // holds checked bytes.
        EXPECT_EQ(verified.file.valid(), c.expected == PackageCheckResult::Valid) << c.name;
    }
}

TEST(PackageCheck, TheVerifiedCopyHoldsTheCheckedBytesAndCannotBeChanged)
{
    const TestKeyPair keys = GenerateKeyPair();
    const PackageKey publisher = keys.PublicKey();
    const platform::UniqueFd original(BytesDescriptor(kPackage));
    VerifiedPackage verified;
    ASSERT_EQ(
        VerifyPackageCopy(original.get(), SignBytes(keys, kPackage, kRelease), &publisher, "", verified),
        PackageCheckResult::Valid);
    EXPECT_EQ(verified.size, kPackage.size());
    EXPECT_EQ(verified.releaseTime, kRelease);
    // The original changes; the copy does not, and cannot be written, even when reopened.
    ASSERT_EQ(::pwrite(original.get(), "XXXX", 4, 0), 4);
    EXPECT_EQ(ReadAll(verified.file.get()), kPackage);
    // Opening the /proc entry makes a new open file with its own access mode, so a read-only
    // descriptor would not be enough protection. The copy itself has to refuse, either at the open
    // or at the write.
    const std::string self = "/proc/self/fd/" + std::to_string(verified.file.get());
    const platform::UniqueFd writable(::open(self.c_str(), O_RDWR | O_CLOEXEC));
    EXPECT_TRUE(!writable.valid() || ::pwrite(writable.get(), "XXXX", 4, 0) < 0);
    EXPECT_EQ(ReadAll(verified.file.get()), kPackage);
}

TEST(PackageCheck, FileAndSignatureAreReadInTheFolderWithoutFollowingLinks)
{
    const testfs::TempFolder folder("package_check");
    const TestKeyPair keys = GenerateKeyPair();
    const PackageKey publisher = keys.PublicKey();
    folder.Write("Setup.sh", kPackage);
    folder.Write("Setup.sh.sig", SignBytes(keys, kPackage, kRelease));
    std::filesystem::create_symlink(folder / "Setup.sh", folder / "Link.sh");
    // The link gets a genuine signature as a regular file and points to a genuine package, so
    // being a link is the one reason left to refuse it.
    std::filesystem::copy_file(folder / "Setup.sh.sig", folder / "Link.sh.sig");
    // The package and its ".sig" file are looked up by name relative to this open folder.
    const platform::UniqueFd dir(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct Case {
        const char* name;
        PackageCheckResult expected;
    } cases[] = {
        {"Setup.sh", PackageCheckResult::Valid},
        {"Link.sh", PackageCheckResult::Unreadable},
        {"Missing.sh", PackageCheckResult::NoSignature},
    };
    for (const Case& c : cases) {
        VerifiedPackage verified;
        // Missing.sh has neither a package nor a signature, and the missing signature is what gets
        // reported.
        EXPECT_EQ(VerifyPackageFile(dir.get(), c.name, &publisher, "", verified), c.expected) << c.name;
    }
}

TEST(PackageCheck, TheBuiltInKeyReadsAndAcceptsNoThrowawaySignature)
{
    const PackageKey* builtIn = PackageKey::BuiltIn();
    ASSERT_NE(builtIn, nullptr);
    VerifiedPackage verified;
    // A freshly generated pair stands for some other signer: its signature is well formed, so the
    // result is WrongSignature and not NoSignature.
    EXPECT_EQ(Check(kPackage, SignBytes(GenerateKeyPair(), kPackage, kRelease), builtIn, "", verified),
              PackageCheckResult::WrongSignature);
    // The built-in key can check signatures but yields none, so the program cannot sign packages
    // itself.
    EXPECT_FALSE(builtIn->Sign("message").has_value());
}

TEST(PackageRunner, StartsTheVerifiedCopyEvenWhenThePackageFileWasReplaced)
{
    const testfs::TempFolder folder("package_runner");
    const TestKeyPair keys = GenerateKeyPair();
    const PackageKey publisher = keys.PublicKey();
    const std::string marker = (folder / "ran.txt").string();
    // The script writes to a ".tmp" name and then renames it. A rename within one folder happens
    // in one step, so the polling below cannot find a half-written marker.
    const std::string script = "#!/bin/sh\necho \"verified $1\" > \"" + marker + ".tmp\"\nmv \"" + marker +
                               ".tmp\" \"" + marker + "\"\n";
    folder.Write("Setup.sh", script);
    folder.Write("Setup.sh.sig", SignBytes(keys, script, kRelease));
    const platform::UniqueFd dir(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    VerifiedPackage verified;
    ASSERT_EQ(VerifyPackageFile(dir.get(), "Setup.sh", &publisher, "", verified), PackageCheckResult::Valid);
    // Swapped after the check: what runs is still the checked copy.
    folder.Write("Setup.sh", "#!/bin/sh\necho swapped > \"" + marker + "\"\n");
    ProcessPackageRunner runner;
    // The first list entry takes the place of the program name, so the script sees "/VERYSILENT"
    // as $1.
    ASSERT_TRUE(runner.Run(verified, {platform::FromUtf8((folder / "Setup.sh").string()), L"/VERYSILENT"},
                           platform::FromUtf8(folder.path().string())));
    // The script runs in a process of its own, so its marker is awaited for at most 500 steps of
    // 20 ms, which is 10 seconds.
    for (int step = 0; step < 500 && !std::filesystem::exists(marker); ++step)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The word "verified" tells which script ran, and the rest of the line shows that the argument
    // reached it.
    EXPECT_EQ(folder.Read("ran.txt"), "verified /VERYSILENT\n");
}

} // namespace
