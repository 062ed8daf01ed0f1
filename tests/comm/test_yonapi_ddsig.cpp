// Dedicated-signal descriptions: the masks from "ddsig" on the command
// channel, the table rebuilt from the monitor listing "defsig /n" on the
// terminal channel of the controller's socket set.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "comm/auxapi_internal.h"
#include "comm/dll_low_internal.h"
#include "comm/socklib_internal.h"
#include "mivo.h"
#include "sim.h"
#include "sim_model.h"
#include "support/sim_ports.h"
#include "support/testutil.h"

namespace
{

const int kCont = 2;

class DDSig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(sim.start(&why)) << why;
        mivotest::point(kCont, sim);
        mivosim::TermConfig cfg = sim.termConfig();
        cfg.lineEnd = "\n";
        sim.setTermConfig(cfg);
        model.edit([](mivosim::ModelState& s) {
            s.defsigListing =
                "MOTOR POWER\n    MOTOR ON = 5 - 7\nCYCLE START = 10\n"
                "EXTERNAL INPUTS\n    HOLD = 1001\n";
            s.ddDo[0] = 0xF0;  // outputs 5..8
            s.ddDo[1] = 0x02;  // output 10
            s.ddDi[0] = 0x03;  // inputs 1001, 1002
        });
        // The socket set of an open controller, logged in on the terminal.
        ASSERT_EQ(allapi_open(kCont, "127.0.0.1"), kCont);
        open_ = true;
        ASSERT_EQ(auxapi_login(kCont, AUXAPI_PORT[kCont]), 0);
    }
    void TearDown() override
    {
        if (open_)
            allapi_close(kCont);
    }
    size_t listings() const
    {
        size_t n = 0;
        for (const std::string& l : sim.termCommands())
            n += l.rfind("defsig /n", 0) == 0;
        return n;
    }

    mivotest::ScopedWorkDir wd;
    mivosim::Controller sim{"127.0.0.1"};
    mivosim::Model model{sim};
    bool open_ = false;
};

TEST_F(DDSig, LabelsAreTakenFromTheListing)
{
    const TMivoDDSig* d = nullptr;
    ASSERT_EQ(mivo_DDSigInfo(kCont, 6, &d), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->no, 5);
    EXPECT_EQ(d->num, 3);
    EXPECT_STREQ(d->str, "MOTOR POWER,MOTOR ON ");

    const TMivoDDSig* c = nullptr;
    ASSERT_EQ(mivo_DDSigInfo(kCont, 10, &c), 0);
    EXPECT_EQ(c->no, 10);
    EXPECT_EQ(c->num, 1);
    EXPECT_STREQ(c->str, "CYCLE START ");

    ASSERT_EQ(mivo_DDSigInfo(kCont, 1001, &c), 0);
    EXPECT_STREQ(c->str, "EXTERNAL INPUTS,HOLD ");

    EXPECT_EQ(mivo_DDSigInfo(kCont, 8, &c),
              MIVO_E_INTERNAL);  // dedicated, not covered
    EXPECT_EQ(mivo_DDSigInfo(kCont, 1002, &c), MIVO_E_INTERNAL);
    EXPECT_EQ(mivo_DDSigInfo(kCont, 9, &c), MIVO_E_BADARGS);  // not dedicated
    EXPECT_EQ(mivo_DDSigInfo(kCont, 300, &c), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_DDSigInfo(kCont, 7, nullptr), 0);
    EXPECT_EQ(listings(), 1u);  // the masks did not change
}

TEST_F(DDSig, TableIsRebuiltWhenTheMasksChange)
{
    const TMivoDDSig* d = nullptr;
    ASSERT_EQ(mivo_DDSigInfo(kCont, 5, &d), 0);
    model.edit([](mivosim::ModelState& s) {
        s.defsigListing = "HAND\n    OPEN = 12\n";
        s.ddDo[1] = 0x08;  // output 12
    });
    ASSERT_EQ(mivo_DDSigInfo(kCont, 12, &d), 0);
    EXPECT_STREQ(d->str, "HAND,OPEN ");
    EXPECT_EQ(listings(), 2u);
    EXPECT_EQ(mivo_DDSigInfo(kCont, 5, &d), MIVO_E_INTERNAL);  // no longer listed
}

TEST_F(DDSig, FailedRebuildIsTriedAgain)
{
    dll_AuxApiTmoMsec[kCont] = 300;
    sim.onNextLine("defsig /n").noPrompt();
    const TMivoDDSig* d = nullptr;
    // The listing never ends: the line reader's time-out is the answer.
    EXPECT_EQ(mivo_DDSigInfo(kCont, 6, &d), MIVO_E_TIMEOUT);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(listings(), 1u);
    dll_AuxApiTmoMsec[kCont] = 5000;
    // The masks have not changed, yet the failed table is built again.
    ASSERT_EQ(mivo_DDSigInfo(kCont, 6, &d), 0);
    EXPECT_EQ(listings(), 2u);
    EXPECT_STREQ(d->str, "MOTOR POWER,MOTOR ON ");
    ASSERT_EQ(mivo_DDSigInfo(kCont, 6, &d), 0);
    EXPECT_EQ(listings(), 2u);  // and not again once it stands
}

TEST_F(DDSig, LongLabelsAndFullTableStayInBounds)
{
    std::string listing = std::string(120, 'H') + "\n    " + std::string(100, 'L') + " = 5 - 7\n";
    for (int k = 0; k < 300; ++k)
        listing += "X = 200\n";
    sim.onLine("defsig /n").reply(listing);
    const TMivoDDSig* d = nullptr;
    EXPECT_EQ(mivo_DDSigInfo(kCont, 6, &d),
              MIVO_E_INTERNAL);  // more than 256 definitions
    sim.onLine("defsig /n")
        .reply(std::string(120, 'H') + "\n    " + std::string(100, 'L') + " = 5 - 7\n");
    ASSERT_EQ(mivo_DDSigInfo(kCont, 6, &d), 0);
    EXPECT_EQ(strlen(d->str), 79u);
    EXPECT_EQ(std::string(d->str, 79), std::string(79, 'H'));
}

TEST_F(DDSig, CarriageReturnsBecomeBlanks)
{
    sim.onLine("defsig /n").replyRaw("MOTOR POWER\r\n    MOTOR ON = 5 - 7\r\n");
    const TMivoDDSig* d = nullptr;
    ASSERT_EQ(mivo_DDSigInfo(kCont, 7, &d), 0);
    EXPECT_STREQ(d->str, "MOTOR POWER ,MOTOR ON ");
    EXPECT_EQ(d->num, 3);
}

}  // namespace

// A range wider than an int is taken without arithmetic overflow; the entry
// it leaves covers nothing.
TEST_F(DDSig, RangeWiderThanAnIntIsNoFault)
{
    model.edit([](mivosim::ModelState& s) {
        s.defsigListing = "WIDE\n    ALL = 0 - 2147483647\n";
        s.ddDo[0] = 0x30;  // outputs 5, 6
    });
    const TMivoDDSig* d = nullptr;
    EXPECT_EQ(mivo_DDSigInfo(kCont, 5, &d), MIVO_E_INTERNAL);
}
