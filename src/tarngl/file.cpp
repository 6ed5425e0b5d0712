#include "tarngl/file.h"

#include <dirent.h>
#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#endif
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

const tarngl_file_out tarngl_file_out_zero = {-1, -1, nullptr, nullptr, false, {}};

// Symlinks are followed by hand rather than by realpath(), which fails for a link whose file
// does not exist yet; the kernel's own limit on a chain of links.
static const int _max_links = 40;

static void _tarngl_file_say(char *error, size_t size, const char *reason) {
    if (error && size > 0) snprintf(error, size, "%s", reason);
}

static const char *_tarngl_file_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "not a regular file (a directory)";
    if (S_ISFIFO(mode)) return "not a regular file (a FIFO)";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "not a regular file (a device)";
    if (S_ISSOCK(mode)) return "not a regular file (a socket)";
    return "not a regular file";
}

// The path that a write to path reaches: path with the symlinks of its last part followed, so
// that the link itself stays and the file it points to is the one replaced. Heap; null with
// errno set on a loop of links or no memory.
static char *_tarngl_file_resolve(const char *path) {
    char *current = strdup(path);
    for (int hops = 0; current; hops++) {
        struct stat st;
        if (lstat(current, &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        if (hops == _max_links) {
            free(current);
            errno = ELOOP;
            return nullptr;
        }
        char link[PATH_MAX];
        ssize_t n = readlink(current, link, sizeof(link) - 1);
        if (n < 0) return current; // gone meanwhile: the open that follows says why
        link[n] = 0;
        const char *slash = strrchr(current, '/');
        char *next = nullptr;
        if (link[0] == '/' || !slash) {
            next = strdup(link);
        } else {
            size_t dir = (size_t)(slash - current) + 1;
            next = (char *)malloc(dir + (size_t)n + 1);
            if (next) {
                memcpy(next, current, dir);
                memcpy(next + dir, link, (size_t)n + 1);
            }
        }
        free(current);
        current = next;
    }
    errno = ENOMEM;
    return nullptr;
}

// The directory part of path ("." when it has none) and its last part.
static void _tarngl_file_split(const char *path, char *dir, size_t dir_size, const char **base) {
    const char *slash = strrchr(path, '/');
    if (!slash) {
        snprintf(dir, dir_size, ".");
        *base = path;
    } else if (slash == path) {
        snprintf(dir, dir_size, "/");
        *base = slash + 1;
    } else {
        snprintf(dir, dir_size, "%.*s", (int)(slash - path), path);
        *base = slash + 1;
    }
}

// What a write to path reaches, asked of the kernel: stat follows every link the way an open
// does, so that fs.protected_symlinks (a link planted by another user in a sticky directory is
// not followed) and the permissions of every directory apply; a file the caller may not write
// is refused as an open for writing would be. 1 a regular file (st filled), 0 nothing there
// yet (no file, or a link to none), -1 refused (error).
static int _tarngl_file_reach(const char *path, struct stat *st, char *error, size_t size) {
    if (stat(path, st) != 0) {
        if (errno == ENOENT) return 0;
        _tarngl_file_say(error, size, strerror(errno));
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        _tarngl_file_say(error, size, _tarngl_file_kind(st->st_mode));
        return -1;
    }
    if (access(path, W_OK) != 0) { // the real ids: the program is never set-id
        _tarngl_file_say(error, size, strerror(errno));
        return -1;
    }
    return 1;
}

// Whether the name the links were followed to by hand is what the kernel reached (state and
// reached from _tarngl_file_reach), looked at without following anything: a link swapped in
// between cannot redirect the write.
static bool _tarngl_file_same_target(int dir_fd, const char *base, int state,
                                     const struct stat *reached, char *error, size_t size) {
    struct stat here;
    bool same;
    if (fstatat(dir_fd, base, &here, AT_SYMLINK_NOFOLLOW) != 0)
        same = errno == ENOENT && state == 0;
    else
        same = state == 1 && S_ISREG(here.st_mode) && here.st_dev == reached->st_dev &&
               here.st_ino == reached->st_ino;
    if (!same) _tarngl_file_say(error, size, "the target changed while it was opened");
    return same;
}

// The target of path (followed by hand, heap) with its directory open in *dir_fd and its kind
// in *state; null with the reason when it is refused.
static char *_tarngl_file_locate(const char *path, int *dir_fd, int *state, struct stat *reached,
                                 char *error, size_t size) {
    *dir_fd = -1;
    if (!path || !path[0] || path[strlen(path) - 1] == '/') {
        _tarngl_file_say(error, size, "not a file name");
        return nullptr;
    }
    char *target = _tarngl_file_resolve(path);
    if (!target) {
        _tarngl_file_say(error, size, strerror(errno));
        return nullptr;
    }
    *state = _tarngl_file_reach(path, reached, error, size);
    if (*state < 0) {
        free(target);
        return nullptr;
    }
    char dir[PATH_MAX];
    const char *base = nullptr;
    _tarngl_file_split(target, dir, sizeof(dir), &base);
    *dir_fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (*dir_fd < 0 || !_tarngl_file_same_target(*dir_fd, base, *state, reached, error, size)) {
        if (*dir_fd < 0) _tarngl_file_say(error, size, strerror(errno));
        if (*dir_fd >= 0) close(*dir_fd);
        *dir_fd = -1;
        free(target);
        return nullptr;
    }
    return target;
}

bool tarngl_file_target_writable(const char *path, char *error, size_t size) {
    int dir_fd = -1, state = 0;
    struct stat reached;
    char *target = _tarngl_file_locate(path, &dir_fd, &state, &reached, error, size);
    if (!target) return false;
    close(dir_fd);
    free(target);
    return true;
}

// A hidden name beside the target for a new file while it is being written or linked in:
// ".NAME.tarngl-PID.XXXXXX", short enough for any filesystem's limit on a name. The writer's
// process id lets a later writer tell a file whose writer is gone (killed) from one in progress.
static void _tarngl_file_temp_name(const char *base, char *name, size_t size) {
    static unsigned counter = 0;
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned mix = (unsigned)getpid() * 2654435761u ^ (unsigned)now.tv_nsec ^ (counter++ << 20);
    snprintf(name, size, ".%.200s.tarngl-%ld.%06x", base, (long)getpid(), mix & 0xffffff);
}

static bool _tarngl_file_writer_gone(long pid) {
    return pid > 0 && kill((pid_t)pid, 0) != 0 && errno == ESRCH;
}

// Removes the hidden new files in dir_fd that writers which are gone (killed before their
// commit) left behind. A pair's kept first file is not among them: its pair puts it back.
static void _tarngl_file_sweep(int dir_fd) {
    int fd = dup(dir_fd);
    DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0) close(fd);
        return;
    }
    rewinddir(dir); // the position is dir_fd's too
    while (struct dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        const char *mark = name[0] == '.' ? strstr(name, ".tarngl-") : nullptr;
        if (!mark) continue;
        long pid = 0;
        unsigned random = 0;
        int used = 0;
        if (sscanf(mark, ".tarngl-%ld.%6x%n", &pid, &random, &used) != 2 || mark[used] != '\0' ||
            strlen(mark) != (size_t)used || !_tarngl_file_writer_gone(pid))
            continue;
        unlinkat(dir_fd, name, 0);
    }
    closedir(dir);
}

static bool _tarngl_file_have_proc() {
    return access("/proc/self/fd", X_OK) == 0;
}

// Whether linkat may give a file with no name one without /proc (AT_EMPTY_PATH), which the
// kernel allows with CAP_DAC_READ_SEARCH in the effective set.
static bool _tarngl_file_may_link_empty() {
#if defined(__linux__) && defined(AT_EMPTY_PATH)
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_TO_INDEX(CAP_DAC_READ_SEARCH)].effective & CAP_TO_MASK(CAP_DAC_READ_SEARCH)) !=
           0;
#else
    return false;
#endif
}

static bool _tarngl_file_fail(tarngl_file_out *out, int system_error) {
    snprintf(out->error, sizeof(out->error), "%s", strerror(system_error));
    tarngl_file_out_abandon(out);
    return false;
}

bool tarngl_file_out_open(tarngl_file_out *out, const char *path) {
    *out = tarngl_file_out_zero;
    int state = 0;
    struct stat old = {};
    out->target =
        _tarngl_file_locate(path, &out->dir_fd, &state, &old, out->error, sizeof(out->error));
    if (!out->target) return false;
    const char *base = strrchr(out->target, '/');
    base = base ? base + 1 : out->target;
    _tarngl_file_sweep(out->dir_fd);

    // A file with no name disappears by itself when the process is killed. It is given its
    // name at the end through /proc, or where /proc is missing by linkat's AT_EMPTY_PATH,
    // which the kernel allows a process with CAP_DAC_READ_SEARCH only; else it has a name from
    // the start, which carries the writer's id for a later writer to clean up.
#ifdef O_TMPFILE
    if (_tarngl_file_have_proc() || _tarngl_file_may_link_empty())
        out->fd = openat(out->dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
    for (int attempt = 0; out->fd < 0 && attempt < 100; attempt++) {
        char name[256];
        _tarngl_file_temp_name(base, name, sizeof(name));
        out->fd = openat(out->dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out->fd >= 0) {
            out->temp_name = strdup(name);
            if (!out->temp_name) return _tarngl_file_fail(out, ENOMEM);
        } else if (errno != EEXIST) {
            return _tarngl_file_fail(out, errno);
        }
    }
    if (out->fd < 0) return _tarngl_file_fail(out, EEXIST);
    // The replaced file's permissions carry over; a new one keeps what the umask gave it.
    if (state == 1 && fchmod(out->fd, old.st_mode & 07777) != 0)
        return _tarngl_file_fail(out, errno);
    return true;
}

bool tarngl_file_out_write(tarngl_file_out *out, const void *data, size_t size) {
    if (out->fd < 0) {
        if (!out->error[0]) snprintf(out->error, sizeof(out->error), "no file is open");
        return false;
    }
    if (out->failed) return false;
    const uint8_t *bytes = (const uint8_t *)data;
    while (size > 0) {
        ssize_t n = write(out->fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            snprintf(out->error, sizeof(out->error), "%s", strerror(n < 0 ? errno : EIO));
            out->failed = true;
            return false;
        }
        bytes += n;
        size -= (size_t)n;
    }
    return true;
}

// Gives the nameless new file a hidden name beside the target, for the rename.
static bool _tarngl_file_name_it(tarngl_file_out *out) {
    char proc[64];
    snprintf(proc, sizeof(proc), "/proc/self/fd/%d", out->fd);
    bool through_proc = _tarngl_file_have_proc();
    const char *base = strrchr(out->target, '/');
    base = base ? base + 1 : out->target;
    for (int attempt = 0; attempt < 100; attempt++) {
        char name[256];
        _tarngl_file_temp_name(base, name, sizeof(name));
        int linked = through_proc ? linkat(AT_FDCWD, proc, out->dir_fd, name, AT_SYMLINK_FOLLOW)
                                  : linkat(out->fd, "", out->dir_fd, name, AT_EMPTY_PATH);
        if (linked == 0) {
            out->temp_name = strdup(name);
            if (out->temp_name) return true;
            unlinkat(out->dir_fd, name, 0);
            errno = ENOMEM;
            return false;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

static const char *_tarngl_file_base(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Makes the new file complete on disk under its hidden name and closes it; its inode number
// goes to *ino. False with the new file gone when it cannot.
static bool _tarngl_file_ready(tarngl_file_out *out, uint64_t *ino) {
    if (out->fd < 0) {
        if (!out->error[0]) snprintf(out->error, sizeof(out->error), "no file is open");
        return false;
    }
    if (out->failed) { // the reason is in error already
        tarngl_file_out_abandon(out);
        return false;
    }
    // Flushed before the rename: a crash right after it must not leave an empty file in place.
    while (fsync(out->fd) != 0)
        if (errno != EINTR) return _tarngl_file_fail(out, errno);
    if (!out->temp_name && !_tarngl_file_name_it(out)) return _tarngl_file_fail(out, errno);
    struct stat st = {};
    if (ino) *ino = fstat(out->fd, &st) == 0 ? (uint64_t)st.st_ino : 0;
    // Closed before the rename, so that a failing close (a network filesystem reports a lost
    // write only here) still leaves the old file in place.
    int closed = close(out->fd);
    out->fd = -1;
    if (closed != 0 && errno != EINTR) return _tarngl_file_fail(out, errno);
    return true;
}

// Renames the ready file over its target.
static bool _tarngl_file_place(tarngl_file_out *out) {
    if (renameat(out->dir_fd, out->temp_name, out->dir_fd, _tarngl_file_base(out->target)) != 0)
        return false;
    free(out->temp_name);
    out->temp_name = nullptr; // it is the target now: nothing left to remove
    // The rename itself lasts once the directory is on disk; some filesystems cannot sync one.
    fsync(out->dir_fd);
    return true;
}

bool tarngl_file_out_commit(tarngl_file_out *out) {
    if (!_tarngl_file_ready(out, nullptr)) return false;
    if (!_tarngl_file_place(out)) return _tarngl_file_fail(out, errno);
    tarngl_file_out_abandon(out);
    return true;
}

// ---- Pairs ---------------------------------------------------------------------------------

// While a pair's first file is replaced, the old one stays under a second name,
// ".FIRST.tarngl-PID.pair-INO", where INO is the new second file's inode: after a kill between
// the two renames, whether that inode has reached the second's name says which way is back.
// Where there was no first file, an empty ".FIRST.tarngl-PID.none-INO" says so.
static void _tarngl_file_backup_name(const char *first_base, bool had_first, uint64_t second_ino,
                                     char *name, size_t size) {
    snprintf(name, size, ".%.200s.tarngl-%ld.%s-%llx", first_base, (long)getpid(),
             had_first ? "pair" : "none", (unsigned long long)second_ino);
}

// Puts back a pair whose writer died between its renames (the lock is held): with the second
// file still the old one the old first returns, else the pair was whole and the copy goes.
static void _tarngl_file_pair_recover_locked(const tarngl_file_out *first,
                                             const tarngl_file_out *second) {
    const char *first_base = _tarngl_file_base(first->target);
    char prefix[256];
    snprintf(prefix, sizeof(prefix), ".%.200s.tarngl-", first_base);
    int fd = dup(first->dir_fd);
    DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0) close(fd);
        return;
    }
    rewinddir(dir);
    while (struct dirent *entry = readdir(dir)) {
        if (strncmp(entry->d_name, prefix, strlen(prefix)) != 0) continue;
        long pid = 0;
        unsigned long long ino = 0;
        char kind[5] = "";
        int used = 0;
        if (sscanf(entry->d_name + strlen(prefix), "%ld.%4[a-z]-%llx%n", &pid, kind, &ino, &used) !=
                3 ||
            entry->d_name[strlen(prefix) + (size_t)used] != '\0' || !_tarngl_file_writer_gone(pid))
            continue;
        bool had_first = strcmp(kind, "pair") == 0;
        if (!had_first && strcmp(kind, "none") != 0) continue;
        struct stat now;
        bool whole = fstatat(second->dir_fd, _tarngl_file_base(second->target), &now,
                             AT_SYMLINK_NOFOLLOW) == 0 &&
                     (unsigned long long)now.st_ino == ino;
        if (!whole && !had_first) unlinkat(first->dir_fd, first_base, 0);
        if (whole || !had_first ||
            renameat(first->dir_fd, entry->d_name, first->dir_fd, first_base) != 0)
            unlinkat(first->dir_fd, entry->d_name, 0);
    }
    closedir(dir);
}

// The pair's lock: on the first file's directory, which every writer of the pair opens. Where
// the filesystem has no such lock (some network ones) the pair goes on without it: only two
// writers at once are then not kept apart.
static void _tarngl_file_pair_lock(const tarngl_file_out *first) {
    while (flock(first->dir_fd, LOCK_EX) != 0 && errno == EINTR) {}
}

static void _tarngl_file_pair_unlock(const tarngl_file_out *first) {
    flock(first->dir_fd, LOCK_UN);
}

void tarngl_file_pair_recover(const tarngl_file_out *first, const tarngl_file_out *second) {
    if (first->dir_fd < 0 || second->dir_fd < 0 || !first->target || !second->target) return;
    _tarngl_file_pair_lock(first);
    _tarngl_file_pair_recover_locked(first, second);
    _tarngl_file_pair_unlock(first);
}

static bool _tarngl_file_pair_fail(tarngl_file_out *first, tarngl_file_out *second,
                                   tarngl_file_out *failed, int system_error) {
    if (system_error) snprintf(failed->error, sizeof(failed->error), "%s", strerror(system_error));
    tarngl_file_out *other = failed == first ? second : first;
    snprintf(other->error, sizeof(other->error), "%s", failed->error);
    tarngl_file_out_abandon(first);
    tarngl_file_out_abandon(second);
    return false;
}

bool tarngl_file_out_commit_pair(tarngl_file_out *first, tarngl_file_out *second) {
    uint64_t second_ino = 0;
    if (!_tarngl_file_ready(first, nullptr)) return _tarngl_file_pair_fail(first, second, first, 0);
    if (!_tarngl_file_ready(second, &second_ino))
        return _tarngl_file_pair_fail(first, second, second, 0);
    _tarngl_file_pair_lock(first);
    _tarngl_file_pair_recover_locked(first, second);
    const char *first_base = _tarngl_file_base(first->target);
    // The old first file, if any, keeps a name until the second is in place. A filesystem
    // without hard links has no way back: there the pair is put in place without one.
    struct stat old;
    bool had_first = fstatat(first->dir_fd, first_base, &old, AT_SYMLINK_NOFOLLOW) == 0;
    char backup[256];
    _tarngl_file_backup_name(first_base, had_first, second_ino, backup, sizeof(backup));
    bool kept = false;
    if (had_first) {
        kept = linkat(first->dir_fd, first_base, first->dir_fd, backup, 0) == 0;
    } else {
        int marker = openat(first->dir_fd, backup, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        kept = marker >= 0;
        if (kept) close(marker);
    }
    int error = 0;
    if (!_tarngl_file_place(first)) {
        error = errno;
        if (kept) unlinkat(first->dir_fd, backup, 0);
        _tarngl_file_pair_unlock(first);
        return _tarngl_file_pair_fail(first, second, first, error);
    }
    if (!_tarngl_file_place(second)) {
        error = errno;
        // Back to the old pair: the old first file returns, or the new one goes.
        if (had_first && kept) {
            renameat(first->dir_fd, backup, first->dir_fd, first_base);
        } else if (!had_first) {
            unlinkat(first->dir_fd, first_base, 0);
            if (kept) unlinkat(first->dir_fd, backup, 0);
        }
        fsync(first->dir_fd);
        _tarngl_file_pair_unlock(first);
        return _tarngl_file_pair_fail(first, second, second, error);
    }
    if (kept) unlinkat(first->dir_fd, backup, 0);
    _tarngl_file_pair_unlock(first);
    tarngl_file_out_abandon(first);
    tarngl_file_out_abandon(second);
    return true;
}

bool tarngl_file_same_target(const char *a, const char *b) {
    int dir_a = -1, dir_b = -1, state_a = 0, state_b = 0;
    struct stat reached_a, reached_b, st_a, st_b;
    char ignored[TARNGL_FILE_ERROR_MAX];
    char *target_a = _tarngl_file_locate(a, &dir_a, &state_a, &reached_a, ignored, sizeof(ignored));
    char *target_b = _tarngl_file_locate(b, &dir_b, &state_b, &reached_b, ignored, sizeof(ignored));
    bool same = false;
    if (target_a && target_b && fstat(dir_a, &st_a) == 0 && fstat(dir_b, &st_b) == 0)
        same = st_a.st_dev == st_b.st_dev && st_a.st_ino == st_b.st_ino &&
               strcmp(_tarngl_file_base(target_a), _tarngl_file_base(target_b)) == 0;
    if (!same && state_a == 1 && state_b == 1)
        same = reached_a.st_dev == reached_b.st_dev && reached_a.st_ino == reached_b.st_ino;
    if (dir_a >= 0) close(dir_a);
    if (dir_b >= 0) close(dir_b);
    free(target_a);
    free(target_b);
    return same;
}

void tarngl_file_out_abandon(tarngl_file_out *out) {
    if (out->temp_name && out->dir_fd >= 0) unlinkat(out->dir_fd, out->temp_name, 0);
    if (out->fd >= 0) close(out->fd);
    if (out->dir_fd >= 0) close(out->dir_fd);
    free(out->temp_name);
    free(out->target);
    out->fd = out->dir_fd = -1;
    out->temp_name = out->target = nullptr;
}

int tarngl_file_open_regular(const char *path, char *error, size_t size) {
    // Non-blocking, so that a FIFO with no writer cannot hold the open; checked on the open
    // descriptor, so that nothing can be swapped in between.
    struct stat st = {};
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) { // a device is not even opened
        _tarngl_file_say(error, size, _tarngl_file_kind(st.st_mode));
        return -1;
    }
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        _tarngl_file_say(error, size, strerror(errno));
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        _tarngl_file_say(error, size,
                         S_ISREG(st.st_mode) ? strerror(errno) : _tarngl_file_kind(st.st_mode));
        close(fd);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}
