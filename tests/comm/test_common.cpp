#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "comm/comm_util_internal.h"
#include "mivo.h"

TEST(ConvertErrorCode, CodesMapToTheirClassLetterAndNumber)
{
    struct Case {
        int in;
        int out;
        const char* level;  // nullptr: left untouched
    } cases[] = {
        {-10000, 0, "P"},        {-19999, 9999, "P"},       {-20005, 5, "W"},
        {-29999, 9999, "W"},     {-30000, 0, "E"},          {-39999, 9999, "E"},
        {-40000, 0, "D"},        {-49999, 9999, "D"},       {-1, 1, "E"},
        {-8192, -8192, nullptr}, {-50000, -50000, nullptr}, {-9999, -9999, nullptr},
        {0, 0, nullptr},         {5, 5, nullptr},
    };
    for (const Case& c : cases) {
        int code = c.in;
        char level[4] = {'x', 'y', 'z', 'w'};
        EXPECT_EQ(mivo_ConvertErrorCode(&code, level), 0) << c.in;
        EXPECT_EQ(code, c.out) << c.in;
        if (c.level) {
            EXPECT_STREQ(level, c.level) << c.in;
        } else {
            EXPECT_EQ(memcmp(level, "xyzw", 4), 0) << c.in;
        }
    }
}

TEST(ConvertErrorCode, NullPointersAreRefused)
{
    int code = -30000;
    char level[2];
    EXPECT_EQ(mivo_ConvertErrorCode(nullptr, level), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_ConvertErrorCode(&code, nullptr), MIVO_E_BADARGS);
    EXPECT_EQ(code, -30000);
}

TEST(Version, TextIsPaddedWithNulsAndCutToShortBuffers)
{
    char full[128];
    memset(full, 'x', sizeof full);
    ASSERT_EQ(mivo_GetMivoVersion(full, sizeof full), 0);
    const std::string text(full);
#if defined(__arm__)
    const std::string name = "MIVO Linux-armel DEV 2.7.2 ";
#else
    const std::string name = "MIVO Linux-i386 DEV 2.7.2 ";
#endif
    ASSERT_EQ(text.compare(0, name.size(), name), 0) << text;
    // " yyyy/mm/dd hh:mm" after the name part.
    ASSERT_EQ(text.size(), name.size() + 16) << text;
    EXPECT_EQ(text[name.size() + 4], '/');
    EXPECT_EQ(text[name.size() + 7], '/');
    EXPECT_EQ(text[name.size() + 13], ':');
    for (size_t i = text.size(); i < sizeof full; ++i)
        ASSERT_EQ(full[i], '\0') << "padding at " << i;

    const int len = static_cast<int>(text.size());
    char exact[64];
    memset(exact, 'x', sizeof exact);
    ASSERT_EQ(mivo_GetMivoVersion(exact, len), 0);
    EXPECT_EQ(memcmp(exact, text.data(), len), 0);
    EXPECT_EQ(exact[len], 'x') << "no NUL when the text fills the buffer";

    char plus_one[64];
    memset(plus_one, 'x', sizeof plus_one);
    ASSERT_EQ(mivo_GetMivoVersion(plus_one, len + 1), 0);
    EXPECT_STREQ(plus_one, text.c_str());

    char ten[16];
    memset(ten, 'x', sizeof ten);
    ASSERT_EQ(mivo_GetMivoVersion(ten, 10), 0);
    EXPECT_EQ(memcmp(ten, "MIVO Linux", 10), 0);
    EXPECT_EQ(ten[10], 'x');

    char none = 'x';
    EXPECT_EQ(mivo_GetMivoVersion(&none, 0), 0);
    EXPECT_EQ(none, 'x');
}

TEST(Version, BadArgumentsAreRefused)
{
    char buf[8];
    EXPECT_EQ(mivo_GetMivoVersion(nullptr, 8), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetMivoVersion(buf, -1), MIVO_E_BADARGS);
}

TEST(NotSupport, AlwaysReturnsNotSupported)
{
    EXPECT_EQ(mivo_NotSupport(), MIVO_E_NOTSUPPORT);
    EXPECT_EQ(mivo_NotSupport(), -4098);
}

// A paced poll loop keeps the whole wait it counts: its deadlines lie a fixed
// step apart from its start (also across a second boundary, which 120 steps
// of 10 ms always cross), so work that overran one step never ends the loop
// early. That the overshoot does not add up is measured by bench_open_close.
TEST(Pacer, StepsEndNoEarlierThanTheirDeadlines)
{
    const int64_t start = commutil::now_us();
    commutil::Pacer pace(10);
    commutil::sleep_ms(25);  // work that runs past two deadlines
    for (int i = 1; i <= 120; ++i) {
        pace.sleep();
        ASSERT_GE(commutil::now_us() - start, i * 10000LL) << "step " << i;
    }
}
