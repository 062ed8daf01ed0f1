// The datagram command channel.
//
// An exchange draws a sequence number, sends the text as one packet and polls
// the socket for the answer that carries the same number. Several waiters may
// share a socket (an exchange, a handshake, the keep-alive): each number sent
// is entered in the socket's table of awaited numbers until its waiter is
// done, and the look at the head of the queue, the decision and the read that
// removes the datagram happen under that table's mutex, so a waiter only ever
// removes the datagram it looked at. The head is removed when it is the
// waiter's answer, a malformed packet, the late answer of an abandoned number,
// or an answer nobody awaits; another waiter's answer stays for its owner.
//
// An exchange belongs to the connection it was sent on: when a close of the
// controller takes that away, the wait ends at once with MIVO_E_SOCKET, and
// it never looks at the sockets of the row's next connection.
//
// Time is counted as the poll count times 2 ms; between polls a waiter waits
// on the socket's readiness (or, while another waiter's answer is at the head,
// for that waiter to take it) for at most those 2 ms.
//
// The keep-alive thread sends "enq" once a second to every open controller;
// it is stopped by a flag and a wake-up and then joined, never cancelled.
#include <errno.h>
#include <string.h>

#include "comm/comm_util_internal.h"
#include "comm/crc_internal.h"
#include "comm/dll_low_internal.h"
#include "comm/socklib_internal.h"
#include "comm/yonapi_internal.h"

extern "C" {
MIVO_EXPORT CSeqnoList SeqnoList;
MIVO_EXPORT int SEQ_NO;
}

namespace
{

const int kPacketBuf = 1023;  // the largest packet built or looked at
const int kPollMsec = 2;
const int kKeepAliveRows = 64;
const int kKeepAliveTmo = 100;
const int kMaxWaiters = 16;

int next_seq_no()
{
    return __atomic_fetch_add(&SEQ_NO, 1, __ATOMIC_RELAXED);
}

void add_msec(timespec* ts, int msec)
{
    ts->tv_nsec += static_cast<long>(msec) * 1000000L;
    ts->tv_sec += ts->tv_nsec / 1000000000L;
    ts->tv_nsec %= 1000000000L;
}

// The numbers awaited on one socket, and the lock under which its queue is
// looked at and read.
struct TAnsWait {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t taken = PTHREAD_COND_INITIALIZER;  // a datagram left the queue
    int count = 0;
    int seq[kMaxWaiters] = {};
};

TAnsWait g_wait[MIVO_MAX_CONTROLLER][IDX_MAX];

class Lock
{
public:
    explicit Lock(pthread_mutex_t* m) : m_(m) { pthread_mutex_lock(m_); }
    ~Lock() { pthread_mutex_unlock(m_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    pthread_mutex_t* m_;
};

TAnsWait* wait_table(int sd, int port)
{
    if (!commutil::cont_in_range(sd))
        return nullptr;
    TSockRef ref(sd, port);
    return ref.idx() < 0 ? nullptr : &g_wait[sd][ref.idx()];
}

// Callers hold w->mutex.
bool awaited(const TAnsWait* w, int seq_no)
{
    for (int i = 0; i < w->count; ++i)
        if (w->seq[i] == seq_no)
            return true;
    return false;
}

void enter_awaited(int sd, int port, int seq_no)
{
    TAnsWait* w = wait_table(sd, port);
    if (!w)
        return;
    Lock l(&w->mutex);
    // A full table leaves the number out: its answer may then be dropped as
    // unawaited, which costs that one request a time-out.
    if (w->count < kMaxWaiters)
        w->seq[w->count++] = seq_no;
}

void leave_awaited(TAnsWait* w, int seq_no)
{
    for (int i = 0; i < w->count; ++i) {
        if (w->seq[i] == seq_no) {
            w->seq[i] = w->seq[--w->count];
            return;
        }
    }
}

// Takes the number out of every table of the controller: its socket is gone,
// and the table must not keep it for the row's next connection.
void forget_awaited(int sd, int seq_no)
{
    if (!commutil::cont_in_range(sd))
        return;
    for (TAnsWait& w : g_wait[sd]) {
        Lock l(&w.mutex);
        leave_awaited(&w, seq_no);
    }
}

int send_packet(int sd, const char* cmd, int seq_no, int port)
{
    char pkt[kPacketBuf];
    const int ret = make_yonapi_packet(cmd, pkt, sizeof pkt, seq_no);
    if (ret != 0)
        return ret;
    return yonapi_write(sd, pkt, static_cast<int>(strlen(pkt)), port);
}

// Removes the head datagram, which the caller has looked at under w->mutex.
void take_head(TAnsWait* w, int sd, int port)
{
    char drop[kPacketBuf + 1];
    yonapi_read(sd, drop, sizeof drop, port);
    pthread_cond_broadcast(&w->taken);
}

enum class Head { Nothing, Gone, Left, Dropped };

// One look at the head of the queue. Returns true with *result set when the
// exchange is over.
bool look(TAnsWait* w, int sd, char* rcv, int rcvlen, int seq_no, int port, Head* head, int* result)
{
    char buf[kPacketBuf + 1];
    memset(buf, 0, sizeof buf);
    const int n = yonapi_peek(sd, buf, kPacketBuf, port);
    *head = n < 0 ? Head::Gone : Head::Nothing;
    if (n <= 0)
        return false;

    // Whose answer it is, decided on the whole datagram: a waiter with a small
    // buffer must not take another waiter's answer for a cut one of its own.
    int r = 0;
    char scratch[kPacketBuf + 1];
    if (parse_yonapi_packet(buf, scratch, sizeof scratch, seq_no, &r) == MIVO_E_SEQNO) {
        if (SeqnoList.del_node(r) == 1 || !awaited(w, r)) {
            take_head(w, sd, port);
            DLL_LOG(LOG_MASK_TRACE, "recv_yonapi_ans: packet with seq_no=%d is discarded !!!!!\n",
                    r);
            *head = Head::Dropped;
        } else {
            *head = Head::Left;
        }
        return false;
    }

    if (n >= rcvlen)
        buf[rcvlen - 1] = '\0';
    const int ret = parse_yonapi_packet(buf, rcv, rcvlen, seq_no, &r);
    if (ret != 0)
        DLL_LOG(LOG_MASK_ERROR, "parse_yonapi_packet returns %d\n", ret);
    take_head(w, sd, port);
    *result = ret;
    return true;
}

int wait_answer(int sd, char* rcv, int rcvlen, int seq_no, int tmo_msec, int port)
{
    TAnsWait* w = wait_table(sd, port);
    int elapsed = 0;
    // The connection the request went out on was closed: no answer can come.
    if (!w && sock_pin_lost(sd))
        return MIVO_E_SOCKET;
    // Without a socket every poll finds nothing; an unbounded wait would never
    // end, so it ends at once.
    if (!w) {
        while (tmo_msec >= 0 && (elapsed += kPollMsec) <= tmo_msec)
            commutil::sleep_ms(kPollMsec);
        return MIVO_E_TIMEOUT;
    }

    Lock l(&w->mutex);
    for (;;) {
        Head head;
        int result = 0;
        if (look(w, sd, rcv, rcvlen, seq_no, port, &head, &result))
            return result;
        if (tmo_msec >= 0) {
            elapsed += kPollMsec;
            if (elapsed > tmo_msec)
                return MIVO_E_TIMEOUT;
        }
        if (head == Head::Gone) {
            // The socket was closed meanwhile.
            if (sock_pin_lost(sd))
                return MIVO_E_SOCKET;
            if (tmo_msec < 0)
                return MIVO_E_TIMEOUT;
            pthread_mutex_unlock(&w->mutex);
            commutil::sleep_ms(kPollMsec);
            pthread_mutex_lock(&w->mutex);
        } else if (head == Head::Left) {
            timespec until;
            clock_gettime(CLOCK_REALTIME, &until);
            add_msec(&until, kPollMsec);
            pthread_cond_timedwait(&w->taken, &w->mutex, &until);
        } else {
            pthread_mutex_unlock(&w->mutex);
            sock_wait_port(sd, port, kPollMsec);
            pthread_mutex_lock(&w->mutex);
        }
    }
}

// One exchange on the caller's socket for `port`, without a lock.
int exchange(int sd, const char* snd, char* rcv, int rcvlen, int tmo_msec, int port)
{
    if (!rcv) {
        // Refused before the send: nobody would take the answer.
        DLL_LOG(LOG_MASK_ERROR, "Error: parse_yonapi_packet pointer is null\n");
        return MIVO_E_INTERNAL;
    }
    // The request and its answer belong to the connection open now.
    TSockPin pin(sd);
    const int seq_no = next_seq_no();
    const int ret = send_yonapi_cmd(sd, snd, seq_no, port);
    if (ret != 0)
        return ret;
    return recv_yonapi_ans(sd, rcv, rcvlen, seq_no, tmo_msec, port);
}

int locked_exchange(int cont_no, int kind, const int* ports, char* snd, char* rcv, int rcvlen,
                    int tmo_msec)
{
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    TApiSem sem(cont_no, kind, 1);
    if (sem.error())
        return sem.error();
    if (rcvlen < 1)
        return MIVO_E_BADARGS;
    return exchange(cont_no, snd, rcv, rcvlen, tmo_msec, ports[cont_no]);
}

// A handshake's request and its answer on the read/write port.
int handshake(int sd, const char* text, char* ans)
{
    if (!commutil::cont_in_range(sd))
        return MIVO_E_BADARGS;
    return exchange(sd, text, ans, YONAPI_HANDSHAKE_LEN, YONAPI_HANDSHAKE_TMO, YONAPI_RW_PORT[sd]);
}

// ---- keep-alive -------------------------------------------------------------

struct TWatchdog {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wake = PTHREAD_COND_INITIALIZER;  // moved to the monotonic clock at first start
    bool wake_ready = false;
    bool running = false;
    bool exit = false;
    pthread_t thread = 0;
};

TWatchdog g_wd;

// Sleeps up to msec; true when the thread is asked to end.
bool watchdog_sleep(int msec)
{
    Lock l(&g_wd.mutex);
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    add_msec(&until, msec);
    while (!g_wd.exit) {
        if (pthread_cond_timedwait(&g_wd.wake, &g_wd.mutex, &until) == ETIMEDOUT)
            break;
    }
    return g_wd.exit;
}

bool watchdog_exit()
{
    Lock l(&g_wd.mutex);
    return g_wd.exit;
}

void* yonapi_watchdog(void*)
{
    int pass = 0;
    bool stop = watchdog_sleep(1000);
    while (!stop) {
        ++pass;
        int rows[kKeepAliveRows];
        const int n = dll_SockCtrl.get_sds(IDX_YONRW, rows, kKeepAliveRows);
        if (pass % 16 == 0)
            DLL_LOG(LOG_MASK_TRACE, "yonapi_watchdog: %d sockets opened\n", n);
        for (int i = 0; i < n && !watchdog_exit(); ++i) {
            char ans[YONAPI_HANDSHAKE_LEN];
            char enq[] = "enq";
            const int ret = mivo_YonapiSendCommandEx(rows[i], enq, ans, kPacketBuf, kKeepAliveTmo);
            if (ret != 0)
                DLL_LOG(LOG_MASK_TRACE, "yonapi_watchdog: error at sd=%d ret=%x\n", rows[i], -ret);
        }
        if (pass % 16 == 0)
            DLL_LOG(LOG_MASK_TRACE, "yonapi_watchdog: Running %d\n", pass);
        stop = watchdog_sleep(1000);
    }
    if (dll_LogMask != 0)
        dll_LogOutput("yonapi_watchdog: Exit\n");
    return nullptr;
}

}  // namespace

int CSeqnoList::find_node(int seq_no) const
{
    for (int i = 0; i < count; ++i)
        if (nodes[i].seq_no == seq_no)
            return i;
    return -1;
}

void CSeqnoList::free_node(int idx)
{
    memmove(&nodes[idx], &nodes[idx + 1], sizeof(TToBeDeletedNode) * (count - idx - 1));
    --count;
}

void CSeqnoList::expire(time_t now)
{
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        if (now - nodes[i].tm > SEQNO_EXPIRY_SEC)
            DLL_LOG(LOG_MASK_TRACE, "free_node %d\n", nodes[i].seq_no);
        else
            nodes[kept++] = nodes[i];
    }
    count = kept;
}

int CSeqnoList::add_node(int seq_no)
{
    const time_t now = time(nullptr);
    lock();
    expire(now);
    int ret = -1;
    if (count < SEQNO_LIST_MAX) {
        nodes[count].seq_no = seq_no;
        nodes[count].tm = now;
        ++count;
        ret = seq_no;
    }
    unlock();
    return ret;
}

int CSeqnoList::del_node(int seq_no)
{
    lock();
    const int idx = find_node(seq_no);
    if (idx >= 0)
        free_node(idx);
    unlock();
    return idx >= 0 ? 1 : 0;
}

int CSeqnoList::chk_node(int seq_no)
{
    lock();
    const int idx = find_node(seq_no);
    unlock();
    return idx >= 0 ? 1 : 0;
}

extern "C" {

MIVO_EXPORT int send_yonapi_cmd(int sd, const char* cmd, int seq_no, int port)
{
    // Awaited from before the send, so no other waiter can drop the answer.
    enter_awaited(sd, port, seq_no);
    const int ret = send_packet(sd, cmd, seq_no, port);
    if (ret != 0)
        forget_awaited(sd, seq_no);
    return ret;
}

MIVO_EXPORT int recv_yonapi_ans(int sd, char* rcv, int rcvlen, int seq_no, int tmo_msec, int port)
{
    TSockPin pin(sd);
    int ret;
    if (!rcv) {
        // Refused before looking, so that no datagram is taken for nothing.
        DLL_LOG(LOG_MASK_ERROR, "Error: parse_yonapi_packet pointer is null\n");
        ret = MIVO_E_INTERNAL;
    } else if (rcvlen < 1) {
        ret = MIVO_E_BADARGS;
    } else {
        ret = wait_answer(sd, rcv, rcvlen, seq_no, tmo_msec, port);
    }
    TAnsWait* w = wait_table(sd, port);
    if (w) {
        Lock l(&w->mutex);
        // Abandoned before it stops being awaited: its late answer is never
        // taken for nobody's.
        if (ret == MIVO_E_TIMEOUT)
            SeqnoList.add_node(seq_no);
        leave_awaited(w, seq_no);
    } else {
        if (ret == MIVO_E_TIMEOUT)
            SeqnoList.add_node(seq_no);
        forget_awaited(sd, seq_no);
    }
    if (ret == MIVO_E_TIMEOUT)
        DLL_LOG(LOG_MASK_TRACE, "recv_yonapi_ans: ERROR seq_no=%d ret=%d\n", seq_no, ret);
    return ret;
}

MIVO_EXPORT int yonapi_connect(int sd)
{
    char ans[YONAPI_HANDSHAKE_LEN];
    const int ret = handshake(sd, "connect", ans);
    if (ret != 0)
        return ret;
    if (strcmp(ans, "ok") == 0) {
        DLL_LOG(LOG_MASK_TRACE, "yonapi_connect got OK from YON \n");
        return 0;
    }
    if (strcmp(ans, "disable") == 0) {
        DLL_LOG(LOG_MASK_ERROR, "Option Error: YON returns <%s>\n", ans);
        return MIVO_E_OPTION;
    }
    DLL_LOG(LOG_MASK_ERROR, "UDP Connect Error: YON returns <%s>\n", ans);
    return MIVO_E_CONNECT;
}

MIVO_EXPORT int yonapi_disconnect(int sd)
{
    if (!commutil::cont_in_range(sd))
        return MIVO_E_BADARGS;
    // The answer is not awaited: the socket is closed right after.
    const int ret = send_packet(sd, "disconnect", next_seq_no(), YONAPI_RW_PORT[sd]);
    if (ret == MIVO_E_INTERNAL) {
        dll_Syslog("yonapi_disconnect : sd = %d send_yonapi_cmd error\n", sd);
        return ret;
    }
    return 0;
}

MIVO_EXPORT int yonapi_send_type(int sd)
{
    char ans[YONAPI_HANDSHAKE_LEN];
    const int ret = handshake(sd, "app", ans);
    if (ret != 0)
        return ret;
    if (strcmp(ans, "ok") == 0) {
        DLL_LOG(LOG_MASK_TRACE, "yonapi_send_type got OK from YON. param:[%s]\n", "app");
        return 0;
    }
    DLL_LOG(LOG_MASK_ERROR, "UDP Connect Error: YON returns <%s>\n", ans);
    return MIVO_E_CONNECT;
}

MIVO_EXPORT int yonapi_send_param(int sd, const char* appvalue)
{
    if (!commutil::cont_in_range(sd))
        return MIVO_E_BADARGS;
    TSockPin pin(sd);
    const int seq_no = next_seq_no();
    if (!appvalue)
        return MIVO_E_NOVALUE;
    char ans[YONAPI_HANDSHAKE_LEN];
    const int port = YONAPI_RW_PORT[sd];
    int ret = send_yonapi_cmd(sd, appvalue, seq_no, port);
    if (ret == 0)
        ret = recv_yonapi_ans(sd, ans, sizeof ans, seq_no, YONAPI_HANDSHAKE_TMO, port);
    if (ret != 0)
        return ret;
    if (strcmp(ans, "ok") == 0) {
        DLL_LOG(LOG_MASK_TRACE, "yonapi_send_param got OK from YON. param:[%s]\n", appvalue);
        return 0;
    }
    DLL_LOG(LOG_MASK_ERROR, "UDP Connect Error: YON returns <%s>\n", ans);
    return MIVO_E_OPTION;
}

MIVO_EXPORT void yonapi_watchdog_start(void)
{
    Lock l(&g_wd.mutex);
    if (g_wd.running)
        return;
    if (!g_wd.wake_ready) {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&g_wd.wake, &attr);
        pthread_condattr_destroy(&attr);
        g_wd.wake_ready = true;
    }
    g_wd.exit = false;
    if (pthread_create(&g_wd.thread, nullptr, yonapi_watchdog, nullptr) == 0)
        g_wd.running = true;
}

MIVO_EXPORT void yonapi_watchdog_stop(void)
{
    pthread_t thread;
    {
        Lock l(&g_wd.mutex);
        if (!g_wd.running)
            return;
        g_wd.exit = true;
        pthread_cond_broadcast(&g_wd.wake);
        thread = g_wd.thread;
    }
    // The thread ends at its next check of the flag: after the exchange it is
    // in, with no lock held.
    pthread_join(thread, nullptr);
    Lock l(&g_wd.mutex);
    g_wd.running = false;
}

MIVO_EXPORT int mivo_YonapiSendCommand(int cont_no, char* snd, char* rcv, int rcvlen, int tmo_msec)
{
    return locked_exchange(cont_no, API_KIND_RO, YONAPI_RO_PORT, snd, rcv, rcvlen, tmo_msec);
}

MIVO_EXPORT int mivo_YonapiSendCommandEx(int cont_no, char* snd, char* rcv, int rcvlen,
                                         int tmo_msec)
{
    return locked_exchange(cont_no, API_KIND_RW, YONAPI_RW_PORT, snd, rcv, rcvlen, tmo_msec);
}

MIVO_EXPORT int mivo_YonapiOpen(int cont_no, char* hostname)
{
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    return yonapi_open(cont_no, hostname, YONAPI_RO_PORT[cont_no]);
}

MIVO_EXPORT int mivo_YonapiOpenEx(int cont_no, char* hostname)
{
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    const int port = YONAPI_RW_PORT[cont_no];
    int ret = yonapi_open(cont_no, hostname, port);
    if (ret < 0)
        return ret;
    ret = yonapi_connect(cont_no);
    if (ret != 0) {
        yonapi_close(cont_no, port);
        return ret;
    }
    return cont_no;
}

MIVO_EXPORT int mivo_YonapiClose(int cont_no)
{
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    return yonapi_close(cont_no, YONAPI_RO_PORT[cont_no]);
}

MIVO_EXPORT int mivo_YonapiCloseEx(int cont_no)
{
    if (!commutil::cont_in_range(cont_no))
        return MIVO_E_BADARGS;
    yonapi_disconnect(cont_no);
    return yonapi_close(cont_no, YONAPI_RW_PORT[cont_no]);
}

MIVO_EXPORT int mivo_YonapiTest(char* hostname, int port, char* snd, char* rcv, int rcvlen,
                                int tmo_msec)
{
    DLL_LOG(LOG_MASK_TRACE, "mivo_YonapiTest: entered\n");
    if (rcvlen < 1)
        return MIVO_E_BADARGS;
    const bool ro = port == YONAPI_RO_PORT[0];
    const int opened = ro ? mivo_YonapiOpen(0, hostname) : mivo_YonapiOpenEx(0, hostname);
    if (opened < 0)
        return opened;
    DLL_LOG(LOG_MASK_TRACE, "mivo_YonapiTest: opened\n");
    const int seq_no = next_seq_no();
    int ret = send_yonapi_cmd(0, snd, seq_no, port);
    if (ret == 0) {
        DLL_LOG(LOG_MASK_TRACE, "mivo_YonapiTest: sent command\n");
        ret = recv_yonapi_ans(0, rcv, rcvlen, seq_no, tmo_msec, port);
        if (ret == 0)
            DLL_LOG(LOG_MASK_TRACE, "mivo_YonapiTest: received response\n");
    }
    if (ro)
        mivo_YonapiClose(0);
    else
        mivo_YonapiCloseEx(0);
    return ret;
}

MIVO_EXPORT int mivo_SetYonApiTimeoutPeriod(int cont_no, int period)
{
    if (!commutil::cont_in_range(cont_no) || period < 0)
        return MIVO_E_BADARGS;
    dll_YonApiTmoMsec[cont_no] = period;
    return 0;
}

}  // extern "C"
