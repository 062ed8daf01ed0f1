#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "comm/ethcom_internal.h"
#include "comm/etheio_internal.h"
#include "rt_fixture.h"

namespace
{

using Bytes = std::vector<unsigned char>;

// Stores the low byte first, whatever the host's byte order. The vector must already reach at + 1,
// because nothing here grows it.
void put16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

// Both bytes go through unsigned char so that a plain char with its top bit set is not
// sign-extended: the bytes FE FF give 0xFFFE.
uint16_t get16(const char* p)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1])
                                                                        << 8);
}

// Copies the object's bytes exactly as they lie in memory, so multi-byte values take the host's
// byte order. Fields are appended one at a time, which keeps struct padding out of the datagram.
void append(Bytes& b, const void* p, size_t n)
{
    const unsigned char* c = static_cast<const unsigned char*>(p);
    b.insert(b.end(), c, c + n);
}

// The test's own checksum, for even lengths: complement of the one's
// complement sum of little-endian words.
uint16_t checksum(const Bytes& b, size_t n)
{
    uint32_t s = 0;
    for (size_t i = 0; i + 1 < n; i += 2)
        s += static_cast<uint32_t>(b[i] | b[i + 1] << 8);
    // Folding repeats because adding the carry can carry again: 0x1FFFF becomes 0x10000 and then
    // 1.
    while (s >> 16)
        s = (s & 0xFFFF) + (s >> 16);
    return static_cast<uint16_t>(~s);
}

// A controller datagram: address header, THeader, body, checksum.
Bytes datagram(uint16_t type, uint16_t seq, const Bytes& body, unsigned char src = 0x10)
{
    Bytes b(22, 0);
    for (int i = 0; i < 6; ++i) {
        // The destination is broadcast and the source is six rising bytes from src, so the default
        // gives 10 11 12 13 14 15. Tests change src to see which sender's address was stored.
        b[i] = 0xFF;
        b[6 + i] = static_cast<unsigned char>(src + i);
    }
    put16(b, 14, type);
    put16(b, 16, seq);
    b.insert(b.end(), body.begin(), body.end());
    // An odd body gets one zero byte, since the checksum helper handles even lengths only. The
    // padding is counted in the length field.
    if (b.size() % 2)
        b.push_back(0);
    // The length covers the whole datagram, including the two checksum bytes not yet added: a
    // 40-byte body gives 22 + 40 + 2 = 64. It has to be written before the checksum, which covers
    // it.
    put16(b, 12, static_cast<uint16_t>(b.size() + 2));
    b.resize(b.size() + 2);
    put16(b, b.size() - 2, checksum(b, b.size() - 2));
    return b;
}

// Seed values for one robot's part of a reply. The rtc words are sent as given, so rtc[3] does not
// set how many axis values follow; the n argument of cyclic_reply does.
struct RobotSection {
    short rtc[4];  // rtc_sw, err_flag, rtc_count, axis_no
    float base;    // per-axis values are base + 0.5 * kind + axis
    short lamp;
    int code;
};

// A cyclic reply with `n` values per axis block and every block of `mask`,
// one section per robot; each block carries values that name it.
Bytes cyclic_reply(uint16_t seq, uint16_t n, uint16_t mask, const std::vector<RobotSection>& robots)
{
    Bytes body(4, 0);
    put16(body, 0, n);
    put16(body, 2, mask);
    // Blocks follow each other in rising order of their mask bits with no tag or length between
    // them, so a reader can only find a block by knowing n and the mask. Reordering these steps
    // changes the wire layout.
    for (const RobotSection& r : robots) {
        append(body, r.rtc, 8);
        // The kind is part of the value so that a block stored in the wrong array shows up: base
        // 10, kind 4, axis 3 gives 10 + 2 + 3 = 15.
        auto axes = [&](int kind) {
            for (int a = 0; a < n; ++a) {
                float v = r.base + 0.5f * static_cast<float>(kind) + static_cast<float>(a);
                append(body, &v, 4);
            }
        };
        auto ints = [&](int kind) {
            for (int a = 0; a < n; ++a) {
                int v = static_cast<int>(r.base) * 100 + kind * 10 + a;
                append(body, &v, 4);
            }
        };
        if (mask & 0x1)
            axes(1);
        if (mask & 0x2)
            axes(2);
        if (mask & 0x4)
            axes(4);
        if (mask & 0x8)
            ints(8);
        // Lamp and code go in separately and take 2 + 4 = 6 bytes, without the padding they may
        // have inside RobotSection.
        if (mask & 0x10) {
            append(body, &r.lamp, 2);
            append(body, &r.code, 4);
        }
        if (mask & 0x20)
            axes(32);
        // This bit carries two axis blocks. 65 is not a mask bit but only marks the values of the
        // second block; 257 does the same further down.
        if (mask & 0x40) {
            axes(64);
            axes(65);
        }
        if (mask & 0x80)
            ints(128);
        if (mask & 0x100) {
            axes(256);
            axes(257);
        }
        // Fourteen floats whatever n is: six position values, six reference values, then one
        // velocity and its reference, as the field checks read them back.
        if (mask & 0x200)
            for (int i = 0; i < 14; ++i) {
                float v = r.base + 1000.0f + static_cast<float>(i);
                append(body, &v, 4);
            }
        if (mask & 0x400)
            for (int i = 0; i < 240; ++i)
                body.push_back(static_cast<unsigned char>(r.base + static_cast<float>(i)));
        if (mask & 0x800)
            for (int i = 0; i < 120; ++i)
                body.push_back(static_cast<unsigned char>(0x80 + i));
        if (mask & 0x1000)
            for (int i = 0; i < 32; ++i)
                body.push_back(static_cast<unsigned char>(r.base + static_cast<float>(2 * i)));
    }
    return datagram(2, seq, body);
}

// One real-time segment set up in a private key directory, with slot 0
// pretending to be bound so that datagrams can be handed to the intake.
class Slot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char host[] = "127.0.0.1";
        ASSERT_EQ(mivo_eth_init(host), 0);
        blk = eth_com_if[0].shmem;
        ASSERT_NE(blk, nullptr);
        eth_com_if[0].user_sd = 0;
    }
    void TearDown() override
    {
        // Descriptor 0 was never opened by this fixture, so the pretended binding is undone before
        // the slot is closed.
        eth_com_if[0].user_sd = -1;
        mivo_eth_close(0);
    }
    // Hands a datagram to the intake as the receive thread does.
    void deliver(const Bytes& d)
    {
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes. The receive count is still set to 0 and both stages still run.
        if (!d.empty())
            memcpy(eth_com_if[0].buffer, d.data(), d.size());
        eth_com_if[0].recv_byte = static_cast<int>(d.size());
        int_rx(0);
        cyc_recv(0);
    }
    // Number of packets in a 16-place ring. The mask handles a head that has wrapped: head 1 and
    // tail 14 give -13 & 15 = 3.
    int waiting(int channel)
    {
        const TRingPacket& r = channel == 1 ? blk->eio_if.eio_CH_1.ibuf : blk->eio_if.eio_CH_2.ibuf;
        return (r.head - r.tail) & 15;
    }

    rttest::ScopedKeyDir keys;
    TShMemIF* blk = nullptr;
};

}  // namespace

TEST(Checksum, InternetChecksumOnLittleEndianWords)
{
    unsigned char b[8] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    unsigned short w[4];
    memcpy(w, b, 8);
    // The words add up to 0x1F2DC, which folds to 0xF2DD and inverts to 0x0D22. With a count of
    // zero the sum is 0, hence 0xFFFF.
    EXPECT_EQ(compute_checksum(w, 8), 0x0D22);
    EXPECT_EQ(compute_checksum(w, 0), 0xFFFF);

    // Odd count: the last covered byte is not added, the one after it is,
    // as the high byte.
    unsigned char o[4] = {0x01, 0x02, 0x03, 0x04};
    memcpy(w, o, 4);
    // 0x0201 plus 0x0400 is 0x0601, inverted 0xF9FE. Changing the third byte leaves this as it is,
    // while raising the fourth to 5 gives 0xF8FE.
    EXPECT_EQ(compute_checksum(w, 3), 0xF9FE);
    o[2] = 0x99;
    memcpy(w, o, 4);
    EXPECT_EQ(compute_checksum(w, 3), 0xF9FE);
    o[3] = 0x05;
    memcpy(w, o, 4);
    EXPECT_EQ(compute_checksum(w, 3), 0xF8FE);
}

TEST_F(Slot, CommandFrameHasItsFieldsAtTheirOffsets)
{
    memcpy(blk->kb_mac_addr, "\x01\x02\x03\x04\x05\x06", 6);
    TCmd cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.header = {1, 0x1234, 3, 0};
    cmd.data[0] = 0x17;
    cmd.data[15] = -2;
    char f[64];
    memset(f, 0x55, sizeof f);
    ASSERT_EQ(eth_make_cmd_frame(0, f, &cmd, 0), 64);
    EXPECT_EQ(memcmp(f, "\x01\x02\x03\x04\x05\x06\xFF\xFF\xFF\xFF\xFF\xFF\x40\x00", 14), 0);
    EXPECT_EQ(get16(f + 14), 1);
    EXPECT_EQ(get16(f + 16), 0x1234);
    EXPECT_EQ(get16(f + 18), 3);
    EXPECT_EQ(get16(f + 20), 0);
    EXPECT_EQ(get16(f + 22), 0x17);
    EXPECT_EQ(get16(f + 52), 0xFFFE);
    for (int i = 54; i < 64; ++i)
        EXPECT_EQ(f[i], 0) << i;

    ASSERT_EQ(eth_make_cmd_frame(0, f, &cmd, 1), 64);
    EXPECT_EQ(memcmp(f, "\xFF\xFF\xFF\xFF\xFF\xFF", 6), 0);
}

TEST_F(Slot, CyclicRequestCarriesTheBlocksOfItsKind)
{
    struct Case {
        int robots;
        int axes;
        unsigned short kind;
        int len;
    } cases[] = {
        {1, 6, 0x0, 22}, {1, 6, 0x1, 54}, {2, 6, 0xF, 818}, {8, 18, 0xF, 1394}, {0, 6, 0x1, 22},
    };
    char f[ETH_CYC_FRAME_MAX];
    for (const Case& c : cases) {
        blk->numrobot = c.robots;
        for (int r = 0; r < 8; ++r)
            blk->dll_send_rtc[r].axis_no = static_cast<short>(c.axes);
        EXPECT_EQ(eth_make_cyc_frame(0, f, 7, c.kind), c.len) << c.kind << " " << c.robots;
        EXPECT_EQ(get16(f + 12), c.len);
        EXPECT_EQ(get16(f + 14), 2);
        EXPECT_EQ(get16(f + 16), 7);
        EXPECT_EQ(get16(f + 18), c.kind);
    }

    // Compensation block: 8 header bytes then the axes' floats.
    blk->numrobot = 1;
    TRtcIF& s = blk->dll_send_rtc[0];
    s.axis_no = 6;
    s.err_flag = 1;
    for (int a = 0; a < 6; ++a)
        s.comp[a] = 0.25f * static_cast<float>(a + 1);
    blk->dll_send_io_di.sync = 1;
    blk->dll_send_io_di.enable[0] = 0x0F;
    blk->dll_send_io_di.data[119] = 0x33;
    ASSERT_EQ(eth_make_cyc_frame(0, f, 9, 0x5), 54 + 244);
    EXPECT_EQ(get16(f + 24), 1);
    EXPECT_EQ(get16(f + 28), 6);
    for (int a = 0; a < 6; ++a) {
        float v;
        memcpy(&v, f + 30 + 4 * a, 4);
        EXPECT_EQ(v, 0.25f * static_cast<float>(a + 1));
    }
    EXPECT_EQ(get16(f + 54), 1);
    EXPECT_EQ(f[58], 0x0F);
    EXPECT_EQ(f[54 + 124 + 119], 0x33);

    // Counts from shared memory that do not fit a frame are refused.
    s.axis_no = 19;
    EXPECT_LT(eth_make_cyc_frame(0, f, 9, 0x1), 0);
    EXPECT_EQ(eth_make_cyc_frame(0, f, 9, 0x2), 22 + 244);  // no compensation block, no axes read
    s.axis_no = 6;
    blk->numrobot = 9;
    EXPECT_LT(eth_make_cyc_frame(0, f, 9, 0x1), 0);
}

TEST_F(Slot, CyclicReplyParsedFieldByField)
{
    // Without this flag the reply would wait in channel 2 instead of being parsed into shared
    // memory.
    blk->is_connect = 1;
    // Starts nonzero so that the check for 0 below passes only if the reply cleared it.
    blk->dll_send_rtc[0].err_flag = 5;
    Bytes d = cyclic_reply(0xBEEF, 6, 0x11, {{{0x5555, 3, 7, 6}, 10.0f, -2, 31234}});
    // 22 header bytes, 4 for count and mask, 8 rtc bytes, 24 for six floats, 6 for lamp and code,
    // and 2 for the checksum.
    ASSERT_EQ(d.size(), 66u);
    deliver(d);
    EXPECT_EQ(recv_cyclic[0], 1);
    const TMivoCurMotionDataEx& m = blk->dll_mtninfo[0];
    for (int a = 0; a < 6; ++a)
        EXPECT_EQ(m.ang[a], 10.5f + static_cast<float>(a)) << a;
    unsigned short low;
    // The reply's sequence number is kept in the low 16 bits of the seventh angle, a place that
    // six axes leave free. It is read as raw bits because it is not a float value.
    memcpy(&low, &m.ang[6], 2);
    EXPECT_EQ(low, 0xBEEF);
    EXPECT_EQ(blk->error_lamp[0], -2);
    EXPECT_EQ(blk->error_code[0], 31234);
    EXPECT_EQ(blk->dll_recv_rtc[0].rtc_sw, 0x5555);
    EXPECT_EQ(blk->dll_recv_rtc[0].err_flag, 3);
    EXPECT_EQ(blk->dll_recv_rtc[0].rtc_count, 7);
    EXPECT_EQ(blk->dll_recv_rtc[0].axis_no, 6);
    EXPECT_EQ(blk->dll_send_rtc[0].err_flag, 0);  // the controller has seen it
    EXPECT_EQ(waiting(2), 0);
}

TEST_F(Slot, EveryDataKindLandsInItsPlaceForEachRobot)
{
    blk->is_connect = 1;
    // Must match the number of sections sent, since the parser takes the robot count from shared
    // memory and the reply does not carry one.
    blk->numrobot = 2;
    const int n = 6;  // every kind for two robots fills most of a datagram
    deliver(
        cyclic_reply(1, n, 0x1FFF, {{{1, 0, 2, 6}, 20.0f, 4, 44}, {{6, 0, 8, 6}, 40.0f, 9, 99}}));
    ASSERT_EQ(recv_cyclic[0], 1);
    for (int r = 0; r < 2; ++r) {
        const float base = r == 0 ? 20.0f : 40.0f;
        const TMivoCurMotionDataEx& m = blk->dll_mtninfo[r];
        struct Axes {
            const float* f;
            int kind;
        } floats[] = {{m.ang, 1},      {m.ang_ref, 2},      {m.cur, 4},       {m.cur_ref, 32},
                      {m.cur_sat, 64}, {m.cur_sat_ref, 65}, {m.ang_vel, 256}, {m.ang_vel_ref, 257}};
        for (const Axes& x : floats)
            for (int a = 0; a < n; ++a)
                EXPECT_EQ(x.f[a], base + 0.5f * static_cast<float>(x.kind) + static_cast<float>(a))
                    << "robot " << r << " kind " << x.kind << " axis " << a;
        for (int a = 0; a < n; ++a) {
            EXPECT_EQ(m.enc[a], static_cast<int>(base) * 100 + 80 + a);
            EXPECT_EQ(m.enc_ref[a], static_cast<int>(base) * 100 + 1280 + a);
        }
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(m.xyzoat[i], base + 1000.0f + static_cast<float>(i));
            EXPECT_EQ(m.xyzoat_ref[i], base + 1006.0f + static_cast<float>(i));
        }
        EXPECT_EQ(m.xyzoat_vel, base + 1012.0f);
        EXPECT_EQ(m.xyzoat_vel_ref, base + 1013.0f);
        EXPECT_EQ(blk->error_lamp[r], r == 0 ? 4 : 9);
        EXPECT_EQ(blk->error_code[r], r == 0 ? 44 : 99);
        const unsigned char* st = reinterpret_cast<const unsigned char*>(&blk->robot_status[r]);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(st[i], static_cast<unsigned char>(base + static_cast<float>(2 * i)));
    }
    // One signal image per slot: the last section's stays.
    EXPECT_EQ(static_cast<unsigned char>(blk->ioinfo.io_do[0]), 40);
    // The 240-byte signal block holds 120 output bytes and then 120 input bytes, so the second
    // robot's base of 40 puts 40 + 120 = 160 in the first input byte.
    EXPECT_EQ(static_cast<unsigned char>(blk->ioinfo.io_di[0]), 160);
    EXPECT_EQ(static_cast<unsigned char>(blk->ioinfo.internal[5]), 0x85);
    EXPECT_EQ(blk->dll_recv_rtc[1].rtc_sw, 6);
}

// A dropped reply must leave no trace: the cyclic flag stays 0, the angle and rtc fields keep
// their initial zeros, and nothing is queued in channel 2 either.
TEST_F(Slot, RepliesThatDoNotFitWhatTheyAnnounceAreDropped)
{
    blk->is_connect = 1;
    const RobotSection r = {{0, 0, 0, 6}, 3.0f, 1, 1};
    struct Case {
        const char* what;
        Bytes d;
    } cases[] = {
        {"19 values per axis", cyclic_reply(1, 19, 0x1, {r})},
        {"two robots announced by the block, one sent",
         [&] {
             blk->numrobot = 2;
             return cyclic_reply(1, 6, 0x1FF, {r});
         }()},
        {"header only", datagram(2, 1, {})},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that the flag tells only about the reply delivered next.
        recv_cyclic[0] = 0;
        deliver(c.d);
        EXPECT_EQ(recv_cyclic[0], 0) << c.what;
        EXPECT_EQ(blk->dll_mtninfo[0].ang[0], 0.0f) << c.what;
        EXPECT_EQ(blk->dll_recv_rtc[0].axis_no, 0) << c.what;
        EXPECT_EQ(waiting(2), 0) << c.what;
    }
}

// d without the last byte before its checksum, sealed again. Over an odd
// count the checksum takes in the byte after the range, its own first byte,
// so a value is searched that checks itself; the bytes of the cut block are
// free to change, as the reply is refused anyway.
Bytes one_byte_short(const Bytes& d)
{
    Bytes s(d.begin(), d.end() - 3);
    s.resize(s.size() + 2);
    const int covered = static_cast<int>(s.size()) - 2;
    for (int spare = 0; spare < 256; ++spare) {
        s[s.size() - 4] = static_cast<unsigned char>(spare);
        for (int lo = 0; lo < 256; ++lo) {
            s[s.size() - 2] = static_cast<unsigned char>(lo);
            const unsigned short c =
                compute_checksum(reinterpret_cast<unsigned short*>(s.data()), covered);
            if ((c & 0xFF) == lo) {
                s[s.size() - 1] = static_cast<unsigned char>(c >> 8);
                return s;
            }
        }
    }
    ADD_FAILURE() << "no checksum checks itself";
    return s;
}

// For every data kind alone, with one robot and with two, a reply one byte
// shorter than its blocks need is dropped whole, while the reply of exactly
// their length is parsed: the length check and the copy agree on every block.
TEST_F(Slot, ReplyOneByteShortOfAnyBlockIsDroppedAndTheExactOneParsed)
{
    blk->is_connect = 1;
    short stamp = 0;
    for (int robots = 1; robots <= 2; ++robots) {
        blk->numrobot = robots;
        for (unsigned kind = 1; kind < RT_DATA_KIND_LIMIT; kind <<= 1) {
            ++stamp;  // carried as rtc_count, so that a parse shows
            const std::vector<RobotSection> sections(static_cast<size_t>(robots),
                                                     RobotSection{{1, 0, stamp, 6}, 5.0f, 1, 1});
            const Bytes exact = cyclic_reply(7, 6, static_cast<uint16_t>(kind), sections);
            for (bool cut : {true, false}) {
                SCOPED_TRACE(std::to_string(robots) + " robots, kind " + std::to_string(kind) +
                             (cut ? ", one byte short" : ", exact"));
                const short before[2] = {blk->dll_recv_rtc[0].rtc_count,
                                         blk->dll_recv_rtc[1].rtc_count};
                const int checksum_errors = dbg_checksum_err_count[0];
                recv_cyclic[0] = 0;
                deliver(cut ? one_byte_short(exact) : exact);
                ASSERT_EQ(dbg_checksum_err_count[0], checksum_errors);
                EXPECT_EQ(recv_cyclic[0], cut ? 0 : 1);
                // Dropped whole: not even the first robot's section was taken.
                for (int r = 0; r < robots; ++r)
                    EXPECT_EQ(blk->dll_recv_rtc[r].rtc_count, cut ? before[r] : stamp) << r;
                EXPECT_EQ(waiting(2), 0);
            }
        }
    }
}

TEST_F(Slot, IntakeFilesByTypeAndLearnsTheAddressUntilConnected)
{
    char out[MAPF_PACKET_SIZE];
    // Type 2 waits in channel 2 while the link is not connected.
    Bytes cyc = cyclic_reply(3, 6, 0x11, {{{0, 0, 0, 6}, 1.0f, 0, 0}});
    deliver(cyc);
    EXPECT_EQ(waiting(2), 1);
    EXPECT_EQ(memcmp(blk->kb_mac_addr, "\x10\x11\x12\x13\x14\x15", 6), 0);
    // The returned count is the datagram length less 12, here 66 - 12 = 54, while the copied data
    // starts at the type field, offset 14. The comparison therefore covers the remaining 52 bytes,
    // checksum included.
    ASSERT_EQ(eio_recv(0, 2, out), 54);
    EXPECT_EQ(memcmp(out, cyc.data() + 14, 52), 0);

    // Both types are filed in channel 1. Reading the packet out in each round empties the ring, so
    // the count is 1 again for the next type.
    for (uint16_t type : {1, 7}) {
        deliver(datagram(type, 9, Bytes(40, 0xAB), 0x20));
        EXPECT_EQ(waiting(1), 1) << type;
        ASSERT_EQ(eio_recv(0, 1, out), 52) << type;
        EXPECT_EQ(get16(out), type);
    }
    EXPECT_EQ(blk->kb_mac_addr[0], 0x20);

    blk->is_connect = 1;
    deliver(datagram(1, 9, Bytes(40, 0), 0x30));
    EXPECT_EQ(blk->kb_mac_addr[0], 0x20);  // kept once connected
    EXPECT_EQ(dbg_checksum_err_count[0], 0);
    EXPECT_EQ(dbg_bufferfull_count[0], 0);
}

TEST_F(Slot, BadChecksumShortDatagramAndFullRingChangeNoRing)
{
    char out[MAPF_PACKET_SIZE];
    Bytes bad = datagram(1, 1, Bytes(40, 1));
    // Flips one body bit after the checksum was computed, so only the checksum can give the change
    // away.
    bad[30] ^= 0x01;
    deliver(bad);
    EXPECT_EQ(dbg_checksum_err_count[0], 1);
    EXPECT_EQ(waiting(1), 0);

    const int before = dbg_packet_count[0][0];
    // 23 is one byte less than a bare header with its checksum. Lengths below that minimum are
    // dropped before any counting, so neither the checksum errors nor the packet count may move.
    for (size_t len : {size_t{0}, size_t{2}, size_t{10}, size_t{23}}) {
        Bytes tiny(len, 0);
        deliver(tiny);
    }
    EXPECT_EQ(waiting(1) + waiting(2), 0);
    EXPECT_EQ(dbg_checksum_err_count[0], 1);
    EXPECT_EQ(dbg_packet_count[0][0], before);
    // Still the initial broadcast byte, which shows that the corrupted datagram did not teach its
    // sender's address.
    EXPECT_EQ(blk->kb_mac_addr[0], static_cast<char>(0xFF));

    // One place of the ring stays free to tell full from empty, so 15 packets fit and the
    // sixteenth is counted as an overflow. The numbers 0 to 14 read back below show that the
    // newest packet is lost and no older one is overwritten.
    for (int i = 0; i < 16; ++i)
        deliver(datagram(1, static_cast<uint16_t>(i), Bytes(40, 0)));
    EXPECT_EQ(waiting(1), 15);
    EXPECT_EQ(dbg_bufferfull_count[0], 1);
    for (int i = 0; i < 15; ++i) {
        ASSERT_EQ(eio_recv(0, 1, out), 52);
        EXPECT_EQ(get16(out + 2), i);
    }
}

// Each call returns the replies counted since the previous call with the same robot and third
// argument. A first call only sets the starting point and returns 0, as robot 1 with 31 shows
// after ten replies have already arrived.
TEST_F(Slot, CycleCountersCountParsedRepliesPerRobot)
{
    EXPECT_EQ(mivo_GetCycleCount(0, 0, 0), 0);  // first read
    blk->is_connect = 1;
    blk->numrobot = 2;
    const RobotSection r = {{0, 0, 0, 6}, 1.0f, 0, 0};
    for (int i = 0; i < 10; ++i)
        deliver(cyclic_reply(static_cast<uint16_t>(i), 6, 0x1, {r, r}));
    EXPECT_EQ(mivo_GetCycleCount(5, 0, 0), 10);  // every slot counts into one set
    EXPECT_EQ(mivo_GetCycleCount(0, 0, 0), 0);
    EXPECT_EQ(mivo_GetCycleCount(0, 1, 31), 0);  // its first read
    deliver(cyclic_reply(11, 6, 0x1, {r, r}));
    EXPECT_EQ(mivo_GetCycleCount(0, 1, 31), 1);
    EXPECT_EQ(mivo_GetCycleCount(0, 2, 0), 0);  // robot 2 is not in the replies
    EXPECT_EQ(mivo_GetCycleCount(0, 2, 0), 0);
    // The accepted ranges are 0 to 7 for the robot and 0 to 31 for the third argument; the pairs
    // step just outside each end, and -1 cannot be mistaken for a count.
    for (auto bad : {std::pair<int, int>{8, 0}, {-1, 0}, {0, 32}, {0, -1}})
        EXPECT_EQ(mivo_GetCycleCount(0, bad.first, bad.second), -1);
}

// The receive threads of all slots count into one set of counters while the
// application reads and resets them: not one count may be lost, neither to
// another thread's update nor to a reset.
TEST_F(Slot, CycleCountersLoseNoCountBetweenThreads)
{
#if defined(__arm__)
    const int kThreads = 4, kReplies = 300;
#else
    const int kThreads = 8, kReplies = 4000;
#endif
    const RobotSection r = {{0, 0, 0, 6}, 1.0f, 0, 0};
    const Bytes reply = cyclic_reply(1, 6, 0x1, {r});
    for (int n = 0; n < kThreads; ++n) {
        eth_com_if[n].user_sd = n;
        eth_com_if[n].shmem->is_connect = 1;
        eth_com_if[n].shmem->numrobot = 1;
    }
    EXPECT_EQ(mivo_GetCycleCount(0, 0, 0), 0);  // the first read starts the count
    EXPECT_EQ(mivo_GetCycleCount(0, 0, 31), 0);
    std::atomic<int> running{kThreads};
    std::vector<std::thread> intake;
    for (int n = 0; n < kThreads; ++n) {
        intake.emplace_back([&, n] {
            for (int i = 0; i < kReplies; ++i) {
                memcpy(eth_com_if[n].buffer, reply.data(), reply.size());
                eth_com_if[n].recv_byte = static_cast<int>(reply.size());
                int_rx(n);
                cyc_recv(n);
            }
            --running;
        });
    }
    long long read = 0;
    while (running.load() > 0)
        read += mivo_GetCycleCount(0, 0, 0);
    for (std::thread& t : intake)
        t.join();
    read += mivo_GetCycleCount(0, 0, 0);
    EXPECT_EQ(read, static_cast<long long>(kThreads) * kReplies);
    EXPECT_EQ(mivo_GetCycleCount(0, 0, 31), kThreads * kReplies);
    for (int n = 1; n < kThreads; ++n)
        eth_com_if[n].user_sd = -1;
}
