#include "save_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtk/gtk.h>

#include "tarngl/log.h"

static bool _holm_dialog_ready;
static bool (*_holm_dialog_close_requested)() = nullptr;
static char _holm_dialog_error[256];

// Every error result comes with its reason, logged here once and kept for the caller.
static void _holm_dialog_set_error(const char *text) {
    snprintf(_holm_dialog_error, sizeof(_holm_dialog_error), "%s", text);
    TARNGL_LOG("Dialog Error: %s", text);
}

// GTK comes up with the first dialog, not at program start: a session that never saves a GIF
// never pays for it.
static bool _holm_dialog_init() {
    if (_holm_dialog_ready) return true;
    // The rest of the program keeps the C locale it started with (number formats in log lines).
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr)) {
        _holm_dialog_set_error("GTK could not be initialised (no display to show the dialog on)");
        return false;
    }
    _holm_dialog_ready = true;
    return true;
}

// list: filters separated by ';', each a ','-separated list of extensions ("gif", "png,jpg").
static void _holm_dialog_add_filters(GtkFileChooser *chooser, const char *list) {
    if (!list) return;
    gchar **filters = g_strsplit(list, ";", -1);
    for (gchar **f = filters; *f; f++) {
        g_strstrip(*f);
        if (**f == '\0') continue;
        GtkFileFilter *filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, *f);
        gchar **extensions = g_strsplit(*f, ",", -1);
        for (gchar **e = extensions; *e; e++) {
            g_strstrip(*e);
            if (**e == '\0') continue;
            gchar *pattern = g_strdup_printf("*.%s", *e);
            gtk_file_filter_add_pattern(filter, pattern);
            g_free(pattern);
        }
        g_strfreev(extensions);
        gtk_file_chooser_add_filter(chooser, filter); // the chooser takes the filter
    }
    g_strfreev(filters);
}

// The first extension of a filter list: "gif" of "gif;png,jpg". Empty when there is none.
static void _holm_dialog_first_extension(const char *list, char *out, size_t size) {
    out[0] = '\0';
    if (!list) return;
    size_t skip = strspn(list, " ;,");
    size_t length = strcspn(list + skip, " ;,");
    snprintf(out, size, "%.*s", (int)length, list + skip);
}

// True when the last part of path has no extension (a leading dot does not count).
static bool _holm_dialog_lacks_extension(const char *path) {
    const char *base = strrchr(path, '/');
    base = base ? base + 1 : path;
    const char *dot = strrchr(base, '.');
    return !dot || dot == base;
}

// Asks whether an existing file may be replaced, as the chooser itself does for the name typed.
static bool _holm_dialog_confirm_replace(GtkWindow *parent, const char *path) {
    gchar *base = g_path_get_basename(path);
    gchar *folder = g_path_get_dirname(path);
    GtkWidget *question = gtk_message_dialog_new(
        parent, (GtkDialogFlags)(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
        "A file named \u201c%s\u201d already exists. Do you want to replace it?", base);
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(question),
        "The file already exists in \u201c%s\u201d. Replacing it will overwrite its contents.",
        folder);
    gtk_dialog_add_buttons(GTK_DIALOG(question), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace",
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
    gint response = gtk_dialog_run(GTK_DIALOG(question));
    gtk_widget_destroy(question);
    g_free(base);
    g_free(folder);
    return response == GTK_RESPONSE_ACCEPT;
}

void holm_save_dialog_cancel_when(bool (*close_requested)()) {
    _holm_dialog_close_requested = close_requested;
}

// Answers every open dialog Cancel once closing is requested: the chooser, and a question it
// may be showing, each run their own loop. Kept until the chooser is gone, for a question
// asked after the first answer.
static gboolean _holm_dialog_poll_close(gpointer) {
    if (!_holm_dialog_close_requested || !_holm_dialog_close_requested()) return G_SOURCE_CONTINUE;
    GList *windows = gtk_window_list_toplevels();
    for (GList *w = windows; w; w = w->next)
        if (GTK_IS_DIALOG(w->data)) gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
}

holm_dialog_result holm_save_dialog(const char *title, const char *filter, const char *folder,
                                    const char *name, char **out_path) {
    *out_path = nullptr;
    _holm_dialog_error[0] = '\0';
    if (!_holm_dialog_init()) return HOLM_DIALOG_ERROR;

    GtkWidget *dialog = gtk_file_chooser_dialog_new(
        title ? title : "Save File", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    // Our own reference keeps the widget valid even if something destroys it during the run.
    g_object_ref_sink(dialog);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    _holm_dialog_add_filters(chooser, filter);
    if (folder && folder[0]) gtk_file_chooser_set_current_folder(chooser, folder);
    if (name && name[0]) gtk_file_chooser_set_current_name(chooser, name);
    char extension[64];
    _holm_dialog_first_extension(filter, extension, sizeof(extension));

    gtk_window_present(GTK_WINDOW(dialog));
    guint poll = g_timeout_add(100, _holm_dialog_poll_close, nullptr);
    holm_dialog_result result = HOLM_DIALOG_ERROR;
    for (;;) {
        gint response = gtk_dialog_run(GTK_DIALOG(dialog));
        if (response == GTK_RESPONSE_CANCEL || response == GTK_RESPONSE_DELETE_EVENT) {
            result = HOLM_DIALOG_CANCEL;
            break;
        }
        if (response != GTK_RESPONSE_ACCEPT) {
            _holm_dialog_set_error("the dialog closed without an answer");
            break;
        }
        gchar *chosen = gtk_file_chooser_get_filename(chooser);
        if (!chosen) {
            _holm_dialog_set_error("the chosen file is not a local file");
            break;
        }
        // The chooser has only asked about the name as typed; the one with the extension added
        // may exist as well. Declining goes back to the chooser.
        if (extension[0] && _holm_dialog_lacks_extension(chosen)) {
            gchar *full = g_strconcat(chosen, ".", extension, nullptr);
            g_free(chosen);
            chosen = full;
            if (g_file_test(chosen, G_FILE_TEST_EXISTS) &&
                !_holm_dialog_confirm_replace(GTK_WINDOW(dialog), chosen)) {
                g_free(chosen);
                continue;
            }
        }
        *out_path = strdup(chosen);
        g_free(chosen);
        if (*out_path)
            result = HOLM_DIALOG_OKAY;
        else
            _holm_dialog_set_error("out of memory for the chosen path");
        break;
    }

    g_source_remove(poll);
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);
    // Let GTK unmap the window now; the main loop that would otherwise do it is not running.
    while (gtk_events_pending())
        gtk_main_iteration();
    // Wait until the X server has unmapped it: the window manager then learns that the dialog
    // is gone before it reads the window's request for the focus back, which comes next on
    // another connection. In the other order it may hand the focus elsewhere once the dialog
    // goes.
    gdk_display_sync(gdk_display_get_default());
    return result;
}

const char *holm_dialog_get_error() {
    return _holm_dialog_error;
}

void holm_save_dialog_deliver(const char *) {}
