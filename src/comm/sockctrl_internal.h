// The socket table: one row per open controller, one slot per socket role.
// The socket layer (socklib) fills and empties the rows; the table itself
// opens and closes nothing.
#pragma once

#include <netinet/in.h>
#include <pthread.h>

#include "mivo.h"

// The role of a socket within a row (the slot index).
enum TPortIndex {
    IDX_ERR = -1,
    IDX_YONRW = 0,  // command channel, read/write port (datagram)
    IDX_YONRO = 1,  // command channel, read-only port (datagram)
    IDX_AUX = 2,    // terminal channel (stream)
    IDX_RTRO = 3,   // real-time read-only port (datagram)
    IDX_RTWO = 4,   // real-time write-only port (datagram)
    IDX_SYNC = 5,   // synchronous query port (datagram)
    IDX_MISC = 6,   // second stream connection, to the telnet port
    IDX_MAX = 7,
};

#define SOCK_TBL_ROWS 256

struct TSockInfo {
    int sd;            // operating-system descriptor
    sockaddr_in addr;  // the controller's address for this role, port in network order
};

struct TSockTblEntry {
    char in_use;
    TSockInfo sockinfo[IDX_MAX];
};

class MIVO_EXPORT CSockCtrl
{
public:
    // Constant-initialised: the table stands before any constructor of the
    // library runs, whatever the load order of the units.
    constexpr CSockCtrl() : mutex(PTHREAD_MUTEX_INITIALIZER), locked(0), socktbl{} {}
    ~CSockCtrl() = default;
    CSockCtrl(const CSockCtrl&) = delete;
    CSockCtrl& operator=(const CSockCtrl&) = delete;

    int add_addr(int entry, TSockInfo* info);
    int mod_addr(int entry, int sd, sockaddr_in* addr);
    int del_addr(int entry);
    int get_addr(int entry, TPortIndex index, sockaddr_in* addr);
    int get_sd(int entry, TPortIndex index);
    int get_sds(TPortIndex index, int* sds, int buflen);
    int search_idx(int port);
    int search_entry(int port);
    bool is_empty(int entry);

    // The slot of row `entry` whose port is `port` (lowest slot first), copied
    // to `info` under one lock. -1 when the row is free or has no such slot.
    int find_slot(int entry, int port, TSockInfo* info);

private:
    void lock();
    void unlock();
    void add_entry(int entry, const TSockInfo* info);
    void del_entry(int entry);
    void mod_entry(int entry, int sd, const sockaddr_in* addr);
    int search(int port, bool want_row);

    pthread_mutex_t mutex;
    int locked;
    TSockTblEntry socktbl[SOCK_TBL_ROWS];
};

extern "C" {
extern MIVO_EXPORT CSockCtrl dll_SockCtrl;
}
