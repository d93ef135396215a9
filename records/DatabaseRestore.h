#pragma once
// Putting a backup in the place of the database of a stopped billing service.
#include <string>

struct DatabaseRestore {
    bool restored = false;
    // Not restored: why, in one line.
    std::wstring failure;
    // Restored: where the database that was replaced is kept (empty when there was none).
    std::wstring keptFile;
};

// Copies the backup through the database's own backup interface (so what a log beside it holds
// comes along) into a new file beside target, checks that the copy opens with the records
// store's key, is undamaged and holds the café's tables, then moves the current target with its
// -wal, -shm and -journal files aside as <target>.before-restore-<local time %Y%m%d%H%M%S> and
// the copy into its place, with the mode the current file had. Every failure leaves the target
// and its log files as they were. The billing service must not have the target open.
[[nodiscard]] DatabaseRestore RestoreDatabase(const std::wstring& backup, const std::wstring& target);
