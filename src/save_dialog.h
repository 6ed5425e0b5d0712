#pragma once
#include <cstdint>
// A modal native save dialog (GTK 3), started only when first needed.

enum holm_dialog_result {
    HOLM_DIALOG_ERROR = 0,
    HOLM_DIALOG_OKAY = 1,
    HOLM_DIALOG_CANCEL = 2,
};

// title: the window's title; filter: comma-separated extensions, e.g. "gif" (a name typed
// without an extension gets the first of them); folder and name: what the dialog suggests, each
// may be null. On OKAY *out_path is a newly allocated path the caller releases with free().
// Replacing an existing file is only accepted after the user has agreed to it.
holm_dialog_result holm_save_dialog(const char *title, const char *filter, const char *folder,
                                    const char *name, char **out_path);
// One file type the dialog offers: its name ("GIF") and extension ("gif"), the size chosen
// when it is picked (0: 1 x) and whether it takes even sizes only (video, whose 4:2:0 colour
// has one sample a 2 x 2 block: at an odd size the blocks straddle the picture's pixels).
struct holm_dialog_filter {
    const char *name;
    const char *extension;
    int32_t scale;
    bool even_scales;
};
// What the user chose beside the path: the filter (an index into the list) and the size.
struct holm_dialog_choice {
    int64_t filter;
    int32_t scale; // 1..HOLM_DIALOG_MAX_SCALE
};
extern const holm_dialog_choice holm_dialog_choice_zero;
enum : int32_t {
    HOLM_DIALOG_MAX_SCALE = 4,
};
// A save dialog with a file-type filter for each of count filters (the first chosen at the
// start) and a size choice (1x to 4x, or 2x and 4x for a filter of even sizes; each filter
// picked sets its own size). names[i]: the name suggested while
// filter i is chosen; choosing another filter puts its name in the name field. A name typed
// without an extension gets the chosen filter's. The dialog stays above the program's window.
holm_dialog_result holm_save_dialog_choose(const char *title, const holm_dialog_filter *filters,
                                           int64_t count, const char (*names)[64],
                                           const char *folder, holm_dialog_choice *choice,
                                           char **out_path);
// A save asked for outside the program's menu (the page's own save buttons): true once for
// each such request, whose format and size the next holm_save_dialog_choose answers with. The
// desktop has none.
bool holm_save_dialog_requested();
// Asked about ten times a second while a dialog is open; once it answers true, the dialog and
// any question it shows are answered Cancel: a program asked to close does not wait for the
// user. Null (the default) never cancels.
void holm_save_dialog_cancel_when(bool (*close_requested)());
// An ERROR result has been logged with its reason; this is the reason's text.
const char *holm_dialog_get_error();
// Hands a file written to the chosen path over to the user: nothing to do on the desktop, where
// the file already is where it was saved; the browser downloads it.
void holm_save_dialog_deliver(const char *path);
