// What the real-time slot module offers the others: the shared block of a
// slot, the process-local slot table, the segment set-up and release, and the
// link lifecycle that the opens and closes call.
#pragma once

#include <stddef.h>

#include "comm/dll_mapf_internal.h"
#include "mivo.h"

// The shared block of one slot: a format shared between processes, host
// layout, every field at its fixed offset.
struct TShMemIF {
    int pid;
    int cont_no;
    // While this is zero, int_rx overwrites kb_mac_addr from each datagram it files, and cyc_recv
    // returns -1 before parsing, so cyclic replies wait in their ring.
    int is_connect;
    char kb_mac_addr[6];
    // Channel 2 takes frames of type ETH_TYPE_CYCLIC, channel 1 the rest. An entry starts at
    // datagram byte 14.
    TEioIF eio_if;
    // A reply updates just the blocks its mask names; the others keep older values. With n below
    // MIVO_MAX_AXIS, the low two bytes of ang[n] receive the reply's sequence number.
    TMivoCurMotionDataEx dll_mtninfo[MIVO_MAX_ROBOT];
    TRtcIF dll_recv_rtc[MIVO_MAX_ROBOT];
    // axis_no sizes the copy of comp, so eth_make_cyc_frame refuses a value outside
    // 0..MIVO_MAX_AXIS. With 6 axes a section takes 8 + 24 = 32 bytes.
    TRtcIF dll_send_rtc[MIVO_MAX_ROBOT];
    // The number of robot sections in requests and replies. The parser clamps it to
    // 0..MIVO_MAX_ROBOT, whereas the builder refuses an out-of-range count when kind has bit 0x1.
    int numrobot;
    int error_lamp[MIVO_MAX_ROBOT];
    int error_code[MIVO_MAX_ROBOT];
    // One copy for the whole slot: when several robot sections carry I/O data, the last one parsed
    // remains.
    TMivoIoInfoEx ioinfo;
    unsigned short rtc_kind;
    TMivoRtIoCtlDO dll_send_io_do;
    TMivoRtIoCtlDI dll_send_io_di;
    TMivoRtIoCtlInternal dll_send_internal;
    // Zero makes judge_handshake wait for an acknowledge. It stores -1 after success and timeout
    // alike, so this shows that the judgement was made, not its result.
    int judge_handshaked;
    TMivoCurRobotStatus robot_status[MIVO_MAX_ROBOT];
};

#define ETH_BLOCK_SIZE 105996
#define ETH_SEGMENT_PAYLOAD (MAPF_SLOTS * ETH_BLOCK_SIZE)

static_assert(sizeof(TRtcIF) == 80 && offsetof(TRtcIF, comp) == 8, "TRtcIF");
static_assert(sizeof(TMivoCurMotionDataEx) == 776, "TMivoCurMotionDataEx");
// Ten axis blocks of 72 bytes (18 four-byte values) fill 720 bytes; the last 56 are 24 + 24 + 4 +
// 4.
static_assert(offsetof(TMivoCurMotionDataEx, ang_ref) == 72 &&
                  offsetof(TMivoCurMotionDataEx, cur) == 144 &&
                  offsetof(TMivoCurMotionDataEx, enc) == 216 &&
                  offsetof(TMivoCurMotionDataEx, cur_ref) == 288 &&
                  offsetof(TMivoCurMotionDataEx, cur_sat) == 360 &&
                  offsetof(TMivoCurMotionDataEx, cur_sat_ref) == 432 &&
                  offsetof(TMivoCurMotionDataEx, enc_ref) == 504 &&
                  offsetof(TMivoCurMotionDataEx, ang_vel) == 576 &&
                  offsetof(TMivoCurMotionDataEx, ang_vel_ref) == 648 &&
                  offsetof(TMivoCurMotionDataEx, xyzoat) == 720 &&
                  offsetof(TMivoCurMotionDataEx, xyzoat_ref) == 744 &&
                  offsetof(TMivoCurMotionDataEx, xyzoat_vel) == 768 &&
                  offsetof(TMivoCurMotionDataEx, xyzoat_vel_ref) == 772,
              "TMivoCurMotionDataEx fields");
static_assert(sizeof(TMivoIoInfoEx) == 360 && offsetof(TMivoIoInfoEx, io_di) == 120 &&
                  offsetof(TMivoIoInfoEx, internal) == 240,
              "TMivoIoInfoEx");
// 2 + 2 + 120 + 120 = 244. The builder advances by sizeof, so padding here would shift the blocks
// behind it in the frame.
static_assert(sizeof(TMivoRtIoCtlDO) == 244 && offsetof(TMivoRtIoCtlDO, command) == 2 &&
                  offsetof(TMivoRtIoCtlDO, enable) == 4 && offsetof(TMivoRtIoCtlDO, data) == 124,
              "TMivoRtIoCtlDO");
// parse_robot copies sizeof bytes while section_bytes counts a literal 32; a different size would
// break the bounds check.
static_assert(sizeof(TMivoCurRobotStatus) == 32 &&
                  offsetof(TMivoCurRobotStatus, rtc_active) == 14 &&
                  offsetof(TMivoCurRobotStatus, reserved) == 16,
              "TMivoCurRobotStatus");
static_assert(sizeof(THeader) == 8 && offsetof(THeader, seq_no) == 2 &&
                  offsetof(THeader, code) == 4,
              "THeader");
static_assert(sizeof(TCmd) == 40 && offsetof(TCmd, data) == 8, "TCmd");

static_assert(offsetof(TShMemIF, cont_no) == 4, "cont_no");
static_assert(offsetof(TShMemIF, is_connect) == 8, "is_connect");
static_assert(offsetof(TShMemIF, kb_mac_addr) == 12, "kb_mac_addr");
static_assert(offsetof(TShMemIF, eio_if) == 20, "eio_if");
// Each ring takes 48532 bytes: 20 + 48532 = 48552, and a second one ends at 97084.
static_assert(offsetof(TShMemIF, eio_if) + offsetof(TEioIF, eio_CH_2) == 48552, "channel 2");
static_assert(offsetof(TShMemIF, dll_mtninfo) == 97084, "dll_mtninfo");
static_assert(offsetof(TShMemIF, dll_recv_rtc) == 103292, "dll_recv_rtc");
static_assert(offsetof(TShMemIF, dll_send_rtc) == 103932, "dll_send_rtc");
static_assert(offsetof(TShMemIF, numrobot) == 104572, "numrobot");
static_assert(offsetof(TShMemIF, error_lamp) == 104576, "error_lamp");
static_assert(offsetof(TShMemIF, error_code) == 104608, "error_code");
static_assert(offsetof(TShMemIF, ioinfo) == 104640, "ioinfo");
static_assert(offsetof(TShMemIF, rtc_kind) == 105000, "rtc_kind");
static_assert(offsetof(TShMemIF, dll_send_io_do) == 105002, "dll_send_io_do");
static_assert(offsetof(TShMemIF, dll_send_io_di) == 105246, "dll_send_io_di");
static_assert(offsetof(TShMemIF, dll_send_internal) == 105490, "dll_send_internal");
// The last send block ends at 105734; two padding bytes align this int.
static_assert(offsetof(TShMemIF, judge_handshaked) == 105736, "judge_handshaked");
static_assert(offsetof(TShMemIF, robot_status) == 105740, "robot_status");
static_assert(sizeof(TShMemIF) == ETH_BLOCK_SIZE, "TShMemIF");
static_assert(ETH_SEGMENT_PAYLOAD == 1695936, "segment payload");

// The process-local part of a slot.
struct TEtherComIF {
    int nic_no;
    char pc_mac_addr[6];
    char adapter_name[256];
    // A row index into the port and handshake tables, not a descriptor. At -1 the receive loop
    // ends.
    int user_sd;
    // Set before int_rx runs, which takes the checksum from the last two of these bytes.
    int recv_byte;
    char buffer[256000];
    TShMemIF* shmem;
};

extern "C" {
extern MIVO_EXPORT TEtherComIF eth_com_if[MAPF_SLOTS];
extern MIVO_EXPORT CComMem* dll_ShMemIF[MIVO_MAX_CONTROLLER];

MIVO_EXPORT int mivo_eth_init(char* hostname);
MIVO_EXPORT int eth_init(void);
MIVO_EXPORT int eth_exit(int cont_no);
MIVO_EXPORT TEtherComIF* get_eth_com_if(int cont_no);
MIVO_EXPORT TEioIF* get_eio_if(int nic_no);
// The receive rings of slot nic_no: emptied, and read one datagram at a time
// from channel 1 or 2 (-1 for another channel, 0 when nothing waits).
MIVO_EXPORT void eio_init(int nic_no);
MIVO_EXPORT int eio_recv(int nic_no, int channel, char* buf);
// Gives slot nic_no's owner entry up when this process holds it, its rings
// emptied; 0, or -1 when not held.
MIVO_EXPORT int nicif_delete(int nic_no);
MIVO_EXPORT int set_numrobot(int cont_no, int num);
MIVO_EXPORT int set_axis_no(int cont_no, int robot_no, int axis_no);

MIVO_EXPORT int rtapi_connect(int user_sd);
MIVO_EXPORT int rtapi_wait_resp(int* no);
MIVO_EXPORT int mivo_eth_open(int cont_no);
MIVO_EXPORT int mivo_eth_close(int cont_no);
}

// mivo_eth_close for an open that failed: the same release, except that the
// process's last real-time controller going leaves every kinematics binding.
int eth_undo_open(int cont_no);

// The slot's shared block, or NULL for a slot number out of range or a slot
// without a block.
TShMemIF* eth_block(int nic_no);

// Counts a call in as a reader of the slots' blocks; the stripe to count it
// out of again.
int eth_reader_enter();
void eth_reader_leave(int stripe);

// Held by every call that reads a slot's block without the open/close lock,
// from before its slot look-up to its last access of the block. A close
// waits for the calls that may have found its slot before it was released,
// and the last close detaches the blocks only once no reader is inside; a
// look-up after that finds no slot. A reader holds no wait for a lock, a
// reply or an acknowledge (at most the one-time judgement of a link's
// acknowledge mode, 100 ms).
class TEthReader
{
public:
    TEthReader() : stripe_(eth_reader_enter()) {}
    ~TEthReader() { eth_reader_leave(stripe_); }
    TEthReader(const TEthReader&) = delete;
    TEthReader& operator=(const TEthReader&) = delete;

private:
    int stripe_;
};
