// Signals and errors against the simulated controller: setter texts, the
// dedicated-signal masks, a robot's error code and the error list.
#include <string.h>

#include <string>

#include "vocab_sim.h"

namespace
{

using vocabtest::kCont;
using vocabtest::VocabSim;

// Covers signal setters, dedicated-signal masks and error queries, with the text sent checked on
// one side and the parsed result on the other. The tests share the fixture's simulated controller:
// they edit its model for regular answers and plant single replies for malformed or oversized
// ones. Output records are often prefilled with a pattern, which separates bytes the library wrote
// from bytes it left alone. Refused calls are also checked against the simulator's counts, to show
// that nothing was sent.
class Signals : public VocabSim
{
};

TEST_F(Signals, SettersSendTheirExactText)
{
    const char in[] = {0x01, static_cast<char>(0xFF)};
    ASSERT_EQ(mivo_IoSetDI(kCont, in, nullptr, 2), 0);
    EXPECT_EQ(lastCommand(), "setdi 2 1 -1 255 -1 0");
    EXPECT_EQ(model.snapshot().ioDi[1], 0xFF);

    const char out[] = {0x0F, 0x00};
    const char mask[] = {0x03, static_cast<char>(0x80)};
    ASSERT_EQ(mivo_IoSetDO(kCont, out, mask, 2), 0);
    EXPECT_EQ(lastCommand(), "setdo 2 15 3 0 128 0");

    ASSERT_EQ(mivo_IoSetDO(kCont, out, nullptr, 0), 0);
    EXPECT_EQ(lastCommand(), "setdo 0 0");
}

TEST_F(Signals, SetterTextTooLongForOnePacketIsRefused)
{
    char in[200];
    memset(in, 0xFF, sizeof in);
    // " 255 255" per byte: 124 bytes fit one packet, 125 do not.
    ASSERT_EQ(mivo_IoSetDI(kCont, in, in, 124), 0);
    // "setdi 124" has 9 characters, 124 pairs of 8 add 992 and the closing " 0" adds 2, which
    // makes 1003. One more byte would make 1011.
    EXPECT_EQ(lastCommand().size(), 1003u);
    EXPECT_EQ(mivo_IoSetDI(kCont, in, in, 125), MIVO_E_BADARGS);
    // The largest size_t must be refused too, as multiplying it by the length of a pair would wrap
    // round to a small number.
    EXPECT_EQ(mivo_IoSetDI(kCont, in, nullptr, static_cast<size_t>(-1)), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_IoSetDI(kCont, nullptr, nullptr, 1), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_IoSetDO(16, in, nullptr, 1), MIVO_E_BADARGS);
    // The one record is the send of 124 bytes; the four refusals added none.
    EXPECT_EQ(sim.records(mivosim::Channel::CmdRo).size(), 1u);
}

TEST_F(Signals, DedicatedSignalMasksAreReadIntoTheirBytes)
{
    edit([](mivosim::ModelState& s) {
        s.ddDi[0] = 3;
        s.ddDi[31] = 0x80;
        s.ddDo[0] = 1;
        s.ddDo[9] = 0x42;
    });
    char di[32], dout[32];
    memset(di, 0x11, sizeof di);
    memset(dout, 0x11, sizeof dout);
    ASSERT_EQ(mivo_IoGetDDSig(kCont, di, dout), 0);
    EXPECT_EQ(lastCommand(), "ddsig");
    EXPECT_EQ(di[0], 3);
    EXPECT_EQ(static_cast<unsigned char>(di[31]), 0x80);
    EXPECT_EQ(dout[0], 1);
    EXPECT_EQ(dout[9], 0x42);
    EXPECT_EQ(di[1], 0);

    // One group fills bytes 0..3 of each mask; the rest stays.
    memset(di, 0x11, sizeof di);
    memset(dout, 0x11, sizeof dout);
    sim.onNextCommand("ddsig").answer("&DDSIG=1 3,0,0,0 1,0,0,0&");
    ASSERT_EQ(mivo_IoGetDDSig(kCont, di, dout), 0);
    EXPECT_EQ(di[0], 3);
    EXPECT_EQ(dout[0], 1);
    EXPECT_EQ(di[1], 0);
    EXPECT_EQ(di[4], 0x11);
    EXPECT_EQ(dout[4], 0x11);
}

TEST_F(Signals, MalformedMaskAnswersAreRefused)
{
    char di[32 + 4], dout[32 + 4];
    struct Case {
        const char* answer;
        int result;
    } cases[] = {
        {"&DDSIG 1 3,0,0,0 1,0,0,0&", MIVO_E_INTERNAL},  // no '='
        {"&DDSIG=1&", MIVO_E_INTERNAL},                  // no blank after the count
        {"&DDSIG=x 1,1,1,1 1,1,1,1&", MIVO_E_INTERNAL},  // no count
    };
    for (const Case& c : cases) {
        sim.onNextCommand("ddsig").answer(c.answer);
        EXPECT_EQ(mivo_IoGetDDSig(kCont, di, dout), c.result) << c.answer;
    }

    // More groups than the masks hold: the ninth is not read.
    std::string nine = "&DDSIG=9";
    for (int g = 0; g < 9; ++g)
        nine += " 7,7,7,7 9,9,9,9";
    sim.onNextCommand("ddsig").answer(nine + "&");
    memset(di, 0, sizeof di);
    memset(dout, 0, sizeof dout);
    ASSERT_EQ(mivo_IoGetDDSig(kCont, di, dout), 0);
    EXPECT_EQ(di[31], 7);
    EXPECT_EQ(dout[31], 9);
    EXPECT_EQ(di[32], 0);
    EXPECT_EQ(dout[32], 0);

    // A group with a missing separator ends the reading there.
    sim.onNextCommand("ddsig").answer("&DDSIG=2 1,2,3,4 5,6,7,8 1,2 3,4&");
    memset(di, 0, sizeof di);
    ASSERT_EQ(mivo_IoGetDDSig(kCont, di, dout), 0);
    EXPECT_EQ(di[3], 4);
    EXPECT_EQ(di[4], 0);

    EXPECT_EQ(mivo_IoGetDDSig(kCont, nullptr, dout), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_IoGetDDSig(-1, di, dout), MIVO_E_BADARGS);
}

TEST_F(Signals, UndedicatedSignalsNeedNoListing)
{
    const TMivoDDSig* d = nullptr;
    // 6 and 1001 are valid numbers, so the masks are fetched for each before the call finds the
    // signal undedicated. The output pointer is left as it was.
    EXPECT_EQ(mivo_DDSigInfo(kCont, 6, &d), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_DDSigInfo(kCont, 1001, &d), MIVO_E_BADARGS);
    EXPECT_EQ(d, nullptr);
    // These are the neighbours of the valid ranges, 1 to 256 and 1001 to 1256. They are refused
    // without asking the controller, which keeps the ddsig count at 2.
    const int out_of_range[] = {0, 257, 1000, 1257};
    for (int io : out_of_range)
        EXPECT_EQ(mivo_DDSigInfo(kCont, io, &d), MIVO_E_BADARGS) << io;
    EXPECT_EQ(mivo_DDSigInfo(16, 1, &d), MIVO_E_BADARGS);
    EXPECT_EQ(sim.commandCount("ddsig"), 2u);
}

TEST_F(Signals, RobotErrorCodeIsReadPerRobot)
{
    edit([](mivosim::ModelState& s) {
        s.robots.resize(2);
        s.robots[1].errorCode = -20005;
    });
    int code = 1;
    ASSERT_EQ(mivo_GetErrorInfo(kCont, 1, &code), 0);
    EXPECT_EQ(lastCommand(), "err 1");
    EXPECT_EQ(code, -20005);

    sim.onNextCommand("err 9").answer("&ERR=5&");
    code = 1;
    EXPECT_EQ(mivo_GetErrorInfo(kCont, 9, &code), MIVO_E_INTERNAL);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(mivo_GetErrorInfo(kCont, 0, nullptr), 0);
    EXPECT_EQ(mivo_GetErrorInfo(16, 0, &code), MIVO_E_BADARGS);
    EXPECT_EQ(sim.commandCount("err 0"), 0u);
}

TEST_F(Signals, ErrorListFillsCodesAndMessages)
{
    edit([](mivosim::ModelState& s) {
        s.errors = {{-20005, "Overload"}, {-30001, "Joint 2 over limit"}};
    });
    TMivoErrorList l;
    memset(&l, 0x5A, sizeof l);
    ASSERT_EQ(mivo_GetCurErrorList(kCont, &l), 0);
    EXPECT_EQ(lastCommand(), "errlist");
    EXPECT_EQ(l.error_num, 2);
    EXPECT_EQ(l.error_code[0], -20005);
    EXPECT_STREQ(l.error_msg[0], "Overload");
    EXPECT_EQ(l.error_code[1], -30001);
    EXPECT_STREQ(l.error_msg[1], "Joint 2 over limit");
    EXPECT_EQ(l.error_code[2], 0);

    edit([](mivosim::ModelState& s) { s.errors.clear(); });
    memset(&l, 0x5A, sizeof l);
    ASSERT_EQ(mivo_GetCurErrorList(kCont, &l), 0);
    TMivoErrorList zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&l, &zero, sizeof l), 0);
    EXPECT_EQ(mivo_GetCurErrorList(kCont, nullptr), MIVO_E_BADARGS);
}

// A message is the segment's text after its first 11 characters without its
// last, whatever those characters are; a short segment gives an empty message.
TEST_F(Signals, ErrorListMessagesAreCutOutOfTheirSegments)
{
    struct Case {
        std::string segment;
        std::string msg;
    } cases[] = {
        {"ERROR_MSG=[Overload]", "Overload"},
        {"ERROR_MSG=(Overload)", "Overload"},
        {"ERROR_MSG:[Overload]", "Overload"},
        {"ERROR_MSG=[x", ""},
        {"ERROR_MSG=[", ""},
        {"ERROR_MSG", ""},
        {"ERROR_MSG=[" + std::string(200, 'm') + "]", std::string(159, 'm')},
        // Longer than a segment holds: cut like any long message, the list kept.
        {"ERROR_MSG=[" + std::string(300, 'l') + "]", std::string(159, 'l')},
    };
    for (const Case& c : cases) {
        sim.onNextCommand("errlist").answer("$ERROR_CODE=[-7]$$" + c.segment + "$$ERROR_CODE=[3]$");
        TMivoErrorList l;
        memset(&l, 0x5A, sizeof l);
        ASSERT_EQ(mivo_GetCurErrorList(kCont, &l), 0) << c.segment;
        EXPECT_EQ(l.error_num, 1) << c.segment;
        EXPECT_EQ(l.error_code[0], -7) << c.segment;
        EXPECT_EQ(std::string(l.error_msg[0]), c.msg) << c.segment;
        EXPECT_EQ(l.error_code[1], 3) << c.segment;  // the next entry's code
    }
}

TEST_F(Signals, ErrorListKeepsTenEntries)
{
    std::string text;
    for (int k = 0; k < 12; ++k)
        text += "$ERROR_CODE=[" + std::to_string(k) + "]$$ERROR_MSG=[e" + std::to_string(k) + "]$";
    ASSERT_LT(text.size(), 1000u);
    sim.onNextCommand("errlist").answer(text);
    TMivoErrorList l;
    ASSERT_EQ(mivo_GetCurErrorList(kCont, &l), 0);
    EXPECT_EQ(l.error_num, 10);
    EXPECT_EQ(l.error_code[0], 0);
    EXPECT_EQ(l.error_code[9], 9);
    EXPECT_STREQ(l.error_msg[9], "e9");
}

}  // namespace
