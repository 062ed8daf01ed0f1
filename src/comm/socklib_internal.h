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

// For the command transport: the slot of the caller's row that holds `port`,
// copied to `info`; the slot index, or MIVO_E_SOCKET when there is none.
int sock_lookup(int user_sd, int port, TSockInfo* info);
// Waits up to tmo_msec for `sd` to become readable: 1 ready, 0 not (time-out,
// error, or a negative wait).
int sock_wait_readable(int sd, int tmo_msec);
