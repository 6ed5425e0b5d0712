#include "tarngl/file.h"

#include <fcntl.h>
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
    if (faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) {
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

bool tarngl_file_refuse_target(const char *path, char *error, size_t size) {
    int dir_fd = -1, state = 0;
    struct stat reached;
    char *target = _tarngl_file_locate(path, &dir_fd, &state, &reached, error, size);
    if (!target) return true;
    close(dir_fd);
    free(target);
    return false;
}

// A hidden name beside the target for a new file while it is being written or linked in:
// ".NAME.XXXXXX", short enough for any filesystem's limit on a name.
static void _tarngl_file_temp_name(const char *base, char *name, size_t size) {
    static unsigned counter = 0;
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned mix = (unsigned)getpid() * 2654435761u ^ (unsigned)now.tv_nsec ^ (counter++ << 20);
    snprintf(name, size, ".%.200s.%06x", base, mix & 0xffffff);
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

    // A file with no name disappears by itself when the process is killed; it needs /proc to
    // be given a name at the end.
#ifdef O_TMPFILE
    if (access("/proc/self/fd", X_OK) == 0)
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
    const char *base = strrchr(out->target, '/');
    base = base ? base + 1 : out->target;
    for (int attempt = 0; attempt < 100; attempt++) {
        char name[256];
        _tarngl_file_temp_name(base, name, sizeof(name));
        if (linkat(AT_FDCWD, proc, out->dir_fd, name, AT_SYMLINK_FOLLOW) == 0) {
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

bool tarngl_file_out_commit(tarngl_file_out *out) {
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
    // Closed before the rename, so that a failing close (a network filesystem reports a lost
    // write only here) still leaves the old file in place.
    int closed = close(out->fd);
    out->fd = -1;
    if (closed != 0 && errno != EINTR) return _tarngl_file_fail(out, errno);
    const char *base = strrchr(out->target, '/');
    base = base ? base + 1 : out->target;
    if (renameat(out->dir_fd, out->temp_name, out->dir_fd, base) != 0)
        return _tarngl_file_fail(out, errno);
    free(out->temp_name);
    out->temp_name = nullptr; // it is the target now: nothing left to remove
    // The rename itself lasts once the directory is on disk; some filesystems cannot sync one.
    fsync(out->dir_fd);
    tarngl_file_out_abandon(out);
    return true;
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
