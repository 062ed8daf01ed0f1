// Shared by the real-time tests: a private key directory per test, so that
// tests running at once never meet each other's segments, and the removal of
// every segment keyed from it when the test ends.
#pragma once

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "comm/dll_mapf_internal.h"
#include "support/testutil.h"

namespace rttest
{

class ScopedKeyDir
{
public:
    ScopedKeyDir() : keys_(work_.path() + "/keys") { mapf_set_key_dir(keys_.c_str()); }
    ~ScopedKeyDir()
    {
        remove_segments();
        mapf_set_key_dir(nullptr);
    }
    const std::string& path() const { return keys_; }
    const std::string& work() const { return work_.path(); }

    // Segment ids of the segments keyed from the key files the tests use.
    // (Listing the directory is not portable: 32-bit readdir fails on
    // file systems with 64-bit directory offsets.)
    std::vector<int> segments() const
    {
        std::vector<int> ids;
        for (const char* name : {"127.0.0.1", "0.0.0.0", "MIVO_NIC_IF", "seg"}) {
            key_t k = ftok((keys_ + "/" + name).c_str(), 255);
            int id = k == static_cast<key_t>(-1) ? -1 : shmget(k, 0, 0);
            if (id >= 0)
                ids.push_back(id);
        }
        return ids;
    }

    void remove_segments() const
    {
        for (int id : segments())
            shmctl(id, IPC_RMID, nullptr);
    }

private:
    mivotest::ScopedWorkDir work_;
    std::string keys_;
};

}  // namespace rttest
