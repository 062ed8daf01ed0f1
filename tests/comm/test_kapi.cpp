// Panel bit images against the simulated controller's lamps.
#include <string.h>

#include "vocab_sim.h"

namespace
{

using vocabtest::kCont;
using vocabtest::VocabSim;

// Checks how the library folds a robot's lamp states into single bits of a caller's image bytes,
// and which bits it must leave alone. Each test edits the lamps of robot 1 in the simulator's
// model, makes a panel call, which queries the controller with "pnl", and compares the image. The
// enumerators index the model's lamp array, so their order matters.
enum { ERR, MOTOR, CYCLE, REPEAT, RUN, TRIG, TLOCK, EMG };

class PanelImages : public VocabSim
{
protected:
    void SetUp() override
    {
        VocabSim::SetUp();
        edit([](mivosim::ModelState& s) { s.robots.resize(2); });
    }
    // Darkens the whole panel first, so that lamps lit by an earlier call do not carry over.
    void lamps(std::initializer_list<int> lit, short value = -1)
    {
        edit([&](mivosim::ModelState& s) {
            s.robots[1].lamps.fill(0);
            for (int l : lit)
                s.robots[1].lamps[l] = value;
        });
    }
};

struct HwCase {
    std::initializer_list<int> lit;
    unsigned char before0, before1, after0, after1;
};

TEST_F(PanelImages, HardwareImageWithInvertedEmergencyBit)
{
    // With nothing lit, 0xFF becomes 0xD1: bits 1, 2, 3 and 5 are cleared, the others survive.
    // Byte 0 gains 0x08 because its emergency bit is set while the lamp is dark.
    const HwCase cases[] = {
        {{}, 0x00, 0xFF, 0x08, 0xD1},
        {{EMG, RUN}, 0xFF, 0x00, 0xF7, 0x20},
        {{MOTOR, CYCLE, REPEAT}, 0x00, 0x00, 0x08, 0x0E},
        {{ERR, TRIG, TLOCK}, 0xF7, 0x01, 0xFF, 0x01},
    };
    for (const HwCase& c : cases) {
        lamps(c.lit);
        char img[3] = {static_cast<char>(c.before0), static_cast<char>(c.before1), 0x5A};
        ASSERT_EQ(mivo_PanelHw(kCont, 1, img), 0);
        EXPECT_EQ(static_cast<unsigned char>(img[0]), c.after0);
        EXPECT_EQ(static_cast<unsigned char>(img[1]), c.after1);
        EXPECT_EQ(img[2], 0x5A);
    }
    EXPECT_EQ(lastCommand(), "pnl 1");
}

TEST_F(PanelImages, OnlyMinusOneCountsAsLit)
{
    lamps({EMG, RUN, MOTOR}, 1);
    char img[3] = {0, 0, 0};
    ASSERT_EQ(mivo_PanelHw(kCont, 1, img), 0);
    EXPECT_EQ(img[0], 0x08);  // emergency not lit
    EXPECT_EQ(img[1], 0x00);
}

TEST_F(PanelImages, PcImageUsesByteTwo)
{
    lamps({ERR});
    char img[3] = {0x11, 0x22, static_cast<char>(0xF0)};
    ASSERT_EQ(mivo_PanelToPC(kCont, 1, img), 0);
    EXPECT_EQ(img[0], 0x11);
    EXPECT_EQ(img[1], 0x22);
    // ERR is bit 0 and the upper half is kept; the second call then clears bit 0 and sets bits 1
    // and 2.
    EXPECT_EQ(static_cast<unsigned char>(img[2]), 0xF1);
    lamps({CYCLE, MOTOR});
    ASSERT_EQ(mivo_PanelToPC(kCont, 1, img), 0);
    EXPECT_EQ(static_cast<unsigned char>(img[2]), 0xF6);
}

TEST_F(PanelImages, FailedLampQueryLeavesTheImage)
{
    char img[3] = {0x12, 0x34, 0x56};
    sim.onNextCommand("pnl 1").answer("&EMG=x&");
    EXPECT_EQ(mivo_PanelHw(kCont, 1, img), MIVO_E_INTERNAL);
    sim.onNextCommand("pnl 1").answer("&RUN&");
    EXPECT_EQ(mivo_PanelToPC(kCont, 1, img), MIVO_E_INTERNAL);
    EXPECT_EQ(mivo_PanelHw(kCont, 8, img), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_PanelToPC(16, 0, img), MIVO_E_BADARGS);
    EXPECT_EQ(mivo_PanelHw(kCont, 1, nullptr), MIVO_E_BADARGS);
    // Compared only after the failing calls, so none of them may have written even part of the
    // image.
    EXPECT_EQ(img[0], 0x12);
    EXPECT_EQ(img[1], 0x34);
    EXPECT_EQ(img[2], 0x56);
    EXPECT_EQ(mivo_GetArmMode(kCont, 0), 0);
}

}  // namespace
