// Soak: repeated full opens and closes while the simulator streams cyclic
// replies, and sixteen controllers open at once. Descriptors, threads and
// System V segments (existing and attached) must come back to where they were.
#include <sys/ipc.h>
#include <sys/shm.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/etheio_internal.h"
#include "open_fixture.h"

using mivotest::wait_until;
using opentest::OpenTest;
using opentest::sim_address;
using opentest::SimController;

namespace
{

#if defined(__arm__)
// Under the emulator every cycle costs twenty times as much.
const int kCycles = 10;
const int kStreamMs = 10;
const int kRounds = 1;
#else
const int kCycles = 50;
const int kStreamMs = 1;
const int kRounds = 3;
#endif

// Segments this process has attached.
int attached_segments()
{
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);)
        n += line.find("SYSV") != std::string::npos;
    return n;
}

struct Counts {
    int fds, threads, attached, segments;
    bool operator==(const Counts& o) const
    {
        return fds == o.fds && threads == o.threads && attached == o.attached &&
               segments == o.segments;
    }
};

std::ostream& operator<<(std::ostream& os, const Counts& c)
{
    return os << "fds " << c.fds << ", threads " << c.threads << ", attached " << c.attached
              << ", segments " << c.segments;
}

class Soak : public OpenTest
{
protected:
    // Segments keyed from this test's key directory.
    int segments() const
    {
        int n = 0;
        for (int i = 0; i < MIVO_MAX_CONTROLLER; ++i) {
            for (const std::string& name : {sim_address(i), std::string("MIVO_NIC_IF")}) {
                if (i > 0 && name == "MIVO_NIC_IF")
                    continue;
                const key_t k = ftok((keys_ + "/" + name).c_str(), 255);
                n += k != static_cast<key_t>(-1) && shmget(k, 0, 0) >= 0;
            }
        }
        return n;
    }
    Counts counts() const
    {
        return {mivotest::open_descriptors(), mivotest::thread_count(), attached_segments(),
                segments()};
    }
    // No more than at the start: a thread of the simulator's stream may still
    // have been ending when the baseline was taken.
    bool back_to(const Counts& base)
    {
        return wait_until([&] {
            const Counts n = counts();
            return n.fds <= base.fds && n.threads <= base.threads && n.attached == base.attached &&
                   n.segments == base.segments;
        });
    }
    // The simulators run in this process: their session threads and
    // descriptors count too, so take counts once their sessions have ended.
    static bool settled(const mivosim::Controller& s)
    {
        return wait_until([&] { return s.termSessionsEnded() == s.termSessions(); });
    }
};

TEST_F(Soak, OpenCloseCyclesWhileCyclicRepliesStream)
{
    c.sim.setRtStream(kStreamMs);
    // The first open creates the slot-owner segment, which stays by design.
    ASSERT_EQ(open(), kCont);
    ASSERT_EQ(mivo_Close(kCont), 0);
    ASSERT_TRUE(settled(c.sim));
    const Counts base = counts();
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_EQ(open(), kCont) << i;
        ASSERT_TRUE(wait_until([&] { return mivo_GetCycleCount(kCont, 0, 0) > 0; })) << i;
        ASSERT_EQ(mivo_Close(kCont), 0) << i;
    }
    ASSERT_TRUE(settled(c.sim));
    EXPECT_TRUE(back_to(base)) << counts() << " against " << base;
    std::cout << "after " << kCycles << " cycles: " << counts() << "; before: " << base << "\n";
    EXPECT_TRUE(opentest::rt_released(kCont));
    EXPECT_TRUE(dll_SockCtrl.is_empty(kCont));
}

TEST_F(Soak, SixteenControllersOpenAtOnceRoundAfterRound)
{
    std::vector<std::unique_ptr<SimController>> sims;
    for (int i = 0; i < MIVO_MAX_CONTROLLER; ++i) {
        sims.push_back(std::make_unique<SimController>(sim_address(i)));
        ASSERT_TRUE(start(*sims.back(), i));
        sims.back()->sim.setRtStream(kStreamMs * 4);
    }
    // A first round sets up what stays by design (the slot-owner segment).
    ASSERT_EQ(open(0, sim_address(0)), 0);
    ASSERT_EQ(mivo_Close(0), 0);
    ASSERT_TRUE(settled(sims[0]->sim));
    const Counts base = counts();
    for (int round = 0; round < kRounds; ++round) {
        int result[MIVO_MAX_CONTROLLER];
        std::vector<std::thread> openers;
        for (int i = 0; i < MIVO_MAX_CONTROLLER; ++i)
            openers.emplace_back([&, i] { result[i] = open(i, sim_address(i)); });
        for (std::thread& t : openers)
            t.join();
        for (int i = 0; i < MIVO_MAX_CONTROLLER; ++i)
            ASSERT_EQ(result[i], i) << round;
        // Every slot's receive thread takes in its own controller's stream.
        for (int i = 0; i < MIVO_MAX_CONTROLLER; ++i) {
            const TEtherComIF* s = get_eth_com_if(i);
            ASSERT_NE(s, nullptr) << i;
            const int slot = static_cast<int>(s - eth_com_if);
            EXPECT_TRUE(wait_until([&] { return recv_cyclic[slot] != 0; })) << i;
        }
        for (int i = 0; i < MIVO_MAX_CONTROLLER; ++i)
            ASSERT_EQ(mivo_Close(i), 0) << round << " " << i;
        for (const auto& s : sims)
            ASSERT_TRUE(settled(s->sim));
        EXPECT_TRUE(back_to(base)) << round << ": " << counts() << " against " << base;
        std::cout << "round " << round << ": " << counts() << "; before: " << base << "\n";
    }
}

}  // namespace
