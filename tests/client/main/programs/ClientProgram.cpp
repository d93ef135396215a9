// The café PC's program as built, except that pushed setups are checked with the test's key (the
// PEM file VANTREL_TEST_PACKAGE_KEY names), whose private half the test signs with.
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "client/ClientProgram.h"
#include "client/main/ClientDesktop.h"
#include "framework/PackageSignature.h"

int main(int argc, char** argv)
{
    std::optional<PackageKey> key;
    if (const char* file = std::getenv("VANTREL_TEST_PACKAGE_KEY")) {
        std::ostringstream text;
        text << std::ifstream(file).rdbuf();
        key = PackageKey::FromPem(text.str());
        if (!key)
            return 90;
    }
    client::CClientDesktop desktop(argc, argv);
    ClientProgramParts parts = desktop.Parts();
    parts.key = key ? &*key : nullptr;
    return RunClientProgram(argc, argv, parts);
}
