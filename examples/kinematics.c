/* Kinematics of a controller's first robot: the library binds it at open to
 * its arm family; then forward and inverse of a few poses and the
 * configuration word of each.
 *
 *   kinematics [ADDRESS [CHANNEL=PORT]...]   (see example_ports.h) */
#include "example_ports.h"

int main(int argc, char** argv)
{
    static const float poses[3][6] = {
        {0.0f, 0.3f, -0.2f, 0.0f, -0.8f, 0.0f},
        {0.5f, 0.1f, 0.2f, 0.7f, -1.1f, -0.4f},
        {-0.6f, 0.4f, -0.5f, -0.9f, -0.5f, 1.2f},
    };
    char host[64];
    char name[32] = {0};
    int r, i, k;

    if (example_args(argc, argv, "kinematics", host, sizeof host) != 0)
        return 2;
    /* No real-time channel is needed for the kinematics. */
    r = mivo_OpenNortc(CONT, host);
    if (r < 0) {
        fprintf(stderr, "mivo_OpenNortc(%d, %s): %d\n", CONT, host, r);
        return 1;
    }
    mivo_GetRobotName(CONT, 0, name);
    printf("robot 0: %.26s\n", name);

    for (i = 0; i < 3; ++i) {
        float joint[MIVO_MAX_AXIS] = {0}, xyzoat[6], back[MIVO_MAX_AXIS];
        int conf = 0;
        memcpy(joint, poses[i], sizeof poses[i]);
        r = mivo_JointToXyzoat(CONT, 0, joint, xyzoat);
        if (r != 0) {
            printf("forward: %d\n", r);
            break;
        }
        mivo_GetConfig(CONT, 0, joint, &conf);
        printf("pose %d: x %.1f y %.1f z %.1f mm, O %.4f A %.4f T %.4f rad, configuration %d\n", i,
               xyzoat[0], xyzoat[1], xyzoat[2], xyzoat[3], xyzoat[4], xyzoat[5], conf);
        /* The inverse with the word of the joints gives them back. */
        r = mivo_XyzoatToJoint2(CONT, 0, xyzoat, back, joint, conf);
        printf("  inverse: %d, joints", r);
        for (k = 0; r == 0 && k < 6; ++k)
            printf(" %.4f", back[k]);
        printf("\n");
    }

    r = mivo_CloseNortc(CONT);
    printf("closed: %d\n", r);
    return r == 0 ? 0 : 1;
}
