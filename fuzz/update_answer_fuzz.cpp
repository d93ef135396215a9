// What the updater reads from outside: the server's XML answer, the package's signature file
// and the package name in the answer's address. A signature file read and written again is the
// same file; an accepted package name never leaves the package folder.
#include <cstdint>

#include "framework/PackageFolder.h"
#include "framework/PackageSignature.h"
#include "framework/Updater.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes = fuzz::Bytes(data, size);
    if (const std::optional<UpdateEntry> entry = ParseUpdateAnswer(bytes))
        (void)ParsePackageSize(entry->packageSize);

    if (const std::optional<PackageSignature> signature = ParsePackageSignature(bytes)) {
        const std::optional<PackageSignature> again =
            ParsePackageSignature(FormatPackageSignature(*signature));
        FUZZ_EXPECT(again && again->releaseTime == signature->releaseTime &&
                    again->signature == signature->signature);
    }

    if (const std::optional<std::string> name = PackageFileName(fuzz::Text(data, size))) {
        FUZZ_EXPECT(*name != "." && *name != ".." && !name->empty());
        FUZZ_EXPECT(
            name->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
            std::string::npos);
    }
    return 0;
}
