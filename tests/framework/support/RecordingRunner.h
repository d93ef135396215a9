#pragma once
// A package runner that records each start with the bytes of the sealed copy it was given, and
// starts nothing.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/PackageRunner.h"

struct RecordingRunner final : PackageRunner {
    struct Start {
        std::vector<std::wstring> arguments;
        std::string bytes;
    };
    std::vector<Start> starts;

    bool Run(const VerifiedPackage& package, const std::vector<std::wstring>& arguments,
             const std::wstring&) override
    {
        std::string bytes(package.size, '\0');
        EXPECT_EQ(::pread(package.file.get(), bytes.data(), bytes.size(), 0),
                  static_cast<ssize_t>(bytes.size()));
        starts.push_back({arguments, bytes});
        return true;
    }
};
