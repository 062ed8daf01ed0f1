// Shared memory of the real-time channel. CComMem finds or creates one System
// V segment by a key file and a project id and keeps a header of attach
// counters in front of the payload. The key files live in a per-user key
// directory that only this user can write, and segments are made private to
// this user; processes of the same user share them. The slot-owner table
// records which process owns each real-time slot, and the receive rings are
// the two fixed rings of datagrams inside each slot's shared block.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include "comm/dll_low_internal.h"
#include "comm/dll_mapf_internal.h"
#include "comm/ethcom_internal.h"

extern "C" {
MIVO_EXPORT CComMem* dll_NicIF = nullptr;
}

namespace
{

const int kDefaultKeyId = 255;
const int kShmMode = 0600;
const int kAttachTries = 4;

// Empty: the per-user default.
char g_key_dir[256];

void key_dir(char* out, size_t len)
{
    if (g_key_dir[0])
        snprintf(out, len, "%s", g_key_dir);
    else
        snprintf(out, len, "/tmp/mivo-%u", static_cast<unsigned>(geteuid()));
}

// The directory must be a real directory of this user that nobody else may
// write or list; anything else was not made by us.
bool dir_is_ours(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

bool process_gone(pid_t pid)
{
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

int header_add(int* word, int delta)
{
    return __atomic_add_fetch(word, delta, __ATOMIC_SEQ_CST);
}

short ring_index(short v)
{
    return static_cast<short>(v & (MAPF_RING_ENTRIES - 1));
}

// A ring's tail and the unused half-word after it, as one word: the index in
// the low half, a count of the takes in the high half. Readers take an entry
// by moving this word on from the value they read before copying it, so two
// readers never both take one entry, and a reader that lost its entry meanwhile
// cannot mistake a ring that went round for the one it read.
typedef uint32_t __attribute__((may_alias)) TailWord;
static_assert(alignof(TRingPacket) % 4 == 0 && offsetof(TRingPacket, tail) % 4 == 0 &&
                  offsetof(TRingPacket, dummy) == offsetof(TRingPacket, tail) + 2,
              "tail word");
const TailWord kTakeCount = 0x10000u;

TailWord* tail_word(TRingPacket& r)
{
    return reinterpret_cast<TailWord*>(&r.tail);
}

short tail_index(TailWord w)
{
    return ring_index(static_cast<short>(w & 0xFFFFu));
}

TailWord next_tail(TailWord w, short index)
{
    return ((w & ~0xFFFFu) + kTakeCount) | static_cast<uint16_t>(index);
}

}  // namespace

extern "C" MIVO_EXPORT int mapf_set_key_dir(const char* dir)
{
    if (!dir) {
        g_key_dir[0] = '\0';
        return 0;
    }
    if (strlen(dir) >= sizeof g_key_dir)
        return MIVO_E_BADARGS;
    snprintf(g_key_dir, sizeof g_key_dir, "%s", dir);
    return 0;
}

int mapf_key_file(const char* name, char* path, size_t pathlen)
{
    char dir[256];
    key_dir(dir, sizeof dir);
    size_t dl = strlen(dir);
    while (dl > 1 && dir[dl - 1] == '/')
        dir[--dl] = '\0';

    struct stat st;
    if (lstat(dir, &st) != 0) {
        if (errno != ENOENT || (mkdir(dir, 0700) != 0 && errno != EEXIST))
            return MIVO_E_KEYFILE;
        if (lstat(dir, &st) != 0)
            return MIVO_E_KEYFILE;
    }
    if (!S_ISDIR(st.st_mode))
        return MIVO_E_KEYFILE;
    int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd < 0)
        return MIVO_E_KEYFILE;
    if (!dir_is_ours(dfd)) {
        close(dfd);
        return MIVO_E_KEYFILE;
    }
    int fd = openat(dfd, name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    close(dfd);
    if (fd < 0)
        return MIVO_E_KEYFILE;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
    close(fd);
    if (!ok)
        return MIVO_E_KEYFILE;
    int n = snprintf(path, pathlen, "%s/%s", dir, name);
    return n > 0 && static_cast<size_t>(n) < pathlen ? 0 : MIVO_E_KEYFILE;
}

CComMem::CComMem(const char* map_key, int key_id, size_t sz)
    : mf(-1), mp(nullptr), locked(0), id_no(0), hp(nullptr), owner(getpid())
{
    CComMem_sub(map_key, key_id, sz);
}

CComMem::CComMem(const char* map_key, size_t sz) : CComMem(map_key, kDefaultKeyId, sz) {}

void CComMem::CComMem_sub(const char* map_key, int key_id, size_t sz)
{
    const size_t size = sz + MAPF_HEADER_SIZE;
    const key_t key = ftok(map_key, key_id);
    pthread_mutex_init(&mutex, nullptr);
    lock();

    bool created = false;
    const char* failed = nullptr;
    for (int attempt = 0; attempt < kAttachTries && !mp; ++attempt) {
        failed = nullptr;
        created = false;
        if (key == static_cast<key_t>(-1)) {
            failed = "shmget Error\n";
            errno = ENOENT;
            break;
        }
        mf = shmget(key, size, IPC_CREAT | IPC_EXCL | kShmMode);
        if (mf >= 0) {
            created = true;
        } else if (errno == EEXIST) {
            mf = shmget(key, 0, 0);
            struct shmid_ds ds;
            if (mf < 0 || shmctl(mf, IPC_STAT, &ds) != 0) {
                failed = "shmget Error\n";
                continue;  // removed meanwhile: ask again
            }
            if (ds.shm_perm.uid != geteuid() || ds.shm_perm.cuid != geteuid() ||
                (ds.shm_perm.mode & 0777) != kShmMode) {
                failed = "shmget Error\n";
                errno = EACCES;
                break;
            }
            // Left behind by a process that ended without releasing it. One
            // that nobody has attached yet is its creator's, between its
            // create and its attach, unless the creator has ended: removing
            // a live creator's would split the processes.
            if (ds.shm_nattch == 0 && (ds.shm_lpid != 0 || process_gone(ds.shm_cpid))) {
                shmctl(mf, IPC_RMID, nullptr);
                failed = "shmget Error\n";
                continue;
            }
            if (ds.shm_segsz != size) {
                failed = "shmget Error\n";
                errno = EINVAL;
                break;
            }
        } else {
            failed = "shmget Error\n";
            break;
        }
        void* p = shmat(mf, nullptr, 0);
        if (p == reinterpret_cast<void*>(-1)) {
            failed = "shmat Error";
            if (created)
                shmctl(mf, IPC_RMID, nullptr);
            continue;  // a stale-segment sweep of another process may have removed it
        }
        mp = p;
    }
    if (!mp) {
        perror(failed ? failed : "shmget Error\n");
        mf = -1;
        unlock();
        return;
    }

    hp = static_cast<int*>(mp);
    // The system hands out created segments zeroed; the creator's serial is
    // 0 whatever an early attacher did to the header meanwhile.
    if (created)
        id_no = 0;
    else
        id_no = header_add(&hp[0], 1);
    header_add(&hp[1], 1);
    unlock();
}

CComMem::~CComMem()
{
    if (owner != getpid()) {
        // Inherited through fork: the counters and the removal are the parent's.
        if (mp)
            shmdt(mp);
        pthread_mutex_destroy(&mutex);
        return;
    }
    if (hp)
        header_add(&hp[1], -1);
    if (mp)
        shmdt(mp);
    if (mf >= 0)
        shmctl(mf, IPC_RMID, nullptr);
    pthread_mutex_destroy(&mutex);
}

void CComMem::lock()
{
    pthread_mutex_lock(&mutex);
    locked = 1;
}

void CComMem::unlock()
{
    pthread_mutex_unlock(&mutex);
}

namespace
{

int* nic_entry(int nic_no)
{
    if (!dll_NicIF || !dll_NicIF->mp || nic_no < 0 || nic_no >= MAPF_SLOTS)
        return nullptr;
    return reinterpret_cast<int*>(&(*dll_NicIF)[nic_no * sizeof(TNicIF)]);
}

}  // namespace

extern "C" {

MIVO_EXPORT void nicif_init(void)
{
    if (!dll_NicIF) {
        char path[512];
        if (mapf_key_file("MIVO_NIC_IF", path, sizeof path) != 0)
            return;
        CComMem* m = new CComMem(path, MAPF_SLOTS * sizeof(TNicIF));
        if (!m->mp) {
            delete m;
            return;
        }
        dll_NicIF = m;
    }
    if (dll_NicIF->isfirst())
        for (int n = 0; n < MAPF_SLOTS; ++n)
            __atomic_store_n(nic_entry(n), -1, __ATOMIC_SEQ_CST);
}

MIVO_EXPORT int nicif_check(int nic_no)
{
    int* e = nic_entry(nic_no);
    if (!e)
        return -1;
    int pid = __atomic_load_n(e, __ATOMIC_SEQ_CST);
    return pid == -1 || pid == mivodll_pid ? 0 : -1;
}

MIVO_EXPORT int nicif_add(int nic_no)
{
    int* e = nic_entry(nic_no);
    if (!e)
        return -1;
    dll_NicIF->lock();
    // A compare-and-swap, so that two processes never both take the entry.
    int expected = -1;
    bool taken = __atomic_compare_exchange_n(e, &expected, mivodll_pid, false, __ATOMIC_SEQ_CST,
                                             __ATOMIC_SEQ_CST);
    dll_NicIF->unlock();
    return taken ? 0 : -1;
}

MIVO_EXPORT int nicif_release(int nic_no, TEioIF* rings)
{
    int* e = nic_entry(nic_no);
    if (!e)
        return -1;
    dll_NicIF->lock();
    int result = -1;
    if (__atomic_load_n(e, __ATOMIC_SEQ_CST) == mivodll_pid) {
        if (rings) {
            eio_init_buf(&rings->eio_CH_1);
            eio_init_buf(&rings->eio_CH_2);
        }
        __atomic_store_n(e, -1, __ATOMIC_SEQ_CST);
        result = 0;
    }
    dll_NicIF->unlock();
    return result;
}

MIVO_EXPORT void eio_init_buf(TEio_ch* eio)
{
    if (!eio)
        return;
    // Emptied in one step, by moving the tail onto the head: zeroing both, in
    // two stores, would let a reader that polls in between take again an entry
    // it took before. A fresh ring (head 0) still ends at head = tail = 0.
    TRingPacket& r = eio->ibuf;
    const short raw = __atomic_load_n(&r.head, __ATOMIC_ACQUIRE);
    const short head = ring_index(raw);
    TailWord* tw = tail_word(r);
    TailWord t = __atomic_load_n(tw, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(tw, &t, next_tail(t, head), true, __ATOMIC_ACQ_REL,
                                        __ATOMIC_RELAXED)) {
    }
    if (raw != head)
        __atomic_store_n(&r.head, head, __ATOMIC_RELEASE);
    eio->ibuf.rsz = MAPF_RING_ENTRIES;
    eio->packet_sz = MAPF_PACKET_SIZE;
}

MIVO_EXPORT int eio_rxcopy(TEio_ch* eio, char* buf)
{
    // Indices and sizes come from memory other processes write: the ring
    // always has 16 entries, whatever rsz says, and a size never exceeds an entry.
    TRingPacket& r = eio->ibuf;
    TailWord* tw = tail_word(r);
    for (;;) {
        TailWord t = __atomic_load_n(tw, __ATOMIC_ACQUIRE);
        const short tail = tail_index(t);
        const short head = ring_index(__atomic_load_n(&r.head, __ATOMIC_ACQUIRE));
        if (tail == head)
            return 0;
        // The producer leaves the entry alone while the tail points at it;
        // a copy made while another reader took it is thrown away.
        const TPacket& p = r.packet[tail];
        int size = p.size;
        if (size < 0)
            size = 0;
        if (size > MAPF_PACKET_SIZE)
            size = MAPF_PACKET_SIZE;
        size_t bytes = static_cast<size_t>((size + 1) / 2) * 2;
        if (bytes > sizeof p.ent)
            bytes = sizeof p.ent;
        memcpy(buf, p.ent, bytes);
        if (__atomic_compare_exchange_n(tw, &t,
                                        next_tail(t, ring_index(static_cast<short>(tail + 1))),
                                        false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
            return size;
    }
}

}  // extern "C"

bool eio_push(TEio_ch* eio, const char* data, int len, int size)
{
    TRingPacket& r = eio->ibuf;
    short head = ring_index(__atomic_load_n(&r.head, __ATOMIC_ACQUIRE));
    short tail = tail_index(__atomic_load_n(tail_word(r), __ATOMIC_ACQUIRE));
    short next = ring_index(static_cast<short>(head + 1));
    if (next == tail)
        return false;
    if (len < 0)
        len = 0;
    if (len > MAPF_PACKET_SIZE)
        len = MAPF_PACKET_SIZE;
    TPacket& p = r.packet[head];
    memcpy(p.ent, data, static_cast<size_t>(len));
    p.size = size;
    __atomic_store_n(&r.head, next, __ATOMIC_RELEASE);
    return true;
}

int nicif_claim(int nic_no)
{
    int* e = nic_entry(nic_no);
    if (!e)
        return -1;
    dll_NicIF->lock();
    int held = -1;
    bool taken = __atomic_compare_exchange_n(e, &held, mivodll_pid, false, __ATOMIC_SEQ_CST,
                                             __ATOMIC_SEQ_CST);
    // An entry left by a process that has ended would keep its slot from
    // everyone for as long as the owner segment lives.
    if (!taken && held != mivodll_pid && held > 0 && kill(held, 0) != 0 && errno == ESRCH)
        taken = __atomic_compare_exchange_n(e, &held, mivodll_pid, false, __ATOMIC_SEQ_CST,
                                            __ATOMIC_SEQ_CST);
    dll_NicIF->unlock();
    return taken || held == mivodll_pid ? 0 : -1;
}
