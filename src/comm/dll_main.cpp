// Library start-up and shutdown: the load routine sets the per-controller
// defaults and the lock table, the unload routine stops the library's threads
// and releases its real-time slots. The unit stands above every module whose
// clean-up it runs, so it calls down into them and none of them calls it.
#include <unistd.h>

#include "comm/dll_low_internal.h"
#include "comm/ethcom_internal.h"
#include "comm/yonapi_internal.h"

extern "C" {

MIVO_EXPORT void dll_Attach(void)
{
    dll_create_mutex();
    for (int i = 0; i < MIVO_MAX_CONTROLLER; ++i) {
        dll_AuxApiTmoMsec[i] = 1000;
        dll_YonApiTmoMsec[i] = 100;
        dll_RtCyclicDataYon[i] = 0x17;
        dll_RtCyclicDataMivo[i] = dll_RtCyclicDataYon[i];
        dll_RtCyclicCtlMivo[i] = 0x0F;
        dll_RtCyclicCtlYon[i] = 0x01;
    }
    mivodll_pid = getpid();
}

MIVO_EXPORT void dll_Detach(void)
{
    // The keep-alive thread takes kind-6 locks, so it stops before they go.
    yonapi_watchdog_stop();
    eth_exit(-1);
    dll_delete_mutex();
}

}  // extern "C"

namespace
{

// Runs dll_Attach when the library is loaded and dll_Detach when it is
// unloaded. The socket table and the abandoned-number list are
// constant-initialised, so they stand before this runs whatever the order of
// the units.
struct LibraryLifetime {
    LibraryLifetime() { dll_Attach(); }
    ~LibraryLifetime() { dll_Detach(); }
};

LibraryLifetime library_lifetime __attribute__((init_priority(101)));

}  // namespace
