#pragma once
// The backup of the server's database when the services stop, as the shared settings
// AutoBackupDB, AutoDeleteBackupDB and DeleteBackupDBAfter (days) ask for it.

// Writes <program folder>/Backup/Vantrel-<local time %Y%m%d%H%M%S>.db from g_localDB; only once
// that copy is complete are older backups deleted (all of them with 0 days). Failures are
// logged and keep every old backup. 0 when g_localDB is not open, else 1.
int AutoBackupDatabase();
