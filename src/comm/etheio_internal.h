// What the real-time frame module offers the others: the frame builders and
// the checksum, the command exchange and the acknowledge judgement, the
// cyclic-reply parser, and the receive thread of each slot.
#pragma once

#include <time.h>

#include "comm/ethcom_internal.h"
#include "mivo.h"

// Wire sizes of the real-time frames.
#define ETH_ADDR_HEADER 14
#define ETH_FRAME_HEADER 22  // address header and THeader
#define ETH_CMD_FRAME 64
#define ETH_CYC_FRAME_MAX 1394
#define ETH_KICK_SIZE 10

// Frame types of THeader.
#define ETH_TYPE_CMD 1
#define ETH_TYPE_CYCLIC 2

// Command codes the library sends itself.
#define ETH_CODE_START 1
#define ETH_CODE_START2 3
#define ETH_CODE_STOP 4

// Cyclic data kinds: the mask bits of a cyclic reply, one per block of a
// robot section, in the order the blocks follow each other. Every kind is
// a bit below RT_DATA_KIND_LIMIT.
#define RT_KIND_ANG 0x1
#define RT_KIND_ANG_REF 0x2
#define RT_KIND_CUR 0x4
#define RT_KIND_ENC 0x8
#define RT_KIND_ERROR 0x10
#define RT_KIND_CUR_REF 0x20
#define RT_KIND_CUR_SAT 0x40
#define RT_KIND_ENC_REF 0x80
#define RT_KIND_ANG_VEL 0x100
#define RT_KIND_XYZOAT 0x200
#define RT_KIND_IO 0x400
#define RT_KIND_INTERNAL 0x800
#define RT_KIND_STATUS 0x1000
#define RT_DATA_KIND_LIMIT 0x2000

extern "C" {
extern MIVO_EXPORT char recv_cyclic[MAPF_SLOTS];
extern MIVO_EXPORT int dbg_checksum_err_count[MAPF_SLOTS];
extern MIVO_EXPORT int dbg_bufferfull_count[MAPF_SLOTS];
extern MIVO_EXPORT int dbg_packet_count[MAPF_SLOTS][20];
extern MIVO_EXPORT int dbg_packet_size[MAPF_SLOTS][20];
extern MIVO_EXPORT int dbg_total[MAPF_SLOTS];
extern MIVO_EXPORT int dbg_recv_byte[MAPF_SLOTS];

MIVO_EXPORT int eth_make_cmd_frame(int nic_no, char* buf, TCmd* cmd, int b_flag);
MIVO_EXPORT int eth_make_cyc_frame(int nic_no, char* buf, unsigned short seq_no,
                                   unsigned short kind);
MIVO_EXPORT int eth_send_packet(int nic_no, char* buf, int len);
MIVO_EXPORT int judge_handshake(int nic_no);
MIVO_EXPORT int eth_SendAndRecv(int nic_no, TCmd* cmd, TResp* rsp, int b_flag, int timeout);
MIVO_EXPORT int cyc_recv(int nic_no);
MIVO_EXPORT unsigned short compute_checksum(unsigned short* data, int size);

MIVO_EXPORT int eth_UdpRecvThread_init(int nic_no);
MIVO_EXPORT void* eth_UdpRecvThread(void* pram);
MIVO_EXPORT int inter_receive_udp(int nic_no);
MIVO_EXPORT int int_rx(int nic_no);
MIVO_EXPORT void dbg_recv_count(int nic_no, int count, int total, int recv_byte);
}

// Stops the receive thread of a slot and waits for it: stop flag, socket
// shutdown, join. Does nothing when the slot has no thread.
void eth_UdpRecvThread_stop(int nic_no);
// A frame sent to the real-time write-only port of controller user_sd (the
// send waits for the acknowledge when the controller gives one); its length
// or the socket layer's code.
int eth_send_frame(int user_sd, const char* buf, int len);
// One look for a command reply on channel 1 of a slot: true when one was
// taken into *rsp (when given).
bool eth_take_reply(int nic_no, TResp* rsp);
// Sends the 10-byte kick from the slot's read-only socket to the controller's
// real-time read-only port.
int eth_send_kick(int nic_no);
