// Points one controller of the library at a simulated controller: every test
// program that talks to the simulator sets the exported port arrays here, so
// that a new channel is added in one place.
#pragma once

#include "comm/dll_low_internal.h"
#include "comm/socklib_internal.h"
#include "sim.h"

namespace mivotest
{

// Controller cont_no's seven ports become the simulator's; the time-outs stay
// as they are.
inline void point_ports(int cont_no, const mivosim::Controller& s)
{
    YONAPI_RW_PORT[cont_no] = s.cmdRwPort();
    YONAPI_RO_PORT[cont_no] = s.cmdRoPort();
    AUXAPI_PORT[cont_no] = s.termPort();
    TELNET_PORT[cont_no] = s.telnetPort();
    RTAPI_RO_PORT[cont_no] = s.rtRoPort();
    RTAPI_WO_PORT[cont_no] = s.rtWoPort();
    SYNC_PORT[cont_no] = s.syncPort();
}

// The ports, and reply time-outs generous enough for the emulator.
inline void point(int cont_no, const mivosim::Controller& s)
{
    point_ports(cont_no, s);
    dll_YonApiTmoMsec[cont_no] = 5000;
    dll_AuxApiTmoMsec[cont_no] = 5000;
}

}  // namespace mivotest
