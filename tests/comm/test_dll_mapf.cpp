#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "comm/dll_low_internal.h"
#include "comm/dll_mapf_internal.h"
#include "comm/ethcom_internal.h"
#include "rt_fixture.h"

namespace
{

// A key file of the test's own key directory.
std::string key_file(const rttest::ScopedKeyDir& keys, const char* name)
{
    mkdir(keys.path().c_str(), 0700);
    std::string path = keys.path() + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    EXPECT_GE(fd, 0);
    close(fd);
    return path;
}

shmid_ds stat_of(int id)
{
    shmid_ds ds;
    memset(&ds, 0, sizeof ds);
    EXPECT_EQ(shmctl(id, IPC_STAT, &ds), 0);
    return ds;
}

}  // namespace

TEST(ComMem, CreatorThenAttacherCountAndShare)
{
    rttest::ScopedKeyDir keys;
    const std::string path = key_file(keys, "seg");

    CComMem a(path.c_str(), 255, 100);
    ASSERT_NE(a.mp, nullptr);
    EXPECT_EQ(a.isfirst(), 1);
    EXPECT_EQ(a.hp[0], 0);
    EXPECT_EQ(a.hp[1], 1);
    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ(a[i], 0) << i;

    // Private to this user, and sized payload + header.
    const shmid_ds ds = stat_of(a.mf);
    EXPECT_EQ(ds.shm_perm.mode & 0777, 0600u);
    EXPECT_EQ(ds.shm_perm.uid, geteuid());
    EXPECT_EQ(ds.shm_segsz, 116u);

    a[7] = 42;
    {
        CComMem b(path.c_str(), 100);  // project id 255 as well
        ASSERT_NE(b.mp, nullptr);
        EXPECT_EQ(b.id_no, 1);
        EXPECT_EQ(b.isfirst(), 0);
        EXPECT_EQ(a.hp[1], 2);
        EXPECT_EQ(b[7], 42);
    }
    // b's end marked the segment for removal: a keeps it, a newcomer gets a fresh one.
    EXPECT_EQ(a.hp[1], 1);
    EXPECT_EQ(a.hp[0], 1);
    EXPECT_EQ(a[7], 42);
    CComMem c(path.c_str(), 255, 100);
    ASSERT_NE(c.mp, nullptr);
    EXPECT_EQ(c.isfirst(), 1);
    EXPECT_EQ(c[7], 0);
}

TEST(ComMem, RefusesSegmentsItCannotTrust)
{
    rttest::ScopedKeyDir keys;
    const std::string path = key_file(keys, "seg");
    const key_t key = ftok(path.c_str(), 255);

    // Open to other users: refused, and left alone.
    int foreign = shmget(key, 116, IPC_CREAT | IPC_EXCL | 0666);
    ASSERT_GE(foreign, 0);
    void* keep = shmat(foreign, nullptr, 0);
    ASSERT_NE(keep, reinterpret_cast<void*>(-1));
    {
        CComMem m(path.c_str(), 255, 100);
        EXPECT_EQ(m.mp, nullptr);
    }
    EXPECT_EQ(stat_of(foreign).shm_nattch, 1u);
    shmdt(keep);
    shmctl(foreign, IPC_RMID, nullptr);

    // In use with another size: refused.
    int other = shmget(key, 64, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_GE(other, 0);
    keep = shmat(other, nullptr, 0);
    {
        CComMem m(path.c_str(), 255, 100);
        EXPECT_EQ(m.mp, nullptr);
    }
    shmdt(keep);
    shmctl(other, IPC_RMID, nullptr);
}

// A process that died without releasing leaves its segment with nobody
// attached, possibly of an older size: the next run starts afresh.
TEST(ComMem, StaleSegmentOfEndedProcessIsReplaced)
{
    rttest::ScopedKeyDir keys;
    const std::string path = key_file(keys, "seg");
    const key_t key = ftok(path.c_str(), 255);
    for (size_t stale_size : {size_t{116}, size_t{64}}) {
        int stale = shmget(key, stale_size, IPC_CREAT | IPC_EXCL | 0600);
        ASSERT_GE(stale, 0);
        char* p = static_cast<char*>(shmat(stale, nullptr, 0));
        memset(p, 0x5A, stale_size);
        shmdt(p);

        CComMem m(path.c_str(), 255, 100);
        ASSERT_NE(m.mp, nullptr) << stale_size;
        EXPECT_EQ(m.isfirst(), 1);
        EXPECT_NE(m.mf, stale);
        EXPECT_EQ(m.hp[1], 1);
        EXPECT_EQ(m[0], 0);
    }
}

// A segment nobody has attached yet: while its creator lives it is about to
// attach, so the segment is joined, not taken for a stale one and replaced.
TEST(ComMem, SegmentNotYetAttachedIsJoinedWhileItsCreatorLives)
{
    rttest::ScopedKeyDir keys;
    const std::string path = key_file(keys, "seg");
    const int fresh = shmget(ftok(path.c_str(), 255), 116, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_GE(fresh, 0);

    std::unique_ptr<CComMem> m(new CComMem(path.c_str(), 255, 100));
    ASSERT_NE(m->mp, nullptr);
    EXPECT_EQ(m->mf, fresh);
    EXPECT_EQ(m->isfirst(), 0);
    EXPECT_EQ(m->hp[1], 1);
    m.reset();
    shmctl(fresh, IPC_RMID, nullptr);  // in case the join failed

    // Its creator ended before attaching it: an orphan, replaced.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(shmget(ftok(path.c_str(), 255), 116, IPC_CREAT | IPC_EXCL | 0600) < 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const int orphan = shmget(ftok(path.c_str(), 255), 0, 0);
    ASSERT_GE(orphan, 0);
    m.reset(new CComMem(path.c_str(), 255, 100));
    ASSERT_NE(m->mp, nullptr);
    EXPECT_NE(m->mf, orphan);
    EXPECT_EQ(m->isfirst(), 1);
    m.reset();
    shmctl(orphan, IPC_RMID, nullptr);  // in case it was kept
}

TEST(NicIF, OwnerEntriesTakenOnceAndFreedByTheOwnerOnly)
{
    rttest::ScopedKeyDir keys;
    nicif_init();
    ASSERT_NE(dll_NicIF, nullptr);
    EXPECT_EQ(dll_NicIF->isfirst(), 1);
    int* entry = reinterpret_cast<int*>(&(*dll_NicIF)[0]);
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(entry[n], -1) << n;

    EXPECT_EQ(nicif_add(3), 0);
    EXPECT_EQ(entry[3], mivodll_pid);
    EXPECT_EQ(nicif_check(3), 0);
    EXPECT_EQ(nicif_add(3), -1);

    entry[4] = mivodll_pid + 100000;  // owned by some other process
    EXPECT_EQ(nicif_check(4), -1);
    EXPECT_EQ(nicif_add(4), -1);
    EXPECT_EQ(nicif_delete(4), -1);
    EXPECT_EQ(entry[4], mivodll_pid + 100000);

    EXPECT_EQ(nicif_delete(3), 0);
    EXPECT_EQ(entry[3], -1);
    EXPECT_EQ(nicif_delete(3), -1);
    for (int bad : {-1, 16})
        EXPECT_EQ(nicif_add(bad), -1);

    delete dll_NicIF;
    dll_NicIF = nullptr;
}

namespace
{

// Files entries the way a receive thread does: entry, then head.
struct Ring {
    std::unique_ptr<TEio_ch> ch{new TEio_ch()};
    Ring() { eio_init_buf(ch.get()); }
    bool push(int len, unsigned char fill)
    {
        TRingPacket& r = ch->ibuf;
        const short head = static_cast<short>(r.head & 15);
        const short next = static_cast<short>((head + 1) & 15);
        if (next == (r.tail & 15))
            return false;
        memset(r.packet[head].ent, fill, static_cast<size_t>(len));
        r.packet[head].size = len + 2;
        r.head = next;
        return true;
    }
    // The same from another thread than the readers': the entry is published
    // by a release of the head, as the receive thread does it.
    bool publish(const char* data, int size)
    {
        TRingPacket& r = ch->ibuf;
        const short head = static_cast<short>(__atomic_load_n(&r.head, __ATOMIC_RELAXED) & 15);
        const short next = static_cast<short>((head + 1) & 15);
        if (next == (__atomic_load_n(&r.tail, __ATOMIC_ACQUIRE) & 15))
            return false;
        memcpy(r.packet[head].ent, data, static_cast<size_t>(size));
        r.packet[head].size = size;
        __atomic_store_n(&r.head, next, __ATOMIC_RELEASE);
        return true;
    }
};

}  // namespace

TEST(Rings, FifteenWaitInOrderThenFull)
{
    Ring r;
    EXPECT_EQ(r.ch->ibuf.rsz, 16);
    EXPECT_EQ(r.ch->packet_sz, 1512);
    char out[MAPF_PACKET_SIZE];
    EXPECT_EQ(eio_rxcopy(r.ch.get(), out), 0);
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(r.push(52, static_cast<unsigned char>(i + 1))) << i;
    EXPECT_FALSE(r.push(52, 0xEE));
    for (int i = 0; i < 15; ++i) {
        ASSERT_EQ(eio_rxcopy(r.ch.get(), out), 54) << i;
        EXPECT_EQ(out[0], i + 1);
        EXPECT_EQ(out[51], i + 1);
    }
    EXPECT_EQ(eio_rxcopy(r.ch.get(), out), 0);
    // Wraps around the end.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(r.push(10, static_cast<unsigned char>(i)));
        ASSERT_EQ(eio_rxcopy(r.ch.get(), out), 12);
        EXPECT_EQ(out[9], i);
    }
}

// Indices and sizes come from memory any process of the user can write.
TEST(Rings, CorruptIndicesAndSizesStayInsideTheRing)
{
    Ring r;
    ASSERT_TRUE(r.push(20, 1));
    r.ch->ibuf.packet[0].size = 100000;
    std::unique_ptr<char[]> out(new char[MAPF_PACKET_SIZE + 64]);
    memset(out.get(), 0x77, MAPF_PACKET_SIZE + 64);
    EXPECT_EQ(eio_rxcopy(r.ch.get(), out.get()), MAPF_PACKET_SIZE);
    EXPECT_EQ(out[MAPF_PACKET_SIZE], 0x77);

    ASSERT_TRUE(r.push(20, 1));
    r.ch->ibuf.packet[1].size = -5;
    EXPECT_EQ(eio_rxcopy(r.ch.get(), out.get()), 0);

    r.ch->ibuf.head = 1000;
    r.ch->ibuf.tail = -3;
    r.ch->ibuf.rsz = 0;
    char small[MAPF_PACKET_SIZE];
    eio_rxcopy(r.ch.get(), small);  // reads inside the 16 entries (the sanitizer build checks)
    EXPECT_GE(r.ch->ibuf.tail, 0);
    EXPECT_LT(r.ch->ibuf.tail, 16);
}

namespace
{

#if defined(__arm__)
const int kRaceEntries = 100000;  // every step costs far more under the emulator
#else
const int kRaceEntries = 300000;
#endif

// Entry k: its size, and every byte a function of k and its place.
int race_size(uint32_t k)
{
    return 8 + static_cast<int>(k % 700) * 2;
}

char race_byte(uint32_t k, int i)
{
    return static_cast<char>((k * 13 + static_cast<uint32_t>(i)) & 0xFF);
}

}  // namespace

// The receive thread parses the cyclic ring while the application may take
// from it too: each entry goes to exactly one of them, whole.
TEST(Rings, ReadersRacingForOneRingEachTakeWholeEntriesOnce)
{
    Ring r;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        std::vector<char> e(MAPF_PACKET_SIZE);
        for (uint32_t k = 0; k < static_cast<uint32_t>(kRaceEntries); ++k) {
            const int size = race_size(k);
            memcpy(e.data(), &k, sizeof k);
            for (int i = 4; i < size; ++i)
                e[i] = race_byte(k, i);
            while (!r.publish(e.data(), size))
                std::this_thread::yield();
        }
        done = true;
    });
    const int kReaders = 3;
    std::vector<std::vector<uint32_t>> taken(kReaders);
    std::vector<int> torn(kReaders, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < kReaders; ++t) {
        readers.emplace_back([&, t] {
            char out[MAPF_PACKET_SIZE];
            for (;;) {
                const bool last = done;
                const int size = eio_rxcopy(r.ch.get(), out);
                if (size == 0) {
                    if (last)
                        return;
                    std::this_thread::yield();
                    continue;
                }
                uint32_t k;
                memcpy(&k, out, sizeof k);
                bool whole = k < static_cast<uint32_t>(kRaceEntries) && size == race_size(k);
                for (int i = 4; whole && i < size; ++i)
                    whole = out[i] == race_byte(k, i);
                if (whole)
                    taken[t].push_back(k);
                else
                    ++torn[t];
            }
        });
    }
    producer.join();
    for (std::thread& t : readers)
        t.join();

    std::vector<int> seen(kRaceEntries, 0);
    int torn_total = 0;
    for (int t = 0; t < kReaders; ++t) {
        torn_total += torn[t];
        for (uint32_t k : taken[t])
            ++seen[k];
    }
    EXPECT_EQ(torn_total, 0);
    int lost = 0, twice = 0;
    for (int n : seen) {
        lost += n == 0;
        twice += n > 1;
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(twice, 0);
}

// A close empties the rings while application threads may still poll them:
// no reader takes again an entry that it or another reader took before.
TEST(Rings, EmptyingARingWhileReadersPollItHandsOutNoEntryTwice)
{
#if defined(__arm__)
    const int kRounds = 20000;
#else
    const int kRounds = 100000;
#endif
    Ring r;
    std::vector<std::atomic<unsigned char>> seen(static_cast<size_t>(kRounds) * 16);
    std::atomic<bool> stop{false};
    std::atomic<long> twice{0}, unknown{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            char out[MAPF_PACKET_SIZE];
            while (!stop) {
                if (eio_rxcopy(r.ch.get(), out) <= 0)
                    continue;
                uint32_t k;
                memcpy(&k, out, sizeof k);
                if (k >= seen.size())
                    ++unknown;
                else if (seen[k].fetch_add(1) != 0)
                    ++twice;
            }
        });
    }
    uint32_t k = 0;
    std::mt19937 rng(5);
    for (int round = 0; round < kRounds; ++round) {
        const int n = 1 + static_cast<int>(rng() % 15);
        for (int i = 0; i < n; ++i, ++k)
            ASSERT_TRUE(r.publish(reinterpret_cast<const char*>(&k), sizeof k));
        // Every entry taken, then the ring emptied as a close does.
        TRingPacket& ring = r.ch->ibuf;
        while ((__atomic_load_n(&ring.tail, __ATOMIC_ACQUIRE) & 15) !=
               (__atomic_load_n(&ring.head, __ATOMIC_ACQUIRE) & 15))
            std::this_thread::yield();
        eio_init_buf(r.ch.get());
    }
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(twice.load(), 0);
    EXPECT_EQ(unknown.load(), 0);
}

TEST(Rings, OtherChannelsAreRefused)
{
    char out[MAPF_PACKET_SIZE];
    EXPECT_EQ(eio_recv(0, 3, out), -1);
    EXPECT_EQ(eio_recv(0, 0, out), -1);
    EXPECT_EQ(eio_recv(0, 1, out), 0);  // no block yet
}
