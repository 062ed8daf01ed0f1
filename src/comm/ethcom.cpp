// Real-time slots and the link lifecycle. A process attaches one real-time
// segment per address of its counted controllers; the first holds the 16
// slots, each a shared block (rings, motion data, compensation, signal
// images, link state) that every process of the same user attaching that
// segment sees. The process-local slot table binds a slot to a controller's
// sockets and owns its receive thread. Binding, the start and stop
// sequences, the cyclic-kind negotiation and the raw calls of the channel are
// here; the frames and the receive path are in etheio.
//
// The application's calls read the blocks without a lock while the opens and
// closes run. Each holds a TEthReader meanwhile; the blocks are found only
// while they are marked live, and the last close unmarks them, waits until
// no reader is inside and only then detaches the segment.
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

#include <new>

#include "comm/comm_util_internal.h"
#include "comm/common_internal.h"
#include "comm/dll_low_internal.h"
#include "comm/ethcom_internal.h"
#include "comm/etheio_internal.h"
#include "comm/socklib_internal.h"

extern "C" {
MIVO_EXPORT TEtherComIF eth_com_if[MAPF_SLOTS];
MIVO_EXPORT CComMem* dll_ShMemIF[MIVO_MAX_CONTROLLER];
}

namespace
{

const int kKeyId = 255;
const int kPollMs = 10;
const int kDrainPasses = 1001;
const int kWaitRespPolls = 500;
const int kKickEvery = 20;
const int kStartPolls = 100;
const int kFirstCyclicChecks = 1001;
const int kSendAndRecvPolls = 1000;
const char kNoService[] = "No service for comand";

// Controllers set up by mivo_eth_init and not yet closed.
int cur_num_controller;
// Of those, the ones already tied to a controller number by rtapi_connect,
// and those set up by an open that has not reached it yet (the opens and
// closes run one at a time, so normally at most one), each with the
// dll_ShMemIF entry its set-up uses.
int counted[MIVO_MAX_CONTROLLER];
int counted_seg[MIVO_MAX_CONTROLLER][MIVO_MAX_CONTROLLER];
int pending_init;
int pending_seg[MIVO_MAX_CONTROLLER];
// Per dll_ShMemIF entry: its key, and how many counted controllers use it.
// Controllers at one address share one attachment, and a close that is not
// the last gives its attachment up, so that entries never run out while
// other controllers stay open.
key_t seg_key[MIVO_MAX_CONTROLLER];
int seg_users[MIVO_MAX_CONTROLLER];
// The controller whose start sequence is running (rtapi_wait_resp).
int opening_cont = -1;

// 1 while the slots' blocks are attached and their labels may be looked up.
// The blocks' addresses change only while it is 0 and no reader is inside.
int blocks_live;
// Readers inside, striped over cache lines so that threads reading at once
// do not contend for one.
const int kReaderStripes = 16;
struct alignas(64) ReaderStripe {
    int inside;
};
ReaderStripe reader_stripes[kReaderStripes];
// A reader is inside for microseconds, at most for the one judgement of a
// link's acknowledge mode (about 100 ms); past this a close gives up waiting.
const int kReaderWaitMs = 5000;
const int kReaderSpins = 100;

// A forked child has only the thread that forked, which is inside no call of
// the library: readers counted in by the parent's other threads never leave.
void forget_readers_in_child()
{
    for (ReaderStripe& r : reader_stripes)
        __atomic_store_n(&r.inside, 0, __ATOMIC_RELAXED);
}

struct ReaderForkHandler {
    ReaderForkHandler() { pthread_atfork(nullptr, nullptr, forget_readers_in_child); }
} reader_fork_handler;

// Waits until every reader counted in so far has left; false when one is
// still inside at the deadline. Not inlined: the race checker's suppressions
// name it.
__attribute__((noinline)) bool wait_for_readers()
{
    const int64_t end = commutil::now_ms() + kReaderWaitMs;
    for (ReaderStripe& r : reader_stripes) {
        for (int spin = 0; __atomic_load_n(&r.inside, __ATOMIC_SEQ_CST) != 0; ++spin) {
            if (commutil::now_ms() > end)
                return false;
            if (spin < kReaderSpins)
                sched_yield();
            else
                commutil::sleep_ms(1);
        }
    }
    return true;
}

int label_of(const TShMemIF* b)
{
    return __atomic_load_n(&b->cont_no, __ATOMIC_RELAXED);
}

void set_label(TShMemIF* b, int cont_no)
{
    __atomic_store_n(&b->cont_no, cont_no, __ATOMIC_SEQ_CST);
}

// Bound in this process: the slot table entry is set up and names a controller.
bool slot_bound(int n)
{
    const TEtherComIF& s = eth_com_if[n];
    return s.shmem && s.nic_no == n && __atomic_load_n(&s.user_sd, __ATOMIC_ACQUIRE) >= 0;
}

int bound_slot_of(int user_sd)
{
    for (int n = 0; n < MAPF_SLOTS; ++n)
        if (slot_bound(n) && __atomic_load_n(&eth_com_if[n].user_sd, __ATOMIC_ACQUIRE) == user_sd)
            return n;
    return -1;
}

void unbind(int n)
{
    eth_UdpRecvThread_stop(n);
    eth_com_if[n].nic_no = -1;
    __atomic_store_n(&eth_com_if[n].user_sd, -1, __ATOMIC_RELEASE);
}

void reset_block(TShMemIF* b)
{
    memset(b->kb_mac_addr, 0xFF, sizeof b->kb_mac_addr);
    __atomic_store_n(&b->is_connect, 0, __ATOMIC_RELEASE);
    b->judge_handshaked = 0;
    set_label(b, -1);
    b->pid = -1;
    memset(b->error_lamp, 0, sizeof b->error_lamp);
    memset(b->error_code, 0, sizeof b->error_code);
    memset(b->dll_send_rtc, 0, sizeof b->dll_send_rtc);
    memset(b->dll_recv_rtc, 0, sizeof b->dll_recv_rtc);
    __atomic_store_n(&b->numrobot, 1, __ATOMIC_RELEASE);
    memset(&b->dll_send_io_do, 0, sizeof b->dll_send_io_do);
    memset(&b->dll_send_io_di, 0, sizeof b->dll_send_io_di);
    memset(&b->dll_send_internal, 0, sizeof b->dll_send_internal);
}

void address_text(const char* hostname, char* out, size_t len)
{
    snprintf(out, len, "0.0.0.0");
    if (!hostname)
        return;
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo* res = nullptr;
    if (getaddrinfo(hostname, nullptr, &hints, &res) != 0 || !res)
        return;
    const sockaddr_in* a = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&a->sin_addr.s_addr);
    snprintf(out, len, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    freeaddrinfo(res);
}

void release_segments()
{
    for (int n = 0; n < MAPF_SLOTS; ++n)
        unbind(n);  // no thread may outlive the memory it writes
    __atomic_store_n(&blocks_live, 0, __ATOMIC_SEQ_CST);
    const bool quiet = wait_for_readers();
    for (int n = 0; n < MAPF_SLOTS; ++n)
        eth_com_if[n].shmem = nullptr;
    // A reader still inside keeps its mapping: the segment is given up
    // (removed once every process has left it) but not detached under it.
    if (!quiet && dll_ShMemIF[0])
        dll_ShMemIF[0]->mp = nullptr;
    for (CComMem*& m : dll_ShMemIF) {
        delete m;
        m = nullptr;
    }
    memset(seg_users, 0, sizeof seg_users);
}

// A counted controller gives up its entry. Entry 0 carries the slots and
// stays until the last close.
void drop_seg_user(int entry)
{
    if (entry <= 0 || entry >= MIVO_MAX_CONTROLLER || seg_users[entry] <= 0)
        return;
    if (--seg_users[entry] == 0) {
        delete dll_ShMemIF[entry];
        dll_ShMemIF[entry] = nullptr;
    }
}

// Lowers the count of real-time controllers for a close of cont_no. `bound`:
// the close found a slot, so it was counted whatever the records say.
// `reset_kine`: the last close unbinds every controller's kinematics; the
// undoing of a failed open does not, since other controllers (opened without
// the real-time channel) keep theirs.
void uncount(int cont_no, bool bound, bool reset_kine)
{
    int entry = -1;
    if (counted[cont_no] > 0)
        entry = counted_seg[cont_no][--counted[cont_no]];
    else if (pending_init > 0)
        entry = pending_seg[--pending_init];
    if (entry < 0 && !bound)
        return;
    if (cur_num_controller > 0 && --cur_num_controller == 0) {
        if (reset_kine)
            mivo_ResetKineApiInitialized();  // the last close released every entry
    } else {
        drop_seg_user(entry);
    }
}

int eth_close_slot(int cont_no, bool reset_kine);

int exchange(int nic_no, short code, short data0, int b_flag, int polls)
{
    TCmd cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.header.type = ETH_TYPE_CMD;
    cmd.header.seq_no = 1;
    cmd.header.code = code;
    cmd.data[0] = data0;
    TResp rsp;
    return eth_SendAndRecv(nic_no, &cmd, &rsp, b_flag, polls);
}

// The connected slot of cont_no for the raw calls, or the call's error code.
// A number outside the table labels no slot; -1 in particular must not find
// the free ones.
int connected_slot(int cont_no, TEtherComIF** out)
{
    TEtherComIF* s = get_eth_com_if(cont_no);
    if (!s)
        return MIVO_E_INTERNAL;
    if (__atomic_load_n(&s->shmem->is_connect, __ATOMIC_ACQUIRE) != 1)
        return MIVO_E_RT_NOT_CONNECTED;
    *out = s;
    return 0;
}

// The slot number of cont_no's connected slot, or the call's error code.
int connected_slot_no(int cont_no)
{
    TEtherComIF* s = nullptr;
    const int rc = connected_slot(cont_no, &s);
    return rc != 0 ? rc : static_cast<int>(s - eth_com_if);
}

int ask_kind(int cont_no, const char* text, unsigned short* kind)
{
    char snd[32];
    snprintf(snd, sizeof snd, "%s", text);
    char rcv[1024];
    memset(rcv, 0, sizeof rcv);
    int rc = mivo_YonapiSendCommand(cont_no, snd, rcv, sizeof rcv, dll_YonApiTmoMsec[cont_no]);
    if (rc < 0)
        return rc;
    rcv[sizeof rcv - 1] = '\0';
    if (strncmp(rcv, kNoService, sizeof kNoService - 1) != 0)
        *kind = static_cast<unsigned short>(atoi(rcv));
    return 0;
}

}  // namespace

TShMemIF* eth_block(int nic_no)
{
    if (nic_no < 0 || nic_no >= MAPF_SLOTS)
        return nullptr;
    return eth_com_if[nic_no].shmem;
}

// Not inlined: the race checker's suppressions name them.
__attribute__((noinline)) int eth_reader_enter()
{
    // Threads run on stacks of their own, so the frame's address spreads
    // them over the stripes without thread-local storage.
    const uintptr_t sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const int stripe = static_cast<int>((static_cast<uint32_t>(sp >> 12) * 2654435761u) >> 28) &
                       (kReaderStripes - 1);
    // Ordered before every look-up that follows: a close that unmarks the
    // blocks after this either sees the count or is seen by the look-up.
    __atomic_fetch_add(&reader_stripes[stripe].inside, 1, __ATOMIC_SEQ_CST);
    return stripe;
}

__attribute__((noinline)) void eth_reader_leave(int stripe)
{
    __atomic_fetch_sub(&reader_stripes[stripe].inside, 1, __ATOMIC_RELEASE);
}

extern "C" {

MIVO_EXPORT int mivo_eth_init(char* hostname)
{
    char addr[16];
    address_text(hostname, addr, sizeof addr);

    if (cur_num_controller >= MIVO_MAX_CONTROLLER)
        return MIVO_E_INTERNAL;

    char path[512];
    if (mapf_key_file(addr, path, sizeof path) != 0)
        return MIVO_E_KEYFILE;
    const key_t key = ftok(path, kKeyId);
    int idx = -1;
    for (int i = 0; i < MIVO_MAX_CONTROLLER && idx < 0; ++i)
        if (dll_ShMemIF[i] && seg_key[i] == key)
            idx = i;
    for (int i = 0; i < MIVO_MAX_CONTROLLER && idx < 0; ++i)
        if (!dll_ShMemIF[i])
            idx = i;
    if (idx < 0) {
        // Every entry holds another address's segment, and only the first's
        // holds slots: this controller shares the first's.
        idx = 0;
    }
    if (dll_ShMemIF[idx]) {
        eth_init();  // logs; the slots are set up already
        ++seg_users[idx];
        pending_seg[pending_init++] = idx;
        ++cur_num_controller;
        return 0;
    }
    CComMem* m = new (std::nothrow) CComMem(path, kKeyId, ETH_SEGMENT_PAYLOAD);
    if (!m)
        return MIVO_E_KEYFILE;
    if (!m->mp) {
        delete m;
        return MIVO_E_KEYFILE;
    }
    dll_ShMemIF[idx] = m;
    int rc = eth_init();
    if (rc != 0) {
        dll_ShMemIF[idx] = nullptr;
        if (idx == 0)
            for (TEtherComIF& s : eth_com_if)
                s.shmem = nullptr;
        delete m;
        return rc;
    }
    seg_key[idx] = key;
    seg_users[idx] = 1;
    pending_seg[pending_init++] = idx;
    ++cur_num_controller;
    return 0;
}

MIVO_EXPORT int eth_init(void)
{
    dll_Syslog("eth_init : cur_num_controller=%d dll_ShMemIF=%d\n", cur_num_controller,
               static_cast<int>(reinterpret_cast<intptr_t>(dll_ShMemIF)));
    if (cur_num_controller > 0)
        return 0;
    nicif_init();
    CComMem* seg = dll_ShMemIF[0];
    if (!dll_NicIF || !seg || !seg->mp)
        return MIVO_E_KEYFILE;
    const bool first = seg->isfirst() != 0;
    for (int n = 0; n < MAPF_SLOTS; ++n) {
        TEtherComIF& s = eth_com_if[n];
        memset(s.pc_mac_addr, 0xFF, sizeof s.pc_mac_addr);
        s.user_sd = -1;
        s.nic_no = -1;
        s.shmem = reinterpret_cast<TShMemIF*>(&(*seg)[static_cast<size_t>(n) * ETH_BLOCK_SIZE]);
        if (first) {
            reset_block(s.shmem);
            eio_init(n);
        }
    }
    controller_Init();
    __atomic_store_n(&blocks_live, 1, __ATOMIC_SEQ_CST);
    return 0;
}

MIVO_EXPORT int eth_exit(int cont_no)
{
    // A forked child sees the parent's labels as its own; it leaves them.
    const bool forked = getpid() != mivodll_pid;
    for (int n = 0; n < MAPF_SLOTS; ++n) {
        TEtherComIF& s = eth_com_if[n];
        TShMemIF* b = s.shmem;
        if (cont_no != -1 && b && label_of(b) != cont_no)
            continue;
        eth_UdpRecvThread_stop(n);
        if (b && b->pid == mivodll_pid && !forked) {
            dll_Syslog("eth_exit%d : nic_no=%d cont_no=%d user_sd=%d\n", n, s.nic_no, label_of(b),
                       s.user_sd);
            nicif_delete(n);
            set_label(b, -1);
            b->pid = -1;
            __atomic_store_n(&b->is_connect, 0, __ATOMIC_RELEASE);
            b->judge_handshaked = 0;
            rtapi_resethandshake(s.user_sd);
        }
        s.nic_no = -1;
        __atomic_store_n(&s.user_sd, -1, __ATOMIC_RELEASE);
    }
    dll_Syslog("eth_exit : cur_num_controller=%d dll_ShMemIF=%d\n", cur_num_controller,
               static_cast<int>(reinterpret_cast<intptr_t>(dll_ShMemIF)));
    // No call that found a released slot is still inside when the slot can
    // be bound again.
    if (cur_num_controller == 1)
        release_segments();
    else
        wait_for_readers();
    return 0;
}

MIVO_EXPORT TEtherComIF* get_eth_com_if(int cont_no)
{
    if (!commutil::cont_in_range(cont_no) || !__atomic_load_n(&blocks_live, __ATOMIC_SEQ_CST))
        return nullptr;
    for (TEtherComIF& s : eth_com_if)
        if (s.shmem && label_of(s.shmem) == cont_no)
            return &s;
    return nullptr;
}

MIVO_EXPORT TEioIF* get_eio_if(int nic_no)
{
    TShMemIF* b = eth_block(nic_no);
    return b ? &b->eio_if : nullptr;
}

MIVO_EXPORT void eio_init(int nic_no)
{
    TEioIF* io = get_eio_if(nic_no);
    if (!io)
        return;
    eio_init_buf(&io->eio_CH_1);
    eio_init_buf(&io->eio_CH_2);
}

MIVO_EXPORT int nicif_delete(int nic_no)
{
    return nicif_release(nic_no, get_eio_if(nic_no));
}

MIVO_EXPORT int eio_recv(int nic_no, int channel, char* buf)
{
    if (channel != 1 && channel != 2)
        return -1;
    TEioIF* io = get_eio_if(nic_no);
    if (!io || !buf)
        return 0;
    return eio_rxcopy(channel == 1 ? &io->eio_CH_1 : &io->eio_CH_2, buf);
}

MIVO_EXPORT int set_numrobot(int cont_no, int num)
{
    TEthReader reader;
    TEtherComIF* s = get_eth_com_if(cont_no);
    if (!s)
        return MIVO_E_INTERNAL;
    if (num < 0 || num > MIVO_MAX_ROBOT)
        return MIVO_E_BADARGS;
    __atomic_store_n(&s->shmem->numrobot, num, __ATOMIC_RELEASE);
    return 0;
}

MIVO_EXPORT int set_axis_no(int cont_no, int robot_no, int axis_no)
{
    TEthReader reader;
    TEtherComIF* s = get_eth_com_if(cont_no);
    if (!s)
        return MIVO_E_INTERNAL;
    if (!commutil::robot_in_range(robot_no))
        return -1;
    if (axis_no < 0 || axis_no > MIVO_MAX_AXIS)
        return MIVO_E_BADARGS;
    s->shmem->dll_send_rtc[robot_no].axis_no = static_cast<short>(axis_no);
    return 0;
}

MIVO_EXPORT int rtapi_connect(int user_sd)
{
    if (!commutil::cont_in_range(user_sd))
        return MIVO_E_BADARGS;
    if (pending_init > 0 && counted[user_sd] < MIVO_MAX_CONTROLLER) {
        const int entry = pending_seg[--pending_init];
        counted_seg[user_sd][counted[user_sd]++] = entry;
    }
    if (RTAPI_RO_PORT[user_sd] == 0)
        return 0;

    int chosen = -1;
    bool claimed = false;
    for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
        const int want = pass == 0 ? user_sd : -1;
        for (int n = 0; n < MAPF_SLOTS && chosen < 0; ++n) {
            const TEtherComIF& s = eth_com_if[n];
            if (!s.shmem || s.nic_no != -1 || label_of(s.shmem) != want)
                continue;
            // A free slot is claimed in the owner table at once: another
            // process choosing at the same moment takes the next one.
            if (pass == 1 && nicif_claim(n) != 0)
                continue;
            claimed = pass == 1;
            chosen = n;
        }
    }
    if (chosen < 0) {
        dll_Syslog("rtapi_connect error : NIC_NO=%d [USER_SD=%d]   UDP/IP\n", MAPF_SLOTS, user_sd);
        return MIVO_E_RT_NO_SLOT;
    }
    TEtherComIF& s = eth_com_if[chosen];
    s.nic_no = chosen;
    __atomic_store_n(&s.user_sd, user_sd, __ATOMIC_RELEASE);
    int rc = eth_UdpRecvThread_init(chosen);
    if (rc != 0) {
        s.nic_no = -1;
        __atomic_store_n(&s.user_sd, -1, __ATOMIC_RELEASE);
        if (claimed)
            nicif_delete(chosen);
        return rc;
    }

    char buf[MAPF_PACKET_SIZE];
    commutil::Pacer pace(kPollMs);
    for (int pass = 1; pass <= kDrainPasses; ++pass) {
        pace.sleep();
        const int a = eio_recv(chosen, 1, buf);
        const int b = eio_recv(chosen, 2, buf);
        if (a == 0 && b == 0)
            return 0;
    }
    return MIVO_E_RT_TIMEOUT;
}

MIVO_EXPORT int rtapi_wait_resp(int* no)
{
    const int n = commutil::cont_in_range(opening_cont) ? bound_slot_of(opening_cont) : -1;
    char buf[MAPF_PACKET_SIZE];
    commutil::Pacer pace(kPollMs);
    for (int poll_no = 1; poll_no <= kWaitRespPolls; ++poll_no) {
        if (n >= 0 && eio_recv(n, 1, buf) > 0) {
            if (no)
                *no = n;
            return 0;
        }
        pace.sleep();
        if (poll_no % kKickEvery == 0)
            for (int k = 0; k < MAPF_SLOTS; ++k)
                if (slot_bound(k))
                    eth_send_kick(k);
    }
    return MIVO_E_RT_TIMEOUT;
}

MIVO_EXPORT int mivo_eth_open(int cont_no)
{
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    opening_cont = cont_no;
    int n = -1;
    int rc = rtapi_wait_resp(&n);
    opening_cont = -1;
    if (rc != 0)
        return rc;
    TShMemIF* b = eth_block(n);
    b->pid = mivodll_pid;
    set_label(b, cont_no);
    nicif_add(n);
    __atomic_store_n(&recv_cyclic[n], 0, __ATOMIC_RELEASE);

    if (exchange(n, ETH_CODE_START, static_cast<short>(dll_RtCyclicDataMivo[cont_no]), 1,
                 kStartPolls) != 0)
        return MIVO_E_RT_START;
    if (exchange(n, ETH_CODE_START2, 0, 1, kStartPolls) != 0)
        return MIVO_E_RT_START;
    __atomic_store_n(&b->is_connect, 1, __ATOMIC_RELEASE);
    commutil::Pacer pace(kPollMs);
    for (int i = 0; i < kFirstCyclicChecks; ++i) {
        if (__atomic_load_n(&recv_cyclic[n], __ATOMIC_ACQUIRE))
            return 0;
        pace.sleep();
    }
    return MIVO_E_RT_TIMEOUT;
}

MIVO_EXPORT int mivo_eth_close(int cont_no)
{
    return eth_close_slot(cont_no, true);
}

}  // extern "C"

int eth_undo_open(int cont_no)
{
    return eth_close_slot(cont_no, false);
}

namespace
{

int eth_close_slot(int cont_no, bool reset_kine)
{
    const int n = commutil::cont_in_range(cont_no) ? bound_slot_of(cont_no) : -1;
    if (n < 0) {
        dll_Syslog("mivo_eth_close : cont_no=%d shared memory is NULL\n", cont_no);
        if (commutil::cont_in_range(cont_no) && (counted[cont_no] > 0 || pending_init > 0)) {
            if (cur_num_controller == 1)
                eth_exit(cont_no);
            uncount(cont_no, false, reset_kine);
        }
        return MIVO_E_INTERNAL;
    }
    TEtherComIF& s = eth_com_if[n];
    TShMemIF* b = s.shmem;
    const bool connected = __atomic_load_n(&b->is_connect, __ATOMIC_ACQUIRE) == 1;
    if (connected)
        exchange(n, ETH_CODE_STOP, 0, 1, kStartPolls);
    else
        dll_Syslog("mivo_eth_close : cont_no=%d is not connecting\n", cont_no);

    eth_UdpRecvThread_stop(n);
    nicif_delete(n);
    __atomic_store_n(&b->is_connect, 0, __ATOMIC_RELEASE);
    b->judge_handshaked = 0;
    rtapi_resethandshake(s.user_sd);
    if (MIVO_SYSLOG_FLAG == 1)
        syslog(LOG_DEBUG, "[MIVO} mivo_eth_close : cont_no=%d nic_no=%d user_sd=%d\n", cont_no, n,
               s.user_sd);
    eth_exit(cont_no);
    unbind(n);
    uncount(cont_no, true, reset_kine);
    return connected ? n : -1;
}

}  // namespace

extern "C" {

MIVO_EXPORT int mivo_SyncRtCyclicDataKind(int cont_no)
{
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    int rc = ask_kind(cont_no, "getrtcyclickind", &dll_RtCyclicDataYon[cont_no]);
    if (rc < 0)
        return rc;
    const unsigned short want = dll_RtCyclicDataMivo[cont_no];
    return (want & dll_RtCyclicDataYon[cont_no]) == want ? 0 : MIVO_E_RT_DATA_KIND;
}

MIVO_EXPORT int mivo_SyncRtCyclicCtlKind(int cont_no)
{
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    int rc = ask_kind(cont_no, "getrtcyclicctlkind", &dll_RtCyclicCtlYon[cont_no]);
    return rc < 0 ? rc : 0;
}

MIVO_EXPORT int mivo_Recv(int cont_no, int channel, char* buf)
{
    TEthReader reader;
    const int n = connected_slot_no(cont_no);
    if (n < 0)
        return n;
    if (!buf)
        return MIVO_E_BADARGS;
    return eio_recv(n, channel, buf);
}

// mivo_SendAndRecv reads the block between its sends and waits, never across
// them: a send waits for the controller's acknowledge, and the reply wait
// looks again at every poll, so that a close ends it with the look-up's code.
MIVO_EXPORT int mivo_SendAndRecv(int cont_no, TCmd* cmd, TResp* rsp)
{
    int n, sd;
    char frame[ETH_CMD_FRAME];
    {
        TEthReader reader;
        n = connected_slot_no(cont_no);
        if (n < 0)
            return n;
        if (!cmd || !rsp)
            return MIVO_E_BADARGS;
        sd = eth_com_if[n].user_sd;
        if (eth_make_cmd_frame(n, frame, cmd, 0) != ETH_CMD_FRAME)
            return MIVO_E_RT_SEND;
    }
    if (eth_send_frame(sd, frame, ETH_CMD_FRAME) < 1)
        return MIVO_E_RT_SEND;
    commutil::Pacer pace(kPollMs);
    for (int poll_no = 1;; ++poll_no) {
        {
            TEthReader reader;
            const int now = connected_slot_no(cont_no);
            if (now < 0)
                return now;
            if (now != n)
                return MIVO_E_RT_NOT_CONNECTED;  // closed and opened again meanwhile
            if (poll_no == 1)
                judge_handshake(n);  // a wait of its own only on a link not yet judged
            if (eth_take_reply(n, rsp))
                return 0;
        }
        if (poll_no > kSendAndRecvPolls)
            return MIVO_E_RT_TIMEOUT;
        pace.sleep();
    }
}

MIVO_EXPORT int mivo_SendCycData(int cont_no, unsigned short seq_no, unsigned short kind)
{
    int sd, len;
    char frame[ETH_CYC_FRAME_MAX];
    {
        TEthReader reader;
        const int n = connected_slot_no(cont_no);
        if (n < 0)
            return n;
        sd = eth_com_if[n].user_sd;
        len = eth_make_cyc_frame(n, frame, seq_no, kind);
    }
    // The send may wait for the acknowledge; it reads no block.
    if (len > 0)
        eth_send_frame(sd, frame, len);
    return 0;
}

}  // extern "C"
