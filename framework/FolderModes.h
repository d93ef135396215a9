#pragma once
// Who may touch the program folder. The service runs as root and the desktop programs as the
// café's users, members of the program's group: the program folder and its executables stay
// root's and are not writable by the group (a member could otherwise replace the root-run
// program); only Data/, Backup/ and Log/ (setgid, 2770) and the desktop programs' settings
// files (0660) are the group's; RecordsStore.ini (the database key) is root's alone (0600);
// nothing is readable by other users.
#include <sys/types.h>

#include <optional>
#include <string>

inline constexpr const char* kProgramGroup = "vantrel";

// The group's id, nothing when the group does not exist.
[[nodiscard]] std::optional<gid_t> ProgramGroupId();
// As root: creates the group when it is missing (groupadd --system). True when it exists.
bool CreateProgramGroup();

// As root: gives the shared folders of the program folder (created when missing) and their files
// the modes above, with the program's group when it exists (else root's own group). Nothing
// for another user. The first problem met, empty when none.
std::wstring ApplyFolderModes(const std::wstring& programFolder);
