// The browser has no save dialog that hands back a path: the file is written under the suggested
// name into the page's in-memory file system, and once finished the browser downloads it.
#include <emscripten.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "save_dialog.h"

// A link to the file's bytes, clicked: the browser saves it under the given name. The page's
// share button sends the last file with the link while the island is still the file's.
// clang-format off
EM_JS(void, _holm_web_download, (const char *path, const char *name, const char *type), {
    var blob = new Blob([FS.readFile(UTF8ToString(path))], {type: UTF8ToString(type)});
    Module.vastreyLastFile = {blob: blob, name: UTF8ToString(name), code: Module.vastreyCode};
    var url = URL.createObjectURL(blob);
    var link = document.createElement('a');
    link.href = url;
    link.download = UTF8ToString(name);
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
});
// clang-format on

holm_dialog_result holm_save_dialog(const char *, const char *, const char *, const char *name,
                                    char **out_path) {
    const char *base = name && name[0] && !strchr(name, '/') ? name : "download";
    size_t size = strlen("/tmp/") + strlen(base) + 1;
    *out_path = (char *)malloc(size);
    if (!*out_path) return HOLM_DIALOG_ERROR;
    snprintf(*out_path, size, "/tmp/%s", base);
    return HOLM_DIALOG_OKAY;
}

const holm_dialog_choice holm_dialog_choice_zero = {0, 1};

// The page's own choice of format and size lies outside the canvas: here the first format at 1x.
holm_dialog_result holm_save_dialog_choose(const char *title, const holm_dialog_filter *,
                                           int64_t count, const char (*names)[64],
                                           const char *folder, holm_dialog_choice *choice,
                                           char **out_path) {
    *choice = holm_dialog_choice_zero;
    return holm_save_dialog(title, nullptr, folder, count > 0 ? names[0] : nullptr, out_path);
}

// Nothing waits on the user here, so there is nothing for a close request to cancel.
void holm_save_dialog_cancel_when(bool (*)()) {}

const char *holm_dialog_get_error() {
    return "out of memory";
}

void holm_save_dialog_deliver(const char *path) {
    const char *slash = strrchr(path, '/');
    const char *dot = strrchr(path, '.');
    bool gif = dot && strcmp(dot, ".gif") == 0;
    _holm_web_download(path, slash ? slash + 1 : path,
                       gif ? "image/gif" : "application/octet-stream");
    unlink(path); // the browser has its own copy now
}
