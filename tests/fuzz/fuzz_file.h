#pragma once
// The readers under test take a path: each input goes into one memory-backed file, reachable
// by name through /proc, so that no run touches the disk or leaves anything behind.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct fuzz_file {
    int fd;
    char path[64];
};

inline fuzz_file fuzz_file_open() {
    fuzz_file f = {};
    f.fd = memfd_create("fuzz-input", 0);
    if (f.fd < 0) {
        perror("memfd_create");
        abort();
    }
    snprintf(f.path, sizeof(f.path), "/proc/self/fd/%d", f.fd);
    return f;
}

// Replaces the file's contents with the given bytes.
inline void fuzz_file_write(const fuzz_file &f, const uint8_t *data, size_t size) {
    if (ftruncate(f.fd, 0) != 0) abort();
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(f.fd, data + done, size - done, (off_t)done);
        if (n <= 0) abort();
        done += (size_t)n;
    }
}

// A path for a writer under test. Writers replace their target by renaming a new file over it,
// which needs a real directory (a memfd's /proc name leads nowhere): one in memory where there
// is /dev/shm, removed with its file when the fuzzer exits.
inline const char *fuzz_output_path(const char *name) {
    static char dir[64];
    static char path[128];
    if (!dir[0]) {
        snprintf(dir, sizeof(dir), "/dev/shm/vastrey-fuzz-XXXXXX");
        if (!mkdtemp(dir)) {
            snprintf(dir, sizeof(dir), "/tmp/vastrey-fuzz-XXXXXX");
            if (!mkdtemp(dir)) {
                perror("mkdtemp");
                abort();
            }
        }
        snprintf(path, sizeof(path), "%s/%s", dir, name);
        atexit([] {
            unlink(path);
            rmdir(dir);
        });
    }
    return path;
}
