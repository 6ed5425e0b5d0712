// The browser has no save dialog that hands back a path: the file is written under the suggested
// name into the page's in-memory file system, and once finished the browser downloads it. Its
// format and size are the page's own choice (Module.vastreySave in save.js); the menu's
// "save gif" gives a GIF at 1x.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "export.h"
#include "export_model.h"
#include "save_dialog.h"

// save.js downloads the file, and those made beside it, once the browser has its bytes.
// clang-format off
EM_JS(void, _holm_web_deliver, (const char *path), {
    Module.vastreyDeliver(UTF8ToString(path));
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

// A save asked for by the page, until the update takes it; then its choice, until the dialog
// answers with it.
static bool _holm_web_save_asked = false;
static bool _holm_web_save_taken = false;
static holm_dialog_choice _holm_web_save_choice = {0, 1};

// The page's save buttons: format is the id of one of the page's rows of the table of formats
// ("gif", "webp", "sheet", "glb", ...); scale 1..HOLM_DIALOG_MAX_SCALE, or 0 for the format's
// own. 1 when taken.
extern "C" EMSCRIPTEN_KEEPALIVE int holm_web_save(const char *format, int scale) {
    const holm_format *wanted = holm_format_with_id(format);
    if (!wanted || scale < 0 || scale > HOLM_DIALOG_MAX_SCALE) return 0;
    // The dialog lists the recordings, then the 3D models (holm_recording_ask_path).
    int64_t count = 0, models = 0;
    const holm_export_format *const *formats = holm_export_formats(&count);
    const holm_model_format *const *model_formats = holm_model_formats(&models);
    for (int64_t i = 0; i < count + models; i++) {
        if (i < count ? formats[i] != holm_format_recording(wanted)
                      : model_formats[i - count] != holm_format_model(wanted))
            continue;
        _holm_web_save_choice = {i, wanted->model ? 1 : scale > 0 ? scale : wanted->default_scale};
        _holm_web_save_asked = true;
        return 1;
    }
    return 0;
}

// The page's save form's sizes go up to this one (the save dialog's largest).
extern "C" EMSCRIPTEN_KEEPALIVE int holm_web_max_scale() {
    return HOLM_DIALOG_MAX_SCALE;
}

// The page's save form's choices: an "id\tname\n" line for each of its formats, in the save
// dialog's order.
extern "C" EMSCRIPTEN_KEEPALIVE const char *holm_web_formats() {
    static const std::string lines = [] {
        std::string all;
        for (const holm_format &f : holm_format_table)
            if (holm_format_of(f.key)) all += std::string(f.id) + "\t" + f.page_name + "\n";
        return all;
    }();
    return lines.c_str();
}

bool holm_save_dialog_requested() {
    if (!_holm_web_save_asked) return false;
    _holm_web_save_asked = false;
    _holm_web_save_taken = true;
    return true;
}

holm_dialog_result holm_save_dialog_choose(const char *title, const holm_dialog_filter *,
                                           int64_t count, const char (*names)[64],
                                           const char *folder, holm_dialog_choice *choice,
                                           char **out_path) {
    *choice = holm_dialog_choice_zero;
    if (_holm_web_save_taken && _holm_web_save_choice.filter < count)
        *choice = _holm_web_save_choice;
    _holm_web_save_taken = false;
    if (count <= 0) return holm_save_dialog(title, nullptr, folder, nullptr, out_path);
    return holm_save_dialog(title, nullptr, folder, names[choice->filter], out_path);
}

// Nothing waits on the user here, so there is nothing for a close request to cancel.
void holm_save_dialog_cancel_when(bool (*)()) {}

const char *holm_dialog_get_error() {
    return "out of memory";
}

void holm_save_dialog_deliver(const char *path) {
    _holm_web_deliver(path);
}
