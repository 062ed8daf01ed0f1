// A simulated controller with its model, reached through a standalone
// command channel of the library: read-only for queries, read/write (after
// "connect") for the data buffers.
#pragma once

#include <gtest/gtest.h>

#include "comm/dll_low_internal.h"
#include "comm/socklib_internal.h"
#include "mivo.h"
#include "mivosys.h"
#include "sim.h"
#include "sim_model.h"
#include "support/sim_ports.h"
#include "support/testutil.h"

namespace vocabtest
{

const int kCont = 3;

class VocabSim : public ::testing::Test
{
protected:
    explicit VocabSim(bool rw = false) : rw_(rw) {}

    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(sim.start(&why)) << why;
        mivotest::point(kCont, sim);
        char host[] = "127.0.0.1";
        const int r = rw_ ? mivo_YonapiOpenEx(kCont, host) : mivo_YonapiOpen(kCont, host);
        ASSERT_EQ(r, kCont);
        open_ = true;
    }

    void TearDown() override
    {
        if (open_ && rw_)
            mivo_YonapiCloseEx(kCont);
        else if (open_)
            mivo_YonapiClose(kCont);
    }

    void edit(const std::function<void(mivosim::ModelState&)>& f) { model.edit(f); }

    // The text of the last command received, or "" when none came.
    std::string lastCommand() const
    {
        auto recs = sim.records(rw_ ? mivosim::Channel::CmdRw : mivosim::Channel::CmdRo);
        for (auto it = recs.rbegin(); it != recs.rend(); ++it) {
            if (it->decoded && it->text != "connect" && it->text != "enq")
                return it->text;
        }
        return "";
    }

    mivotest::ScopedWorkDir wd;
    mivosim::Controller sim{"127.0.0.1"};
    mivosim::Model model{sim};

private:
    bool rw_;
    bool open_ = false;
};

class VocabSimRw : public VocabSim
{
protected:
    VocabSimRw() : VocabSim(true) {}
};

}  // namespace vocabtest
