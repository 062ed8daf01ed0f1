// What the shared-memory module offers the others: the segment handle
// CComMem, the per-user key directory, the slot-owner table and the receive
// rings kept in every real-time slot's shared block.
#pragma once

#include <pthread.h>
#include <stddef.h>

#include "mivo.h"

#define MAPF_HEADER_SIZE 16
#define MAPF_SLOTS 16
#define MAPF_RING_ENTRIES 16
#define MAPF_PACKET_SIZE 1512

// One System V segment: a 16-byte header of attach counters, then the
// caller's payload. A failed find-or-create leaves mp NULL; callers check it.
class MIVO_EXPORT CComMem
{
public:
    CComMem(const char* map_key, int key_id, size_t sz);
    CComMem(const char* map_key, size_t sz);
    ~CComMem();
    CComMem(const CComMem&) = delete;
    CComMem& operator=(const CComMem&) = delete;

    void CComMem_sub(const char* map_key, int key_id, size_t sz);
    void lock();
    void unlock();
    char& operator[](size_t idx) { return static_cast<char*>(mp)[MAPF_HEADER_SIZE + idx]; }
    int isfirst() { return id_no == 0 ? 1 : 0; }

    int mf;
    pthread_mutex_t mutex;
    void* mp;
    int locked;
    int id_no;
    int* hp;
    int owner;  // the process that attached; a forked child's copy only detaches
};

// Receive rings: a shared-memory format, host layout.
struct TPacket {
    int size;
    unsigned short ent[MAPF_PACKET_SIZE / 2];
};
struct TRingPacket {
    short rsz;
    short head;
    short tail;
    short dummy;
    TPacket packet[MAPF_RING_ENTRIES];
};
struct TEio_ch {
    TRingPacket ibuf;
    TRingPacket obuf;
    int packet_sz;
};
struct TEioIF {
    TEio_ch eio_CH_1;
    TEio_ch eio_CH_2;
};
static_assert(sizeof(TPacket) == 1516, "TPacket");
static_assert(offsetof(TPacket, ent) == 4, "TPacket.ent");
static_assert(offsetof(TRingPacket, packet) == 8, "TRingPacket.packet");
static_assert(sizeof(TRingPacket) == 24264, "TRingPacket");
static_assert(offsetof(TEio_ch, obuf) == 24264, "TEio_ch.obuf");
static_assert(offsetof(TEio_ch, packet_sz) == 48528, "TEio_ch.packet_sz");
static_assert(sizeof(TEio_ch) == 48532, "TEio_ch");
static_assert(offsetof(TEioIF, eio_CH_2) == 48532, "TEioIF.eio_CH_2");
static_assert(sizeof(TEioIF) == 97064, "TEioIF");

struct TNicIF {
    int pid;
};

extern "C" {
extern MIVO_EXPORT CComMem* dll_NicIF;

MIVO_EXPORT void nicif_init(void);
MIVO_EXPORT int nicif_check(int nic_no);
MIVO_EXPORT int nicif_add(int nic_no);
MIVO_EXPORT int nicif_delete(int nic_no);

MIVO_EXPORT void eio_init_buf(TEio_ch* eio);
MIVO_EXPORT int eio_rxcopy(TEio_ch* eio, char* buf);

// Not part of the public header. Points the key directory somewhere else
// (tests give each run its own); NULL restores /tmp/mivo-<uid>/. 0, or -4096
// for a path that does not fit.
MIVO_EXPORT int mapf_set_key_dir(const char* dir);
}

// Makes sure the key directory exists, belongs to this user and is closed to
// others, and that the key file `name` in it exists (created without
// truncation, never through a link); writes its path. 0 or MIVO_E_KEYFILE.
int mapf_key_file(const char* name, char* path, size_t pathlen);

// Files one datagram (from its byte 14 on) into a ring; false when full.
bool eio_push(TEio_ch* eio, const char* data, int len, int size);
