#pragma once
// Settings of the records store that must stay secret: the database key, the codec's legacy
// page-1 layout that belongs with it, and the password the administrator account is created
// with; beside them the optional busy time-out. They live in their own settings file in the
// program folder, readable by the service's user only (mode 0600). A new installation (no
// database yet) gets a random key; the database of an existing one keeps the key it has.
#include <string>

struct RecordsSettings {
    std::string databaseKey;
    // 1: the whole first page is encrypted (the codec's early layout); 0: header bytes 16-23
    // stay plain. Every reader and writer of one installation must use the same value.
    int cipherLegacy = 0;
    // Page size of legacy files (0: SQLite's default); read only with cipherLegacy 1.
    int cipherLegacyPageSize = 0;
    std::wstring defaultAdminPassword;
    // How long a statement waits for a lock held by another connection, in milliseconds
    // (BusyTimeout); 0, the default, keeps the connection's own time-out.
    int busyTimeoutMs = 0;

    // Why the file cannot be used (unreadable, not settings); empty when it can. A file that
    // cannot be read must stop the start rather than give the defaults.
    std::wstring fileProblem;

    // legacy 0 or 1; a page size of 0 or a power of two from 512 to 65536.
    bool CodecSettingsValid() const;
};

std::wstring GetRecordsSettingsFile();
// Creates a missing file (a random key when there is no database yet, else the default one the
// database was keyed with), writes a random key into a file without one when there is no
// database yet, and takes read rights away from group and others where a file has them. A
// value that is no number is logged once, with the value used instead.
RecordsSettings LoadRecordsSettings();
