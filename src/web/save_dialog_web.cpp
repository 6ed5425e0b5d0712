// The browser has no save dialog that hands back a path: the GIF is written to a file in the
// page's in-memory file system, and once finished the browser downloads it as "island.gif".
#include <emscripten.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "save_dialog.h"

static const char *const _HOLM_WEB_GIF_PATH = "/tmp/island.gif";

// A link to the file's bytes, clicked: the browser saves it under the given name.
// clang-format off
EM_JS(void, _holm_web_download, (const char *path, const char *name, const char *type), {
    var bytes = FS.readFile(UTF8ToString(path));
    var url = URL.createObjectURL(new Blob([bytes], {type: UTF8ToString(type)}));
    var link = document.createElement('a');
    link.href = url;
    link.download = UTF8ToString(name);
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
});
// clang-format on

holm_dialog_result holm_save_dialog(const char *, const char *, char **out_path) {
    *out_path = strdup(_HOLM_WEB_GIF_PATH);
    return *out_path ? HOLM_DIALOG_OKAY : HOLM_DIALOG_ERROR;
}

const char *holm_dialog_get_error() {
    return "out of memory";
}

void holm_save_dialog_deliver(const char *path) {
    _holm_web_download(path, "island.gif", "image/gif");
    unlink(path); // the browser has its own copy now
}
