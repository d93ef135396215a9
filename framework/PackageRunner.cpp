/*
 * Starts a verified package from its open descriptor instead of a path; without a valid descriptor
 * nothing starts and the result is false.
 */
#include "framework/PackageRunner.h"

#include "platform/Process.h"

bool ProcessPackageRunner::Run(const VerifiedPackage& package, const std::vector<std::wstring>& arguments,
                               const std::wstring& workingFolder)
{
    platform::StartOptions options;
    options.workingFolder = workingFolder;
    options.programFd = package.file.get();
    return package.file.valid() && platform::StartProgram(arguments, options).started;
}
