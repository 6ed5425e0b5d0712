#pragma once
// Where an island's code meets the world around the program: the clipboard and, in the page,
// the address. The desktop's version (share.cpp) goes through the engine's clipboard; the
// page's (web/share_web.cpp) through the browser's.
#include <cstddef>

// Ctrl+C: the code onto the clipboard.
void holm_share_copy(const char *code);
// Text pasted since the last update, if any, into text (size bytes with the 0): on the desktop
// the clipboard's text when Ctrl+V went down; in the page what the browser's paste event held.
bool holm_share_pasted(char *text, size_t size);

// Whether there is an address that follows the island (the page's).
bool holm_share_follows();
// The island on screen, by its code; the address is updated at most a few times a second,
// without a new history entry.
void holm_share_follow(const char *code);
// The island the address names at start-up (the text after '#'), if any.
bool holm_share_start_text(char *text, size_t size);
// A line for the user outside the picture (under the page's canvas); nothing on the desktop.
void holm_share_say(const char *text);
