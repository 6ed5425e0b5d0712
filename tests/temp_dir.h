#pragma once
// A fresh directory under /tmp for a test's files, removed with everything in it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

struct TempDir {
    std::string path;
    pid_t owner = getpid();
    TempDir() {
        char tmpl[] = "/tmp/vastrey_test_XXXXXX";
        if (!mkdtemp(tmpl)) {
            perror("mkdtemp");
            std::abort(); // every path below would point at the root
        }
        path = tmpl;
    }
    ~TempDir() {
        // A death test's child that ends through exit() runs the destructors of statics too:
        // the directory belongs to the process that made it.
        if (getpid() != owner) return;
        std::error_code error;
        std::filesystem::remove_all(path, error);
        if (error) ADD_FAILURE() << "removing " << path << ": " << error.message();
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string sub(const std::string &name) const { return path + "/" + name; }
};
