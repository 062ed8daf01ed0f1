// Real-time frames and the receive path. The builders write the command frame
// and the cyclic request byte by byte at their fixed offsets; the checksum
// guards every datagram the controller sends. Each bound slot has a receive
// thread that reads the controller's datagrams on the real-time read-only
// socket, files them into the slot's two rings in shared memory and parses
// the cyclic replies into the slot's shared block. Everything that comes from
// the wire or from shared memory is bounded before it sizes a copy.
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "comm/comm_util_internal.h"
#include "comm/dll_low_internal.h"
#include "comm/etheio_internal.h"
#include "comm/socklib_internal.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the wire and the shared block are little-endian");

extern "C" {
MIVO_EXPORT char recv_cyclic[MAPF_SLOTS];
MIVO_EXPORT int dbg_checksum_err_count[MAPF_SLOTS];
MIVO_EXPORT int dbg_bufferfull_count[MAPF_SLOTS];
MIVO_EXPORT int dbg_packet_count[MAPF_SLOTS][20];
MIVO_EXPORT int dbg_packet_size[MAPF_SLOTS][20];
MIVO_EXPORT int dbg_total[MAPF_SLOTS];
MIVO_EXPORT int dbg_recv_byte[MAPF_SLOTS];
}

namespace
{

const int kCounters = 32;
const int kCounterWrap = 21600000;
const int kJudgeLimitMs = 100;
const int kJudgePollMs = 2;
const int kReplyPollMs = 10;
const int kIdleParseMs = 10;

// Process-wide cycle counters; a zero in cyc_read means "not read yet".
int cyc_count[MIVO_MAX_ROBOT][kCounters];
int cyc_read[MIVO_MAX_ROBOT][kCounters];

unsigned short last_seq[MAPF_SLOTS];

struct RecvThread {
    pthread_t thr;
    int running;  // created and not yet joined
    int stop;
    int fd;  // a duplicate of the read-only socket, owned by the thread's slot
    sockaddr_in peer;
    pid_t owner;  // a forked child inherits the record but not the thread
};
RecvThread recv_thr[MAPF_SLOTS];

const char kZeros[ETH_KICK_SIZE] = {};

void wait_port_readable(int user_sd, int port, int ms)
{
    if (sock_wait_port(user_sd, port, ms) < 0)
        commutil::sleep_ms(ms);
}

void put16(char* p, unsigned short v)
{
    memcpy(p, &v, 2);
}

unsigned short get16(const char* p)
{
    unsigned short v;
    memcpy(&v, p, 2);
    return v;
}

bool slot_ok(int nic_no)
{
    return nic_no >= 0 && nic_no < MAPF_SLOTS;
}

int clamp_robots(int n)
{
    return n < 0 ? 0 : (n > MIVO_MAX_ROBOT ? MIVO_MAX_ROBOT : n);
}

void write_header(char* buf, const char* dst, const char* src, unsigned short len)
{
    memcpy(buf, dst, 6);
    memcpy(buf + 6, src, 6);
    put16(buf + 12, len);
}

void write_theader(char* p, const THeader& h)
{
    put16(p, static_cast<unsigned short>(h.type));
    put16(p + 2, static_cast<unsigned short>(h.seq_no));
    put16(p + 4, static_cast<unsigned short>(h.code));
    put16(p + 6, static_cast<unsigned short>(h.reserved));
}

void read_resp(const char* p, TResp* rsp)
{
    rsp->header.type = static_cast<short>(get16(p));
    rsp->header.seq_no = static_cast<short>(get16(p + 2));
    rsp->header.code = static_cast<short>(get16(p + 4));
    rsp->header.reserved = static_cast<short>(get16(p + 6));
    for (int i = 0; i < 16; ++i)
        rsp->data[i] = static_cast<short>(get16(p + 8 + 2 * i));
}

// One field of a robot section of a cyclic reply: the data kind that
// carries it, its bytes on the wire (kPerAxis: one 4-byte value per axis)
// and where robot r's copy lands, `at` + r * `stride` bytes into the shared
// block (stride 0: one per slot, the last section read stays). The length
// check and the copy both walk this one table, in its order, which is the
// order on the wire.
struct ReplyField {
    unsigned kind;  // RT_KIND_* bit
    int bytes;
    size_t at;
    size_t stride;
    size_t room;  // bytes at the destination
    bool widen;   // a short on the wire, a sign-extended int in the block
};

const int kPerAxis = 0;
const int kSectionHead = 8;  // rtc_sw, err_flag, rtc_count, axis_no

// clang-format off
#define MOTION(kind, bytes, member) \
    {kind, bytes, offsetof(TShMemIF, dll_mtninfo) + offsetof(TMivoCurMotionDataEx, member), \
     sizeof(TMivoCurMotionDataEx), sizeof(TMivoCurMotionDataEx::member), false}
#define PER_ROBOT(kind, bytes, member, widen) \
    {kind, bytes, offsetof(TShMemIF, member), sizeof(TShMemIF::member[0]), \
     sizeof(TShMemIF::member[0]), widen}
#define PER_SLOT(kind, bytes, member) \
    {kind, bytes, offsetof(TShMemIF, ioinfo) + offsetof(TMivoIoInfoEx, member), 0, \
     sizeof(TMivoIoInfoEx::member), false}
// clang-format on
constexpr ReplyField kReplyFields[] = {
    MOTION(RT_KIND_ANG, kPerAxis, ang),
    MOTION(RT_KIND_ANG_REF, kPerAxis, ang_ref),
    MOTION(RT_KIND_CUR, kPerAxis, cur),
    MOTION(RT_KIND_ENC, kPerAxis, enc),
    PER_ROBOT(RT_KIND_ERROR, 2, error_lamp, true),
    PER_ROBOT(RT_KIND_ERROR, 4, error_code, false),
    MOTION(RT_KIND_CUR_REF, kPerAxis, cur_ref),
    MOTION(RT_KIND_CUR_SAT, kPerAxis, cur_sat),
    MOTION(RT_KIND_CUR_SAT, kPerAxis, cur_sat_ref),
    MOTION(RT_KIND_ENC_REF, kPerAxis, enc_ref),
    MOTION(RT_KIND_ANG_VEL, kPerAxis, ang_vel),
    MOTION(RT_KIND_ANG_VEL, kPerAxis, ang_vel_ref),
    MOTION(RT_KIND_XYZOAT, 24, xyzoat),
    MOTION(RT_KIND_XYZOAT, 24, xyzoat_ref),
    MOTION(RT_KIND_XYZOAT, 4, xyzoat_vel),
    MOTION(RT_KIND_XYZOAT, 4, xyzoat_vel_ref),
    PER_SLOT(RT_KIND_IO, 120, io_do),
    PER_SLOT(RT_KIND_IO, 120, io_di),
    PER_SLOT(RT_KIND_INTERNAL, 120, internal),
    PER_ROBOT(RT_KIND_STATUS, 32, robot_status, false),
};
#undef MOTION
#undef PER_ROBOT
#undef PER_SLOT

// The table covers every defined kind, in ascending order, and no copy it
// drives can leave its destination or the block.
constexpr bool reply_fields_sound()
{
    unsigned kinds = 0, last = 0;
    for (const ReplyField& f : kReplyFields) {
        if (f.kind < last || (f.kind & (f.kind - 1)) != 0 || f.kind >= RT_DATA_KIND_LIMIT)
            return false;
        last = f.kind;
        kinds |= f.kind;
        const size_t wire = f.bytes == kPerAxis ? 4 * MIVO_MAX_AXIS : static_cast<size_t>(f.bytes);
        if (f.widen ? f.bytes != 2 || f.room != sizeof(int) : wire > f.room)
            return false;
        if (f.at + f.stride * (MIVO_MAX_ROBOT - 1) + f.room > sizeof(TShMemIF))
            return false;
    }
    return kinds == RT_DATA_KIND_LIMIT - 1;
}
static_assert(reply_fields_sound(), "cyclic reply fields");

int field_bytes(const ReplyField& f, int n)
{
    return f.bytes == kPerAxis ? 4 * n : f.bytes;
}

// Bytes of one robot section of a cyclic reply for `mask` with `n` values per axis block.
int section_bytes(unsigned mask, int n)
{
    int s = kSectionHead;
    for (const ReplyField& f : kReplyFields)
        if (mask & f.kind)
            s += field_bytes(f, n);
    return s;
}

// Each update is one atomic read-modify-write: the receive threads of all
// slots count into the same counters, and a read-and-reset may come at any
// time.
void count_cycle(int robot)
{
    for (int k = 0; k < kCounters; ++k) {
        int* c = &cyc_count[robot][k];
        int v = __atomic_load_n(c, __ATOMIC_RELAXED);
        while (!__atomic_compare_exchange_n(c, &v, v <= kCounterWrap ? v + 1 : 0, true,
                                            __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
        }
    }
}

// One robot section at p; returns the position after it. The caller has
// checked that the whole section lies inside the reply.
const char* parse_robot(TShMemIF* blk, int r, const char* p, unsigned mask, int n,
                        unsigned short seq)
{
    TRtcIF& rtc = blk->dll_recv_rtc[r];
    memcpy(&rtc.rtc_sw, p, 2);
    memcpy(&rtc.err_flag, p + 2, 2);
    memcpy(&rtc.rtc_count, p + 4, 2);
    memcpy(&rtc.axis_no, p + 6, 2);
    p += kSectionHead;
    if (rtc.err_flag != 0)
        blk->dll_send_rtc[r].err_flag = 0;  // the controller has seen it

    char* const base = reinterpret_cast<char*>(blk);
    for (const ReplyField& f : kReplyFields) {
        if (!(mask & f.kind))
            continue;
        char* dst = base + f.at + static_cast<size_t>(r) * f.stride;
        const int len = field_bytes(f, n);
        if (f.widen) {
            short v;
            memcpy(&v, p, 2);
            const int wide = v;
            memcpy(dst, &wide, sizeof wide);
        } else {
            memcpy(dst, p, static_cast<size_t>(len));
        }
        p += len;
        if (f.kind == RT_KIND_ANG && n < MIVO_MAX_AXIS)
            memcpy(dst + 4 * n, &seq, 2);  // low half of ang[n] on a little-endian host
    }
    return p;
}

// A cyclic reply as filed in a ring (datagram bytes 14 on, `size` = datagram
// length - 12, checksum last). A reply that does not fit what it announces
// is dropped whole.
bool parse_cyclic(int nic_no, TShMemIF* blk, const char* e, int size)
{
    const int avail = size - 4;  // without the two checksum bytes
    if (avail < 12)
        return false;
    const unsigned short seq = get16(e + 2);
    const int n = get16(e + 8);
    const unsigned mask = get16(e + 10) & 0x1FFFu;
    if (n > MIVO_MAX_AXIS)
        return false;
    const int robots = clamp_robots(__atomic_load_n(&blk->numrobot, __ATOMIC_ACQUIRE));
    if (12 + robots * section_bytes(mask, n) > avail)
        return false;

    last_seq[nic_no] = seq;
    const char* p = e + 12;
    for (int r = 0; r < robots; ++r) {
        p = parse_robot(blk, r, p, mask, n, seq);
        count_cycle(r);
    }
    return true;
}

void send_ack(int fd, const sockaddr_in& to)
{
    sendto(fd, kZeros, sizeof kZeros, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
}

bool same_peer(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_family == AF_INET && a.sin_addr.s_addr == b.sin_addr.s_addr &&
           a.sin_port == b.sin_port;
}

}  // namespace

extern "C" {

MIVO_EXPORT unsigned short compute_checksum(unsigned short* data, int size)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    unsigned int s = 0;
    while (size > 1) {
        s += static_cast<unsigned int>(p[0] | (p[1] << 8));
        p += 2;
        size -= 2;
    }
    if (size == 1)
        s += static_cast<unsigned int>(p[1]) << 8;  // the byte after the range, as the high byte
    s = (s & 0xFFFF) + (s >> 16);
    s = s + (s >> 16);
    return static_cast<unsigned short>(~s);
}

MIVO_EXPORT int eth_make_cmd_frame(int nic_no, char* buf, TCmd* cmd, int b_flag)
{
    if (!slot_ok(nic_no) || !buf || !cmd)
        return MIVO_E_BADARGS;
    static const char kBroadcast[6] = {'\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF'};
    TShMemIF* blk = eth_block(nic_no);
    const char* dst = (b_flag == 1 || !blk) ? kBroadcast : blk->kb_mac_addr;
    write_header(buf, dst, eth_com_if[nic_no].pc_mac_addr, ETH_CMD_FRAME);
    write_theader(buf + ETH_ADDR_HEADER, cmd->header);
    for (int i = 0; i < 16; ++i)
        put16(buf + ETH_FRAME_HEADER + 2 * i, static_cast<unsigned short>(cmd->data[i]));
    memset(buf + ETH_ADDR_HEADER + sizeof(TCmd), 0, ETH_CMD_FRAME - ETH_ADDR_HEADER - sizeof(TCmd));
    return ETH_CMD_FRAME;
}

MIVO_EXPORT int eth_make_cyc_frame(int nic_no, char* buf, unsigned short seq_no,
                                   unsigned short kind)
{
    TShMemIF* blk = eth_block(nic_no);
    if (!blk || !buf)
        return MIVO_E_BADARGS;
    // Counts from shared memory are refused, not trusted, when out of range.
    const int robots = __atomic_load_n(&blk->numrobot, __ATOMIC_ACQUIRE);
    if ((kind & 0x1) && (robots < 0 || robots > MIVO_MAX_ROBOT))
        return MIVO_E_BADARGS;
    if (kind & 0x1) {
        for (int r = 0; r < robots; ++r) {
            const int axes = blk->dll_send_rtc[r].axis_no;
            if (axes < 0 || axes > MIVO_MAX_AXIS)
                return MIVO_E_BADARGS;
        }
    }

    write_header(buf, blk->kb_mac_addr, eth_com_if[nic_no].pc_mac_addr, 0);
    THeader h = {ETH_TYPE_CYCLIC, static_cast<short>(seq_no), static_cast<short>(kind), 0};
    write_theader(buf + ETH_ADDR_HEADER, h);
    char* p = buf + ETH_FRAME_HEADER;
    if (kind & 0x1) {
        for (int r = 0; r < robots; ++r) {
            const TRtcIF& s = blk->dll_send_rtc[r];
            const short axes = s.axis_no;
            memcpy(p, &s.rtc_sw, 2);
            memcpy(p + 2, &s.err_flag, 2);
            memcpy(p + 4, &s.rtc_count, 2);
            memcpy(p + 6, &axes, 2);
            memcpy(p + 8, s.comp, static_cast<size_t>(axes) * 4);
            p += 8 + axes * 4;
        }
    }
    const TMivoRtIoCtlDO* blocks[3] = {&blk->dll_send_io_do, &blk->dll_send_io_di,
                                       &blk->dll_send_internal};
    for (int i = 0; i < 3; ++i) {
        if (!(kind & (0x2 << i)))
            continue;
        const TMivoRtIoCtlDO& b = *blocks[i];
        memcpy(p, &b.sync, 2);
        memcpy(p + 2, &b.command, 2);
        memcpy(p + 4, b.enable, 120);
        memcpy(p + 124, b.data, 120);
        p += sizeof(TMivoRtIoCtlDO);
    }
    const int len = static_cast<int>(p - buf);
    put16(buf + 12, static_cast<unsigned short>(len));
    return len;
}

MIVO_EXPORT int eth_send_packet(int nic_no, char* buf, int len)
{
    if (!slot_ok(nic_no))
        return MIVO_E_BADARGS;
    return eth_send_frame(__atomic_load_n(&eth_com_if[nic_no].user_sd, __ATOMIC_ACQUIRE), buf, len);
}

MIVO_EXPORT int judge_handshake(int nic_no)
{
    TShMemIF* blk = eth_block(nic_no);
    if (!blk)
        return MIVO_E_INTERNAL;
    if (blk->judge_handshaked != 0)
        return 0;
    const int sd = __atomic_load_n(&eth_com_if[nic_no].user_sd, __ATOMIC_ACQUIRE);
    if (!commutil::cont_in_range(sd))
        return MIVO_E_INTERNAL;
    char ack[ETH_KICK_SIZE];
    for (int spent = 0;;) {
        int n = yonapi_read(sd, ack, sizeof ack, RTAPI_WO_PORT[sd]);
        if (n >= 0) {
            rtapi_sethandshake(sd, -1);
            blk->judge_handshaked = -1;
            return n;
        }
        spent += kJudgePollMs;
        if (spent > kJudgeLimitMs) {
            rtapi_sethandshake(sd, 0);
            blk->judge_handshaked = -1;
            return MIVO_E_TIMEOUT;
        }
        wait_port_readable(sd, RTAPI_WO_PORT[sd], kJudgePollMs);
    }
}

MIVO_EXPORT int eth_SendAndRecv(int nic_no, TCmd* cmd, TResp* rsp, int b_flag, int timeout)
{
    char frame[ETH_CMD_FRAME];
    if (eth_make_cmd_frame(nic_no, frame, cmd, b_flag) != ETH_CMD_FRAME)
        return MIVO_E_RT_SEND;
    if (eth_send_packet(nic_no, frame, ETH_CMD_FRAME) < 1)
        return MIVO_E_RT_SEND;
    judge_handshake(nic_no);
    commutil::Pacer pace(kReplyPollMs);
    for (int poll_no = 1;; ++poll_no) {
        if (eth_take_reply(nic_no, rsp))
            return 0;
        if (poll_no > timeout)
            return MIVO_E_RT_TIMEOUT;
        pace.sleep();
    }
}

MIVO_EXPORT int cyc_recv(int nic_no)
{
    TShMemIF* blk = eth_block(nic_no);
    if (!blk || __atomic_load_n(&blk->is_connect, __ATOMIC_ACQUIRE) == 0)
        return -1;
    char entry[MAPF_PACKET_SIZE];
    for (;;) {
        int size = eio_recv(nic_no, 2, entry);
        if (size <= 0)
            return 0;
        if (parse_cyclic(nic_no, blk, entry, size))
            __atomic_store_n(&recv_cyclic[nic_no], 1, __ATOMIC_RELEASE);
    }
}

MIVO_EXPORT int mivo_GetCycleCount(int cont_no, int robot_no, int counter_no)
{
    (void)cont_no;  // one set of counters for the whole process
    if (counter_no < 0 || counter_no >= kCounters || !commutil::robot_in_range(robot_no))
        return -1;
    if (!__atomic_exchange_n(&cyc_read[robot_no][counter_no], 1, __ATOMIC_RELAXED)) {
        __atomic_store_n(&cyc_count[robot_no][counter_no], 0, __ATOMIC_RELAXED);
        return 0;
    }
    return __atomic_exchange_n(&cyc_count[robot_no][counter_no], 0, __ATOMIC_RELAXED);
}

MIVO_EXPORT void dbg_recv_count(int nic_no, int count, int total, int recv_byte)
{
    if (!slot_ok(nic_no))
        return;
    if (count >= 0)
        ++dbg_packet_count[nic_no][count < 20 ? count : 19];
    dbg_total[nic_no] = total;
    dbg_recv_byte[nic_no] = recv_byte;
}

MIVO_EXPORT int int_rx(int nic_no)
{
    if (!slot_ok(nic_no))
        return 1;
    TEtherComIF& s = eth_com_if[nic_no];
    if (__atomic_load_n(&s.user_sd, __ATOMIC_ACQUIRE) == -1)
        return 1;
    const int len = s.recv_byte;
    // Too short to carry a frame header and a checksum: nothing to file.
    if (len < ETH_FRAME_HEADER + 2 || len > MAPF_PACKET_SIZE)
        return 1;
    dbg_recv_count(nic_no, 0, 0, len);
    if (compute_checksum(reinterpret_cast<unsigned short*>(s.buffer), len - 2) !=
        get16(s.buffer + len - 2)) {
        ++dbg_checksum_err_count[nic_no];
        return 1;
    }
    const int channel = get16(s.buffer + ETH_ADDR_HEADER) == ETH_TYPE_CYCLIC ? 2 : 1;
    TShMemIF* blk = s.shmem;
    if (!blk)
        return 0;
    if (__atomic_load_n(&blk->is_connect, __ATOMIC_ACQUIRE) == 0)
        memcpy(blk->kb_mac_addr, s.buffer + 6, 6);
    TEio_ch* ch = channel == 1 ? &blk->eio_if.eio_CH_1 : &blk->eio_if.eio_CH_2;
    if (!eio_push(ch, s.buffer + ETH_ADDR_HEADER, len - ETH_ADDR_HEADER, len - 12))
        ++dbg_bufferfull_count[nic_no];
    return 1;
}

MIVO_EXPORT int inter_receive_udp(int nic_no)
{
    RecvThread& t = recv_thr[nic_no];
    TEtherComIF& s = eth_com_if[nic_no];
    if (__atomic_load_n(&t.stop, __ATOMIC_ACQUIRE) ||
        __atomic_load_n(&s.user_sd, __ATOMIC_ACQUIRE) == -1)
        return -1;
    // Waits on readiness so that a shutdown wakes the thread whether or not
    // the socket is in blocking mode. The wait is short because a cyclic
    // reply that came before the link was marked connected waits in its ring
    // and is parsed once the link is up, without another datagram to wake us.
    struct pollfd pfd = {t.fd, POLLIN, 0};
    const int ready = poll(&pfd, 1, kIdleParseMs);
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    if (ready == 0) {
        cyc_recv(nic_no);
        return 0;
    }
    if (__atomic_load_n(&t.stop, __ATOMIC_ACQUIRE))
        return -1;
    sockaddr_in from;
    socklen_t fl = sizeof from;
    memset(&from, 0, sizeof from);
    ssize_t n = recvfrom(t.fd, s.buffer, MAPF_PACKET_SIZE, MSG_DONTWAIT,
                         reinterpret_cast<sockaddr*>(&from), &fl);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    if (fl == 0)
        return -1;  // shut down: no datagram, no sender
    // Only the controller's real-time read-only port is a source of replies;
    // anything else is dropped unacknowledged.
    if (fl < sizeof from || !same_peer(from, t.peer))
        return 0;
    const int sd = __atomic_load_n(&s.user_sd, __ATOMIC_ACQUIRE);
    const bool ack = commutil::cont_in_range(sd) &&
                     __atomic_load_n(&RTAPI_RO_HANDSHAKE[sd], __ATOMIC_ACQUIRE) == -1;
    // A cyclic reply is filed and parsed before its acknowledge goes out, so
    // that the application does not wait for that send; the acknowledge's
    // bytes and address are the same either way.
    const bool cyclic =
        n >= ETH_ADDR_HEADER + 2 && get16(s.buffer + ETH_ADDR_HEADER) == ETH_TYPE_CYCLIC;
    if (ack && !cyclic)
        send_ack(t.fd, from);
    if (n < 1)
        return 0;
    s.recv_byte = static_cast<int>(n);
    int_rx(nic_no);
    cyc_recv(nic_no);
    if (ack && cyclic)
        send_ack(t.fd, from);
    return 0;
}

MIVO_EXPORT void* eth_UdpRecvThread(void* pram)
{
    const int nic_no = static_cast<int>(reinterpret_cast<intptr_t>(pram));
    dll_Syslog("eth_UdpRecvThread : >>>> nic_no = %d\n", nic_no);
    eth_send_kick(nic_no);
    while (inter_receive_udp(nic_no) != -1) {
    }
    return nullptr;
}

MIVO_EXPORT int eth_UdpRecvThread_init(int nic_no)
{
    if (!slot_ok(nic_no))
        return MIVO_E_BADARGS;
    RecvThread& t = recv_thr[nic_no];
    if (t.running)
        return MIVO_E_INTERNAL;
    const int sd = __atomic_load_n(&eth_com_if[nic_no].user_sd, __ATOMIC_ACQUIRE);
    if (!commutil::cont_in_range(sd))
        return MIVO_E_INTERNAL;
    TSockRef ref(sd, RTAPI_RO_PORT[sd]);
    if (ref.idx() < 0 || ref.slot().sd < 1)
        return MIVO_E_INTERNAL;
    t.peer = ref.slot().addr;
    // The thread reads through its own descriptor, so that a close of the
    // socket set can never leave it reading a reused number.
    t.fd = fcntl(ref.slot().sd, F_DUPFD_CLOEXEC, 0);
    if (t.fd < 0)
        return MIVO_E_INTERNAL;
    __atomic_store_n(&t.stop, 0, __ATOMIC_RELEASE);
    t.owner = getpid();
    t.running = 1;
    if (pthread_create(&t.thr, nullptr, eth_UdpRecvThread,
                       reinterpret_cast<void*>(static_cast<intptr_t>(nic_no))) != 0) {
        t.running = 0;
        close(t.fd);
        t.fd = -1;
        return MIVO_E_INTERNAL;
    }
    return 0;
}

}  // extern "C"

int eth_send_frame(int user_sd, const char* buf, int len)
{
    if (!commutil::cont_in_range(user_sd))
        return MIVO_E_RT_SEND;
    int rc = yonapi_write(user_sd, buf, len, RTAPI_WO_PORT[user_sd]);
    return rc < 0 ? rc : len;
}

bool eth_take_reply(int nic_no, TResp* rsp)
{
    char entry[MAPF_PACKET_SIZE];
    memset(entry, 0, sizeof(TResp));
    if (eio_recv(nic_no, 1, entry) <= 0)
        return false;
    if (rsp)
        read_resp(entry, rsp);
    return true;
}

int eth_send_kick(int nic_no)
{
    if (!slot_ok(nic_no) || !recv_thr[nic_no].running)
        return MIVO_E_INTERNAL;
    RecvThread& t = recv_thr[nic_no];
    ssize_t n = sendto(t.fd, kZeros, sizeof kZeros, MSG_NOSIGNAL,
                       reinterpret_cast<const sockaddr*>(&t.peer), sizeof t.peer);
    return n == static_cast<ssize_t>(sizeof kZeros) ? 0 : MIVO_E_SEND;
}

void eth_UdpRecvThread_stop(int nic_no)
{
    if (!slot_ok(nic_no) || !recv_thr[nic_no].running)
        return;
    RecvThread& t = recv_thr[nic_no];
    // In a forked child the thread is the parent's: shutting the shared
    // socket down would stop it, and there is nothing here to join.
    if (t.owner == getpid()) {
        __atomic_store_n(&t.stop, 1, __ATOMIC_RELEASE);
        shutdown(t.fd, SHUT_RDWR);
        pthread_join(t.thr, nullptr);
    }
    close(t.fd);
    t.fd = -1;
    t.running = 0;
}
