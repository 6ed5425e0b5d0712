#pragma once
// A fresh directory under /tmp for a test's files, removed with everything in it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/vastrey_test_XXXXXX";
        if (!mkdtemp(tmpl)) {
            perror("mkdtemp");
            std::abort(); // every path below would point at the root
        }
        path = tmpl;
    }
    ~TempDir() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
        if (error) ADD_FAILURE() << "removing " << path << ": " << error.message();
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string sub(const std::string &name) const { return path + "/" + name; }
};
