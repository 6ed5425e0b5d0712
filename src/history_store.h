#pragma once
// Where the island's history outlives the program: on the desktop a file in
// $XDG_STATE_HOME/vastrey/ (~/.local/state/vastrey/ by default) that every step is added to
// under a lock, so that two windows at once each keep theirs; in the page the browser's
// storage. Nothing here is fatal: a place that cannot be used is logged and the program goes
// on with its history in memory.
#include <cstdint>
#include <string>
#include <vector>

#include "history_file.h"

// The kept steps, oldest first. A damaged store is set aside (logged) and what read of it
// kept.
std::vector<holm_history_entry> holm_history_store_load();
// Adds one step made now; false (logged once a run) when it could not be kept.
bool holm_history_store_add(const char *code);
// Empties the store; false with *why when it could not.
bool holm_history_store_forget(std::string *why);
// Where the store is, for the log and --history ("" when there is none).
std::string holm_history_store_place();
