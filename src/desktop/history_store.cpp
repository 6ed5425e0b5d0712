#include "history_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tarngl/file.h"
#include "tarngl/log.h"

// $XDG_STATE_HOME/vastrey, or ~/.local/state/vastrey; "" when neither can be named. A relative
// $XDG_STATE_HOME is ignored, as the base directory rules ask.
static std::string _holm_history_dir() {
    const char *state = getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/vastrey";
    const char *home = getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/vastrey";
    return "";
}

std::string holm_history_store_place() {
    std::string dir = _holm_history_dir();
    return dir.empty() ? dir : dir + "/history";
}

// mkdir -p, private to the user as state directories are.
static bool _holm_history_make_dir(const std::string &dir, std::string *why) {
    for (size_t i = 1; i <= dir.size(); i++) {
        if (i < dir.size() && dir[i] != '/') continue;
        std::string part = dir.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *why = "cannot make " + part + ": " + strerror(errno);
            return false;
        }
    }
    return true;
}

// The lock every reader and writer of the file holds: a file of its own beside it, since the
// history file itself is replaced whole by each write. -1 when it cannot be had.
static int _holm_history_lock(const std::string &dir, std::string *why) {
    if (!_holm_history_make_dir(dir, why)) return -1;
    std::string path = dir + "/history.lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *why = "cannot open " + path + ": " + strerror(errno);
        return -1;
    }
    while (flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        *why = "cannot lock " + path + ": " + strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

static void _holm_history_unlock(int fd) {
    flock(fd, LOCK_UN);
    close(fd);
}

static bool _holm_history_write(const std::string &path,
                                const std::vector<holm_history_entry> &entries, std::string *why) {
    std::string text = holm_history_format(entries);
    tarngl_file_out out = tarngl_file_out_zero;
    if (!tarngl_file_out_open(&out, path.c_str()) ||
        !tarngl_file_out_write(&out, text.data(), text.size()) || !tarngl_file_out_commit(&out)) {
        *why = out.error;
        tarngl_file_out_abandon(&out);
        return false;
    }
    return true;
}

// Reads the file under the lock. A damaged one is renamed to history.damaged, with a log line,
// and what read of it is returned. *readable false: it is there but cannot be read at all.
static std::vector<holm_history_entry> _holm_history_read(const std::string &path, bool *readable) {
    *readable = true;
    std::vector<holm_history_entry> entries;
    char error[TARNGL_FILE_ERROR_MAX];
    int fd = tarngl_file_open_regular(path.c_str(), error, sizeof(error));
    if (fd < 0) {
        struct stat st;
        if (lstat(path.c_str(), &st) == 0) {
            TARNGL_LOG("History file %s: %s", path.c_str(), error);
            *readable = false;
        }
        return entries;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, (size_t)n);
    }
    close(fd);
    std::string why;
    if (!holm_history_parse(text.data(), text.size(), &entries, &why)) {
        std::string aside = path + ".damaged";
        if (rename(path.c_str(), aside.c_str()) == 0) {
            TARNGL_LOG("History file %s is damaged (%s): set aside as %s, %d steps of it kept",
                       path.c_str(), why.c_str(), aside.c_str(), (int)entries.size());
            // What read of it stays the history (the lock is held).
            std::string failed;
            if (!entries.empty() && !_holm_history_write(path, entries, &failed))
                TARNGL_LOG("History file %s: %s", path.c_str(), failed.c_str());
        } else
            TARNGL_LOG("History file %s is damaged (%s) and cannot be set aside: %s", path.c_str(),
                       why.c_str(), strerror(errno));
    }
    return entries;
}

std::vector<holm_history_entry> holm_history_store_load() {
    std::string dir = _holm_history_dir(), why;
    if (dir.empty()) return {};
    struct stat st;
    if (stat((dir + "/history").c_str(), &st) != 0) return {}; // a first run makes nothing
    int lock = _holm_history_lock(dir, &why);
    if (lock < 0) {
        TARNGL_LOG("History: %s", why.c_str());
        return {};
    }
    bool readable = true;
    std::vector<holm_history_entry> entries = _holm_history_read(dir + "/history", &readable);
    _holm_history_unlock(lock);
    return entries;
}

bool holm_history_store_add(const char *code) {
    static bool said; // a place that cannot be used is said once a run, not at every step
    std::string dir = _holm_history_dir(), why = "no home directory to keep it in";
    bool kept = false;
    int lock = dir.empty() ? -1 : _holm_history_lock(dir, &why);
    if (lock >= 0) {
        std::string path = dir + "/history";
        bool readable = true;
        std::vector<holm_history_entry> entries = _holm_history_read(path, &readable);
        if (!readable) {
            why = "it cannot be read";
        } else {
            entries.push_back({(int64_t)time(nullptr), code});
            kept = _holm_history_write(path, entries, &why);
        }
        _holm_history_unlock(lock);
    }
    if (!kept && !said) TARNGL_LOG("History: the step is not kept: %s", why.c_str());
    said = said || !kept;
    return kept;
}

bool holm_history_store_forget(std::string *why) {
    std::string dir = _holm_history_dir();
    if (dir.empty()) {
        *why = "no home directory";
        return false;
    }
    struct stat st;
    if (stat((dir + "/history").c_str(), &st) != 0 && errno == ENOENT) return true;
    int lock = _holm_history_lock(dir, why);
    if (lock < 0) return false;
    bool done = _holm_history_write(dir + "/history", {}, why);
    _holm_history_unlock(lock);
    return done;
}
