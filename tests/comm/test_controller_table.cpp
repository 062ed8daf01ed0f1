/*
 * Checks which controller and robot numbers check_args accepts as the global controller table
 * changes. The tests share that table, and the first one expects it as loaded, so it has to run
 * before anything calls controller_Init, which sets cont_no to -1.
 */
#include <gtest/gtest.h>

#include "comm/common_internal.h"
#include "mivosys.h"

TEST(ControllerTable, ZeroAtLoadRefusesEveryRobot)
{
    for (int c = 0; c < MIVO_MAX_CONTROLLER; ++c) {
        EXPECT_EQ(mivo_Controller[c].cont_no, 0);
        EXPECT_EQ(mivo_Controller[c].robot_num, 0);
        EXPECT_EQ(mivo_Controller[c].dpram_id, nullptr);
        // Controller 0 matches its loaded cont_no of 0 and is still refused, because robot 0 is
        // not below a robot count of 0.
        EXPECT_EQ(check_args(c, 0), MIVO_E_BADARGS) << c;
    }
}

TEST(ControllerTable, InitMarksEveryControllerUnopened)
{
    mivo_Controller[3].robot_num = 4;
    mivo_Controller[3].cont_no = 3;
    controller_Init();
    for (int c = 0; c < MIVO_MAX_CONTROLLER; ++c) {
        EXPECT_EQ(mivo_Controller[c].cont_no, -1);
        EXPECT_EQ(mivo_Controller[c].robot_num, 0);
        EXPECT_EQ(mivo_Controller[c].dpram_id, nullptr);
    }
    // A robot count alone does not make an unopened controller usable.
    mivo_Controller[3].robot_num = 4;
    EXPECT_EQ(check_args(3, 0), MIVO_E_BADARGS);
}

TEST(ControllerTable, RobotMustBeBelowTheRobotCount)
{
    controller_Init();
    mivo_Controller[5].cont_no = 5;
    mivo_Controller[5].robot_num = 2;
    EXPECT_EQ(check_args(5, 0), 0);
    EXPECT_EQ(check_args(5, 1), 0);
    // Robot numbers start at 0, so a count of 2 admits 0 and 1 only.
    EXPECT_EQ(check_args(5, 2), MIVO_E_BADARGS);
    EXPECT_EQ(check_args(4, 0), MIVO_E_BADARGS);
}

TEST(ControllerTable, OutOfRangeNumbersAreRefusedNotRead)
{
    EXPECT_EQ(check_args(-1, 0), MIVO_E_BADARGS);
    EXPECT_EQ(check_args(MIVO_MAX_CONTROLLER, 0), MIVO_E_BADARGS);
    EXPECT_EQ(check_args(0, -1), MIVO_E_BADARGS);
}
