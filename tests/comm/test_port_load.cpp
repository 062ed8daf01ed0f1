#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "comm/port_load_internal.h"
#include "comm/socklib_internal.h"
#include "support/testutil.h"

namespace
{

// Mode "w" truncates, so a second call with the same name replaces the table. A failed ASSERT here
// leaves only this helper; the calling test runs on.
void write_file(const char* name, const std::string& text)
{
    FILE* f = fopen(name, "w");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
}

struct Ports {
    int aux, rw, ro, rtro, rtwo, telnet, sync;
    bool operator==(const Ports& o) const
    {
        return aux == o.aux && rw == o.rw && ro == o.ro && rtro == o.rtro && rtwo == o.rtwo &&
               telnet == o.telnet && sync == o.sync;
    }
};

// The initializer is positional and must follow the member order of Ports. A swapped pair would
// still compile, since all members are int, and would compare the wrong ports.
Ports ports_of(int n)
{
    return {AUXAPI_PORT[n],   YONAPI_RW_PORT[n], YONAPI_RO_PORT[n], RTAPI_RO_PORT[n],
            RTAPI_WO_PORT[n], TELNET_PORT[n],    SYNC_PORT[n]};
}

// Controller 0 gets definition 0 and the rest definition 1: ref_lines(3) gives the lines "#0 0",
// "#1 1" and "#2 1".
std::string ref_lines(int upto)
{
    std::string s;
    for (int n = 0; n < upto; ++n)
        s += "#" + std::to_string(n) + " " + (n == 0 ? "0" : "1") + "\n";
    return s;
}

class PortLoad : public ::testing::Test
{
protected:
    mivotest::ScopedWorkDir dir;
    Ports before[MIVO_MAX_CONTROLLER];
    void SetUp() override
    {
        for (int n = 0; n < MIVO_MAX_CONTROLLER; ++n)
            before[n] = ports_of(n);
    }
    void expect_unchanged(int from = 0)
    {
        for (int n = from; n < MIVO_MAX_CONTROLLER; ++n)
            EXPECT_TRUE(ports_of(n) == before[n]) << "controller " << n;
    }
};

}  // namespace

TEST_F(PortLoad, NoFilesLeavesPortsUnchanged)
{
    testing::internal::CaptureStdout();
    // A null directory means the tables are looked up by bare name. With neither present the load
    // fails silently, unlike the case of a missing port_def.tbl alone.
    EXPECT_FALSE(loadPortTbl(nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    expect_unchanged();
}

TEST_F(PortLoad, FullTablesSetEveryController)
{
    write_file("port_ref.tbl", "; controller to definition\n" + ref_lines(16));
    write_file("port_def.tbl",
               "; ports\n"
               "aux=7100 udp=[7101,7102] eth=[7103,7104] telnet=7123 sync=7105\n"
               "aux=8100 udp=[8101,8102] eth=[8103,8104] telnet=23 sync=8105\n");
    ASSERT_TRUE(loadPortTbl(nullptr));
    // The pairs map in order: udp=[7101,7102] gives rw and ro, eth=[7103,7104] gives rtro and
    // rtwo.
    EXPECT_TRUE(ports_of(0) == (Ports{7100, 7101, 7102, 7103, 7104, 7123, 7105}));
    for (int n = 1; n < MIVO_MAX_CONTROLLER; ++n)
        EXPECT_TRUE(ports_of(n) == (Ports{8100, 8101, 8102, 8103, 8104, 23, 8105})) << n;
}

TEST_F(PortLoad, MissingControllerReportsAndChangesNothing)
{
    // Lines for 0 to 14 leave controller 15 without a reference. The definitions are valid, so
    // unchanged ports show that nothing is applied before the gap is found.
    write_file("port_ref.tbl", ref_lines(15));
    write_file("port_def.tbl", "aux=7100\naux=7200\n");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(loadPortTbl(nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "port_load::loadPortTbl - bad ctrl no(15)\n");
    expect_unchanged();
}

TEST_F(PortLoad, MissingDefinitionFileIsReportedAndChangesNothing)
{
    write_file("port_ref.tbl", ref_lines(16));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(loadPortTbl(nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "port_load::loadPortTbl - port_def.tbl read error!!\n");
    expect_unchanged();
}

TEST(PortLoadRef, ReferenceLineIsFoundUnlessCommentedOrMalformed)
{
    struct Case {
        const char* line;
        int ctrl;
        bool found;
    } cases[] = {
        {"#12 3", 12, true}, {"#12 3", 1, false}, {";#3 0", 3, false}, {"#3 0 ;x", 3, true},
        {"x#5 1", 5, true},  {"#", 0, false},     {"ab", 0, false},    {"#9", 9, true},
        {"#1", 1, true},     {"#", -35, false},
    };
    for (const Case& c : cases) {
        vStr lines{c.line};
        std::string rec;
        EXPECT_EQ(getRefRec(c.ctrl, lines, rec), c.found) << c.line << " / " << c.ctrl;
        if (c.found) {
            EXPECT_EQ(rec, c.line);
        }
    }
}

TEST(PortLoadDef, CommentsSkippedEmptyLinesCount)
{
    // Definition numbers count lines that are not comments, and an empty line takes a number: 0 is
    // "", 1 is "aux=1", 2 is "aux=2", and 3 does not exist.
    vStr lines{"; comment", "", "aux=1", "; again", "aux=2"};
    std::string rec;
    ASSERT_TRUE(getDefRec(0, lines, rec));
    EXPECT_EQ(rec, "");
    ASSERT_TRUE(getDefRec(1, lines, rec));
    EXPECT_EQ(rec, "aux=1");
    ASSERT_TRUE(getDefRec(2, lines, rec));
    EXPECT_EQ(rec, "aux=2");
    EXPECT_FALSE(getDefRec(3, lines, rec));
}

TEST(PortLoadDiv, SplitSkipsEmptyTokensAndAppendsTheRest)
{
    vStr toks{"keep"};
    EXPECT_EQ(divString(chLineSep, "  aux=1\t:udp=[1,2];;x\r\n", toks), 3);
    EXPECT_EQ(toks, (vStr{"keep", "aux=1", "udp=[1,2]", "x"}));
    vStr none;
    EXPECT_EQ(divString(chLineSep, " ;: ", none), 0);
}

TEST_F(PortLoad, LaterControllerKeepsUnlistedPorts)
{
    write_file("port_ref.tbl",
               "#0 0\n#1 0\n#2 1\n#3 0\n#4 0\n#5 0\n#6 0\n#7 0\n#8 0\n#9 0\n"
               "#10 0\n#11 0\n#12 0\n#13 0\n#14 0\n#15 0\n");
    write_file("port_def.tbl",
               "aux=8100 udp=[8101,8102] eth=[8103,8104] telnet=23 sync=8105\n"
               "aux=30\n");
    ASSERT_TRUE(loadPortTbl(nullptr));
    Ports want = before[2];
    want.aux = 30;
    EXPECT_TRUE(ports_of(2) == want);
}

TEST_F(PortLoad, BadValuesFailAfterEarlierTokens)
{
    struct Case {
        const char* def_line;
        const char* message;
    } cases[] = {
        {"aux=9000 udp=[9101]",
         "port_load::setPortDefInfo - udp div string count error\n"
         "port_load::loadPortTbl - port_no setting error!!\n"},
        {"aux=9000 eth=9",
         "port_load::setPortDefInfo - eth div string count error\n"
         "port_load::loadPortTbl - port_no setting error!!\n"},
        {"aux=9000 sync=70000", "port_load::loadPortTbl - port_no setting error!!\n"},
        {"aux=9000 telnet=0", "port_load::loadPortTbl - port_no setting error!!\n"},
    };
    write_file("port_ref.tbl", ref_lines(16));
    for (const Case& c : cases) {
        AUXAPI_PORT[0] = before[0].aux;
        write_file("port_def.tbl", std::string(c.def_line) + "\n");
        testing::internal::CaptureStdout();
        EXPECT_FALSE(loadPortTbl(nullptr)) << c.def_line;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.def_line;
        EXPECT_EQ(AUXAPI_PORT[0], 9000) << "tokens before the bad one are applied";
        EXPECT_EQ(SYNC_PORT[0], before[0].sync);
        EXPECT_EQ(TELNET_PORT[0], before[0].telnet);
    }
}

TEST_F(PortLoad, DefinitionNumberWithoutItsLineFailsTheLoad)
{
    write_file("port_ref.tbl", ref_lines(16));  // controllers 1..15 use definition 1
    write_file("port_def.tbl", "aux=9000\n");   // one line, then the empty one: 1 is ""
    ASSERT_TRUE(loadPortTbl(nullptr));
    write_file("port_def.tbl", "aux=9000");  // no final line feed: only definition 0
    testing::internal::CaptureStdout();
    EXPECT_FALSE(loadPortTbl(nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "port_load::loadPortTbl - bad tbl no\n");
}

TEST_F(PortLoad, TablesAreReadFromTheGivenDirectoryAndLongPathsRefused)
{
    ASSERT_EQ(mkdir("tables", 0700), 0);
    write_file("tables/port_ref.tbl", ref_lines(16));
    write_file("tables/port_def.tbl", "aux=6100\naux=6200\n");
    char dirname[] = "tables";
    ASSERT_TRUE(loadPortTbl(dirname));
    EXPECT_EQ(AUXAPI_PORT[0], 6100);
    EXPECT_EQ(AUXAPI_PORT[15], 6200);
    std::string longpath(243, 'a');
    EXPECT_FALSE(loadPortTbl(&longpath[0]));
}
