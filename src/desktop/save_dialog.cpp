#include "save_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "tarngl/sys.h"

#include "tarngl/log.h"

const holm_dialog_choice holm_dialog_choice_zero = {0, 1};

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
        g_object_set_data_full(G_OBJECT(filter), "holm-extension", g_strdup(extensions[0]), g_free);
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

// The extension a name typed without one gets: the chosen filter's, else fallback.
static const char *_holm_dialog_extension(GtkFileChooser *chooser, const char *fallback) {
    GtkFileFilter *filter = gtk_file_chooser_get_filter(chooser);
    const char *extension =
        filter ? (const char *)g_object_get_data(G_OBJECT(filter), "holm-extension") : nullptr;
    return extension && extension[0] ? extension : fallback;
}

// Makes the dialog transient for the program's window, so that the window manager keeps it
// above the window and the two minimise together.
static void _holm_dialog_stay_above(GtkWidget *dialog) {
#ifdef GDK_WINDOWING_X11
    uint64_t xid = tarngl_sys_native_window();
    GdkDisplay *display = gdk_display_get_default();
    if (!xid || !GDK_IS_X11_DISPLAY(display)) return;
    GdkWindow *parent = gdk_x11_window_foreign_new_for_display(display, (Window)xid);
    if (!parent) return;
    gtk_widget_realize(dialog);
    gdk_window_set_transient_for(gtk_widget_get_window(dialog), parent);
    // The dialog holds the foreign window until it is destroyed.
    g_object_set_data_full(G_OBJECT(dialog), "holm-parent", parent, g_object_unref);
#else
    (void)dialog;
#endif
}

// Runs the dialog until it has an answer: the chosen path (with the filter's extension added
// to a name typed without one) or a cancel. fallback: the extension when no filter has one.
static holm_dialog_result _holm_dialog_run(GtkWidget *dialog, const char *fallback,
                                           char **out_path) {
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
    _holm_dialog_stay_above(dialog);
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
        const char *extension = _holm_dialog_extension(chooser, fallback);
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
    return result;
}

static GtkWidget *_holm_dialog_new(const char *title, const char *folder) {
    GtkWidget *dialog = gtk_file_chooser_dialog_new(
        title ? title : "Save File", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    // Our own reference keeps the widget valid even if something destroys it during the run.
    g_object_ref_sink(dialog);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (folder && folder[0]) gtk_file_chooser_set_current_folder(chooser, folder);
    return dialog;
}

static void _holm_dialog_destroy(GtkWidget *dialog) {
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
}

holm_dialog_result holm_save_dialog(const char *title, const char *filter, const char *folder,
                                    const char *name, char **out_path) {
    *out_path = nullptr;
    _holm_dialog_error[0] = '\0';
    if (!_holm_dialog_init()) return HOLM_DIALOG_ERROR;
    GtkWidget *dialog = _holm_dialog_new(title, folder);
    _holm_dialog_add_filters(GTK_FILE_CHOOSER(dialog), filter);
    if (name && name[0]) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name);
    char extension[64];
    _holm_dialog_first_extension(filter, extension, sizeof(extension));
    holm_dialog_result result = _holm_dialog_run(dialog, extension, out_path);
    _holm_dialog_destroy(dialog);
    return result;
}

// What the filter's change handler needs: the suggested names, by filter, and the size choice.
struct _holm_dialog_names {
    const char (*names)[64];
    const holm_dialog_filter *filters;
    int64_t count;
    GtkWidget *sizes;
};

// The sizes filter offers, its own chosen; each entry's id is its scale.
static void _holm_dialog_fill_sizes(GtkWidget *sizes, const holm_dialog_filter *filter) {
    GtkComboBoxText *box = GTK_COMBO_BOX_TEXT(sizes);
    gtk_combo_box_text_remove_all(box);
    int32_t chosen = filter && filter->scale > 0 ? filter->scale : 1;
    for (int32_t k = 1; k <= HOLM_DIALOG_MAX_SCALE; k++) {
        if (filter && filter->even_scales && k % 2 != 0) continue;
        char id[16], text[16];
        snprintf(id, sizeof(id), "%d", (int)k);
        snprintf(text, sizeof(text), "%d \u00d7", (int)k);
        gtk_combo_box_text_append(box, id, text);
    }
    char id[16];
    snprintf(id, sizeof(id), "%d", (int)chosen);
    if (!gtk_combo_box_set_active_id(GTK_COMBO_BOX(sizes), id))
        gtk_combo_box_set_active(GTK_COMBO_BOX(sizes), 0);
}

// Another filter chosen: a name that is still one of the suggestions becomes that filter's
// suggestion; a name the user typed keeps its stem and takes the filter's extension.
static void _holm_dialog_filter_changed(GObject *object, GParamSpec *, gpointer data) {
    auto *names = (const _holm_dialog_names *)data;
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(object);
    GtkFileFilter *filter = gtk_file_chooser_get_filter(chooser);
    if (!filter) return;
    int64_t index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(filter), "holm-index")) - 1;
    if (index < 0 || index >= names->count) return;
    if (names->sizes) _holm_dialog_fill_sizes(names->sizes, &names->filters[index]);
    gchar *current = gtk_file_chooser_get_current_name(chooser);
    if (!current) return;
    bool suggested = current[0] == '\0';
    for (int64_t i = 0; i < names->count; i++)
        suggested = suggested || strcmp(current, names->names[i]) == 0;
    if (suggested) {
        gtk_file_chooser_set_current_name(chooser, names->names[index]);
    } else {
        char *dot = strrchr(current, '.');
        if (dot && dot != current) *dot = '\0';
        gchar *renamed = g_strconcat(current, ".", names->filters[index].extension, nullptr);
        gtk_file_chooser_set_current_name(chooser, renamed);
        g_free(renamed);
    }
    g_free(current);
}

holm_dialog_result holm_save_dialog_choose(const char *title, const holm_dialog_filter *filters,
                                           int64_t count, const char (*names)[64],
                                           const char *folder, holm_dialog_choice *choice,
                                           char **out_path) {
    *out_path = nullptr;
    *choice = holm_dialog_choice_zero;
    _holm_dialog_error[0] = '\0';
    if (!_holm_dialog_init()) return HOLM_DIALOG_ERROR;
    GtkWidget *dialog = _holm_dialog_new(title, folder);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
    GtkFileFilter *first = nullptr;
    for (int64_t i = 0; i < count; i++) {
        GtkFileFilter *filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, filters[i].name);
        gchar *pattern = g_strdup_printf("*.%s", filters[i].extension);
        gtk_file_filter_add_pattern(filter, pattern);
        g_free(pattern);
        g_object_set_data_full(G_OBJECT(filter), "holm-extension", g_strdup(filters[i].extension),
                               g_free);
        g_object_set_data(G_OBJECT(filter), "holm-index", GINT_TO_POINTER((int)i + 1));
        gtk_file_chooser_add_filter(chooser, filter); // the chooser takes the filter
        if (i == 0) first = filter;
    }
    if (first) gtk_file_chooser_set_filter(chooser, first);
    if (count > 0 && names[0][0]) gtk_file_chooser_set_current_name(chooser, names[0]);

    // The size, beside the file type: the way GTK programs offer export options.
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget *label = gtk_label_new_with_mnemonic("Si_ze:");
    GtkWidget *sizes = gtk_combo_box_text_new();
    _holm_dialog_fill_sizes(sizes, count > 0 ? &filters[0] : nullptr);
    _holm_dialog_names data = {names, filters, count, sizes};
    g_signal_connect(chooser, "notify::filter", G_CALLBACK(_holm_dialog_filter_changed), &data);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), sizes);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), sizes, FALSE, FALSE, 0);
    gtk_widget_show_all(box);
    gtk_file_chooser_set_extra_widget(chooser, box);

    holm_dialog_result result =
        _holm_dialog_run(dialog, count > 0 ? filters[0].extension : "", out_path);
    if (result == HOLM_DIALOG_OKAY) {
        GtkFileFilter *filter = gtk_file_chooser_get_filter(chooser);
        int64_t index =
            filter ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(filter), "holm-index")) - 1 : 0;
        choice->filter = index >= 0 && index < count ? index : 0;
        const gchar *id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(sizes));
        choice->scale = id ? atoi(id) : 1;
        if (choice->scale < 1 || choice->scale > HOLM_DIALOG_MAX_SCALE) choice->scale = 1;
    }
    g_signal_handlers_disconnect_by_data(chooser, &data);
    _holm_dialog_destroy(dialog);
    return result;
}

const char *holm_dialog_get_error() {
    return _holm_dialog_error;
}

void holm_save_dialog_deliver(const char *) {}

bool holm_save_dialog_requested() {
    return false;
}
