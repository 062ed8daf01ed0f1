// Shared by the open/close and compensation tests: simulated controllers on
// 127.0.0.2 .. 127.0.0.17 with their model, the library's ports pointed at
// them, and a private working and key directory per test whose segments are
// removed at the end.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <memory>
#include <string>

#include "comm/common_internal.h"
#include "comm/dll_low_internal.h"
#include "comm/dll_mapf_internal.h"
#include "comm/ethcom_internal.h"
#include "comm/socklib_internal.h"
#include "mivo.h"
#include "mivosys.h"
#include "sim.h"
#include "sim_model.h"
#include "support/sim_ports.h"
#include "support/testutil.h"

namespace opentest
{

inline std::string sim_address(int i)
{
    return "127.0.0." + std::to_string(2 + i);
}

// One simulated controller with a model of one robot.
struct SimController {
    explicit SimController(const std::string& address, const std::string& robot = "DOV006")
        : sim(address), model(sim)
    {
        model.edit([&](mivosim::ModelState& s) { s.robots = {mivosim::sixAxisRobot(robot)}; });
    }
    mivosim::Controller sim;
    mivosim::Model model;
};

inline int open_fds()
{
    return mivotest::open_descriptors();
}

// Nothing of controller cont_no's real-time side is left in this process.
inline bool rt_released(int cont_no)
{
    for (const TEtherComIF& s : eth_com_if)
        if (s.user_sd == cont_no || (s.shmem && s.shmem->cont_no == cont_no))
            return false;
    return true;
}

class OpenTest : public ::testing::Test
{
protected:
    static constexpr int kCont = 2;

    OpenTest() : keys_(work_.path() + "/keys") { mapf_set_key_dir(keys_.c_str()); }
    ~OpenTest() override
    {
        for (int i = 0; i < MIVO_MAX_CONTROLLER; ++i) {
            mivo_Close(i);
            for (const std::string& name : {sim_address(i), std::string("MIVO_NIC_IF")}) {
                const key_t k = ftok((keys_ + "/" + name).c_str(), 255);
                const int id = k == static_cast<key_t>(-1) ? -1 : shmget(k, 0, 0);
                if (id >= 0)
                    shmctl(id, IPC_RMID, nullptr);
            }
        }
        mapf_set_key_dir(nullptr);
    }

    void SetUp() override { ASSERT_TRUE(start(c)); }

    // Starts a simulator and points controller cont's ports at it.
    bool start(SimController& s, int cont = kCont)
    {
        std::string why;
        if (!s.sim.start(&why)) {
            ADD_FAILURE() << why;
            return false;
        }
        mivotest::point(cont, s.sim);
        return true;
    }

    int open(int cont = kCont, std::string host = sim_address(0))
    {
        return mivo_Open(cont, &host[0]);
    }

    int open_nortc(int cont = kCont, std::string host = sim_address(0))
    {
        return mivo_OpenNortc(cont, &host[0]);
    }

    mivotest::ScopedWorkDir work_;
    std::string keys_;
    SimController c{sim_address(0)};
};

}  // namespace opentest
