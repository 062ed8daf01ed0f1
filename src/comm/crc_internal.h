// The command packet of the datagram command channel and its checksum.
//
// A packet is STX, the sequence number as 8 hex digits, the text, the checksum
// of digits and text as 8 hex digits, ETX: 18 bytes more than the text.
#pragma once

#include "mivo.h"

#define YONAPI_STX 0x02
#define YONAPI_ETX 0x03
#define YONAPI_PACKET_OVERHEAD 18

extern "C" {

// Only the low 32 bits are used.
MIVO_EXPORT unsigned long calc_crc(const char* buf, int len);
// Builds the packet for `cmd` into buf, NUL-terminated; 0 or MIVO_E_INTERNAL.
MIVO_EXPORT int make_yonapi_packet(const char* cmd, char* buf, int buflen, int seq_no);
// Checks the NUL-terminated packet `rcv` and copies its text into buf: 0,
// MIVO_E_INTERNAL, or MIVO_E_SEQNO when it carries another number (stored in
// *recv_seq_no).
MIVO_EXPORT int parse_yonapi_packet(const char* rcv, char* buf, int buflen, int seq_no,
                                    int* recv_seq_no);
}
