#pragma once
// Starting a verified install package: the sealed copy the check read, never the file by its
// path. Behind an interface, so tests record the start instead of installing anything.
#include <string>
#include <vector>

#include "framework/PackageCheck.h"

class PackageRunner {
public:
    virtual ~PackageRunner() = default;
    // arguments[0] names the package to itself; true when it started. Does not wait.
    virtual bool Run(const VerifiedPackage& package, const std::vector<std::wstring>& arguments,
                     const std::wstring& workingFolder) = 0;
};

class ProcessPackageRunner final : public PackageRunner {
public:
    bool Run(const VerifiedPackage& package, const std::vector<std::wstring>& arguments,
             const std::wstring& workingFolder) override;
};
