// Timing helpers shared by the benchmark programs.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "comm/dll_mapf_internal.h"
#include "stats.h"

namespace bench
{

// Times `samples` calls of call(), which returns 0 on success, and prints the
// median and p99; false (after saying why) at the first failing call.
template <typename F>
bool run_samples(const char* name, int samples, F call)
{
    std::vector<double> us;
    for (int i = 0; i < samples; ++i) {
        const double t0 = now_us();
        const int r = call();
        us.push_back(now_us() - t0);
        if (r != 0) {
            fprintf(stderr, "%s: result %d\n", name, r);
            return false;
        }
    }
    const Stats s = stats(us);
    printf("%-28s median %10.1f us   p99 %10.1f us   (%d samples, %d-bit)\n", name, s.median, s.p99,
           samples, int(sizeof(void*) * 8));
    return true;
}

// One line of a table: the name padded to `width`, the median and p99 in us.
inline void print_stats(const char* name, const Stats& s, int width)
{
    printf("%-*s median %8.2f us  p99 %8.2f us\n", width, name, s.median, s.p99);
}

// A private directory for one run, holding the key directory the library
// keys its shared-memory segments from. On the way out, whichever way that
// is, the segments keyed from the named key files are removed (the slot-owner
// segment outlives every close), then the directory.
class RunDir
{
public:
    // `enter`: also make it the current directory (the port tables are looked
    // for there).
    explicit RunDir(bool enter)
    {
        char tmpl[] = "/tmp/mivo-bench-XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        dir_ = tmpl;
        keys_ = dir_ + "/keys";
        ok_ = mapf_set_key_dir(keys_.c_str()) == 0 && (!enter || chdir(tmpl) == 0);
        names_.push_back("MIVO_NIC_IF");
    }
    ~RunDir()
    {
        if (dir_.empty())
            return;
        for (const std::string& name : names_) {
            const key_t k = ftok((keys_ + "/" + name).c_str(), 255);
            const int id = k == static_cast<key_t>(-1) ? -1 : shmget(k, 0, 0);
            if (id >= 0)
                shmctl(id, IPC_RMID, nullptr);
        }
        mapf_set_key_dir(nullptr);
        const std::string rm = "rm -rf '" + dir_ + "'";
        if (system(rm.c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", dir_.c_str());
    }
    RunDir(const RunDir&) = delete;
    RunDir& operator=(const RunDir&) = delete;

    bool ok() const { return ok_; }
    // A key file the library will make: one per controller address.
    void keyed(const std::string& name) { names_.push_back(name); }

private:
    std::string dir_, keys_;
    std::vector<std::string> names_;
    bool ok_ = false;
};

}  // namespace bench
