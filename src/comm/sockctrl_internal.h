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
// Generations that no connection has: none, and the pin taken on a free row.
#define SOCK_GEN_NONE 0u
#define SOCK_GEN_DEAD 0xFFFFFFFFu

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
    constexpr CSockCtrl()
        : mutex(PTHREAD_MUTEX_INITIALIZER),
          locked(0),
          socktbl{},
          idle(PTHREAD_COND_INITIALIZER),
          gen{},
          closing{},
          users{}
    {
    }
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

    // The uses of a row's sockets, so that a close never pulls a descriptor
    // from under a thread that is at it. use_slot is find_slot for a row that
    // is not being closed and, with a pin other than SOCK_GEN_NONE, still
    // holds the connection of that generation; it counts a use of the slot
    // until end_use.
    int use_slot(int entry, int port, unsigned pin, TSockInfo* info);
    void end_use(int entry, int idx);
    // The generation of the row's connection (a new one at every claim), or
    // SOCK_GEN_NONE while the row is free or being closed.
    unsigned live_gen(int entry);
    // Marks the row as being closed when it still holds the connection of
    // generation `gen`; no use of it starts from then on. The row's slots go
    // to `slots` (IDX_MAX entries). -1 when the row is free, being closed or
    // claimed anew.
    int stop_row(int entry, unsigned gen, TSockInfo* slots);
    // Waits until no use of the slots whose bits are set in `mask` is left.
    void wait_unused(int entry, unsigned mask);
    // Empties the IDX_MISC slot when it still holds `sd` and the row is not
    // being closed: 0, else -1.
    int clear_misc(int entry, int sd);
    // Puts a pass-through into a claimed row not being closed whose IDX_MISC
    // slot is empty: the row, MIVO_E_SOCKET or MIVO_E_ALREADY_OPEN.
    int add_misc(int entry, int sd, const sockaddr_in* addr);

private:
    void lock();
    void unlock();
    void add_entry(int entry, const TSockInfo* info);
    void del_entry(int entry);
    void mod_entry(int entry, int sd, const sockaddr_in* addr);
    int search(int port, bool want_row);
    int slot_of(int entry, int port, TSockInfo* info) const;

    pthread_mutex_t mutex;
    int locked;
    TSockTblEntry socktbl[SOCK_TBL_ROWS];
    pthread_cond_t idle;  // a use ended in a row being closed
    unsigned gen[SOCK_TBL_ROWS];
    char closing[SOCK_TBL_ROWS];
    int users[SOCK_TBL_ROWS][IDX_MAX];
};

extern "C" {
extern MIVO_EXPORT CSockCtrl dll_SockCtrl;
}
