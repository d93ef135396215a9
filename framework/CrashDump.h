#pragma once
// The "-dump" mode of the crash reports: it reads what the crashed process left and writes
// dump/<Y-M-D-h-m-s-ms-n>.dmp, a text report. The folder is the owner's alone (mode 0700): a
// dump of the billing service holds its database key and member data.
#include <cstdint>
#include <string>

// What the crashing thread leaves for the "-dump" copy, at the address given with "-e".
struct CrashRecord {
    static constexpr uint64_t kMagic = 0x56414e5452454c43ull;
    uint64_t magic = 0;
    int signal = 0;
    int code = 0;
    uint64_t faultAddress = 0;
    int64_t thread = 0;
    uint64_t registers[23] = {}; // the general registers at the fault, in the order of <sys/ucontext.h>
};

// Writes the report of the process the command line ("-dump -p <pid> -e <record> -t <tid>")
// names. False when no report of it could be written: the file then says why. The file's path
// goes to path when one was created.
bool WriteCrashDump(const std::wstring& commandLine, std::wstring* path = nullptr);
