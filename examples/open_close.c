/* Opens a controller on every channel, prints its arm information and the
 * answer to one monitor command, then for a few cycles the current joints of
 * its first robot from the real-time channel beside the flange pose that the
 * kinematics compute from them and the joints that the inverse gives back,
 * and closes it again.
 *
 *   open_close [ADDRESS [CHANNEL=PORT]...]   (see example_ports.h) */
#include <mivosys.h>
#include <time.h>

#include "example_ports.h"

static void sleep_ms(int ms)
{
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

int main(int argc, char** argv)
{
    char host[64];
    TMivoArmInfo arm;
    TMivoCurMotionData mtn;
    char reply[256];
    int err = 0;
    int r, i, k, axes;

    if (example_args(argc, argv, "open_close", host, sizeof host) != 0)
        return 2;

    r = mivo_Open(CONT, host);
    if (r < 0) {
        fprintf(stderr, "mivo_Open(%d, %s): %d\n", CONT, host, r);
        return 1;
    }
    printf("opened controller %d at %s\n", CONT, host);

    memset(&arm, 0, sizeof arm);
    r = mivo_GetArmInfo(CONT, &arm);
    if (r == 0) {
        printf("%ld robot(s)\n", arm.arm_num);
        for (i = 0; i < arm.arm_num && i < MIVO_MAX_ROBOT; ++i) {
            printf("  robot %d: %.26s, %d axes; joint limits (deg, mm for a linear axis):\n", i,
                   arm.arm[i].name, arm.arm[i].axes);
            for (k = 0; k < arm.arm[i].axes && k < MIVO_MAX_AXIS; ++k) {
                const double f = arm.arm[i].kind[k] == (char)0xFF ? 1.0 : EXAMPLE_DEG;
                printf("%s[%.1f, %.1f]%s", k % 6 == 0 ? "   " : " ",
                       example_shown(arm.arm[i].limit_m[k] * f, 1),
                       example_shown(arm.arm[i].limit_p[k] * f, 1),
                       k % 6 == 5 || k + 1 == arm.arm[i].axes ? "\n" : "");
            }
        }
    } else {
        printf("mivo_GetArmInfo: %d\n", r);
    }

    r = mivo_ExecMon(CONT, "ID", reply, (int)sizeof reply, &err);
    reply[strcspn(reply, "\r\n")] = '\0';
    printf("monitor command ID: %d, reply \"%.64s\"\n", r, reply);

    /* The joints from the last cyclic reply (each cyclic request brings one),
     * the flange pose of those joints (x, y, z in mm; O, A, T in degrees),
     * and the inverse of that pose. */
    axes = arm.arm[0].axes < 6 ? arm.arm[0].axes : 6;
    for (i = 0; i < 5; ++i) {
        float xyzoat[6], back[MIVO_MAX_AXIS];
        mivo_SendCycData(CONT, (unsigned short)(i + 1), 0);
        sleep_ms(200);
        r = mivo_GetCurMotionData(CONT, 0, &mtn);
        if (r != 0) {
            printf("mivo_GetCurMotionData: %d\n", r);
            break;
        }
        printf("cycle %d\n  joints (deg): ", i + 1);
        for (k = 0; k < axes; ++k)
            printf(" %8.2f", example_shown(mtn.ang[k] * EXAMPLE_DEG, 2));
        printf("\n");
        r = mivo_JointToXyzoat(CONT, 0, mtn.ang, xyzoat);
        if (r != 0) {
            printf("  forward: %d\n", r);
            continue;
        }
        printf("  flange: x %.1f mm, y %.1f mm, z %.1f mm, O %.2f deg, A %.2f deg, T %.2f deg\n",
               example_shown(xyzoat[0], 1), example_shown(xyzoat[1], 1),
               example_shown(xyzoat[2], 1), example_shown(xyzoat[3] * EXAMPLE_DEG, 2),
               example_shown(xyzoat[4] * EXAMPLE_DEG, 2),
               example_shown(xyzoat[5] * EXAMPLE_DEG, 2));
        r = mivo_XyzoatToJoint(CONT, 0, xyzoat, back, mtn.ang);
        printf("  inverse (deg):");
        if (r != 0)
            printf(" %d", r);
        for (k = 0; r == 0 && k < axes; ++k)
            printf(" %8.2f", example_shown(back[k] * EXAMPLE_DEG, 2));
        printf("\n");
    }

    r = mivo_Close(CONT);
    printf("closed: %d\n", r);
    return r == 0 ? 0 : 1;
}
