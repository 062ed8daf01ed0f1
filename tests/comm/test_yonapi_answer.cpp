// The answer grammar and the "arm" / "rtc" parsers on answer texts.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "comm/yonapi_answer_internal.h"
#include "kine/am_commn_internal.h"
#include "mivosys.h"
#include "vocab_sim.h"

namespace
{

// Zero means match, and only the length of the shorter string is compared: "CYCLE=3" matches "CYC"
// on three characters, and an empty text matches whatever it meets. The parsers inherit this, so
// an empty or shortened segment passes for a tag and then fails when its value is scanned.
TEST(AnswerGrammar, IsTagIsATwoWayPrefixTest)
{
    EXPECT_EQ(is_tag("ARM_NUM=2", "ARM_NUM"), 0);
    EXPECT_EQ(is_tag("CYCLE=3", "CYC"), 0);
    EXPECT_EQ(is_tag("CYC", "CYCLE"), 0);
    EXPECT_EQ(is_tag("", "ANY"), 0);
    EXPECT_EQ(is_tag("AXES[0]=6", "ARM_NUM"), 1);
    EXPECT_EQ(is_tag("X=1", "ARM_NUM"), 1);
}

// The cursor must stand on an opening delimiter; otherwise it comes back unchanged and seg is not
// written. On success it comes back on the closing one: text + 1 opens "A=1", which closes at text
// + 5, so the next segment opens at text + 6. The end of the string closes a segment too, here at
// text + 10.
TEST(AnswerGrammar, SegmentStopsAtNextDelimiterOrEnd)
{
    char seg[YONAPI_SEG_MAX + 1] = "untouched";
    const char* text = "x&A=1&&B=2";
    EXPECT_EQ(get_one_segment(text, seg), text);
    EXPECT_STREQ(seg, "untouched");
    EXPECT_EQ(get_one_segment(text + 1, seg), text + 5);
    EXPECT_STREQ(seg, "A=1");
    EXPECT_EQ(get_one_segment(text + 6, seg), text + 10);
    EXPECT_STREQ(seg, "B=2");
    const char* err = "$ERROR_CODE=[1]$";
    EXPECT_EQ(get_one_segment_by_delim(err, seg, '$'), err + 15);
    EXPECT_STREQ(seg, "ERROR_CODE=[1]");
}

TEST(AnswerGrammar, SegmentCopyIsBoundedButCursorReachesDelimiter)
{
    std::string text = "&" + std::string(400, 'Q') + "&";
    char seg[YONAPI_SEG_MAX + 1 + 8];
    // A non-zero filler, so the strlen below can only stop at a terminator that the copy wrote.
    memset(seg, 0x5A, sizeof seg);
    EXPECT_EQ(get_one_segment(text.c_str(), seg), text.c_str() + 401);
    EXPECT_EQ(strlen(seg), size_t(YONAPI_SEG_MAX));
    EXPECT_EQ(seg[YONAPI_SEG_MAX + 1], 0x5A);
}

// Each segment has its own opening and closing delimiter, hence the doubled ones between them. A
// JOINT value is kind, lower limit, upper limit.
const char kFullArm[] =
    "&ARM_NUM=1&&CODE[0]=11&&NAME[0]=ROBOT1&&AXES[0]=6&&JOINT[0][0]=0,-3.14,3.14&"
    "&JOINT[0][2]=255,0,1500&&LINK[0]=100,200,300,400,500,600&";

TEST(ArmParser, FullAnswerFillsTheRecordWithALinearAxis)
{
    TMivoArmInfo info;
    // The zero checks on unused links and on robots 1 to 7 hold only if the parser clears this
    // filler first.
    memset(&info, 0x77, sizeof info);
    ASSERT_EQ(unpack_arminfo(kFullArm, &info, 0), 0);
    EXPECT_EQ(info.arm_num, 1);
    const TMivoArmInfoEnt& e = info.arm[0];
    EXPECT_EQ(e.code, 11);
    EXPECT_STREQ(e.name, "ROBOT1");
    for (int k = 6; k < 26; ++k)
        EXPECT_EQ(e.name[k], 0) << k;
    EXPECT_EQ(e.axes, 6);
    EXPECT_EQ(e.kind[0], 0);
    EXPECT_FLOAT_EQ(e.limit_m[0], -3.14f);
    EXPECT_FLOAT_EQ(e.limit_p[0], 3.14f);
    // 255 lands in a plain char, which reads as -1 where char is signed; the cast makes the
    // comparison hold either way.
    EXPECT_EQ(static_cast<unsigned char>(e.kind[2]), 0xFF);
    EXPECT_FLOAT_EQ(e.limit_m[2], 0.0f);
    EXPECT_FLOAT_EQ(e.limit_p[2], 1500.0f);
    for (int k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(e.link[k], 100.0f * (k + 1));
    for (int k = 6; k < 18; ++k)
        EXPECT_EQ(e.link[k], 0.0f);
    TMivoArmInfoEnt zero;
    memset(&zero, 0, sizeof zero);
    for (int r = 1; r < 8; ++r)
        EXPECT_EQ(memcmp(&info.arm[r], &zero, sizeof zero), 0) << r;
}

TEST(ArmParser, TwentySixCharacterNameFillsFieldWithoutNul)
{
    TMivoArmInfo info;
    const std::string name(26, 'N');
    ASSERT_EQ(unpack_arminfo(("&NAME[3]=" + name + "&").c_str(), &info, 0), 0);
    // With all 26 bytes used there is no terminator, so the name has to be read by length.
    EXPECT_EQ(std::string(info.arm[3].name, 26), name);
    EXPECT_EQ(info.arm[3].axes, 0);  // the byte after the name is untouched
}

// A longer token is no name this record can hold: the answer is refused
// rather than a cut name stored, also for a robot index the record ignores.
TEST(ArmParser, NameLongerThanTheFieldRefusesTheAnswer)
{
    // Index 3 is inside the record and 9 outside; both give the same error, so an index that would
    // be ignored does not excuse the length.
    for (const char* idx : {"3", "9"}) {
        TMivoArmInfo info;
        const std::string text =
            "&NAME[0]=OK&&NAME[" + std::string(idx) + "]=" + std::string(27, 'N') + "&&AXES[0]=6&";
        EXPECT_EQ(unpack_arminfo(text.c_str(), &info, 0), MIVO_E_INTERNAL) << idx;
        EXPECT_STREQ(info.arm[0].name, "OK");
        EXPECT_EQ(info.arm[3].name[0], 0);
        EXPECT_EQ(info.arm[0].axes, 0);  // the parse ended at the name
    }
    // A blank ends the token: what follows it is not part of the name.
    TMivoArmInfo info;
    const std::string name(26, 'N');
    ASSERT_EQ(unpack_arminfo(("&NAME[3]=" + name + " rest&").c_str(), &info, 0), 0);
    EXPECT_EQ(std::string(info.arm[3].name, 26), name);
}

TEST(ArmParser, IndicesOutsideTheRecordAreIgnored)
{
    TMivoArmInfo info;
    // Robots run from 0 to 7 and joints from 0 to 17. A segment with an index outside these still
    // counts as parsed, so the result is 0.
    ASSERT_EQ(unpack_arminfo("&ARM_NUM=9&&CODE[8]=5&&CODE[-1]=5&&NAME[8]=X&&AXES[100]=6&"
                             "&JOINT[0][18]=1,2,3&&JOINT[8][0]=1,2,3&&JOINT[0][-1]=1,2,3&"
                             "&LINK[8]=1,2,3,4,5,6&&SW[8]=1&&SW[-3]=1&",
                             &info, 0),
              0);
    EXPECT_EQ(info.arm_num, 9);  // reported as sent; the consumers refuse it
    TMivoArmInfo zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(info.arm, zero.arm, sizeof zero.arm), 0);
}

struct BadArm {
    const char* text;
    const char* why;
};

TEST(ArmParser, ValueThatDoesNotScanFails)
{
    // The last two rest on the prefix match of is_tag: the empty segment and "ARM" pass for a tag
    // and then have no value to scan. An unknown tag such as X=1 would be skipped instead.
    const BadArm cases[] = {
        {"&LINK[0]=100,200,300,400,500&", "five link values"},
        {"&NAME[0]=&", "no name token"},
        {"&ARM_NUM=x&", "number expected"},
        {"&CODE[0]=&", "code missing"},
        {"&JOINT[0][1]=0,1&", "upper limit missing"},
        {"&AXES[0]=6&&&", "stray delimiter opens an empty segment"},
        {"&ARM&", "prefix of a tag"},
    };
    for (const BadArm& c : cases) {
        TMivoArmInfo info;
        EXPECT_EQ(unpack_arminfo(c.text, &info, 0), MIVO_E_INTERNAL) << c.why;
    }
}

// Segments are stored one by one with no rollback: AXES[1] is kept, LINK[1] fails with two of its
// six values, and AXES[2] is not reached. After an error the record may be half filled.
TEST(ArmParser, FailureKeepsWhatWasStoredBefore)
{
    TMivoArmInfo info;
    ASSERT_EQ(unpack_arminfo("&AXES[1]=4&&LINK[1]=1,2&&AXES[2]=5&", &info, 0), MIVO_E_INTERNAL);
    EXPECT_EQ(info.arm[1].axes, 4);
    EXPECT_EQ(info.arm[2].axes, 0);
}

TEST(ArmParser, NoSegmentsGiveAllZeroRecord)
{
    const char* texts[] = {"", "plain text without segments", "&X=1&", "&ARM_NUM=2"};
    for (const char* t : texts) {
        TMivoArmInfo info;
        memset(&info, 0x33, sizeof info);
        ASSERT_EQ(unpack_arminfo(t, &info, 0), 0) << t;
        TMivoArmInfo expect;
        memset(&expect, 0, sizeof expect);
        if (strcmp(t, "&ARM_NUM=2") == 0)
            expect.arm_num = 2;  // the last segment needs no closing delimiter
        EXPECT_EQ(memcmp(&info, &expect, sizeof info), 0) << t;
    }
}

// X is an unknown tag and would be skipped at a normal length, so the error comes from the 302
// characters alone.
TEST(ArmParser, OverlongSegmentRefusesTheAnswer)
{
    TMivoArmInfo info;
    const std::string text = "&X=" + std::string(300, '1') + "&&ARM_NUM=1&";
    EXPECT_EQ(unpack_arminfo(text.c_str(), &info, 0), MIVO_E_INTERNAL);
}

struct RtcCase {
    const char* text;
    int result;
    short cyc, buf, interpolation;
};

TEST(RtcParser, TagsDefaultsAndPrefixMatch)
{
    // The defaults 4, 1, 1 are written first and segments overwrite them. "CYCLE=2" matches CYC by
    // prefix but does not scan as its value, so cyc stays 4; in the fifth case cyc is already 2
    // when BUF fails. Values are not range-checked, as -7 shows.
    const RtcCase cases[] = {
        {"", 0, 4, 1, 1},
        {"&CYC=2&", 0, 2, 1, 1},
        {"&BUF=3&&INTERPOLATION=0&&CYC=8&", 0, 8, 3, 0},
        {"&CYCLE=2&", MIVO_E_INTERNAL, 4, 1, 1},
        {"&CYC=2&&BUF=x&", MIVO_E_INTERNAL, 2, 1, 1},
        {"&OTHER=5&", 0, 4, 1, 1},
        {"&CYC=-7", 0, -7, 1, 1},
    };
    for (const RtcCase& c : cases) {
        TMivoRtcInfo r;
        memset(&r, 0x55, sizeof r);
        EXPECT_EQ(unpack_rtcinfo(c.text, &r, 0), c.result) << c.text;
        EXPECT_EQ(r.cyc, c.cyc) << c.text;
        EXPECT_EQ(r.buf, c.buf) << c.text;
        EXPECT_EQ(r.interpolation, c.interpolation) << c.text;
    }
}

TEST(ArmParser, SwValuesGoToTheKinematicsTable)
{
    TMivoArmInfo info;
    // The table is global and outlives the call, so old values must not be left to meet the checks
    // below.
    MatArmData[5][2].swdata_jt5mtn = 0;
    MatArmData[5][1].swdata_jt5mtn = 0;
    // The last argument picks the controller's row, the SW index the robot in it. SW[8] is dropped
    // without an error.
    ASSERT_EQ(unpack_arminfo("&SW[2]=7&&SW[8]=3&&ARM_NUM=1&", &info, 5), 0);
    EXPECT_EQ(MatArmData[5][2].swdata_jt5mtn, 7);
    TMivoArmInfo zero;
    memset(&zero, 0, sizeof zero);
    zero.arm_num = 1;
    EXPECT_EQ(memcmp(&info, &zero, sizeof info), 0);  // nothing in the caller's record

    // Stored before a later segment fails; nothing else of other controllers changes.
    EXPECT_EQ(unpack_arminfo("&SW[1]=-1&&ARM_NUM=x&", &info, 5), MIVO_E_INTERNAL);
    EXPECT_EQ(MatArmData[5][1].swdata_jt5mtn, -1);
    // Rows 4 and 6 are not cleared here, so these two checks need them to be zero when the test
    // starts.
    EXPECT_EQ(MatArmData[4][1].swdata_jt5mtn, 0);
    EXPECT_EQ(MatArmData[6][1].swdata_jt5mtn, 0);
    EXPECT_EQ(unpack_arminfo("&SW[1]=&", &info, 5), MIVO_E_INTERNAL);
}

TEST(Parsers, NullTextOrRecordDoNothing)
{
    TMivoArmInfo info;
    // Four bytes of 0x11 read as 0x11111111 in arm_num: without a text the record is not even
    // cleared.
    memset(&info, 0x11, sizeof info);
    EXPECT_EQ(unpack_arminfo(nullptr, &info, 0), 0);
    EXPECT_EQ(info.arm_num, 0x11111111);
    EXPECT_EQ(unpack_arminfo("&ARM_NUM=1&", nullptr, 0), 0);
    EXPECT_EQ(unpack_rtcinfo(nullptr, nullptr, 0), 0);
}

class ArmQueries : public vocabtest::VocabSim
{
};

TEST_F(ArmQueries, ArgumentsAreCheckedBeforeAnythingIsSent)
{
    const int c = vocabtest::kCont;
    TMivoArmInfo info;
    TMivoRtcInfo rtc;
    char name[26];
    float lim[18];
    EXPECT_EQ(mivo_GetArmInfo(-1, &info), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetArmInfo(16, &info), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetArmInfo(c, nullptr), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetRtcInfo(16, &rtc), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetRtcInfo(c, nullptr), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetRobotName(c, 8, name), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetRobotName(c, 0, nullptr), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetJointKind(c, -1, name), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetLimitM(c, 8, lim), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetLimitP(c, 0, nullptr), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetLimitP(16, 0, lim), MIVO_E_BADARGS);  // from mivo_GetArmInfo
    // One answered query: once it is recorded, nothing sent before it can
    // still be on its way, and it is the only request.
    EXPECT_EQ(mivo_GetRtcInfo(c, &rtc), 0);
    ASSERT_TRUE(sim.waitForCommand("rtc"));
    size_t requests = 0;
    // Adds one for each record with its decoded flag set; a request from a refused call would
    // raise the sum above the single rtc.
    for (const mivosim::Record& r : sim.records(mivosim::Channel::CmdRo))
        requests += r.decoded;
    EXPECT_EQ(requests, 1u);
}

}  // namespace
