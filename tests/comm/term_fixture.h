// A simulated controller with its terminal and telnet ports, and the library's
// port arrays of one controller pointed at them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/auxapi_internal.h"
#include "mivo.h"
#include "sim.h"
#include "support/sim_ports.h"
#include "support/testutil.h"

namespace termtest
{

inline char kHost[] = "127.0.0.1";

class TermFixture : public ::testing::Test
{
protected:
    static constexpr int kCont = 3;

    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(sim.start(&why)) << why;
        mivotest::point_ports(kCont, sim);
    }

    void TearDown() override
    {
        mivo_AuxapiClose(kCont, TELNET_PORT[kCont]);
        mivo_AuxapiClose(kCont, AUXAPI_PORT[kCont]);
        sim.stop();
    }

    int openTerminal() { return mivo_AuxapiOpen(kCont, kHost, AUXAPI_PORT[kCont]); }

    // The command lines the library sent after the login, without the bare
    // prompt requests.
    std::vector<std::string> commandLines(mivosim::Channel ch = mivosim::Channel::Term) const
    {
        std::vector<std::string> out;
        for (const std::string& l : sim.termCommands(ch)) {
            if (l != "\n")
                out.push_back(l);
        }
        return out;
    }

    // Waits until the simulator has sent n more pieces on the terminal port
    // than `before` and they have arrived, so that what a failed call left
    // behind is all there.
    bool waitSimSent(size_t before, size_t n) const
    {
        return mivotest::wait_until(
                   [&] { return sim.sent(mivosim::Channel::Term).size() >= before + n; }) &&
               sim.waitDelivered();
    }

    mivotest::ScopedWorkDir dir;
    mivosim::Controller sim{"127.0.0.1"};
};

}  // namespace termtest
