// The datagram command channel: one request and its answer per exchange,
// paired by sequence number; the abandoned-number list; the channel
// handshakes; the keep-alive thread.
#pragma once

#include <pthread.h>
#include <time.h>

#include "mivo.h"

// Abandoned numbers are forgotten after this many seconds.
#define SEQNO_EXPIRY_SEC 10
#define SEQNO_LIST_MAX 1024
// Answer buffer and time-out of the handshakes.
#define YONAPI_HANDSHAKE_LEN 1024
#define YONAPI_HANDSHAKE_TMO 2000

struct TToBeDeletedNode {
    int seq_no;
    time_t tm;  // wall-clock second of abandonment
};

// The numbers of requests that timed out, so that their late answers are
// dropped. A fixed table in order of abandonment: the object is
// constant-initialised and needs no destruction.
class MIVO_EXPORT CSeqnoList
{
public:
    constexpr CSeqnoList() : mutex(PTHREAD_MUTEX_INITIALIZER), count(0), nodes{} {}
    ~CSeqnoList() = default;
    CSeqnoList(const CSeqnoList&) = delete;
    CSeqnoList& operator=(const CSeqnoList&) = delete;

    // seq_no, or -1 when the table is full even after expiry.
    int add_node(int seq_no);
    // Removes the first entry with the number: 1, or 0 when there is none.
    // Its result is the test: two waiters never both take one late answer.
    int del_node(int seq_no);
    int chk_node(int seq_no);

private:
    void lock() { pthread_mutex_lock(&mutex); }
    void unlock() { pthread_mutex_unlock(&mutex); }
    int find_node(int seq_no) const;
    void free_node(int idx);
    void expire(time_t now);

    pthread_mutex_t mutex;
    int count;
    TToBeDeletedNode nodes[SEQNO_LIST_MAX];
};

extern "C" {

extern MIVO_EXPORT CSeqnoList SeqnoList;
// The process-wide sequence counter; advanced atomically.
extern MIVO_EXPORT int SEQ_NO;

MIVO_EXPORT int send_yonapi_cmd(int sd, const char* cmd, int seq_no, int port);
MIVO_EXPORT int recv_yonapi_ans(int sd, char* rcv, int rcvlen, int seq_no, int tmo_msec, int port);

// Handshakes on the read/write port of controller `sd`; they take no lock.
MIVO_EXPORT int yonapi_connect(int sd);
MIVO_EXPORT int yonapi_disconnect(int sd);
MIVO_EXPORT int yonapi_send_type(int sd);
MIVO_EXPORT int yonapi_send_param(int sd, const char* appvalue);

MIVO_EXPORT void yonapi_watchdog_start(void);
MIVO_EXPORT void yonapi_watchdog_stop(void);
}
