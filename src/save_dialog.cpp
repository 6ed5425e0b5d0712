#include "save_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtk/gtk.h>

static bool _holm_dialog_ready;
static char _holm_dialog_error[256];

static void _holm_dialog_set_error(const char *text) {
    snprintf(_holm_dialog_error, sizeof(_holm_dialog_error), "%s", text);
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

holm_dialog_result holm_save_dialog(const char *filter, const char *default_path, char **out_path) {
    *out_path = nullptr;
    _holm_dialog_error[0] = '\0';
    if (!_holm_dialog_init()) return HOLM_DIALOG_ERROR;

    GtkWidget *dialog =
        gtk_file_chooser_dialog_new("Save File", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    // Our own reference keeps the widget valid even if something destroys it during the run.
    g_object_ref_sink(dialog);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    _holm_dialog_add_filters(chooser, filter);
    if (default_path && default_path[0]) gtk_file_chooser_set_current_folder(chooser, default_path);

    gtk_window_present(GTK_WINDOW(dialog));
    gint response = gtk_dialog_run(GTK_DIALOG(dialog));

    holm_dialog_result result = HOLM_DIALOG_ERROR;
    if (response == GTK_RESPONSE_ACCEPT) {
        gchar *name = gtk_file_chooser_get_filename(chooser);
        if (name) {
            *out_path = strdup(name);
            g_free(name);
            if (*out_path)
                result = HOLM_DIALOG_OKAY;
            else
                _holm_dialog_set_error("out of memory for the chosen path");
        } else {
            _holm_dialog_set_error("the chosen file is not a local file");
        }
    } else if (response == GTK_RESPONSE_CANCEL || response == GTK_RESPONSE_DELETE_EVENT) {
        result = HOLM_DIALOG_CANCEL;
    } else {
        _holm_dialog_set_error("the dialog closed without an answer");
    }

    gtk_widget_destroy(dialog);
    g_object_unref(dialog);
    // Let GTK unmap the window now; the main loop that would otherwise do it is not running.
    while (gtk_events_pending())
        gtk_main_iteration();
    gdk_display_flush(gdk_display_get_default());
    return result;
}

const char *holm_dialog_get_error() {
    return _holm_dialog_error;
}

void holm_save_dialog_deliver(const char *) {}
