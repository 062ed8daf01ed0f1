// State queries against the simulated controller: command texts, parsers,
// "empty" answers and malformed answers.
#include <string.h>

#include <string>

#include "vocab_sim.h"

namespace
{

using vocabtest::kCont;
using vocabtest::VocabSim;

// Checks the state queries and the panel and conveyor setters: which command text goes out, how
// the tagged answer is parsed, and what the caller's record holds afterwards. Several tests turn
// on that last point. A transport failure or an answer without data leaves the record as it was,
// while a malformed answer to most record queries clears it; the current-stepper query keeps it
// even then. SetUp puts three robots in the model, and tests edit them or plant a single reply
// before calling.
class StateQueries : public VocabSim
{
protected:
    void SetUp() override
    {
        VocabSim::SetUp();
        edit([](mivosim::ModelState& s) {
            // The tests address robots up to index 2, so three must exist before they edit the
            // model.
            for (int r = 0; r < 3; ++r)
                s.robots.push_back(mivosim::sixAxisRobot("ROBOT" + std::to_string(r), r + 1));
        });
    }
};

// Compares raw bytes, padding included, so it holds for a record cleared as a whole. A float of
// -0.0 would count as not zero. T must be a plain record for which memset and memcmp are valid.
template <class T>
bool all_zero(const T& rec)
{
    T zero;
    memset(&zero, 0, sizeof zero);
    return memcmp(&rec, &zero, sizeof rec) == 0;
}

TEST_F(StateQueries, MotionRecordFromTheModelWithHexEncoderValues)
{
    edit([](mivosim::ModelState& s) {
        mivosim::ModelRobot& r = s.robots[2];
        for (int k = 0; k < 6; ++k) {
            r.ang[k] = 0.5f * k;
            // Negative values test the sign: -200 travels as the 32-bit pattern ffffff38 and must
            // not come back as a large positive number.
            r.enc[k] = -200 + k;
            r.vel[k] = 1.25f;
            r.angRef[k] = -0.5f * k;
            r.velRef[k] = 1000 * k;
            r.curRef[k] = 2.5f;
        }
    });
    TMivoMotionInfo m;
    memset(&m, 0x5A, sizeof m);
    ASSERT_EQ(mivo_GetCurMotionInfo(kCont, 2, &m), 0);
    EXPECT_EQ(lastCommand(), "curmtn 2");
    for (int k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ(m.ang[k], 0.5f * k);
        EXPECT_EQ(m.enc[k], -200 + k);
        EXPECT_FLOAT_EQ(m.vel[k], 1.25f);
        EXPECT_FLOAT_EQ(m.ang_ref[k], -0.5f * k);
        EXPECT_EQ(m.vel_ref[k], 1000 * k);
        EXPECT_FLOAT_EQ(m.cur_ref[k], 2.5f);
    }
    // The model's robot has six axes; the remaining places up to 18 must be cleared over the fill
    // pattern.
    for (int k = 6; k < 18; ++k) {
        EXPECT_EQ(m.ang[k], 0.0f);
        EXPECT_EQ(m.enc[k], 0);
    }
}

TEST_F(StateQueries, MotionCommandTextsAndDataTypeClamp)
{
    TMivoMotionInfo m;
    ASSERT_EQ(mivo_GetMotionInfo(kCont, 1, &m), 0);
    EXPECT_EQ(lastCommand(), "mtn 1");
    // Each pair is the type passed and the type expected in the text. Values outside 0 to 5 are
    // moved to the nearer end, so 9 is sent as 5 and -3 as 0.
    const int types[][2] = {{9, 5}, {-3, 0}, {3, 3}, {5, 5}, {0, 0}};
    for (const auto& t : types) {
        ASSERT_EQ(mivo_GetMotionInfoEx(kCont, 0, &m, t[0]), 0);
        EXPECT_EQ(lastCommand(), "mtnex 0 " + std::to_string(t[1])) << t[0];
    }
}

// One row of the parsing table; the reason is printed when its check fails, to tell the rows
// apart.
struct MotionAnswer {
    const char* answer;
    int result;
    const char* why;
};

TEST_F(StateQueries, MotionListMustHoldExactlyTheAnnouncedValues)
{
    const MotionAnswer cases[] = {
        {"&ACTJA[3]=1.0 2.0 3.0 &", 0, "three values, each ended by a blank"},
        {"&ACTJA[3]=1.0 2.0 &", MIVO_E_INTERNAL, "one value short"},
        {"&ACTJA[3]=1.0 2.0 3.0&", MIVO_E_INTERNAL, "last value without its blank"},
        {"&ACTJA[2]=1.0 2.0 3.0 &", MIVO_E_INTERNAL, "more values than announced"},
        {"&ACTJA=1.0 &", MIVO_E_INTERNAL, "no count"},
        {"&ACTJA[1]1.0 &", MIVO_E_INTERNAL, "no '='"},
        {"&ACTJA[1]=x &", MIVO_E_INTERNAL, "value that does not read"},
        {"&ACTJA[19]=1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 &", MIVO_E_INTERNAL, "beyond 18 axes"},
        {"&ACTJA[1]=1.00000000000000000000000000000000 &", MIVO_E_INTERNAL, "overlong value"},
        {"&ACTENC[1]=ffffff38 &&X=1&", 0, "hex pattern, unknown tag ignored"},
        {"&ACTENC[1]=ffffff38 &&&", MIVO_E_INTERNAL, "stray delimiter"},
    };
    for (const MotionAnswer& c : cases) {
        sim.onNextCommand("mtn 0").answer(c.answer);
        TMivoMotionInfo m;
        memset(&m, 0x5A, sizeof m);
        ASSERT_EQ(mivo_GetMotionInfo(kCont, 0, &m), c.result) << c.why;
        if (c.result != 0) {
            EXPECT_TRUE(all_zero(m)) << c.why;
        } else if (strstr(c.answer, "ACTJA")) {
            EXPECT_FLOAT_EQ(m.ang[0], 1.0f);
            EXPECT_FLOAT_EQ(m.ang[2], 3.0f);
            EXPECT_EQ(m.ang[3], 0.0f);
        } else {
            EXPECT_EQ(m.enc[0], -200);
        }
    }
}

TEST_F(StateQueries, EmptyAnswerLeavesTheRecordUntouched)
{
    edit([](mivosim::ModelState& s) {
        // The model now answers that it has no data. This has its own result code and, unlike a
        // malformed answer, must not clear the record.
        s.robots[2].motionEmpty = true;
        s.ioEmpty = true;
    });
    TMivoMotionInfo m;
    memset(&m, 0x5A, sizeof m);
    TMivoMotionInfo before = m;
    EXPECT_EQ(mivo_GetCurMotionInfo(kCont, 2, &m), MIVO_E_NODATA);
    EXPECT_EQ(memcmp(&m, &before, sizeof m), 0);

    TMivoIoInfo io;
    memset(&io, 0x5A, sizeof io);
    TMivoIoInfo io_before = io;
    EXPECT_EQ(mivo_GetIoInfo(kCont, &io), MIVO_E_NODATA);
    EXPECT_EQ(memcmp(&io, &io_before, sizeof io), 0);
}

TEST_F(StateQueries, TransportFailureLeavesTheRecordUntouched)
{
    // With no time allowed and no answer coming, the call fails before there is anything to parse.
    dll_YonApiTmoMsec[kCont] = 0;
    sim.onNextCommand("pnl 0").never();
    TMivoPanelInfo p;
    memset(&p, 0x5A, sizeof p);
    EXPECT_EQ(mivo_GetPanelInfo(kCont, 0, &p), MIVO_E_TIMEOUT);
    EXPECT_EQ(p.error_lamp, 0x5A5A);
}

TEST_F(StateQueries, PanelLampsAnyOrderCutTo16Bits)
{
    // Lamps are found by name, not by place. Those the answer leaves out become 0, which the
    // combined check of the other six confirms.
    sim.onNextCommand("pnl 1").answer("&EMG=-1&&ERROR=-1&");
    TMivoPanelInfo p;
    memset(&p, 0x5A, sizeof p);
    ASSERT_EQ(mivo_GetPanelInfo(kCont, 1, &p), 0);
    EXPECT_EQ(p.error_lamp, -1);
    EXPECT_EQ(p.emergency, -1);
    EXPECT_EQ(p.motor_lamp | p.cycle_lamp | p.repeat_lamp | p.run_lamp | p.trigger_lamp |
                  p.teach_lock_lamp,
              0);

    // 65537 is 0x10001, and its low 16 bits are 1. The error lamp was -1 after the previous call
    // and must be 0 now, so old values do not survive a new answer.
    sim.onNextCommand("pnl 1").answer("&RUN=65537&&TLOCK=-1&");
    ASSERT_EQ(mivo_GetPanelInfo(kCont, 1, &p), 0);
    EXPECT_EQ(p.run_lamp, 1);
    EXPECT_EQ(p.teach_lock_lamp, -1);
    EXPECT_EQ(p.error_lamp, 0);

    // MOTOR reads correctly before CYCLE fails, yet it is cleared with the rest.
    sim.onNextCommand("pnl 1").answer("&MOTOR=-1&&CYCLE=on&");
    EXPECT_EQ(mivo_GetPanelInfo(kCont, 1, &p), MIVO_E_INTERNAL);
    EXPECT_TRUE(all_zero(p));
}

TEST_F(StateQueries, SetPanelTextAndRoundTrip)
{
    TMivoPanelInfo p = {-1, 0, -1, 0, 0, 0, 0, -1};
    ASSERT_EQ(mivo_SetPanelInfo(kCont, 2, &p), 0);
    // The robot number is followed by the eight lamps in the order of the record and a closing 0.
    EXPECT_EQ(lastCommand(), "setpnl 2 -1 0 -1 0 0 0 0 -1 0");
    TMivoPanelInfo q;
    ASSERT_EQ(mivo_GetPanelInfo(kCont, 2, &q), 0);
    EXPECT_EQ(memcmp(&p, &q, sizeof p), 0);
}

TEST_F(StateQueries, SignalImagesAreFilledFromHexAndCutAtTheirSize)
{
    edit([](mivosim::ModelState& s) {
        s.ioDo[0] = 0x0A;
        s.ioDo[63] = 0x80;
        s.ioDi[5] = 0xFF;
        s.internal[1] = 0x11;
    });
    TMivoIoInfo io;
    ASSERT_EQ(mivo_GetCurIoInfo(kCont, &io), 0);
    EXPECT_EQ(lastCommand(), "curio");
    EXPECT_EQ(io.io_do[0], 0x0A);
    EXPECT_EQ(static_cast<unsigned char>(io.io_do[63]), 0x80);
    EXPECT_EQ(static_cast<unsigned char>(io.io_di[5]), 0xFF);
    EXPECT_EQ(io.internal[1], 0x11);

    sim.onNextCommand("io").answer("&DO[2]=0A80&");
    ASSERT_EQ(mivo_GetIoInfo(kCont, &io), 0);
    EXPECT_EQ(io.io_do[0], 0x0A);
    EXPECT_EQ(static_cast<unsigned char>(io.io_do[1]), 0x80);
    EXPECT_EQ(io.io_do[2], 0);

    sim.onNextCommand("io").answer("&DO[100]=" + std::string(140, '7') + "&");
    ASSERT_EQ(mivo_GetIoInfo(kCont, &io), 0);
    EXPECT_EQ(io.io_do[63], 0x77);
    EXPECT_EQ(io.io_di[0], 0);  // nothing beyond the 64 bytes of the image

    const char* bad[] = {"&DO[3]=0A80&", "&DI[1]=0G&", "&INTERNAL[1]01&"};
    for (const char* b : bad) {
        sim.onNextCommand("io").answer(b);
        memset(&io, 0x5A, sizeof io);
        EXPECT_EQ(mivo_GetIoInfo(kCont, &io), MIVO_E_INTERNAL) << b;
        EXPECT_TRUE(all_zero(io)) << b;
    }
}

TEST_F(StateQueries, MonitorSpeedsAreReportedInPercent)
{
    edit([](mivosim::ModelState& s) {
        s.robots[1].monStatus = 7;
        s.robots[1].monSpeed = 0.5f;
        s.robots[1].alwaysSpeed = 0.25f;
        s.robots[1].accuracy = 10;
    });
    TMivoMonInfo m;
    ASSERT_EQ(mivo_GetMonInfo(kCont, 1, &m), 0);
    EXPECT_EQ(lastCommand(), "mon 1");
    EXPECT_EQ(m.robot_status, 7);
    EXPECT_FLOAT_EQ(m.monitor_speed, 50.0f);
    EXPECT_FLOAT_EQ(m.always_speed, 25.0f);
    EXPECT_FLOAT_EQ(m.accuracy, 10.0f);

    sim.onNextCommand("mon 1").answer("&MSPD=0.5&&ACCU&");
    EXPECT_EQ(mivo_GetMonInfo(kCont, 1, &m), MIVO_E_INTERNAL);
    EXPECT_TRUE(all_zero(m));
}

TEST_F(StateQueries, StepperFieldsAndTextBounds)
{
    const std::string long_name(100, 'S');
    // The count of 70000 must arrive whole, as it is not cut to 16 bits like the panel lamps. The
    // program name is cut to 19 characters and a terminator, and the double blank in the step name
    // is kept.
    sim.onNextCommand("stpr 0").answer(
        "&STAT=2&&EXEC=70000&&REST=-3&&PNAME=" + std::string(30, 'P') +
        "&&PRIO=4&&STEP=12&&SNAME=move to  home&");
    TMivoStepperInfo st;
    memset(&st, 0x5A, sizeof st);
    ASSERT_EQ(mivo_GetStprInfo(kCont, 0, &st), 0);
    EXPECT_EQ(st.status, 2);
    EXPECT_EQ(st.exec_count, 70000);
    EXPECT_EQ(st.remain_count, -3);
    EXPECT_EQ(std::string(st.program_name), std::string(19, 'P'));
    EXPECT_EQ(st.priority, 4);
    EXPECT_EQ(st.step_number, 12);
    EXPECT_STREQ(st.step_name, "move to  home");

    sim.onNextCommand("stpr 0").answer("&SNAME=" + long_name + "&");
    ASSERT_EQ(mivo_GetStprInfo(kCont, 0, &st), 0);
    // The step name has a longer field: 79 of the 100 characters fit before the terminator.
    EXPECT_EQ(std::string(st.step_name), std::string(79, 'S'));

    // The text carries the PC program number 2 and not the robot number 0 that is passed with it.
    sim.onNextCommand("pcstpr 2").answer("&EXEC=x&");
    EXPECT_EQ(mivo_GetPcStprInfo(kCont, 0, 2, &st), MIVO_E_INTERNAL);
    EXPECT_TRUE(all_zero(st));
}

TEST_F(StateQueries, CurrentStepperCopiesOnlyItsThreeFields)
{
    edit([](mivosim::ModelState& s) {
        mivosim::ModelStepper& st = s.robots[1].stepper;
        // The status, counts and priority differ from the 1 to 4 preset below, so copying too much
        // would be noticed.
        st = {9, 99, 999, "prog", 5, 17, "step seventeen"};
    });
    TMivoStepperInfo st;
    memset(&st, 0, sizeof st);
    st.status = 1;
    st.exec_count = 2;
    st.remain_count = 3;
    st.priority = 4;
    ASSERT_EQ(mivo_GetCurStprInfo(kCont, 1, &st), 0);
    EXPECT_EQ(lastCommand(), "curstpr 1");
    EXPECT_EQ(st.status, 1);
    EXPECT_EQ(st.exec_count, 2);
    EXPECT_EQ(st.remain_count, 3);
    EXPECT_EQ(st.priority, 4);
    EXPECT_STREQ(st.program_name, "prog");
    EXPECT_EQ(st.step_number, 17);
    EXPECT_STREQ(st.step_name, "step seventeen");

    sim.onNextCommand("curstpr 1").answer("&STEP=x&");
    // The record must be identical after a malformed answer, whereas mivo_GetStprInfo clears it.
    // Callers may therefore keep using the last good values here.
    TMivoStepperInfo before = st;
    EXPECT_EQ(mivo_GetCurStprInfo(kCont, 1, &st), MIVO_E_INTERNAL);
    EXPECT_EQ(memcmp(&st, &before, sizeof st), 0);
}

TEST_F(StateQueries, ProgramInfoSequenceStopsAtFirstFailure)
{
    edit([](mivosim::ModelState& s) {
        s.robots[1].stepper.program = "main";
        for (int pc = 0; pc < 3; ++pc)
            s.pcSteppers[pc].program = "pc" + std::to_string(pc);
    });
    TMivoProgramInfo pi;
    memset(&pi, 0, sizeof pi);
    // The robot's stepper goes to the entry with its own index, and the three PC programs follow
    // in pc[0] to pc[2].
    ASSERT_EQ(mivo_GetProgramInfo(kCont, 1, &pi), 0);
    EXPECT_STREQ(pi.robot[1].program_name, "main");
    EXPECT_STREQ(pi.pc[2].program_name, "pc2");
    EXPECT_EQ(
        sim.commandCount("pcstpr 0") + sim.commandCount("pcstpr 1") + sim.commandCount("pcstpr 2"),
        3u);

    memset(&pi, 0, sizeof pi);
    // The robot is asked first, so its failure ends the sequence before any PC program. The count
    // for "pcstpr 0" stays at the 1 of the earlier call.
    sim.onNextCommand("stpr 1").answer("&STAT=x&");
    EXPECT_EQ(mivo_GetProgramInfo(kCont, 1, &pi), MIVO_E_INTERNAL);
    EXPECT_EQ(pi.pc[0].program_name[0], 0);
    EXPECT_EQ(sim.commandCount("pcstpr 0"), 1u);

    // This variant ends with curstpr, where the other one ends with the PC programs.
    ASSERT_EQ(mivo_GetProgramInfo2(kCont, 1, &pi), 0);
    EXPECT_EQ(lastCommand(), "curstpr 1");
    EXPECT_STREQ(pi.robot[1].program_name, "main");
}

TEST_F(StateQueries, ConveyorSettersRememberWhatWentThrough)
{
    float prev = -1;
    // The previous value is what the library remembers from the last successful call, 0 at first.
    // In the text the number takes ten places with five decimals, so 10.0 has two extra blanks in
    // front; the planted text for 30.0 needs the same spacing.
    ASSERT_EQ(mivo_SetConveyorSpeed(kCont, 1, 10.0f, &prev), 0);
    EXPECT_EQ(lastCommand(), "setconvspd 1   10.00000");
    EXPECT_EQ(prev, 0.0f);
    ASSERT_EQ(mivo_SetConveyorSpeed(kCont, 1, 20.0f, &prev), 0);
    EXPECT_EQ(prev, 10.0f);
    // The previous value may be declined with null, but 25 is remembered all the same, as the call
    // for 40 shows.
    ASSERT_EQ(mivo_SetConveyorSpeed(kCont, 1, 25.0f, nullptr), 0);

    dll_YonApiTmoMsec[kCont] = 0;
    sim.onNextCommand("setconvspd 1   30.00000").never();
    // After a failed send prev is not written, so it still holds 10 from the call for 20, and 30
    // is not remembered.
    EXPECT_EQ(mivo_SetConveyorSpeed(kCont, 1, 30.0f, &prev), MIVO_E_TIMEOUT);
    EXPECT_EQ(prev, 10.0f);
    // The zero time-out must be undone, or the following calls could fail as well.
    dll_YonApiTmoMsec[kCont] = 5000;
    ASSERT_EQ(mivo_SetConveyorSpeed(kCont, 1, 40.0f, &prev), 0);
    EXPECT_EQ(prev, 25.0f);
    EXPECT_EQ(model.snapshot().robots[1].convSpeed, 40.0f);

    // The work number 3 comes before the position in the call but after it in the text. The
    // position's first previous value is 0.
    ASSERT_EQ(mivo_SetConveyorPos(kCont, 2, 3, -1.5f, &prev), 0);
    EXPECT_EQ(lastCommand(), "setconvpos 2   -1.50000 3");
    EXPECT_EQ(prev, 0.0f);
    ASSERT_EQ(mivo_SetConveyorPos(kCont, 2, 3, 7.0f, &prev), 0);
    EXPECT_EQ(prev, -1.5f);
    EXPECT_EQ(model.snapshot().robots[2].convPos, 7.0f);
    EXPECT_EQ(model.snapshot().robots[2].convWork, 3);
}

TEST_F(StateQueries, ArgumentChecksSendNothing)
{
    TMivoPanelInfo p;
    TMivoMotionInfo m;
    TMivoIoInfo io;
    TMivoStepperInfo st;
    TMivoProgramInfo pi;
    float ang[18] = {0};
    // The values tried are the first ones outside each range: 16 and -1 for the controller, 8 and
    // -1 for the robot, 3 for the PC program, 18 and -1 for the axis.
    EXPECT_EQ(mivo_GetPanelInfo(16, 0, &p), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetPanelInfo(kCont, 8, &p), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_SetPanelInfo(kCont, 0, nullptr), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetMotionInfo(kCont, -1, &m), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetMotionInfoEx(kCont, 0, nullptr, 0), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetIoInfo(-1, &io), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetMonInfo(kCont, 0, nullptr), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetPcStprInfo(kCont, 0, 3, &st), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetPcStprInfo(kCont, 8, 0, &st), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetProgramInfo(kCont, 0, nullptr), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetProgramInfo(kCont, 8, &pi), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_GetProgramInfo2(kCont, -1, &pi), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_SetJoint(kCont, 0, nullptr), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_SetConveyorSpeed(kCont, 8, 1.0f, nullptr), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_SetConveyorSpeedEx(kCont, 0, 18, 1.0f, nullptr), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_SetConveyorPosEx(kCont, 0, -1, 0, 1.0f, nullptr), MIVO_E_BADARGS);
    // Checked before the calls below, so that a stray send can be traced to the argument checks.
    EXPECT_EQ(sim.records(mivosim::Channel::CmdRo).size(), 0u);

    // The calls that the controllers do not support answer without a word.
    EXPECT_EQ(mivo_SetJoint(kCont, 0, ang), MIVO_E_NOTSUPPORT);
    // With valid arguments, here the last axis 17 and below the first axis 0, these two return 0
    // although nothing is sent. Success from them does not mean that the controller was told
    // anything.
    EXPECT_EQ(mivo_SetConveyorSpeedEx(kCont, 0, 17, 1.0f, nullptr), 0);
    EXPECT_EQ(mivo_SetConveyorPosEx(kCont, 7, 0, 2, 1.0f, nullptr), 0);
    EXPECT_EQ(sim.records(mivosim::Channel::CmdRo).size(), 0u);
}

}  // namespace
