// The socket layer between the protocol modules and BSD sockets.
//
// A controller's sockets are registered as one row of the socket table
// (sockctrl), one slot per role. Callers name a socket by (user descriptor,
// port number); the socket is the slot of the caller's own row whose stored
// port is that number, so controllers that share port numbers never reach
// each other's sockets. Datagrams are taken only from the controller's
// address: anything else arriving on a socket is read off and dropped. Every
// wait on the peer has a deadline, and waits use poll(), which has no limit on
// descriptor numbers.
//
// Every call on a descriptor counts as a use of its row (TSockRef) from the
// look-up to the end of the call. A close first stops the connection (the row
// refuses new uses and its sockets are shut down, which wakes every wait on
// them), then waits for the uses to end, frees the row and only then closes
// the descriptors: no thread reaches a descriptor that is closed or whose
// number is reused, and a close never waits longer than the calls in flight
// take to see the shut-down.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "comm/comm_util_internal.h"
#include "comm/dll_low_internal.h"
#include "comm/socklib_internal.h"
#include "mivosys.h"

extern "C" {

// Carries the protocol calls to the controllers over datagram and stream sockets. The open calls
// create sockets, resolve the controller's address and record both in the socket table; the read
// and write calls turn a user descriptor and a port into a copy of the slot, through lookup or
// get_addr, and pass it to the udp and tcp helpers. The port arrays decide a socket's role and are
// compared with the stored ports, so their numbers must stay the same between open and close. A
// user descriptor is the controller number itself.
MIVO_EXPORT int AUXAPI_PORT[MIVO_MAX_CONTROLLER] = {23,   8100, 8100, 8100, 8100, 8100, 8100, 8100,
                                                    8100, 8100, 8100, 8100, 8100, 8100, 8100, 8100};
MIVO_EXPORT int YONAPI_RW_PORT[MIVO_MAX_CONTROLLER] = {
    9101, 8101, 8101, 8101, 8101, 8101, 8101, 8101, 8101, 8101, 8101, 8101, 8101, 8101, 8101, 8101};
MIVO_EXPORT int YONAPI_RO_PORT[MIVO_MAX_CONTROLLER] = {
    9102, 8102, 8102, 8102, 8102, 8102, 8102, 8102, 8102, 8102, 8102, 8102, 8102, 8102, 8102, 8102};
MIVO_EXPORT int RTAPI_RO_PORT[MIVO_MAX_CONTROLLER] = {
    9103, 8103, 8103, 8103, 8103, 8103, 8103, 8103, 8103, 8103, 8103, 8103, 8103, 8103, 8103, 8103};
MIVO_EXPORT int RTAPI_WO_PORT[MIVO_MAX_CONTROLLER] = {
    9104, 8104, 8104, 8104, 8104, 8104, 8104, 8104, 8104, 8104, 8104, 8104, 8104, 8104, 8104, 8104};
MIVO_EXPORT int TELNET_PORT[MIVO_MAX_CONTROLLER] = {23, 23, 23, 23, 23, 23, 23, 23,
                                                    23, 23, 23, 23, 23, 23, 23, 23};
MIVO_EXPORT int SYNC_PORT[MIVO_MAX_CONTROLLER] = {9108, 8105, 8105, 8105, 8105, 8105, 8105, 8105,
                                                  8105, 8105, 8105, 8105, 8105, 8105, 8105, 8105};

// The value -1 switches the acknowledge on and any other value switches it off, so at start
// udp_read answers on the read-only port while udp_write, whose array starts at 0, does not wait.
MIVO_EXPORT int RTAPI_RO_HANDSHAKE[MIVO_MAX_CONTROLLER] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                           -1, -1, -1, -1, -1, -1, -1, -1};
MIVO_EXPORT int RTAPI_WO_HANDSHAKE[MIVO_MAX_CONTROLLER];

MIVO_EXPORT unsigned short MultiplexOpenFlag;

}  // extern "C"

namespace
{

// How long the real-time acknowledge and the two answers of a synchronous
// query are awaited before the receive counts as failed.
const int kPeerWaitMsec = 2000;

const int kAckLen = 10;

// A slot holds a socket when it has a descriptor (0 included: a process may
// run with its stdin closed) and an address.
bool slot_valid(const TSockInfo& s)
{
    // The family test also rejects a slot that was never written: such a slot is all zero, and its
    // descriptor 0 alone would pass.
    return s.sd >= 0 && s.addr.sin_family == AF_INET;
}

int remaining_msec(int64_t deadline)
{
    const int64_t left = deadline - commutil::now_ms();
    return left > 0 ? static_cast<int>(left) : 0;
}

// poll() for `events` up to tmo_msec, restarted after a signal; 1 ready, 0 not.
int wait_events(int sd, short events, int tmo_msec)
{
    if (tmo_msec < 0)
        return 0;
    const int64_t deadline = commutil::now_ms() + tmo_msec;
    for (;;) {
        pollfd p = {sd, events, 0};
        const int r = poll(&p, 1, remaining_msec(deadline));
        if (r > 0)
            return 1;
        if (r == 0 || errno != EINTR)
            return 0;
    }
}

bool from_peer(const sockaddr_in& from, socklen_t fromlen, const sockaddr_in& peer)
{
    // A datagram without a source (a shut-down socket returns 0 bytes) is
    // handed up as it is, so a blocked reader sees the end.
    if (fromlen < sizeof(sockaddr_in) || from.sin_family != AF_INET)
        return true;
    // Only the address is compared, so the controller may answer from a port other than the one it
    // was addressed at.
    return from.sin_addr.s_addr == peer.sin_addr.s_addr;
}

// Receives one datagram that comes from `peer`; foreign ones are dropped. The
// socket's own mode decides whether it blocks. Returns the count or -1.
int recv_from(int sd, char* buf, int buflen, const sockaddr_in& peer, int flags,
              sockaddr_in* src = nullptr)
{
    for (;;) {
        sockaddr_in from;
        memset(&from, 0, sizeof from);
        socklen_t fromlen = sizeof from;
        // A datagram longer than the buffer is cut to buflen and its rest is lost, as datagram
        // sockets do. A negative buflen is taken as 0.
        const ssize_t n = recvfrom(sd, buf, buflen > 0 ? static_cast<size_t>(buflen) : 0, flags,
                                   reinterpret_cast<sockaddr*>(&from), &fromlen);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // After a foreign datagram the loop receives again, so on a blocking socket the wait goes
        // on until the peer sends something.
        if (from_peer(from, fromlen, peer)) {
            if (src)
                *src = from;
            return static_cast<int>(n);
        }
    }
}

// Waits up to tmo_msec for one datagram from `peer`; the count or -1.
int recv_from_within(int sd, char* buf, int buflen, const sockaddr_in& peer, int tmo_msec)
{
    const int64_t deadline = commutil::now_ms() + tmo_msec;
    for (;;) {
        const int n = recv_from(sd, buf, buflen, peer, MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || remaining_msec(deadline) == 0 ||
            !wait_events(sd, POLLIN, remaining_msec(deadline)))
            return -1;
        // A shut-down datagram socket polls ready but never yields a datagram.
        pollfd p = {sd, POLLIN, 0};
        if (poll(&p, 1, 0) > 0 && (p.revents & POLLHUP))
            return -1;
    }
}

// This thread's pins, per controller: SOCK_GEN_NONE where it holds none.
__thread unsigned t_pin[MIVO_MAX_CONTROLLER];

// The descriptor of a use, or the error code.
int sd_of(int user_sd, const TSockRef& ref)
{
    if (!commutil::cont_in_range(user_sd))
        return MIVO_E_BADARGS;
    return ref.idx() < 0 ? ref.idx() : ref.slot().sd;
}

// ---- registration -----------------------------------------------------------

// Claims row cont_no with the given slots; absent ones hold no socket.
int open_usock(int cont_no, const TSockInfo* given, const bool* present)
{
    TSockInfo slots[IDX_MAX];
    memset(slots, 0, sizeof slots);
    for (int i = 0; i < IDX_MAX; ++i) {
        // Absent slots get -1 because 0 is a usable descriptor; their zeroed address fails
        // slot_valid as well.
        slots[i].sd = -1;
        if (present[i])
            slots[i] = given[i];
    }
    // On failure the table has taken nothing over, so the caller still owns the descriptors and
    // has to deal with them.
    return dll_SockCtrl.add_addr(cont_no, slots);
}

// Claims row cont_no with one socket alone.
int open_usock_one(int cont_no, TPortIndex idx, int sd, const sockaddr_in& addr)
{
    // Only slots[idx] is filled in; the others stay unset, which works because open_usock copies
    // just the slots marked present.
    TSockInfo slots[IDX_MAX];
    bool present[IDX_MAX] = {};
    slots[idx].sd = sd;
    slots[idx].addr = addr;
    present[idx] = true;
    return open_usock(cont_no, slots, present);
}

// The destination of a datagram: 0, MIVO_E_INTERNAL when the row has no slot
// for the port, MIVO_E_SOCKET when the slot holds no socket.
int get_addr(int user_sd, int port, const TSockRef& ref)
{
    if (!ref.found()) {
        DLL_LOG(LOG_MASK_ERROR, "UDP Error: can't get addr from sockctrl \n");
        dll_Syslog("get_addr : can't get addr from sockctrl user_sd=%d port=%d\n", user_sd, port);
        return MIVO_E_INTERNAL;
    }
    return ref.idx() < 0 ? MIVO_E_SOCKET : 0;
}

// Closes the row's sockets for `ports`, and the pass-through, which would
// outlive its row otherwise, and frees the row. A port without a socket ends
// the close with MIVO_E_SOCKET before anything changes.
int close_row(int user_sd, const int* ports, int n)
{
    const unsigned gen = dll_SockCtrl.live_gen(user_sd);
    bool take[IDX_MAX] = {};
    for (int i = 0; i < n; ++i) {
        TSockInfo s;
        const int idx = gen == SOCK_GEN_NONE ? -1 : dll_SockCtrl.find_slot(user_sd, ports[i], &s);
        if (idx < 0 || !slot_valid(s))
            return MIVO_E_SOCKET;
        take[idx] = true;
    }
    TSockInfo slots[IDX_MAX];
    if (dll_SockCtrl.stop_row(user_sd, gen, slots) < 0)
        return MIVO_E_SOCKET;  // closed by another thread meanwhile
    take[IDX_MISC] = true;
    for (int j = 0; j < IDX_MAX; ++j)
        take[j] = take[j] && slot_valid(slots[j]);
    // Shut down, a socket wakes whoever waits on it, also a blocking read.
    // Every socket of the row: the close waits for the uses of all of them.
    for (int j = 0; j < IDX_MAX; ++j)
        if (slot_valid(slots[j]))
            shutdown(slots[j].sd, SHUT_RDWR);
    dll_SockCtrl.wait_unused(user_sd, (1u << IDX_MAX) - 1);
    dll_SockCtrl.mod_addr(user_sd, -1, nullptr);  // not for the row's next claim
    dll_SockCtrl.del_addr(user_sd);
    for (int j = 0; j < IDX_MAX; ++j)
        if (take[j])
            close(slots[j].sd);
    return 0;
}

// ---- primitives -------------------------------------------------------------

int set_addr(sockaddr_in* addr, const char* hostname, int port)
{
    // Cleared first, so that after a failure the address has no family and cannot pass for a
    // usable one.
    memset(addr, 0, sizeof *addr);
    if (!hostname)
        return MIVO_E_HOSTNAME;
    addrinfo hints;
    // Restricts the answer to IPv4, which is what sockaddr_in can hold. The datagram type serves
    // stream sockets too, because only the address is taken from the result.
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(hostname, nullptr, &hints, &res) != 0 || !res)
        return MIVO_E_HOSTNAME;
    // The first result is copied out before the list is freed.
    sockaddr_in found;
    memcpy(&found, res->ai_addr, sizeof found);
    freeaddrinfo(res);
    addr->sin_family = AF_INET;
    addr->sin_addr = found.sin_addr;
    addr->sin_port = htons(static_cast<uint16_t>(port));
    return 0;
}

int set_nonblocking(int sd)
{
    // The current flags are read first so that only O_NONBLOCK changes and the others are kept.
    const int fl = fcntl(sd, F_GETFL, 0);
    fcntl(sd, F_SETFL, fl | O_NONBLOCK);
    return 0;
}

// Asks the controller's own current port numbers, so the same port may be a datagram port for one
// controller and not for another.
bool is_dgram_port(int ctrl_no, int port)
{
    return port == YONAPI_RW_PORT[ctrl_no] || port == YONAPI_RO_PORT[ctrl_no] ||
           port == RTAPI_RO_PORT[ctrl_no] || port == RTAPI_WO_PORT[ctrl_no] ||
           port == SYNC_PORT[ctrl_no];
}

// A non-blocking datagram socket for one of the controller's datagram ports;
// the controller's address for it goes to `addr`.
int udp_open(int ctrl_no, const char* hostname, int port, sockaddr_in* addr)
{
    if (!is_dgram_port(ctrl_no, port))
        return MIVO_E_BADPORT;
    // The socket is not connected to the controller, so the system lets datagrams from other hosts
    // through; that is why the receive helpers compare the source.
    const int sd = socket(AF_INET, SOCK_DGRAM, 0);
    if (sd < 0)
        return MIVO_E_SOCKET;
    const int ret = set_addr(addr, hostname, port);
    if (ret != 0) {
        // From here on a failure has to close the socket, since the caller gets only the error
        // code.
        close(sd);
        return ret;
    }
    set_nonblocking(sd);
    return sd;
}

int udp_close(int sd)
{
    close(sd);
    return 0;
}

int udp_read(int user_sd, const TSockInfo& slot, char* buf, int buflen, int port)
{
    sockaddr_in src;
    const int n = recv_from(slot.sd, buf, buflen, slot.addr, 0, &src);
    if (n < 0)
        return MIVO_E_UDP_RECV;
    if (port == RTAPI_RO_PORT[user_sd] &&
        __atomic_load_n(&RTAPI_RO_HANDSHAKE[user_sd], __ATOMIC_ACQUIRE) == -1 &&
        src.sin_family == AF_INET) {
        const char ack[kAckLen] = {};
        sendto(slot.sd, ack, sizeof ack, 0, reinterpret_cast<const sockaddr*>(&src), sizeof src);
    }
    return n;
}

int udp_peek(const TSockInfo& slot, char* buf, int buflen)
{
    // Nothing to look at gives 0, as do an empty queue and a receive error below, so the caller
    // cannot tell these apart.
    if (!buf || buflen <= 0)
        return 0;
    for (;;) {
        sockaddr_in from;
        memset(&from, 0, sizeof from);
        socklen_t fromlen = sizeof from;
        const ssize_t n =
            recvfrom(slot.sd, buf, static_cast<size_t>(buflen), MSG_PEEK | MSG_DONTWAIT,
                     reinterpret_cast<sockaddr*>(&from), &fromlen);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        // Without a source there is nothing to compare, so the count is handed up as it is, in the
        // same way as in from_peer.
        if (fromlen < sizeof(sockaddr_in) || from.sin_family != AF_INET)
            return static_cast<int>(n);
        // The peeked datagram stays in the queue, so the next yonapi_read returns the same one.
        if (n > 0 && from.sin_addr.s_addr == slot.addr.sin_addr.s_addr)
            return static_cast<int>(n);
        // A foreign datagram, or an empty one, would hide everything behind it.
        memset(buf, 0, static_cast<size_t>(n));
        char dummy;
        // Receiving with length 0 takes the whole datagram off the queue, because a datagram's
        // unread rest is discarded; `dummy` only supplies a valid pointer.
        recv(slot.sd, &dummy, 0, MSG_DONTWAIT);
    }
}

int udp_send(const TSockInfo& slot, const char* buf, int buflen)
{
    // The destination is the slot's stored address, so the port that chose the slot is also the
    // one the data goes to.
    const ssize_t n = sendto(slot.sd, buf, static_cast<size_t>(buflen), 0,
                             reinterpret_cast<const sockaddr*>(&slot.addr), sizeof slot.addr);
    if (n < 0) {
        DLL_LOG(LOG_MASK_ERROR, "UDP Error: sendto \n");
        return MIVO_E_SEND;
    }
    if (n != buflen) {
        DLL_LOG(LOG_MASK_ERROR, "UDP Error: unmatch buffer length with sent bytes\n");
        return MIVO_E_SEND;
    }
    return 0;
}

int udp_write(int user_sd, const TSockInfo& slot, const char* buf, int buflen, int port)
{
    const int ret = udp_send(slot, buf, buflen);
    if (ret != 0)
        return ret;
    // This waits for up to 2000 ms, so with the handshake on, a silent controller slows each write
    // down but does not make it fail.
    if (port == RTAPI_WO_PORT[user_sd] && RTAPI_WO_HANDSHAKE[user_sd] == -1) {
        // The acknowledge's contents, and its absence, do not change the result.
        char ack[kAckLen];
        recv_from_within(slot.sd, ack, sizeof ack, slot.addr, kPeerWaitMsec);
    }
    return 0;
}

int udp_write_and_read(int user_sd, const TSockInfo& slot, const char* sndbuf, int sndlen,
                       char* rcvbuf, int rcvlen, int port, int* data_num)
{
    int ret = udp_send(slot, sndbuf, sndlen);
    if (ret != 0)
        return ret;
    // On the other ports this is a plain send: rcvbuf and data_num are left untouched.
    if (port != SYNC_PORT[user_sd])
        return 0;
    int count = 0;
    char head[sizeof count];
    // The first answer is the count, in the machine's own byte order; the data follow in a second
    // datagram.
    const int n = recv_from_within(slot.sd, head, sizeof head, slot.addr, kPeerWaitMsec);
    if (n < 0) {
        count = -1;
        ret = MIVO_E_RECV;
    } else {
        // A short answer fills only the first bytes and the rest stay 0: on a little-endian
        // machine the two bytes 05 00 give 5.
        memcpy(&count, head, static_cast<size_t>(n));
        // With a count of 0 or less no second datagram is awaited and the call succeeds. Otherwise
        // the second wait has its own 2000 ms, so a query can take about 4 seconds.
        if (count > 0 && recv_from_within(slot.sd, rcvbuf, rcvlen, slot.addr, kPeerWaitMsec) < 0) {
            count = -1;
            ret = MIVO_E_RECV;
        }
    }
    // data_num may be null. After a failed receive it gets -1, which sets it apart from an answer
    // of 0.
    if (data_num)
        *data_num = count;
    return ret;
}

int tcp_open(const char* hostname, int port, sockaddr_in* addr)
{
    const int sd = socket(AF_INET, SOCK_STREAM, 0);
    if (sd < 0) {
        // errno is saved before the log calls, which may change it.
        const int e = errno;
        DLL_LOG(LOG_MASK_ERROR, "TCP Error: socket\n");
        dll_Syslog("socket() faile : code=%d : %s\n", e, strerror(e));
        return MIVO_E_SOCKET;
    }
    // Resolves the name into the caller's `addr`, which connect uses and the open calls later
    // store in the table.
    const int ret = set_addr(addr, hostname, port);
    if (ret != 0) {
        dll_Syslog("set_addr() faile : code=%d\n", ret);
        close(sd);
        return ret;
    }
    int r;
    do {
        r = connect(sd, reinterpret_cast<const sockaddr*>(addr), sizeof *addr);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        const int e = errno;
        dll_Syslog("connect() faile : host=%s : port=%d : code=%d : %s\n", hostname, port, e,
                   strerror(e));
        close(sd);
        return MIVO_E_SOCKET;
    }
    // Done only after connecting, because on a non-blocking socket connect would return before the
    // connection stands.
    set_nonblocking(sd);
    return sd;
}

int tcp_close(int sd)
{
    // shutdown ends the connection itself, even if another copy of the descriptor is still open;
    // close then gives the number back.
    shutdown(sd, SHUT_RDWR);
    close(sd);
    return 0;
}

int tcp_read(int sd, char* rcv, int rcvlen)
{
    ssize_t n;
    do {
        n = recv(sd, rcv, rcvlen > 0 ? static_cast<size_t>(rcvlen) : 0, 0);
    } while (n < 0 && errno == EINTR);
    // A closed connection (0) and an error both become MIVO_E_RECV. That leaves 0 free for
    // auxapi_read to mean that nothing came in time.
    if (n <= 0)
        return MIVO_E_RECV;
    return static_cast<int>(n);
}

// Sends all of `snd`; a send the peer is slow to take is completed within
// tmo_msec, so the stream never carries half a line.
int tcp_write(int sd, const char* snd, int sndlen, int tmo_msec)
{
    const int64_t deadline = commutil::now_ms() + (tmo_msec > 0 ? tmo_msec : 0);
    int sent = 0;
    while (sent < sndlen) {
        const ssize_t n =
            send(sd, snd + sent, static_cast<size_t>(sndlen - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            DLL_LOG(LOG_MASK_ERROR, "TCP Error: send \n");
            return MIVO_E_SEND;
        }
        if (!wait_events(sd, POLLOUT, remaining_msec(deadline))) {
            DLL_LOG(LOG_MASK_ERROR, "TCP Error: unmatch buffer length with sent bytes\n");
            return MIVO_E_SEND;
        }
    }
    return 0;
}

// Reads up to `want` bytes until `deadline`; the count, or -1 when the
// connection failed or closed before anything came.
int tcp_read_until(int sd, unsigned char* buf, int want, int64_t deadline)
{
    // A count below `want` means that the time ran out or the connection ended: if one of two
    // bytes came, the result is 1. With nothing received it is 0 on a time-out.
    int got = 0;
    while (got < want) {
        // MSG_DONTWAIT leaves all waiting to wait_events, so the deadline holds whatever mode the
        // socket is in.
        const ssize_t n = recv(sd, buf + got, static_cast<size_t>(want - got), MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<int>(n);
            continue;
        }
        if (n == 0)
            return got > 0 ? got : -1;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return got > 0 ? got : -1;
        if (!wait_events(sd, POLLIN, remaining_msec(deadline)))
            break;
    }
    return got;
}

// Closes the descriptors it holds unless released.
class FdGuard
{
public:
    // Filling the bytes with 0xFF makes each int -1, which stands for "nothing held".
    FdGuard() { memset(fds_, -1, sizeof fds_); }
    ~FdGuard()
    {
        for (int fd : fds_)
            if (fd >= 0)
                close(fd);
    }
    // Copying is ruled out because two guards would close the same descriptors twice.
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    // Replaces the entry without closing what was there, so each index is meant to be used once;
    // idx must be below IDX_MAX.
    void hold(int idx, int fd) { fds_[idx] = fd; }
    // Gives the descriptors up without closing them; another owner has to take them over first.
    void release() { memset(fds_, -1, sizeof fds_); }

private:
    int fds_[IDX_MAX];
};

}  // namespace

TSockRef::TSockRef(int user_sd, int port) : row_(user_sd), idx_(MIVO_E_SOCKET), found_(false)
{
    memset(&slot_, 0, sizeof slot_);
    slot_.sd = -1;
    if (!commutil::cont_in_range(user_sd))
        return;
    const int idx = dll_SockCtrl.use_slot(user_sd, port, t_pin[user_sd], &slot_);
    if (idx < 0)
        return;
    found_ = true;
    if (!slot_valid(slot_)) {
        dll_SockCtrl.end_use(user_sd, idx);
        return;
    }
    idx_ = idx;
}

TSockRef::~TSockRef()
{
    if (idx_ >= 0)
        dll_SockCtrl.end_use(row_, idx_);
}

TSockPin::TSockPin(int user_sd) : row_(-1), saved_(SOCK_GEN_NONE)
{
    if (!commutil::cont_in_range(user_sd))
        return;
    row_ = user_sd;
    saved_ = t_pin[user_sd];
    if (saved_ == SOCK_GEN_NONE) {
        const unsigned gen = dll_SockCtrl.live_gen(user_sd);
        t_pin[user_sd] = gen == SOCK_GEN_NONE ? SOCK_GEN_DEAD : gen;
    }
}

TSockPin::~TSockPin()
{
    if (row_ >= 0)
        t_pin[row_] = saved_;
}

bool sock_pin_lost(int user_sd)
{
    if (!commutil::cont_in_range(user_sd))
        return false;
    const unsigned pin = t_pin[user_sd];
    return pin != SOCK_GEN_NONE && pin != SOCK_GEN_DEAD && dll_SockCtrl.live_gen(user_sd) != pin;
}

int sock_wait_port(int user_sd, int port, int tmo_msec)
{
    TSockRef ref(user_sd, port);
    if (ref.idx() < 0)
        return MIVO_E_SOCKET;
    return wait_events(ref.slot().sd, POLLIN, tmo_msec);
}

MIVO_EXPORT int set_blocking(int user_sd, int port)
{
    TSockRef ref(user_sd, port);
    const int sd = sd_of(user_sd, ref);
    if (sd < 0)
        return sd;
    const int fl = fcntl(sd, F_GETFL, 0);
    fcntl(sd, F_SETFL, fl & ~O_NONBLOCK);
    return 0;
}

extern "C" {

MIVO_EXPORT int yonapi_open(int cont_no, const char* hostname, int port)
{
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    sockaddr_in addr;
    const int sd = udp_open(cont_no, hostname, port, &addr);
    if (sd < 0)
        return sd;
    DLL_LOG(LOG_MASK_TRACE, "yonapi_open: sys descriptor %d user descriptor %d\n", sd, cont_no);
    const int ret =
        open_usock_one(cont_no, port == YONAPI_RW_PORT[cont_no] ? IDX_YONRW : IDX_YONRO, sd, addr);
    if (ret < 0) {
        udp_close(sd);
        return ret;
    }
    return cont_no;
}

MIVO_EXPORT int yonapi_close(int user_sd, int port)
{
    if (!commutil::cont_in_range(user_sd))
        return MIVO_E_BADARGS;
    return close_row(user_sd, &port, 1);
}

MIVO_EXPORT int yonapi_read(int user_sd, char* buf, int buflen, int port)
{
    TSockRef ref(user_sd, port);
    const int sd = sd_of(user_sd, ref);
    if (sd < 0)
        return sd;
    return udp_read(user_sd, ref.slot(), buf, buflen, port);
}

MIVO_EXPORT int yonapi_peek(int user_sd, char* buf, int buflen, int port)
{
    TSockRef ref(user_sd, port);
    const int sd = sd_of(user_sd, ref);
    if (sd < 0)
        return sd;
    return udp_peek(ref.slot(), buf, buflen);
}

MIVO_EXPORT int yonapi_write(int user_sd, const char* buf, int buflen, int port)
{
    if (!commutil::cont_in_range(user_sd))
        return MIVO_E_BADARGS;
    TSockRef ref(user_sd, port);
    const int ret = get_addr(user_sd, port, ref);
    if (ret != 0)
        return ret;
    return udp_write(user_sd, ref.slot(), buf, buflen, port);
}

MIVO_EXPORT int yonapi_write_and_read(int user_sd, const char* sndbuf, int sndlen, char* rcvbuf,
                                      int rcvlen, int port, int* data_num)
{
    if (!commutil::cont_in_range(user_sd))
        return MIVO_E_BADARGS;
    TSockRef ref(user_sd, port);
    const int ret = get_addr(user_sd, port, ref);
    if (ret != 0)
        return ret;
    return udp_write_and_read(user_sd, ref.slot(), sndbuf, sndlen, rcvbuf, rcvlen, port, data_num);
}

MIVO_EXPORT int auxapi_open(int cont_no, const char* hostname, int port)
{
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    sockaddr_in addr;
    const int sd = tcp_open(hostname, port, &addr);
    if (sd < 0)
        return sd;
    if (port == AUXAPI_PORT[cont_no]) {
        const int ret = open_usock_one(cont_no, IDX_AUX, sd, addr);
        if (ret < 0) {
            tcp_close(sd);
            return ret;
        }
    } else {
        // Checked and set under one lock: a close between the two would free
        // the row with the connection in it.
        const int ret = dll_SockCtrl.add_misc(cont_no, sd, &addr);
        if (ret < 0) {
            tcp_close(sd);
            return ret;
        }
    }
    DLL_LOG(LOG_MASK_TRACE, "auxapi_open: sys descriptor %d user descriptor %d\n", sd, cont_no);
    return cont_no;
}

MIVO_EXPORT int auxapi_close(int user_sd, int port)
{
    if (!commutil::cont_in_range(user_sd))
        return MIVO_E_BADARGS;
    if (port == AUXAPI_PORT[user_sd])
        return close_row(user_sd, &port, 1);
    int sd;
    {
        TSockRef ref(user_sd, port);
        if (ref.idx() != IDX_MISC)
            return MIVO_E_SOCKET;
        sd = ref.slot().sd;
    }
    if (dll_SockCtrl.clear_misc(user_sd, sd) != 0)
        return MIVO_E_SOCKET;  // closed by another thread meanwhile
    shutdown(sd, SHUT_RDWR);
    dll_SockCtrl.wait_unused(user_sd, 1u << IDX_MISC);
    close(sd);
    return 0;
}

MIVO_EXPORT int auxapi_read(int user_sd, char* buf, int buflen, int port, int tmo_msec)
{
    TSockRef ref(user_sd, port);
    const int sd = sd_of(user_sd, ref);
    if (sd < 0)
        return sd;
    if (!wait_events(sd, POLLIN, tmo_msec))
        return 0;
    return tcp_read(sd, buf, buflen);
}

MIVO_EXPORT int auxapi_write(int user_sd, const char* buf, int buflen, int port)
{
    TSockRef ref(user_sd, port);
    const int sd = sd_of(user_sd, ref);
    if (sd < 0)
        return sd;
    return tcp_write(sd, buf, buflen, dll_AuxApiTmoMsec[user_sd]);
}

MIVO_EXPORT int auxapi_telnet_negotiation(int user_sd, int port)
{
    TSockRef ref(user_sd, port);
    const int sd = sd_of(user_sd, ref);
    if (sd < 0)
        return sd;
    // The controller's request is awaited for the terminal reply time-out.
    const int64_t deadline = commutil::now_ms() + dll_AuxApiTmoMsec[user_sd];
    for (;;) {
        unsigned char b[2];
        if (tcp_read_until(sd, b, 1, deadline) != 1)
            return MIVO_E_RECV;
        if (b[0] != 0xFF)
            continue;
        if (tcp_read_until(sd, b, 2, deadline) != 2)
            continue;
        if (b[0] == 0xFD && b[1] == 0x18) {
            static const char reply[4] = {'\xFF', '\xFA', '\x18', '\xF0'};
            if (send(sd, reply, sizeof reply, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof reply)) {
                printf(" Telnet negotiation OK..\n");
                return 0;
            }
        }
    }
}

MIVO_EXPORT int allapi_open(int cont_no, const char* hostname)
{
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    char host[256] = {};
    if (!hostname) {
        dll_GetHostInfo(cont_no, host, sizeof host);
        if (!host[0])
            return MIVO_E_HOSTNAME;
        hostname = host;
    } else {
        dll_SetHostInfo(cont_no, const_cast<char*>(hostname));
    }

    struct Step {
        TPortIndex idx;
        const int* ports;
        bool stream;
        const char* trace;
    };
    static const Step steps[] = {
        {IDX_YONRW, YONAPI_RW_PORT, false, "allapi_open: sys descriptor %d for yonrw\n"},
        {IDX_YONRO, YONAPI_RO_PORT, false, "allapi_open: sys descriptor %d for yonro\n"},
        {IDX_AUX, AUXAPI_PORT, true, "allapi_open: sys descriptor %d for aux \n"},
        {IDX_RTRO, RTAPI_RO_PORT, false, "allapi_open: sys descriptor %d for rtro\n"},
        {IDX_RTWO, RTAPI_WO_PORT, false, "allapi_open: sys descriptor %d for rtwo\n"},
        {IDX_SYNC, SYNC_PORT, false, "allapi_open: sys descriptor %d for sync\n"},
    };
    FdGuard guard;
    TSockInfo slots[IDX_MAX];
    bool present[IDX_MAX] = {};
    for (const Step& s : steps) {
        const int port = s.ports[cont_no];
        sockaddr_in* addr = &slots[s.idx].addr;
        const int sd =
            s.stream ? tcp_open(hostname, port, addr) : udp_open(cont_no, hostname, port, addr);
        if (sd < 0)
            return sd;
        guard.hold(s.idx, sd);
        slots[s.idx].sd = sd;
        present[s.idx] = true;
        DLL_LOG(LOG_MASK_TRACE, s.trace, sd);
    }
    const int ret = open_usock(cont_no, slots, present);
    DLL_LOG(LOG_MASK_TRACE, "allapi_open: user descriptor %d\n", ret);
    if (ret >= 0) {
        guard.release();
        return cont_no;
    }
    if (MultiplexOpenFlag & 0x1) {
        guard.release();
        return ret;
    }
    dll_Syslog("open_usock is faile : cont=%d : host=%s : code = %x\n", cont_no, hostname, -ret);
    return ret;
}

MIVO_EXPORT int allapi_close(int user_sd)
{
    if (!commutil::cont_in_range(user_sd))
        return MIVO_E_BADARGS;
    const int ports[] = {SYNC_PORT[user_sd],      RTAPI_RO_PORT[user_sd],  RTAPI_WO_PORT[user_sd],
                         YONAPI_RW_PORT[user_sd], YONAPI_RO_PORT[user_sd], AUXAPI_PORT[user_sd]};
    return close_row(user_sd, ports, static_cast<int>(sizeof ports / sizeof ports[0]));
}

MIVO_EXPORT void rtapi_sethandshake(int user_sd, int on_off)
{
    if (!commutil::cont_in_range(user_sd))
        return;
    __atomic_store_n(&RTAPI_RO_HANDSHAKE[user_sd], on_off, __ATOMIC_RELEASE);
    RTAPI_WO_HANDSHAKE[user_sd] = on_off;
}

MIVO_EXPORT void rtapi_resethandshake(int user_sd)
{
    if (!commutil::cont_in_range(user_sd))
        return;
    __atomic_store_n(&RTAPI_RO_HANDSHAKE[user_sd], -1, __ATOMIC_RELEASE);
    RTAPI_WO_HANDSHAKE[user_sd] = 0;
}

}  // extern "C"
