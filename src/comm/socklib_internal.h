// The socket layer: the controller's socket set, the datagram and stream
// operations by (user descriptor, port number), the built-in port numbers and
// the real-time acknowledge flags. The user descriptor is the controller
// number and the row of the socket table.
#pragma once

#include "comm/sockctrl_internal.h"
#include "mivo.h"

extern "C" {

// Port numbers per controller; the port tables overwrite them at every open and
// the application may set them between calls.
extern MIVO_EXPORT int AUXAPI_PORT[MIVO_MAX_CONTROLLER];
extern MIVO_EXPORT int YONAPI_RW_PORT[MIVO_MAX_CONTROLLER];
extern MIVO_EXPORT int YONAPI_RO_PORT[MIVO_MAX_CONTROLLER];
extern MIVO_EXPORT int RTAPI_RO_PORT[MIVO_MAX_CONTROLLER];
extern MIVO_EXPORT int RTAPI_WO_PORT[MIVO_MAX_CONTROLLER];
extern MIVO_EXPORT int TELNET_PORT[MIVO_MAX_CONTROLLER];
extern MIVO_EXPORT int SYNC_PORT[MIVO_MAX_CONTROLLER];

// Real-time acknowledge flags; -1 is on, anything else off.
extern MIVO_EXPORT int RTAPI_RO_HANDSHAKE[MIVO_MAX_CONTROLLER];
extern MIVO_EXPORT int RTAPI_WO_HANDSHAKE[MIVO_MAX_CONTROLLER];

MIVO_EXPORT int yonapi_open(int cont_no, const char* hostname, int port);
MIVO_EXPORT int yonapi_close(int user_sd, int port);
MIVO_EXPORT int yonapi_read(int user_sd, char* buf, int buflen, int port);
MIVO_EXPORT int yonapi_peek(int user_sd, char* buf, int buflen, int port);
MIVO_EXPORT int yonapi_write(int user_sd, const char* buf, int buflen, int port);
MIVO_EXPORT int yonapi_write_and_read(int user_sd, const char* sndbuf, int sndlen, char* rcvbuf,
                                      int rcvlen, int port, int* data_num);

MIVO_EXPORT int auxapi_open(int cont_no, const char* hostname, int port);
MIVO_EXPORT int auxapi_close(int user_sd, int port);
MIVO_EXPORT int auxapi_read(int user_sd, char* buf, int buflen, int port, int tmo_msec);
MIVO_EXPORT int auxapi_write(int user_sd, const char* buf, int buflen, int port);
MIVO_EXPORT int auxapi_telnet_negotiation(int user_sd, int port);

MIVO_EXPORT int allapi_open(int cont_no, const char* hostname);
MIVO_EXPORT int allapi_close(int user_sd);

MIVO_EXPORT void rtapi_sethandshake(int user_sd, int on_off);
MIVO_EXPORT void rtapi_resethandshake(int user_sd);

}  // extern "C"

// Carries its parameter types in its symbol name.
MIVO_EXPORT int set_blocking(int user_sd, int port);

// One use of the caller's socket for `port`: while it lives, a close of the
// row waits before it closes the descriptor, so the number is never closed or
// reused under the user. It fails when the row is free, being closed, or,
// inside a TSockPin of the row, no longer holds the pinned connection. Keep
// it only for the calls on the descriptor: a close waits for it.
class MIVO_EXPORT TSockRef
{
public:
    TSockRef(int user_sd, int port);
    ~TSockRef();
    TSockRef(const TSockRef&) = delete;
    TSockRef& operator=(const TSockRef&) = delete;
    // The slot index, or MIVO_E_SOCKET when there is no usable socket.
    int idx() const { return idx_; }
    // False when the row has no slot for the port at all.
    bool found() const { return found_; }
    const TSockInfo& slot() const { return slot_; }

private:
    int row_;
    int idx_;
    bool found_;
    TSockInfo slot_;
};

// Ties this thread's uses of row user_sd to the connection that holds the row
// when the pin is taken, for a conversation of several calls (an exchange, a
// terminal command, a transfer): once that connection is closed, every use
// fails, also after the row is claimed again. An inner pin of the same row
// keeps the outer one.
class MIVO_EXPORT TSockPin
{
public:
    explicit TSockPin(int user_sd);
    ~TSockPin();
    TSockPin(const TSockPin&) = delete;
    TSockPin& operator=(const TSockPin&) = delete;

private:
    int row_;
    unsigned saved_;
};

// True when this thread has pinned a connection of row user_sd that has been
// closed since.
bool sock_pin_lost(int user_sd);
// Waits up to tmo_msec for the caller's socket for `port` to become readable:
// 1 ready, 0 not (time-out, error, or a negative wait), MIVO_E_SOCKET when
// there is no socket.
int sock_wait_port(int user_sd, int port, int tmo_msec);
