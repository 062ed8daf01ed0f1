// Every call that writes a caller's float into a command line or a datagram,
// given a NaN or an infinity: refused with -4096 before anything leaves, on
// a controller opened on every channel.
#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include "open_fixture.h"

using mivosim::Channel;
using opentest::OpenTest;

namespace
{

// What the controller received on one channel, less the keep-alive and the
// prompt requests.
std::vector<std::string> received(const mivosim::Controller& sim, Channel ch)
{
    std::vector<std::string> out;
    if (ch == Channel::Term) {
        for (const std::string& l : sim.termCommands(ch))
            if (l != "\n")
                out.push_back(l);
        return out;
    }
    for (const mivosim::Record& r : sim.records(ch))
        if (r.decoded && r.text != "enq")
            out.push_back(r.text);
    return out;
}

const Channel kChannels[] = {Channel::CmdRo, Channel::CmdRw, Channel::Term};

TEST_F(OpenTest, NonFiniteNumbersAreRefusedBeforeAnythingIsSent)
{
    ASSERT_EQ(open_nortc(), kCont);
    const int k = kCont;
    const float huge = 3e38f;  // finite, but not in degrees
    struct Case {
        std::string what;
        std::function<int(float*)> call;  // gets the conveyor's out-parameter
    };
    std::vector<Case> cases;
    for (float v : {NAN, INFINITY, -INFINITY}) {
        const std::string n = std::to_string(v);
        cases.push_back({"SetMonSpeed " + n, [=](float*) {
                             int e = 0;
                             return mivo_SetMonSpeed(k, 0, v, &e);
                         }});
        for (int i = 0; i < 6; ++i) {
            cases.push_back({"SetBaseMatrix[" + std::to_string(i) + "] " + n, [=](float*) {
                                 float pose[6] = {1, 2, 3, 0.1f, 0.2f, 0.3f};
                                 pose[i] = v;
                                 return mivo_SetBaseMatrix(k, 0, pose, nullptr);
                             }});
            cases.push_back({"SetToolMatrix[" + std::to_string(i) + "] " + n, [=](float*) {
                                 float pose[6] = {1, 2, 3, 0.1f, 0.2f, 0.3f};
                                 pose[i] = v;
                                 return mivo_SetToolMatrix(k, 0, pose, nullptr);
                             }});
        }
        cases.push_back({"SetConveyorSpeed " + n,
                         [=](float* prev) { return mivo_SetConveyorSpeed(k, 0, v, prev); }});
        cases.push_back({"SetConveyorPos " + n,
                         [=](float* prev) { return mivo_SetConveyorPos(k, 0, 1, v, prev); }});
        for (int at : {0, 31}) {
            cases.push_back({"BufferSendF[" + std::to_string(at) + "] " + n, [=](float*) {
                                 float f[32] = {};
                                 f[at] = v;
                                 return mivo_BufferSendF(k, 1, 0, f, 32, 1000);
                             }});
        }
    }
    for (int i = 3; i < 6; ++i) {
        cases.push_back(
            {"SetBaseMatrix angle " + std::to_string(i) + " beyond degrees", [=](float*) {
                 float pose[6] = {};
                 pose[i] = huge;
                 return mivo_SetBaseMatrix(k, 0, pose, nullptr);
             }});
    }

    std::vector<std::string> before[3];
    for (int ch = 0; ch < 3; ++ch)
        before[ch] = received(c.sim, kChannels[ch]);
    for (const Case& cs : cases) {
        float prev = 42.0f;
        EXPECT_EQ(cs.call(&prev), MIVO_E_BADARGS) << cs.what;
        EXPECT_EQ(prev, 42.0f) << cs.what;
    }
    // One finite call per channel after them: once each has its answer,
    // whatever the refused calls had sent would have arrived before it.
    int e = 0;
    float prev = 42.0f;
    const float one = 1.5f;
    EXPECT_EQ(mivo_SetConveyorSpeed(k, 0, 5.0f, &prev), 0);
    EXPECT_EQ(prev, 0.0f);  // the refused speeds were not remembered
    EXPECT_EQ(mivo_BufferSendF(k, 1, 0, &one, 1, 1000), 0);
    EXPECT_EQ(mivo_SetMonSpeed(k, 0, 10.0f, &e), 0);
    const char* const fence[3] = {"setconvspd 0    5.00000", "sendf 1 0 1 1.500000 16",
                                  "SPEED 1: 10.000000\n"};
    for (int ch = 0; ch < 3; ++ch) {
        std::vector<std::string> want = before[ch];
        want.push_back(fence[ch]);
        EXPECT_EQ(received(c.sim, kChannels[ch]), want) << ch;
    }
}

}  // namespace
