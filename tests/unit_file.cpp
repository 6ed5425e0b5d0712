// The file module on real files: each kind of target (nothing there yet, a file, a link to one,
// a link to nothing, and the kinds it refuses) against each way a new file's life ends
// (committed, abandoned, a failed write, fsync or close). The system's failures come from this
// program's own write, fsync and close, which stand in front of the C library's: they act on
// the one descriptor a test arms and hand every other call on unchanged.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/files.h"
#include "tarngl/file.h"
#include "temp_dir.h"

namespace {

// What the stand-ins do to the armed descriptor: each errno fails the next such call once
// (close still closes, as a network filesystem that reports a lost write there does).
struct Faults {
    int fd = -1;
    int write_errno = 0, fsync_errno = 0, close_errno = 0;
    std::vector<std::string> calls; // what reached the system for fd, in order
};
Faults faults;

template <typename F> F next_call(const char *name) {
    return (F)dlsym(RTLD_NEXT, name);
}

// The armed descriptor's fault of this kind, once: 0 for none.
int take(int *errno_slot) {
    int e = *errno_slot;
    *errno_slot = 0;
    return e;
}

} // namespace

extern "C" ssize_t write(int fd, const void *data, size_t size) {
    static auto next = next_call<ssize_t (*)(int, const void *, size_t)>("write");
    if (fd < 0 || fd != faults.fd) return next(fd, data, size);
    faults.calls.push_back("write");
    if (int e = take(&faults.write_errno)) {
        errno = e;
        return -1;
    }
    return next(fd, data, size);
}

extern "C" int fsync(int fd) {
    static auto next = next_call<int (*)(int)>("fsync");
    if (fd < 0 || fd != faults.fd) return next(fd);
    faults.calls.push_back("fsync");
    if (int e = take(&faults.fsync_errno)) {
        errno = e;
        return -1;
    }
    return next(fd);
}

extern "C" int close(int fd) {
    static auto next = next_call<int (*)(int)>("close");
    if (fd < 0 || fd != faults.fd) return next(fd);
    faults.calls.push_back("close");
    faults.fd = -1; // the number is free for the next open
    int e = take(&faults.close_errno);
    int closed = next(fd);
    if (!e) return closed;
    errno = e;
    return -1;
}

namespace {

enum class Kind { nothing, file, link, dangling_link };
enum class End { committed, abandoned, write_fails, fsync_interrupted, fsync_fails, close_fails };

struct KindCase {
    const char *name;
    Kind kind;
};
const KindCase kinds[] = {
    {"nothing there yet", Kind::nothing},
    {"a file", Kind::file},
    {"a link to a file", Kind::link},
    {"a link to nothing yet", Kind::dangling_link},
};

struct EndCase {
    const char *name;
    End end;
    bool committed;
    const char *error;              // out.error afterwards
    std::vector<std::string> calls; // what reached the system for the new file
};
const EndCase ends[] = {
    {"committed", End::committed, true, "", {"write", "write", "fsync", "close"}},
    {"abandoned", End::abandoned, false, "", {"write", "write", "close"}},
    // The second write is refused by the module itself: a writer that went on after a failed
    // write must not leave a file with a hole in it.
    {"a write fails", End::write_fails, false, "No space left on device", {"write", "close"}},
    {"fsync interrupted once",
     End::fsync_interrupted,
     true,
     "",
     {"write", "write", "fsync", "fsync", "close"}},
    {"fsync fails",
     End::fsync_fails,
     false,
     "Input/output error",
     {"write", "write", "fsync", "close"}},
    {"close fails",
     End::close_fails,
     false,
     "Input/output error",
     {"write", "write", "fsync", "close"}},
};

// A target of the given kind as "out" in dir; returns the file that a write to it reaches.
std::string make_target(const TempDir &dir, Kind kind) {
    std::string out = dir.sub("out"), real = dir.sub("real");
    if (kind == Kind::file || kind == Kind::link) {
        FILE *f = fopen((kind == Kind::file ? out : real).c_str(), "wb");
        fputs("old bytes", f);
        fclose(f);
        chmod((kind == Kind::file ? out : real).c_str(), 0640);
    }
    if (kind == Kind::link || kind == Kind::dangling_link) {
        EXPECT_EQ(symlink("real", out.c_str()), 0);
    }
    return kind == Kind::file || kind == Kind::nothing ? out : real;
}

bool is_link(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int mode_of(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
}

TEST(FileOut, EveryKindOfTargetByEveryEnd) {
    mode_t umask_before = umask(022);
    for (const KindCase &k : kinds) {
        for (const EndCase &c : ends) {
            SCOPED_TRACE(std::string(k.name) + ", " + c.name);
            TempDir dir;
            std::string reached = make_target(dir, k.kind);
            const std::string before = file_text(reached);
            const std::vector<std::string> names_before = dir_names(dir.path);
            const bool replaces = k.kind == Kind::file || k.kind == Kind::link;
            char reason[TARNGL_FILE_ERROR_MAX] = "unchanged";
            EXPECT_TRUE(tarngl_file_target_writable(dir.sub("out").c_str(), reason, sizeof reason));
            EXPECT_STREQ(reason, "unchanged");
            int fds = open_fd_count();

            tarngl_file_out out = tarngl_file_out_zero;
            ASSERT_TRUE(tarngl_file_out_open(&out, dir.sub("out").c_str())) << out.error;
            faults = Faults();
            faults.fd = out.fd;
            if (c.end == End::write_fails) faults.write_errno = ENOSPC;
            if (c.end == End::fsync_interrupted) faults.fsync_errno = EINTR;
            if (c.end == End::fsync_fails) faults.fsync_errno = EIO;
            if (c.end == End::close_fails) faults.close_errno = EIO;
            bool first = tarngl_file_out_write(&out, "new ", 4);
            bool second = tarngl_file_out_write(&out, "bytes", 5);
            EXPECT_EQ(first, c.end != End::write_fails);
            EXPECT_EQ(second, c.end != End::write_fails);
            EXPECT_EQ(out.failed, c.end == End::write_fails);
            bool committed = false;
            if (c.end == End::abandoned)
                tarngl_file_out_abandon(&out);
            else
                committed = tarngl_file_out_commit(&out);
            faults.fd = -1;

            EXPECT_EQ(committed, c.committed);
            EXPECT_STREQ(out.error, c.error);
            EXPECT_EQ(faults.calls, c.calls);
            EXPECT_EQ(out.fd, -1);
            EXPECT_EQ(open_fd_count(), fds) << "a descriptor was left open";
            if (k.kind == Kind::link || k.kind == Kind::dangling_link) {
                EXPECT_TRUE(is_link(dir.sub("out"))) << "the link itself was replaced";
            }
            if (c.committed) {
                EXPECT_EQ(file_text(reached), "new bytes");
                EXPECT_EQ(mode_of(reached), replaces ? 0640 : 0644);
                std::vector<std::string> names = names_before;
                if (k.kind == Kind::nothing) names = {"out"};
                if (k.kind == Kind::dangling_link) names = {"out", "real"};
                EXPECT_EQ(dir_names(dir.path), names) << "something left beside the file";
            } else {
                EXPECT_EQ(file_text(reached), before) << "the target was touched";
                EXPECT_EQ(dir_names(dir.path), names_before) << "something left beside the target";
            }
        }
    }
    umask(umask_before);
}

// What cannot be written as a file is refused at the open, at once (a FIFO is never opened, so
// no reader is waited for) and without a trace; the check alone says the same.
TEST(FileOut, TargetsThatAreNotFilesAreRefused) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.sub("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.sub("folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink("/dev/null", dir.sub("to_device").c_str()), 0);
    ASSERT_EQ(symlink("loop", dir.sub("loop").c_str()), 0);
    FILE *f = fopen(dir.sub("plain").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    const struct {
        std::string path;
        const char *reason;
    } cases[] = {
        {dir.sub("fifo"), "not a regular file (a FIFO)"},
        {dir.sub("folder"), "not a regular file (a directory)"},
        {"/dev/null", "not a regular file (a device)"},
        {dir.sub("to_device"), "not a regular file (a device)"},
        {dir.sub("loop"), "Too many levels of symbolic links"},
        {dir.sub("missing/out"), "No such file or directory"},
        {dir.sub("plain/out"), "Not a directory"},
        {dir.sub("out/"), "not a file name"},
        {"", "not a file name"},
    };
    const std::vector<std::string> names = dir_names(dir.path);
    int fds = open_fd_count();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        char reason[TARNGL_FILE_ERROR_MAX] = "";
        EXPECT_FALSE(tarngl_file_target_writable(c.path.c_str(), reason, sizeof reason));
        EXPECT_STREQ(reason, c.reason);
        tarngl_file_out out = tarngl_file_out_zero;
        EXPECT_FALSE(tarngl_file_out_open(&out, c.path.c_str()));
        EXPECT_STREQ(out.error, c.reason);
        EXPECT_EQ(out.fd, -1);
        EXPECT_FALSE(tarngl_file_out_commit(&out));
        tarngl_file_out_abandon(&out);
        EXPECT_EQ(open_fd_count(), fds);
        EXPECT_EQ(dir_names(dir.path), names);
    }
    EXPECT_TRUE(is_link(dir.sub("to_device")));
}

} // namespace
