// The process-wide socket table. Each public operation holds the table's
// mutex for its whole work on the rows and calls nothing outside the table.
#include <string.h>

#include "comm/sockctrl_internal.h"

extern "C" {
// Keeps the sockets of the open controllers in a fixed table guarded by one mutex. The public
// methods check their arguments, take the lock, work on the rows and release it; the helpers
// add_entry, del_entry and mod_entry neither lock nor check, so they rely on their caller for
// both. add_addr turns a free row into a used one and del_addr frees it again, while mod_addr
// changes the last slot alone.
MIVO_EXPORT CSockCtrl dll_SockCtrl;
}

namespace
{

bool bad_row(int entry)
{
    return entry < 0 || entry >= SOCK_TBL_ROWS;
}

bool bad_index(int index)
{
    return index < 0 || index >= IDX_MAX;
}

}  // namespace

void CSockCtrl::lock()
{
    // This is a default mutex, not a recursive one, so a thread that holds it must not call
    // another public method of the table.
    pthread_mutex_lock(&mutex);
    locked = 1;
}

void CSockCtrl::unlock()
{
    locked = 0;
    pthread_mutex_unlock(&mutex);
}

void CSockCtrl::add_entry(int entry, const TSockInfo* info)
{
    // The IDX_MISC slot is written alone, by mod_entry.
    memcpy(socktbl[entry].sockinfo, info, sizeof(TSockInfo) * IDX_MISC);
    socktbl[entry].in_use = 1;
}

void CSockCtrl::del_entry(int entry)
{
    // Clears the flag alone: the slots keep their old contents, and get_addr and get_sd, which do
    // not test the flag, still return them.
    socktbl[entry].in_use = 0;
}

void CSockCtrl::mod_entry(int entry, int sd, const sockaddr_in* addr)
{
    socktbl[entry].sockinfo[IDX_MISC].sd = sd;
    // A null addr keeps the stored address and changes only the descriptor.
    if (addr)
        socktbl[entry].sockinfo[IDX_MISC].addr = *addr;
}

bool CSockCtrl::is_empty(int entry)
{
    // A row out of range counts as empty, so true does not prove that the row can be claimed.
    if (bad_row(entry))
        return true;
    lock();
    const bool empty = socktbl[entry].in_use == 0;
    unlock();
    return empty;
}

int CSockCtrl::add_addr(int entry, TSockInfo* info)
{
    if (!info || bad_row(entry))
        return MIVO_E_BADARGS;
    lock();
    int ret = entry;
    // Test and claim happen under one lock, so of two threads opening the same free row only one
    // gets it.
    if (socktbl[entry].in_use == 0)
        add_entry(entry, info);
    else
        ret = MIVO_E_ALREADY_OPEN;
    unlock();
    return ret;
}

int CSockCtrl::mod_addr(int entry, int sd, sockaddr_in* addr)
{
    if (bad_row(entry))
        return MIVO_E_BADARGS;
    lock();
    mod_entry(entry, sd, addr);
    unlock();
    return entry;
}

int CSockCtrl::del_addr(int entry)
{
    if (bad_row(entry))
        return MIVO_E_BADARGS;
    lock();
    del_entry(entry);
    unlock();
    return entry;
}

int CSockCtrl::get_addr(int entry, TPortIndex index, sockaddr_in* addr)
{
    if (!addr || bad_row(entry) || bad_index(index))
        return MIVO_E_BADARGS;
    lock();
    *addr = socktbl[entry].sockinfo[index].addr;
    unlock();
    return entry;
}

int CSockCtrl::get_sd(int entry, TPortIndex index)
{
    if (bad_row(entry) || bad_index(index))
        return MIVO_E_BADARGS;
    lock();
    const int sd = socktbl[entry].sockinfo[index].sd;
    unlock();
    return sd;
}

int CSockCtrl::get_sds(TPortIndex index, int* sds, int buflen)
{
    (void)index;
    if (!sds || buflen <= 0)
        return MIVO_E_BADARGS;
    // What is stored are row numbers, not system descriptors. With rows 1 and 3 in use and buflen
    // 4, sds becomes 1, 3, 0, 0 and the result is 2; the count is needed because 0 is also a row
    // number.
    memset(sds, 0, sizeof(int) * static_cast<size_t>(buflen));
    const int rows = buflen < SOCK_TBL_ROWS ? buflen : SOCK_TBL_ROWS;
    int n = 0;
    lock();
    for (int i = 0; i < rows; ++i)
        if (socktbl[i].in_use)
            sds[n++] = i;
    unlock();
    return n;
}

// Scans rows, then slots, upwards; when controllers share a port number the lowest used row wins.
int CSockCtrl::search(int port, bool want_row)
{
    int ret = -1;
    lock();
    for (int i = 0; i < SOCK_TBL_ROWS && ret < 0; ++i) {
        if (!socktbl[i].in_use)
            continue;
        for (int j = 0; j < IDX_MAX; ++j) {
            if (ntohs(socktbl[i].sockinfo[j].addr.sin_port) == port) {
                ret = want_row ? i : j;
                break;
            }
        }
    }
    unlock();
    return ret;
}

int CSockCtrl::search_idx(int port)
{
    return search(port, false);
}

int CSockCtrl::search_entry(int port)
{
    return search(port, true);
}

int CSockCtrl::find_slot(int entry, int port, TSockInfo* info)
{
    if (bad_row(entry) || !info)
        return -1;
    int ret = -1;
    lock();
    if (socktbl[entry].in_use) {
        for (int j = 0; j < IDX_MAX; ++j) {
            if (ntohs(socktbl[entry].sockinfo[j].addr.sin_port) == port) {
                *info = socktbl[entry].sockinfo[j];
                ret = j;
                break;
            }
        }
    }
    unlock();
    return ret;
}
