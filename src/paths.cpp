#include "paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "holm_config.h"

// Every file the program reads at start-up; a directory that lacks one of them is not the one.
static const char *const _data_files[] = {"model/land.vmb", "model/skysphere.vmb", "image/font.png",
                                          "image/dither.png"};

static holm_path _data_dir = {"data"};

// A path too long to hold is left out: it could not be opened either.
static void _holm_places_add(holm_data_places *places, const char *a, const char *b) {
    if (!a || !a[0] || places->count >= HOLM_DATA_PLACES) return;
    int n = snprintf(places->dirs[places->count].text, HOLM_PATH_MAX, "%s%s", a, b);
    if (n > 0 && n < HOLM_PATH_MAX) places->count++;
}

void holm_data_places_fill(holm_data_places *places, const char *env, const char *cwd,
                           const char *source_dir, const char *exe, const char *install_dir) {
    places->count = 0;
    _holm_places_add(places, env, "");
    // An installed program's own data comes before whatever ./data happens to be where it is
    // started; a build tree has no share/ next to its executable.
    if (exe && exe[0] == '/') {
        // The executable's path is canonical, so the parent of its directory is its "..";
        // "" stands for the root.
        holm_path prefix = {}, dir = {};
        snprintf(prefix.text, HOLM_PATH_MAX, "%s", exe);
        *strrchr(prefix.text, '/') = '\0';
        char *slash = strrchr(prefix.text, '/');
        if (slash) *slash = '\0';
        int n = snprintf(dir.text, HOLM_PATH_MAX, "%s/share/vastrey/data", prefix.text);
        if (n > 0 && n < HOLM_PATH_MAX) _holm_places_add(places, dir.text, "");
    }
    _holm_places_add(places, cwd, strcmp(cwd ? cwd : "", "/") == 0 ? "data" : "/data");
    _holm_places_add(places, source_dir, "");
    _holm_places_add(places, install_dir, "");
}

// The first data file dir lacks (or cannot be read), or null when it holds them all.
static const char *_holm_data_dir_lacks(const char *dir) {
    for (const char *file : _data_files) {
        holm_path path;
        snprintf(path.text, HOLM_PATH_MAX, "%s/%s", dir, file);
        struct stat st;
        if (stat(path.text, &st) != 0 || !S_ISREG(st.st_mode) || access(path.text, R_OK) != 0)
            return file;
    }
    return nullptr;
}

bool holm_data_dir_holds_files(const char *dir) {
    return _holm_data_dir_lacks(dir) == nullptr;
}

int32_t holm_data_places_search(const holm_data_places *places) {
    for (int32_t i = 0; i < places->count; i++)
        if (holm_data_dir_holds_files(places->dirs[i].text)) return i;
    return -1;
}

bool holm_data_find(holm_path *message) {
    holm_path cwd = {}, exe = {};
    if (!getcwd(cwd.text, HOLM_PATH_MAX)) cwd.text[0] = '\0';
    ssize_t n = readlink("/proc/self/exe", exe.text, HOLM_PATH_MAX - 1);
    exe.text[n > 0 ? n : 0] = '\0';

    const char *env = getenv("VASTREY_DATA");
    holm_data_places places;
    holm_data_places_fill(&places, env, cwd.text, HOLM_SOURCE_DATA_DIR, exe.text,
                          HOLM_INSTALL_DATA_DIR);
    int32_t found = holm_data_places_search(&places);
    // One line, cut short if the places are very long.
    char *out = message->text;
    size_t left = HOLM_PATH_MAX;
    auto append = [&](const char *a, const char *b) {
        for (const char *from : {a, b})
            for (; *from != '\0' && left > 1; from++, left--)
                *out++ = *from;
        *out = '\0';
    };
    message->text[0] = '\0';
    if (found >= 0) {
        _data_dir = places.dirs[found];
        // A $VASTREY_DATA that was passed over is said, or the data in use would surprise.
        if (env && env[0] && strcmp(env, _data_dir.text) != 0) {
            append("vastrey: VASTREY_DATA (", env);
            append(") does not hold the data files", "");
            struct stat st;
            if (stat(env, &st) == 0 && S_ISDIR(st.st_mode))
                append(" (it lacks ", _holm_data_dir_lacks(env)), append(")", "");
            append("; using ", _data_dir.text);
        }
        return true;
    }
    append("vastrey: cannot find the data files (", _data_files[0]);
    append(" and the rest) in", "");
    // A place that is there but lacks a file says which one: that is the file to look for.
    for (int32_t i = 0; i < places.count; i++) {
        append(i ? ", " : " ", places.dirs[i].text);
        struct stat st;
        if (stat(places.dirs[i].text, &st) == 0 && S_ISDIR(st.st_mode))
            append(" (lacks ", _holm_data_dir_lacks(places.dirs[i].text)), append(")", "");
    }
    append("; set VASTREY_DATA to the directory that holds them", "");
    return false;
}

const char *holm_data_dir() {
    return _data_dir.text;
}

holm_path holm_data_path(const char *relative) {
    holm_path path;
    // Cut short, it would name another file: better none, which fails to open.
    int n = snprintf(path.text, HOLM_PATH_MAX, "%s/%s", _data_dir.text, relative);
    if (n < 0 || n >= HOLM_PATH_MAX) path.text[0] = '\0';
    return path;
}

holm_path holm_pictures_folder() {
    holm_path folder = {};
    const char *home = getenv("HOME");
    if (!home || !home[0]) {
        const struct passwd *pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : "";
    }
    snprintf(folder.text, HOLM_PATH_MAX, "%s/Pictures", home);
    struct stat st;
    if (!home[0] || stat(folder.text, &st) != 0 || !S_ISDIR(st.st_mode))
        snprintf(folder.text, HOLM_PATH_MAX, "%s", home);
    return folder;
}
