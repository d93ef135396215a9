#pragma once
// The words whose handlers only read the records store: the service serves them on a
// read-only connection in one snapshot, beside the writer.
#include "billing/CommandCatalogue.h"

[[nodiscard]] bool ReadsOnly(CommandWord word);
