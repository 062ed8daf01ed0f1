// Helpers shared by the tests: a private working directory per test and a
// wait for a condition with a deadline (tests never sleep blind).
#pragma once

#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace mivotest
{

// Creates a fresh directory under /tmp, makes it the working directory and
// removes it again; the port tables are read from the working directory.
class ScopedWorkDir
{
public:
    ScopedWorkDir()
    {
        char tmpl[] = "/tmp/mivo-test-XXXXXX";
        const char* d = mkdtemp(tmpl);
        if (d) {
            path_ = d;
            char buf[4096];
            if (getcwd(buf, sizeof buf))
                old_ = buf;
            if (chdir(path_.c_str()) != 0)
                path_.clear();
        }
    }
    ~ScopedWorkDir()
    {
        if (!old_.empty() && chdir(old_.c_str()) != 0) {
        }
        if (!path_.empty()) {
            std::string cmd = "rm -rf '" + path_ + "'";
            if (system(cmd.c_str()) != 0) {
            }
        }
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string old_;
};

// Polls pred until it holds or the deadline passes; true when it held.
inline bool wait_until(const std::function<bool()>& pred,
                       std::chrono::milliseconds deadline = std::chrono::milliseconds(20000))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The descriptors this process holds, for telling whether an operation left
// one open. Those that point into /proc or /sys are left out: the C library
// reads one briefly when a new thread first allocates, and the count itself
// holds one. One that closes while it is counted was not held.
inline int open_descriptors()
{
    DIR* d = opendir("/proc/self/fd");
    if (!d)
        return -1;
    int n = 0;
    while (struct dirent64* e = readdir64(d)) {
        if (e->d_name[0] == '.')
            continue;
        char link[PATH_MAX + 1];
        const std::string p = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t len = readlink(p.c_str(), link, PATH_MAX);
        if (len <= 0)
            continue;  // closed since the listing: it was not held
        const std::string target(link, size_t(len));
        if (target.rfind("/proc/", 0) != 0 && target.rfind("/sys/", 0) != 0)
            ++n;
    }
    closedir(d);
    return n;
}

// The threads of this process, for telling whether an operation left one behind.
inline int thread_count()
{
    DIR* d = opendir("/proc/self/task");
    if (!d)
        return -1;
    int n = 0;
    while (struct dirent64* e = readdir64(d))
        n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

// The scheduling state of one thread of this process ('S' while it sleeps in
// the kernel, as on a contended lock), or 0 when it cannot be read (the
// thread has ended).
inline char thread_state(long tid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%ld/stat", tid);
    FILE* f = fopen(path, "r");
    if (!f)
        return 0;
    char buf[512] = {0};
    const size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = '\0';
    const char* close = strrchr(buf, ')');  // the name may hold blanks
    return close && close[1] == ' ' ? close[2] : 0;
}

// The names in a directory but "." and "..", sorted. (readdir64: the plain
// 32-bit readdir fails under qemu on a 64-bit host.)
inline std::vector<std::string> dir_names(const char* dir = ".")
{
    std::vector<std::string> out;
    DIR* d = opendir(dir);
    while (struct dirent64* e = d ? readdir64(d) : nullptr) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            out.push_back(e->d_name);
    }
    if (d)
        closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace mivotest
