// Motion read-back against the simulated controller: the getters of what its
// cyclic replies brought, the synchronous queries on its sync port, and the
// masks of cyclic kinds.
#include <gtest/gtest.h>
#include <sched.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "comm/dll_low_internal.h"
#include "comm/socklib_internal.h"
#include "comm/yon_mtn_internal.h"
#include "mivo.h"
#include "rtout_fixture.h"
#include "sim.h"
#include "support/sim_ports.h"
#include "support/testutil.h"

namespace
{

using mivosim::Channel;
using mivosim::Controller;
using SyncKind = mivosim::Controller::SyncKind;

// A record image whose every byte tells where it came from.
std::string image(size_t size, int seed)
{
    std::string s(size, '\0');
    // Byte i is (7i + 31·seed) mod 256. Seed 1 therefore begins 31, 38, 45 and seed 2 begins 62,
    // 69, 76. Records of different seeds differ at their very first byte, and a record copied from
    // a shifted offset no longer matches.
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed) * 31) & 0xFF);
    return s;
}

std::vector<std::string> images(size_t size, int n)
{
    // Seeds start at 1, so the first bytes of the first three images are 0x1F, 0x3E and 0x5D. None
    // of these equals the 0xEE that the tests use as filler, which lets a test tell a written
    // record from an untouched one by its first byte.
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i)
        v.push_back(image(size, i + 1));
    return v;
}

std::string le32(int32_t v)
{
    // The value is made unsigned before it is shifted, so a negative number gives its two's
    // complement bytes: 2 becomes 02 00 00 00 and -3 becomes FD FF FF FF.
    const uint32_t u = static_cast<uint32_t>(v);
    const char b[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF),
                       char((u >> 24) & 0xFF)};
    // The length is passed explicitly because small counts contain zero bytes, at which a plain C
    // string would end.
    return std::string(b, 4);
}

std::vector<std::string> requests(const Controller& sim)
{
    // Returns the text of what reached the sync port since the last clearRecords(). Tests compare
    // the whole vector, so an extra request fails them as surely as a wrong one.
    std::vector<std::string> v;
    for (const auto& r : sim.records(Channel::Sync))
        v.push_back(r.bytes);
    return v;
}

// The sync socket of one controller, registered in the controller's row of
// the socket table, talking to the simulator's sync port.
class SyncQuery : public ::testing::Test
{
protected:
    explicit SyncQuery(int cont = 3) : cont_(cont) {}

    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(sim.start(&why)) << why;
        mivotest::point_ports(cont_, sim);
        ASSERT_EQ(yonapi_open(cont_, "127.0.0.1", SYNC_PORT[cont_]), cont_);
        open_ = true;
    }

    void TearDown() override
    {
        if (open_)
            yonapi_close(cont_, SYNC_PORT[cont_]);
    }

    const int cont_;
    mivotest::ScopedWorkDir wd;
    Controller sim{"127.0.0.1"};

private:
    bool open_ = false;
};

TEST_F(SyncQuery, MotionRecordsArriveByteForByte)
{
    const auto imgs = images(SYNC_MOTION_REC_SIZE, 3);
    sim.setSyncRecords(SyncKind::Motion, 2, imgs);
    TMivoMotionInfo rec[4];
    // One record more than requested is filled with 0xEE, so that a write past the third record
    // shows up in rec[3].
    memset(rec, 0xEE, sizeof rec);

    ASSERT_EQ(mivo_GetMotionInfoSync(cont_, 2, rec, 3), 3);

    const std::string all = imgs[0] + imgs[1] + imgs[2];
    EXPECT_EQ(memcmp(rec, all.data(), all.size()), 0);
    const std::string untouched(sizeof rec[3], '\xEE');
    EXPECT_EQ(memcmp(&rec[3], untouched.data(), untouched.size()), 0);
    // Three records cost a single request, which names the robot and the number of records.
    EXPECT_EQ(requests(sim), std::vector<std::string>{"SYNC_START 2 3"});
}

TEST_F(SyncQuery, DebugRecordsUpToOneFullDatagramArrive)
{
    // 23 records of 2780 bytes: the most that one datagram carries.
    const auto imgs = images(SYNC_DEBUG_REC_SIZE, 23);
    sim.setSyncRecords(SyncKind::Debug, 0, imgs);
    std::vector<TMivoDebugInfoEnt> rec(23);

    ASSERT_EQ(mivo_GetDebugInfoSync(cont_, 0, rec.data(), 23), 23);

    // Record by record, so that a failure names the record where the copy went wrong.
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(memcmp(&rec[i], imgs[i].data(), SYNC_DEBUG_REC_SIZE), 0) << "record " << i;
    int mode;
    // The mode lies 12 + 576 = 588 bytes into the raw record. Reading it there and comparing it
    // with mtn.mode checks that the structure's layout agrees with the wire, which the byte
    // comparison above cannot show. memcpy is used because that spot in the string need not be
    // aligned for an int.
    memcpy(&mode, imgs[22].data() + 12 + 576, sizeof mode);
    EXPECT_EQ(rec[22].mtn.mode, mode);
    EXPECT_EQ(requests(sim), std::vector<std::string>{"SYNC_DEBUG_START 0 23"});
}

TEST_F(SyncQuery, DataNumDecidesRequestAndRecordsTaken)
{
    // Three records are on offer, so the case that asks for 2 also shows that no third one is
    // taken.
    sim.setSyncRecords(SyncKind::Motion, 1, images(SYNC_MOTION_REC_SIZE, 3));
    struct Case {
        int data_num;
        const char* text;
        int result;  // the count the controller reports
        int copied;  // records written into rec
    };
    // The simulator sends one record for any negative number, as the
    // controller does; -5 asks for no record data, so none is copied.
    const Case cases[] = {
        {-1, "SYNC_START 1 -1", 1, 1},
        {-5, "SYNC_START 1 -5", 1, 0},
        {0, "SYNC_START 1 0", 0, 0},
        {2, "SYNC_START 1 2", 2, 2},
    };
    for (const Case& c : cases) {
        // Forget the previous case's request, so that the comparison below sees this one alone.
        sim.clearRecords();
        TMivoMotionInfo rec[3];
        memset(rec, 0xEE, sizeof rec);
        EXPECT_EQ(mivo_GetMotionInfoSync(cont_, 1, rec, c.data_num), c.result) << c.data_num;
        EXPECT_EQ(requests(sim), std::vector<std::string>{c.text});
        for (int i = 0; i < 3; ++i) {
            // One byte is enough here: the images begin with 0x1F, 0x3E and 0x5D, so a first byte
            // of 0xEE means that the record was not written.
            const unsigned char first = reinterpret_cast<unsigned char*>(&rec[i])[0];
            EXPECT_EQ(first != 0xEE, i < c.copied) << c.data_num << " record " << i;
        }
    }
}

TEST_F(SyncQuery, RecordDatagramLongerThanAskedIsCut)
{
    // The simulator's own answers are switched off, since this reply has a shape it would not send
    // by itself: the count 2, then both records in one datagram although only one was asked for.
    sim.setSyncSilent(true);
    const auto imgs = images(SYNC_MOTION_REC_SIZE, 2);
    std::thread peer([&] {
        // The peer waits for the request before it answers. A query first throws away what is
        // already waiting on its socket, so an answer sent too early would be lost.
        ASSERT_TRUE(sim.waitForCount(Channel::Sync, 1));
        sim.sendRaw(Channel::Sync, le32(2));
        sim.sendRaw(Channel::Sync, imgs[0] + imgs[1]);
    });
    TMivoMotionInfo rec[2];
    memset(rec, 0xEE, sizeof rec);

    // The result is the count the controller reported, 2, and not the number of records copied, 1.
    // A caller must not take the result as the number of valid entries in its array.
    EXPECT_EQ(mivo_GetMotionInfoSync(cont_, 0, rec, 1), 2);
    // The thread uses sim and imgs by reference, so it has to end before they go out of scope.
    peer.join();

    EXPECT_EQ(memcmp(&rec[0], imgs[0].data(), SYNC_MOTION_REC_SIZE), 0);
    const std::string untouched(sizeof rec[1], '\xEE');
    EXPECT_EQ(memcmp(&rec[1], untouched.data(), untouched.size()), 0);
}

TEST_F(SyncQuery, SixtyFourRecordsAreRefusedBeforeSending)
{
    std::vector<TMivoDebugInfoEnt> debug(64);
    TMivoMotionInfo motion[64];
    EXPECT_EQ(mivo_GetMotionInfoSync(cont_, 0, motion, 64), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetMotionInfoSync(cont_, 0, nullptr, 64), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetDebugInfoSync(cont_, 0, debug.data(), 64), MIVO_E_BADARGS);

    sim.setSyncRecords(SyncKind::Motion, 0, images(SYNC_MOTION_REC_SIZE, 63));
    EXPECT_EQ(mivo_GetMotionInfoSync(cont_, 0, motion, 63), 63);
    EXPECT_EQ(requests(sim), std::vector<std::string>{"SYNC_START 0 63"});
}

// Up to 63 debug records may be asked for, more than one datagram could
// carry; the controller answers with what it has.
TEST_F(SyncQuery, DebugQueriesUpTo63RecordsTakeWhatTheControllerSends)
{
    std::vector<TMivoDebugInfoEnt> debug(63);
    const auto imgs = images(SYNC_DEBUG_REC_SIZE, 23);
    sim.setSyncRecords(SyncKind::Debug, 1, imgs);
    for (int n : {24, 63}) {
        memset(debug.data(), 0xEE, debug.size() * sizeof debug[0]);
        EXPECT_EQ(mivo_GetDebugInfoSync(cont_, 1, debug.data(), n), 23) << n;
        for (int i = 0; i < 23; ++i)
            EXPECT_EQ(memcmp(&debug[i], imgs[i].data(), SYNC_DEBUG_REC_SIZE), 0) << n << " " << i;
        const std::string untouched(sizeof debug[23], '\xEE');
        EXPECT_EQ(memcmp(&debug[23], untouched.data(), untouched.size()), 0) << n;
    }
    EXPECT_EQ(requests(sim),
              (std::vector<std::string>{"SYNC_DEBUG_START 1 24", "SYNC_DEBUG_START 1 63"}));
}

TEST_F(SyncQuery, BadArgumentsAndAnUnopenedControllerAreRefused)
{
    TMivoMotionInfo rec[1];
    EXPECT_EQ(mivo_GetMotionInfoSync(16, 0, rec, 1), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetMotionInfoSync(-1, 0, rec, 1), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetMotionInfoSync(cont_, 8, rec, 1), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetDebugInfoSync(cont_, -1, nullptr, 1), MIVO_E_BADARGS);
    // No socket of the controller carries its sync port.
    EXPECT_EQ(mivo_GetMotionInfoSync(cont_ + 1, 0, rec, 1), MIVO_E_INTERNAL);
    EXPECT_TRUE(requests(sim).empty());
}

TEST_F(SyncQuery, ZeroCountReadsNoRecordDatagram)
{
    const auto imgs = images(SYNC_MOTION_REC_SIZE, 2);
    sim.setSyncRecords(SyncKind::Motion, 0, imgs);
    // The reported count is overridden while the two records stay configured, so the zero comes
    // from the count and not from a lack of data.
    sim.setSyncCount(0);
    TMivoMotionInfo rec[2];
    memset(rec, 0xEE, sizeof rec);
    EXPECT_EQ(mivo_GetMotionInfoSync(cont_, 0, rec, 2), 0);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(rec)[0], 0xEE);

    // Without the override the count follows the configured records again. The next query on the
    // same socket must get its own count and records, which shows that the zero answer left the
    // exchange in step.
    sim.setSyncCount(std::nullopt);
    EXPECT_EQ(mivo_GetMotionInfoSync(cont_, 0, rec, 2), 2);
    EXPECT_EQ(memcmp(rec, (imgs[0] + imgs[1]).data(), sizeof rec), 0);
}

TEST_F(SyncQuery, NegativeCountIsAReceiveFailure)
{
    // A negative count cannot be a number of records, so the query must fail with MIVO_E_RECV.
    sim.setSyncCount(-3);
    TMivoMotionInfo rec[1];
    EXPECT_EQ(mivo_GetMotionInfoSync(cont_, 0, rec, 1), MIVO_E_RECV);
}

TEST_F(SyncQuery, NullRecordReceivesAndDiscards)
{
    sim.setSyncRecords(SyncKind::Debug, 0, images(SYNC_DEBUG_REC_SIZE, 3));
    // A null pointer with a count within the limit is a valid call: the records are still taken
    // off the socket, and the count is returned as usual.
    EXPECT_EQ(mivo_GetDebugInfoSync(cont_, 0, nullptr, 3), 3);
}

TEST_F(SyncQuery, StaleDatagramsAreDrainedBeforeARequest)
{
    const auto imgs = images(SYNC_MOTION_REC_SIZE, 2);
    sim.setSyncRecords(SyncKind::Motion, 0, imgs);
    TMivoMotionInfo rec[2];
    // A normal exchange comes first, so the stale datagrams below arrive on a socket that has
    // already been used.
    ASSERT_EQ(mivo_GetMotionInfoSync(cont_, 0, rec, 1), 1);

    // What a late answer to an abandoned query leaves behind: a count and
    // records nobody waits for.
    ASSERT_TRUE(sim.sendRaw(Channel::Sync, le32(5)));
    ASSERT_TRUE(sim.sendRaw(Channel::Sync, image(SYNC_MOTION_REC_SIZE, 99)));
    // Cleared so that the record left by the first query cannot satisfy the comparison below. If
    // the query did not drain the socket, it would read 5 as its count and the image of seed 99 as
    // its record.
    memset(rec, 0, sizeof rec);

    EXPECT_EQ(mivo_GetMotionInfoSync(cont_, 0, rec, 2), 2);
    EXPECT_EQ(memcmp(rec, (imgs[0] + imgs[1]).data(), sizeof rec), 0);
}

// Controller 0's sync queries share the lock of the process's opens and
// closes; a controller that never answers must not keep it.
class SyncQueryCont0 : public SyncQuery
{
protected:
    SyncQueryCont0() : SyncQuery(0) {}
};

TEST_F(SyncQueryCont0, SilentPortGivesBoundedFailureAndFreesTheLock)
{
    sim.setSyncSilent(true);
    TMivoMotionInfo rec[1];
    // The query runs on its own thread, so the test can set a limit of 60 seconds on the wait for
    // its result.
    auto silent =
        std::async(std::launch::async, [&] { return mivo_GetMotionInfoSync(0, 0, rec, 1); });
    ASSERT_EQ(silent.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(silent.get(), MIVO_E_RECV);

    // The lock is taken from another thread than the one that ran the query. An error of 0 within
    // the time limit means that the failed query no longer holds it.
    auto other = std::async(std::launch::async, [] {
        TApiSem sem(0, API_KIND_OPEN, 1);
        return sem.error();
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(other.get(), 0);

    // The failure must not spoil the socket: once the port answers again, the same connection
    // gives a record without being reopened.
    sim.setSyncSilent(false);
    sim.setSyncRecords(SyncKind::Motion, 0, images(SYNC_MOTION_REC_SIZE, 1));
    EXPECT_EQ(mivo_GetMotionInfoSync(0, 0, rec, 1), 1);
}

TEST(DebugInfo, ChecksOnlyAndLeavesTheRecord)
{
    struct Case {
        int cont, robot, data_num, result;
    };
    // The accepted rows include the largest controller and robot, 15 and 7, and a count of 0. A
    // count of 64 is too large, while a negative one counts as unsupported.
    const Case cases[] = {
        {0, 0, 10, 0},
        {15, 7, 0, 0},
        {0, 0, -1, MIVO_E_NOTSUPPORT},
        {0, 0, 64, MIVO_E_BADARGS},
        {16, 0, 10, MIVO_E_BADARGS},
        {0, 8, 10, MIVO_E_BADARGS},
        {16, 0, -1, MIVO_E_NOTSUPPORT},  // data_num is checked first
    };
    for (const Case& c : cases) {
        TMivoDebugInfoEnt rec;
        memset(&rec, 0x5A, sizeof rec);
        EXPECT_EQ(mivo_GetDebugInfo(c.cont, c.robot, &rec, c.data_num), c.result)
            << c.cont << " " << c.robot << " " << c.data_num;
        // The last byte still holds the filler after accepted and refused calls alike, so a result
        // of 0 does not mean that rec was filled.
        EXPECT_EQ(reinterpret_cast<unsigned char*>(&rec)[sizeof rec - 1], 0x5A);
    }
}

TEST(CyclicKinds, KindsReadBackAsLoadedAndAsSet)
{
    unsigned short mivo = 0, yon = 0;
    ASSERT_EQ(mivo_GetRtCyclicDataKind(4, &mivo, &yon), 0);
    EXPECT_EQ(mivo, 0x17);
    EXPECT_EQ(yon, 0x17);
    ASSERT_EQ(mivo_GetRtCyclicCtlKind(4, &mivo, &yon), 0);
    EXPECT_EQ(mivo, 0x0F);
    EXPECT_EQ(yon, 0x01);

    EXPECT_EQ(mivo_SetRtCyclicDataKind(4, 0x1FFF), 0);
    EXPECT_EQ(mivo_SetRtCyclicDataKind(4, 0x2000), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_SetRtCyclicDataKind(16, 0x17), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetRtCyclicDataKind(4, &mivo, nullptr), 0);
    EXPECT_EQ(mivo, 0x1FFF);
    EXPECT_EQ(mivo_GetRtCyclicDataKind(5, nullptr, nullptr), 0);
    EXPECT_EQ(mivo_GetRtCyclicDataKind(16, &mivo, &yon), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetRtCyclicCtlKind(-1, &mivo, &yon), MIVO_E_BADARGS);
}

// A robot whose every reported value is distinct.
Controller::RtRobot full_robot()
{
    Controller::RtRobot r;
    // These three words come back through the getters as the switch (0x5555 means off), the error
    // flag and the buffer length.
    r.rtc[0] = int16_t(0x5555);
    r.rtc[1] = -3;
    r.rtc[2] = 12;
    // Each array has its own factor, so arrays taken for one another differ at every index: at k =
    // 2 ang is 0.03, angRef 0.06 and cur 0.09. The encoder values also differ in sign from their
    // references.
    for (int k = 0; k < 18; ++k) {
        const float f = float(k + 1);
        r.ang[k] = 0.01f * f;
        r.angRef[k] = 0.02f * f;
        r.cur[k] = 0.03f * f;
        r.curRef[k] = 0.04f * f;
        r.curSat[k] = 0.05f * f;
        r.curSatRef[k] = 0.06f * f;
        r.angVel[k] = 0.07f * f;
        r.angVelRef[k] = 0.08f * f;
        r.enc[k] = -1000 * (k + 1);
        r.encRef[k] = 2000 * (k + 1);
    }
    // Fourteen values in a row: 10 to 15 are the position, 16 to 21 its reference, 22 the velocity
    // and 23 the velocity reference.
    for (int i = 0; i < 14; ++i)
        r.pose[i] = 10.0f + float(i);
    r.errorLamp = -1;
    r.errorCode = -20105;
    for (int i = 0; i < 32; ++i)
        r.status[i] = static_cast<unsigned char>(0xA0 + i);
    return r;
}

using rtouttest::RtOut;

TEST_F(RtOut, EveryGetterReadsWhatTheSimulatorSent)
{
    // 8191 is 0x1FFF in decimal. The controller's answer, the kinds it offers and the kinds wanted
    // on this side are all set to the full mask before open_rt(), because a change of kinds is
    // delivered only from the next open.
    c.sim.onCommand("getrtcyclickind").answer("8191");
    c.sim.setRtOffered(0x1FFF);
    dll_RtCyclicDataMivo[kCont] = 0x1FFF;
    const Controller::RtRobot r = full_robot();
    c.sim.setRtRobots({r});
    std::string sig[3];
    // Image i holds i·50 + j at position j, so the three start at 0, 50 and 100 and differ at
    // every position. Exchanged images would therefore be noticed.
    for (int i = 0; i < 3; ++i) {
        sig[i] = std::string(120, '\0');
        for (int j = 0; j < 120; ++j)
            sig[i][size_t(j)] = char(i * 50 + j);
    }
    c.sim.setRtSignals(sig[0], sig[1], sig[2]);
    open_rt();
    ASSERT_TRUE(refresh(0x4321));

    TMivoCurMotionData m;
    ASSERT_EQ(mivo_GetCurMotionData(kCont, 0, &m), 0);
    // Exact comparison is right here: the floats travel as bytes and are not recalculated.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(m.ang[k], r.ang[k]) << k;
        EXPECT_EQ(m.ang_ref[k], r.angRef[k]) << k;
        EXPECT_EQ(m.cur[k], r.cur[k]) << k;
        EXPECT_EQ(m.enc[k], r.enc[k]) << k;
    }
    // The two low bytes of ang[6] carry the sequence number of the reply and not an angle, so they
    // are copied out as an integer.
    uint16_t seq;
    memcpy(&seq, &m.ang[6], 2);
    EXPECT_EQ(seq, 0x4321);

    TMivoCurMotionDataEx x;
    ASSERT_EQ(mivo_GetCurMotionDataEx(kCont, 0, &x), 0);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(x.cur_ref[k], r.curRef[k]) << k;
        EXPECT_EQ(x.cur_sat[k], r.curSat[k]) << k;
        EXPECT_EQ(x.cur_sat_ref[k], r.curSatRef[k]) << k;
        EXPECT_EQ(x.enc_ref[k], r.encRef[k]) << k;
        EXPECT_EQ(x.ang_vel[k], r.angVel[k]) << k;
        EXPECT_EQ(x.ang_vel_ref[k], r.angVelRef[k]) << k;
    }
    EXPECT_EQ(memcmp(x.xyzoat, r.pose, 6 * sizeof(float)), 0);
    EXPECT_EQ(memcmp(x.xyzoat_ref, r.pose + 6, 6 * sizeof(float)), 0);
    EXPECT_EQ(x.xyzoat_vel, r.pose[12]);
    EXPECT_EQ(x.xyzoat_vel_ref, r.pose[13]);

    int v = 0;
    ASSERT_EQ(mivo_GetCurErrorLamp(kCont, 0, &v), 0);
    EXPECT_EQ(v, -1);
    ASSERT_EQ(mivo_GetCurErrorInfo(kCont, 0, &v), 0);
    EXPECT_EQ(v, -20105);
    TMivoIoInfoEx io;
    ASSERT_EQ(mivo_GetCurIoInfoEx(kCont, &io), 0);
    EXPECT_EQ(std::string(io.io_do, 120), sig[0]);
    EXPECT_EQ(std::string(io.io_di, 120), sig[1]);
    EXPECT_EQ(std::string(io.internal, 120), sig[2]);
    TMivoCurRobotStatus st;
    ASSERT_EQ(mivo_GetCurRobotStatus(kCont, 0, &st), 0);
    EXPECT_EQ(memcmp(&st, r.status, sizeof st), 0);

    ASSERT_EQ(mivo_GetRtcErrorFlag(kCont, 0, &v), 0);
    EXPECT_EQ(v, -3);
    ASSERT_EQ(mivo_GetRtcSwitch(kCont, 0, &v), 0);
    EXPECT_EQ(v, 0);
    // The buffer length is the return value itself, unlike the other getters, which write through
    // a pointer.
    EXPECT_EQ(mivo_GetRtcBufferLength(kCont, 0), 12);
}

TEST_F(RtOut, SwitchReportsOnOffOrNothing)
{
    open_rt();
    struct Case {
        uint16_t sw;
        int result, value;
    };
    // 77 is the value v holds before the call. In the last row it must survive, since a switch
    // word that is neither on nor off gives an error and no value.
    const Case cases[] = {{0xAAAA, 0, 1}, {0x5555, 0, 0}, {0x0000, MIVO_E_NOTSUPPORT, 77}};
    uint16_t seq = 100;
    for (const Case& cs : cases) {
        Controller::RtRobot r;
        r.rtc[0] = int16_t(cs.sw);
        c.sim.setRtRobots({r});
        ASSERT_TRUE(refresh(seq++));
        int v = 77;
        EXPECT_EQ(mivo_GetRtcSwitch(kCont, 0, &v), cs.result) << std::hex << cs.sw;
        EXPECT_EQ(v, cs.value) << std::hex << cs.sw;
    }
}

TEST_F(RtOut, GettersCheckInTheirOwnOrder)
{
    int v;
    TMivoCurMotionData m;
    TMivoIoInfoEx io;
    TMivoCurRobotStatus st;
    float f[18];
    // No slot yet.
    EXPECT_EQ(mivo_GetCurMotionData(kCont, 0, &m), MIVO_E_INTERNAL);
    EXPECT_EQ(mivo_GetRtcErrorFlag(kCont, 0, &v), MIVO_E_INTERNAL);
    EXPECT_EQ(mivo_GetRtcCompData(16, 0, f), MIVO_E_INTERNAL);  // the slot comes first
    // The filler shows that the limit getter clears all 18 entries even when it fails because no
    // limits are set up.
    memset(f, 0x7F, sizeof f);
    EXPECT_EQ(mivo_GetRtcCompLimit(kCont, 0, f), MIVO_E_NOTSUPPORT);
    for (float x : f)
        EXPECT_EQ(x, 0.0f);

    open_rt();
    ASSERT_TRUE(refresh(1));
    // Ranges, then the robot count of a one-robot controller.
    EXPECT_EQ(mivo_GetCurMotionData(16, 0, &m), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetCurMotionData(kCont, 8, &m), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetCurMotionData(kCont, 1, &m), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetRtcBufferLength(kCont, 1), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetRtcCompData(kCont, 1, f), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetCurErrorLamp(kCont, 1, &v), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetRtcCompLimit(kCont, 8, f), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetRtcCompLimit(kCont, 0, nullptr), MIVO_E_BADARGS);
    // The two compensation getters differ on null: this one accepts it and returns 0, while the
    // limit getter above refuses it.
    EXPECT_EQ(mivo_GetRtcCompData(kCont, 0, nullptr), 0);

    // Kinds not wanted: 0x17 by default has no status and no signal images.
    EXPECT_EQ(mivo_GetCurRobotStatus(kCont, 0, &st), MIVO_E_RT_DATA_KIND);
    EXPECT_EQ(mivo_GetCurIoInfoEx(kCont, &io), MIVO_E_RT_DATA_KIND);
    EXPECT_EQ(mivo_GetCurErrorLamp(kCont, 0, nullptr), MIVO_E_BADARGS);
    // Wanted later: passes the test at once, delivered from the next open.
    EXPECT_EQ(mivo_SetRtCyclicDataKind(kCont, 0x800), 0);
    EXPECT_EQ(mivo_GetCurIoInfoEx(kCont, &io), 0);
    // The new mask holds only 0x800, so the motion getter, which worked under 0x17, is now refused
    // although the block still holds its data.
    EXPECT_EQ(mivo_GetCurMotionData(kCont, 0, &m), MIVO_E_RT_DATA_KIND);
    // One bit of a getter's data is not enough: neither 0x10 for the plain motion data nor 0x1000
    // for the extended data lets the call through.
    EXPECT_EQ(mivo_SetRtCyclicDataKind(kCont, 0x10), 0);
    EXPECT_EQ(mivo_GetCurMotionData(kCont, 0, &m), MIVO_E_RT_DATA_KIND);
    TMivoCurMotionDataEx x;
    EXPECT_EQ(mivo_GetCurMotionDataEx(kCont, 0, &x), MIVO_E_RT_DATA_KIND);
    EXPECT_EQ(mivo_SetRtCyclicDataKind(kCont, 0x1000), 0);
    EXPECT_EQ(mivo_GetCurMotionDataEx(kCont, 0, &x), MIVO_E_RT_DATA_KIND);
    // The default mask has to return before the link test, or the motion getter would still stop
    // at the kind check.
    EXPECT_EQ(mivo_SetRtCyclicDataKind(kCont, 0x17), 0);

    // The link down: the data getters refuse, the compensation state
    // getters still read.
    block()->is_connect = 0;
    EXPECT_EQ(mivo_GetCurMotionData(kCont, 0, &m), MIVO_E_RT_NOT_CONNECTED);
    EXPECT_EQ(mivo_GetCurErrorInfo(kCont, 0, &v), MIVO_E_RT_NOT_CONNECTED);
    // Compensation data reports a missing link with MIVO_E_CONNECT, a different code from that of
    // the motion getters. The error flag is still readable.
    EXPECT_EQ(mivo_GetRtcCompData(kCont, 0, f), MIVO_E_CONNECT);
    EXPECT_EQ(mivo_GetRtcErrorFlag(kCont, 0, &v), 0);
    // With the link up again, the null pointer is the only thing left to refuse.
    block()->is_connect = 1;
    EXPECT_EQ(mivo_GetCurMotionData(kCont, 0, nullptr), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetRtcSwitch(kCont, 0, nullptr), MIVO_E_BADARGS);
}

}  // namespace

namespace
{

#if defined(__arm__)
const int kCloseRounds = 5;  // an open costs far more under the emulator
#else
const int kCloseRounds = 12;
#endif
const int kCallThreads = 6;

// Keeps the calling threads and the closing one on one processor, so that
// the close always comes while some of them are preempted inside a call.
class OneProcessor
{
public:
    OneProcessor()
    {
        saved_ok_ = sched_getaffinity(0, sizeof saved_, &saved_) == 0;
        const int cpu = sched_getcpu();
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu < 0 ? 0 : cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneProcessor()
    {
        if (saved_ok_)
            sched_setaffinity(0, sizeof saved_, &saved_);
    }

private:
    cpu_set_t saved_;
    bool saved_ok_ = false;
};

// One lock-free call of the real-time channel on a controller, by number.
int rt_call(int which, int cont)
{
    TMivoCurMotionData m;
    TMivoCurMotionDataEx x;
    TMivoIoInfoEx io;
    TMivoCurRobotStatus st;
    float comp[MIVO_MAX_AXIS];
    char buf[MAPF_PACKET_SIZE];
    int v;
    switch (which) {
        case 0:
            return mivo_GetCurMotionData(cont, 0, &m);
        case 1:
            return mivo_GetCurMotionDataEx(cont, 0, &x);
        case 2:
            return mivo_SendCycData(cont, 7, 0);
        case 3: {
            const int n = mivo_Recv(cont, 2, buf);
            return n > 0 ? 0 : n;  // an entry's size, or nothing waiting
        }
        case 4:
            return mivo_GetRtcSwitch(cont, 0, &v);
        case 5:
            return mivo_GetRtcCompData(cont, 0, comp);
        case 6:
            return mivo_GetCurErrorLamp(cont, 0, &v);
        case 7:
            return mivo_GetCurIoInfoEx(cont, &io);
        case 8:
            return mivo_GetCurRobotStatus(cont, 0, &st);
        case 9:
            return mivo_GetRtcErrorFlag(cont, 0, &v);
        default:
            return mivo_GetRtcBufferLength(cont, 0);
    }
}
const int kRtCalls = 11;
const int kSendCall = 2;

// What a call on the controller being opened and closed may give: a result,
// or a code of one of the states it passes (no slot, not yet connected, not
// yet set up, a kind that is not wanted).
bool allowed_during_rounds(int rc)
{
    switch (rc) {
        case 0:
        case MIVO_E_INTERNAL:
        case MIVO_E_BADARGS:
        case MIVO_E_NOTSUPPORT:
        case MIVO_E_CONNECT:
        case MIVO_E_RT_NOT_CONNECTED:
        case MIVO_E_RT_DATA_KIND:
            return true;
        default:
            return rc > 0;  // the buffer length
    }
}

}  // namespace

// Threads keep calling the lock-free real-time calls on the controller whose
// close is the process's last real-time close, on a controller open without
// the real-time channel and on one never opened, round after round of closes
// and opens. Nothing crashes; after a close the calls fail at the slot
// look-up, the segment is gone, and the other controllers see no change.
TEST_F(RtOut, CallsDuringClosesOfTheLastRealTimeControllerFailAtTheLookUp)
{
    const int kNortc = 5, kNever = 9;
    opentest::SimController other(opentest::sim_address(1));
    ASSERT_TRUE(start(other, kNortc));
    ASSERT_EQ(open_nortc(kNortc, opentest::sim_address(1)), kNortc);
    c.sim.setRtStream(1);
    open_rt();

    OneProcessor pinned;  // the threads started below inherit it
    std::atomic<bool> stop{false}, closed{false};
    std::atomic<int> calls{0}, unexpected{0}, others_disturbed{0}, found_after_close{0};
    std::atomic<int> first_bad{0};
    std::vector<std::atomic<int>> after_close(kCallThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kCallThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = t; !stop; ++i) {
                const int which = i % kRtCalls;
                // A send waits for the controller's acknowledge, which
                // senders at once take from each other: one thread sends.
                if (which == kSendCall && t != 0)
                    continue;
                const bool after = closed;
                const int rc = rt_call(which, kCont);
                if (after) {
                    found_after_close += rc != MIVO_E_INTERNAL;
                    ++after_close[t];
                } else if (!allowed_during_rounds(rc)) {
                    ++unexpected;
                    first_bad = rc;
                }
                for (int cont : {kNortc, kNever})
                    if (rt_call(which, cont) != MIVO_E_INTERNAL)
                        ++others_disturbed;
                ++calls;
            }
        });
    }

    const key_t key = ftok((keys_ + "/" + opentest::sim_address(0)).c_str(), 255);
    for (int round = 0; round < kCloseRounds; ++round) {
        // Data flows, so the calls also read live blocks and rings.
        ASSERT_TRUE(mivotest::wait_until([&] { return rt_call(0, kCont) == 0; })) << round;
        const int before = calls;
        ASSERT_TRUE(mivotest::wait_until([&] { return calls > before + 50; })) << round;
        ASSERT_EQ(mivo_Close(kCont), 0) << round;
        EXPECT_EQ(eth_com_if[0].shmem, nullptr) << round;
        EXPECT_EQ(shmget(key, 0, 0), -1) << round;  // the last close removed the segment
        // Every thread, also one that was inside a call when the segment
        // went, makes calls that begin after the close.
        for (std::atomic<int>& n : after_close)
            n = 0;
        closed = true;
        ASSERT_TRUE(mivotest::wait_until([&] {
            for (const std::atomic<int>& n : after_close)
                if (n < 2 * kRtCalls)
                    return false;
            return true;
        })) << round;
        closed = false;
        ASSERT_EQ(open(), kCont) << round;
    }
    stop = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(found_after_close, 0);
    EXPECT_EQ(unexpected, 0) << "e.g. " << first_bad;
    EXPECT_EQ(others_disturbed, 0);
    EXPECT_GT(calls, kCloseRounds * 50);
    EXPECT_EQ(mivo_CloseNortc(kNortc), 0);
}
