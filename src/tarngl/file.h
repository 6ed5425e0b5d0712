#pragma once
// Files written whole or not at all. A new file is made beside the one it replaces and takes
// its name only once it is complete and on disk, so a full disk, a killed process or a failed
// encoder never harms what was there. Every writer of the program goes through here.
//
// Life of a file: tarngl_file_out_open, then writes (tarngl_file_out_write, or the descriptor
// handed to a library that writes and seeks by itself), then either tarngl_file_out_commit or
// tarngl_file_out_abandon. Each failure leaves `error` saying why, in words for a person.
#include <cstddef>
#include <cstdint>

enum : int64_t {
    TARNGL_FILE_ERROR_MAX = 256,
};

struct tarngl_file_out {
    int fd;          // the new file, open for writing and seeking; -1 when none is open
    int dir_fd;      // the directory the file goes into
    char *target;    // where the file goes, symlinks followed (heap); null when none is open
    char *temp_name; // the new file's name in dir_fd while it has one (heap), else null
    bool failed;     // a write failed: the file is incomplete and commit refuses it
    char error[TARNGL_FILE_ERROR_MAX];
};
extern const tarngl_file_out tarngl_file_out_zero;

// Whether path can be written as a file: it names a regular file (through any symlinks) or
// nothing yet in an existing directory; false with the reason in error (size bytes). Opens
// nothing, so a FIFO or a device cannot block or be touched.
bool tarngl_file_target_writable(const char *path, char *error, size_t size);

// Starts a new file that will replace path: a file with no name yet (or a hidden one beside
// path where the filesystem cannot do that), with the mode of the file it replaces, or the
// mode a newly created file gets under the umask. False when it cannot; out->error says why.
bool tarngl_file_out_open(tarngl_file_out *out, const char *path);
// Writes all of data (retrying short and interrupted writes); false on failure, with the reason.
// A failure sticks, so that a library that ignores one write's result cannot commit a file with
// a hole in it.
bool tarngl_file_out_write(tarngl_file_out *out, const void *data, size_t size);
// Makes the new file complete on disk and puts it in place of the old one in one step. On
// failure the new file is gone and the old one is as it was. Either way nothing stays open.
bool tarngl_file_out_commit(tarngl_file_out *out);
// Commits two files as a pair (a sprite sheet and its atlas): both take their places, or on any
// failure both targets stay as they were; the reason is in both records' error. Writers of one
// pair take turns (a lock on the first's directory), and the old first file keeps a hidden name
// until the second is in place, so that a writer killed between the two renames leaves a way
// back, which the pair's next writer takes (tarngl_file_pair_recover, and every commit).
bool tarngl_file_out_commit_pair(tarngl_file_out *first, tarngl_file_out *second);
// Puts back a pair whose writer was killed between its renames; for the pair's open records.
void tarngl_file_pair_recover(const tarngl_file_out *first, const tarngl_file_out *second);
// Whether writes to a and b would land on one file (links followed as a write follows them).
bool tarngl_file_same_target(const char *a, const char *b);
// Throws the new file away; the target stays as it was. Safe to call on a zero record or twice.
void tarngl_file_out_abandon(tarngl_file_out *out);

// Opens a regular file for reading, refusing anything else (a FIFO, a device, a directory)
// without blocking on it. Returns the descriptor, or -1 with the reason in error.
int tarngl_file_open_regular(const char *path, char *error, size_t size);
