#pragma once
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
// The text of the last error.
const char *holm_dialog_get_error();
// Hands a file written to the chosen path over to the user: nothing to do on the desktop, where
// the file already is where it was saved; the browser downloads it.
void holm_save_dialog_deliver(const char *path);
