// The file module over the kinds of target a path can name (a file, a link to one, a link to
// nothing, a FIFO, a directory): a new file opened, written in pieces, then committed or
// abandoned. Nothing changes without a commit, a commit changes exactly the file the path
// reaches (links stay, the mode carries over), what is no file is refused untouched, and no
// hidden file is ever left behind.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "fuzz_file.h"
#include "tarngl/file.h"

namespace {

[[noreturn]] void fail(const char *what, const std::string &detail = "") {
    fprintf(stderr, "%s %s\n", what, detail.c_str());
    abort();
}

enum Kind { FILE_KIND, LINK, DANGLING, FIFO, DIRECTORY, KINDS };

// A directory's entries (and those of its "real" subdirectory) with what each is: a file's mode
// and bytes, a link's text, a FIFO, a directory.
using Snapshot = std::map<std::string, std::string>;

std::string file_bytes(const std::string &path) {
    std::string bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) fail("cannot read", path);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

std::string describe(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) fail("cannot stat", path);
    if (S_ISLNK(st.st_mode)) {
        char link[4096];
        ssize_t n = readlink(path.c_str(), link, sizeof(link));
        return "link " + std::string(link, n > 0 ? (size_t)n : 0);
    }
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISDIR(st.st_mode)) return "directory";
    char mode[16];
    snprintf(mode, sizeof(mode), "%o ", (unsigned)(st.st_mode & 07777));
    return "file " + std::string(mode) + file_bytes(path);
}

void snapshot_into(const std::string &dir, const std::string &prefix, Snapshot *out) {
    DIR *d = opendir(dir.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (name[0] == '.') fail("a hidden file is left:", dir + "/" + name);
        (*out)[prefix + name] = describe(dir + "/" + name);
    }
    closedir(d);
}

Snapshot snapshot(const std::string &dir) {
    Snapshot s;
    snapshot_into(dir, "", &s);
    snapshot_into(dir + "/real", "real/", &s);
    return s;
}

void remove_entries(const std::string &dir) {
    DIR *d = opendir(dir.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            remove_entries(path);
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
    }
    closedir(d);
}

void put(const std::string &path, const char *text, mode_t mode) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fputs(text, f) < 0 || fclose(f) != 0) fail("cannot lay out", path);
    chmod(path.c_str(), mode);
}

// Lays out dir for the kind; returns the path written and the entry it reaches.
std::string lay_out(const std::string &dir, Kind kind, std::string *reached) {
    remove_entries(dir);
    mkdir((dir + "/real").c_str(), 0755);
    *reached = "t";
    switch (kind) {
    case FILE_KIND:
        put(dir + "/t", "old", 0640);
        return dir + "/t";
    case LINK:
        put(dir + "/real/t", "old", 0604);
        if (symlink("real/t", (dir + "/l").c_str()) != 0) fail("symlink");
        *reached = "real/t";
        return dir + "/l";
    case DANGLING:
        if (symlink("real/new", (dir + "/l").c_str()) != 0) fail("symlink");
        *reached = "real/new";
        return dir + "/l";
    case FIFO:
        if (mkfifo((dir + "/t").c_str(), 0600) != 0) fail("mkfifo");
        return dir + "/t";
    default:
        if (mkdir((dir + "/t").c_str(), 0755) != 0) fail("mkdir");
        return dir + "/t";
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    static std::string dir;
    if (dir.empty()) {
        dir = fuzz_output_path("x");
        dir.resize(dir.size() - 2); // the fuzzer's own directory, removed at exit
        umask(022);
        atexit([] { remove_entries(dir); });
    }
    Kind kind = (Kind)(data[0] % KINDS);
    bool commit = data[1] & 1;
    size_t pieces = 1 + (data[1] >> 1 & 7);
    const uint8_t *content = data + 2;
    size_t content_size = size - 2;

    std::string reached;
    std::string path = lay_out(dir, kind, &reached);
    Snapshot before = snapshot(dir);

    tarngl_file_out out = tarngl_file_out_zero;
    bool opened = tarngl_file_out_open(&out, path.c_str());
    if (opened != (kind != FIFO && kind != DIRECTORY)) fail("open gave", out.error);
    if (!opened && !out.error[0]) fail("a refusal without a reason");
    bool written = opened;
    for (size_t i = 0; written && i < pieces; i++) {
        size_t from = content_size * i / pieces, to = content_size * (i + 1) / pieces;
        written = tarngl_file_out_write(&out, content + from, to - from);
    }
    if (opened && !written) fail("a write failed", out.error);
    bool committed = false;
    if (opened && commit) {
        committed = tarngl_file_out_commit(&out);
        if (!committed) fail("a commit failed", out.error);
    }
    tarngl_file_out_abandon(&out);
    tarngl_file_out_abandon(&out);

    Snapshot expected = before;
    if (committed) {
        const char *mode = kind == LINK ? "604 " : kind == FILE_KIND ? "640 " : "644 ";
        expected[reached] =
            "file " + std::string(mode) + std::string((const char *)content, content_size);
    }
    Snapshot after = snapshot(dir);
    if (after != expected) {
        std::string detail;
        for (const auto &[name, what] : after)
            detail += "\n  " + name + ": " + what.substr(0, 40);
        fail(committed ? "a commit changed something else:" : "something changed without a commit:",
             detail);
    }
    return 0;
}
