// Shared by the compensation-output and read-back tests: a controller opened
// with its real-time channel against the simulator, the cyclic requests the
// simulator received, and a wait for the reply to one request.
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include "comm/ethcom_internal.h"
#include "open_fixture.h"

namespace rtouttest
{

using mivosim::Controller;

inline std::string le16(uint16_t v)
{
    const char b[2] = {char(v & 0xFF), char(v >> 8)};
    return std::string(b, 2);
}

inline std::string lef(float f)
{
    char b[4];
    memcpy(b, &f, 4);
    return std::string(b, 4);
}

class RtOut : public opentest::OpenTest
{
protected:
    // Control kinds the simulated controller accepts, answered to the
    // library's question at open; empty: the controller does not know it.
    void accept_control(const std::string& kinds)
    {
        c.sim.onCommand("getrtcyclicctlkind").answer(kinds);
    }

    void open_rt() { ASSERT_EQ(open(), kCont); }

    TShMemIF* block() const
    {
        TEtherComIF* s = get_eth_com_if(kCont);
        return s ? s->shmem : nullptr;
    }

    // The reply's sequence number sits in the low half of the angle after the
    // last one the reply carried.
    bool parsed(uint16_t seq, int axes = 6) const
    {
        TShMemIF* b = block();
        if (!b)
            return false;
        uint16_t low;
        memcpy(&low, &b->dll_mtninfo[0].ang[axes], 2);
        return low == seq;
    }

    // Sends one request that carries nothing and waits until its reply is in
    // the shared block.
    bool refresh(uint16_t seq)
    {
        return mivo_SendCycData(kCont, seq, 0) == 0 &&
               mivotest::wait_until([&] { return parsed(seq); });
    }

    std::vector<Controller::RtFrame> requests() const { return c.sim.rtRequests(); }

    // The n-th cyclic request (counted from 1), once it has arrived.
    std::string request(size_t n) const
    {
        if (!c.sim.waitForRtRequests(n))
            return std::string();
        return requests()[n - 1].bytes;
    }

    // The address header and frame header the library puts before the blocks.
    std::string head(size_t len, uint16_t seq, uint16_t kind) const
    {
        std::string h(block()->kb_mac_addr, 6);
        h += std::string(6, '\xFF');
        h += le16(uint16_t(len)) + le16(2) + le16(seq) + le16(kind) + le16(0);
        return h;
    }
};

}  // namespace rtouttest
