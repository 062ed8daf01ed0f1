// Motion read-back against the simulated controller: the synchronous queries
// on its sync port, and the masks of cyclic kinds.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "comm/dll_low_internal.h"
#include "comm/socklib_internal.h"
#include "comm/yon_mtn_internal.h"
#include "mivo.h"
#include "sim.h"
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
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed) * 31) & 0xFF);
    return s;
}

std::vector<std::string> images(size_t size, int n)
{
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i)
        v.push_back(image(size, i + 1));
    return v;
}

std::string le32(int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    const char b[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF),
                       char((u >> 24) & 0xFF)};
    return std::string(b, 4);
}

std::vector<std::string> requests(const Controller& sim)
{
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
        SYNC_PORT[cont_] = sim.syncPort();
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
    memset(rec, 0xEE, sizeof rec);

    ASSERT_EQ(mivo_GetMotionInfoSync(cont_, 2, rec, 3), 3);

    const std::string all = imgs[0] + imgs[1] + imgs[2];
    EXPECT_EQ(memcmp(rec, all.data(), all.size()), 0);
    const std::string untouched(sizeof rec[3], '\xEE');
    EXPECT_EQ(memcmp(&rec[3], untouched.data(), untouched.size()), 0);
    EXPECT_EQ(requests(sim), std::vector<std::string>{"SYNC_START 2 3"});
}

TEST_F(SyncQuery, DebugRecordsUpToOneFullDatagramArrive)
{
    // 23 records of 2780 bytes: the most that one datagram carries.
    const auto imgs = images(SYNC_DEBUG_REC_SIZE, 23);
    sim.setSyncRecords(SyncKind::Debug, 0, imgs);
    std::vector<TMivoDebugInfoEnt> rec(23);

    ASSERT_EQ(mivo_GetDebugInfoSync(cont_, 0, rec.data(), 23), 23);

    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(memcmp(&rec[i], imgs[i].data(), SYNC_DEBUG_REC_SIZE), 0) << "record " << i;
    int mode;
    memcpy(&mode, imgs[22].data() + 12 + 576, sizeof mode);
    EXPECT_EQ(rec[22].mtn.mode, mode);
    EXPECT_EQ(requests(sim), std::vector<std::string>{"SYNC_DEBUG_START 0 23"});
}

TEST_F(SyncQuery, DataNumDecidesRequestAndRecordsTaken)
{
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
        sim.clearRecords();
        TMivoMotionInfo rec[3];
        memset(rec, 0xEE, sizeof rec);
        EXPECT_EQ(mivo_GetMotionInfoSync(cont_, 1, rec, c.data_num), c.result) << c.data_num;
        EXPECT_EQ(requests(sim), std::vector<std::string>{c.text});
        for (int i = 0; i < 3; ++i) {
            const unsigned char first = reinterpret_cast<unsigned char*>(&rec[i])[0];
            EXPECT_EQ(first != 0xEE, i < c.copied) << c.data_num << " record " << i;
        }
    }
}

TEST_F(SyncQuery, RecordDatagramLongerThanAskedIsCut)
{
    sim.setSyncSilent(true);
    const auto imgs = images(SYNC_MOTION_REC_SIZE, 2);
    std::thread peer([&] {
        ASSERT_TRUE(sim.waitForCount(Channel::Sync, 1));
        sim.sendRaw(Channel::Sync, le32(2));
        sim.sendRaw(Channel::Sync, imgs[0] + imgs[1]);
    });
    TMivoMotionInfo rec[2];
    memset(rec, 0xEE, sizeof rec);

    EXPECT_EQ(mivo_GetMotionInfoSync(cont_, 0, rec, 1), 2);
    peer.join();

    EXPECT_EQ(memcmp(&rec[0], imgs[0].data(), SYNC_MOTION_REC_SIZE), 0);
    const std::string untouched(sizeof rec[1], '\xEE');
    EXPECT_EQ(memcmp(&rec[1], untouched.data(), untouched.size()), 0);
}

TEST_F(SyncQuery, RequestsThatCannotFitAreRefusedBeforeSending)
{
    std::vector<TMivoDebugInfoEnt> debug(64);
    TMivoMotionInfo motion[64];
    EXPECT_EQ(mivo_GetMotionInfoSync(cont_, 0, motion, 64), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetMotionInfoSync(cont_, 0, nullptr, 64), MIVO_E_BADARGS);
    // 24 debug records no longer fit one datagram.
    EXPECT_EQ(mivo_GetDebugInfoSync(cont_, 0, debug.data(), 24), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetDebugInfoSync(cont_, 0, debug.data(), 63), MIVO_E_BADARGS);

    sim.setSyncRecords(SyncKind::Motion, 0, images(SYNC_MOTION_REC_SIZE, 63));
    EXPECT_EQ(mivo_GetMotionInfoSync(cont_, 0, motion, 63), 63);
    EXPECT_EQ(requests(sim), std::vector<std::string>{"SYNC_START 0 63"});
}

TEST_F(SyncQuery, BadArgumentsAndAnUnopenedController)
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
    sim.setSyncCount(0);
    TMivoMotionInfo rec[2];
    memset(rec, 0xEE, sizeof rec);
    EXPECT_EQ(mivo_GetMotionInfoSync(cont_, 0, rec, 2), 0);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(rec)[0], 0xEE);

    sim.setSyncCount(std::nullopt);
    EXPECT_EQ(mivo_GetMotionInfoSync(cont_, 0, rec, 2), 2);
    EXPECT_EQ(memcmp(rec, (imgs[0] + imgs[1]).data(), sizeof rec), 0);
}

TEST_F(SyncQuery, NegativeCountIsAReceiveFailure)
{
    sim.setSyncCount(-3);
    TMivoMotionInfo rec[1];
    EXPECT_EQ(mivo_GetMotionInfoSync(cont_, 0, rec, 1), MIVO_E_RECV);
}

TEST_F(SyncQuery, NullRecordReceivesAndDiscards)
{
    sim.setSyncRecords(SyncKind::Debug, 0, images(SYNC_DEBUG_REC_SIZE, 3));
    EXPECT_EQ(mivo_GetDebugInfoSync(cont_, 0, nullptr, 3), 3);
}

TEST_F(SyncQuery, StaleDatagramsAreDrainedBeforeARequest)
{
    const auto imgs = images(SYNC_MOTION_REC_SIZE, 2);
    sim.setSyncRecords(SyncKind::Motion, 0, imgs);
    TMivoMotionInfo rec[2];
    ASSERT_EQ(mivo_GetMotionInfoSync(cont_, 0, rec, 1), 1);

    // What a late answer to an abandoned query leaves behind: a count and
    // records nobody waits for.
    ASSERT_TRUE(sim.sendRaw(Channel::Sync, le32(5)));
    ASSERT_TRUE(sim.sendRaw(Channel::Sync, image(SYNC_MOTION_REC_SIZE, 99)));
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
    auto silent =
        std::async(std::launch::async, [&] { return mivo_GetMotionInfoSync(0, 0, rec, 1); });
    ASSERT_EQ(silent.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(silent.get(), MIVO_E_RECV);

    auto other = std::async(std::launch::async, [] {
        TApiSem sem(0, API_KIND_OPEN, 1);
        return sem.error();
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(other.get(), 0);

    sim.setSyncSilent(false);
    sim.setSyncRecords(SyncKind::Motion, 0, images(SYNC_MOTION_REC_SIZE, 1));
    EXPECT_EQ(mivo_GetMotionInfoSync(0, 0, rec, 1), 1);
}

TEST(DebugInfo, ChecksOnlyAndLeavesTheRecord)
{
    struct Case {
        int cont, robot, data_num, result;
    };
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
        EXPECT_EQ(reinterpret_cast<unsigned char*>(&rec)[sizeof rec - 1], 0x5A);
    }
}

TEST(CyclicKinds, SetAndRead)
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

}  // namespace
