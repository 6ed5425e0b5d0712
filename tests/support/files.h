#pragma once
// Looking at files and descriptors from a test: what a file holds, what a directory lists, how
// many descriptors the process holds.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// The descriptors this process holds open (the listing's own included, so compare counts).
inline int open_fd_count() {
    int n = 0;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    while (readdir(dir))
        n++;
    closedir(dir);
    return n;
}

// A file's bytes, or "(missing)" where there is none to read.
inline std::string file_text(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return "(missing)";
    std::string bytes;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        bytes.append(buf, n);
    fclose(f);
    return bytes;
}

// The names in a directory, hidden ones included, sorted.
inline std::vector<std::string> dir_names(const std::string &path) {
    std::vector<std::string> names;
    DIR *dir = opendir(path.c_str());
    if (!dir) return names;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}
