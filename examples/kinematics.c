/* Kinematics of a controller's first robot: the library binds it at open to
 * its arm family; then, for a few joint sets whose configuration words
 * differ, the joints given, the flange pose the forward computes from them,
 * and the joints the inverse gives back from that pose with that word.
 *
 *   kinematics [ADDRESS [CHANNEL=PORT]...]   (see example_ports.h) */
#include "example_ports.h"

static void print_joints(const char* label, const float* joint)
{
    int k;
    printf("  %-18s", label);
    for (k = 0; k < 6; ++k)
        printf(" %8.2f", example_shown(joint[k] * EXAMPLE_DEG, 2));
    printf("\n");
}

/* The bits of a configuration word, in words. */
static const char* conf_text(int conf, char* text, size_t size)
{
    static const char* const bits[3] = {"reach-behind", "elbow", "wrist flipped"};
    int b;
    text[0] = '\0';
    for (b = 0; b < 3; ++b) {
        if (conf & (1 << b))
            snprintf(text + strlen(text), size - strlen(text), "%s%s", text[0] ? ", " : "",
                     bits[b]);
    }
    return text[0] ? text : "none of reach-behind, elbow, wrist flipped";
}

int main(int argc, char** argv)
{
    /* Radians; the words are 0, 4 (wrist flipped), 6 (and elbow) and 3
     * (reach-behind and elbow) on a six-axis arm such as mivo-sim's. */
    static const float poses[4][6] = {
        {0.0f, 0.3f, -0.2f, 0.0f, -0.8f, 0.0f},
        {0.0f, 0.3f, -0.2f, 0.0f, 0.8f, 0.0f},
        {0.3f, 0.4f, 1.2f, 0.2f, 0.6f, 0.0f},
        {0.3f, -1.4f, 0.5f, 0.2f, -0.6f, 0.0f},
    };
    char host[64];
    char name[32] = {0};
    int r, i;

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

    for (i = 0; i < 4; ++i) {
        float joint[MIVO_MAX_AXIS] = {0}, xyzoat[6], back[MIVO_MAX_AXIS];
        int conf = 0;
        char words[48];
        memcpy(joint, poses[i], sizeof poses[i]);
        r = mivo_JointToXyzoat(CONT, 0, joint, xyzoat);
        if (r != 0) {
            printf("forward: %d\n", r);
            break;
        }
        mivo_GetConfig(CONT, 0, joint, &conf);
        printf("pose %d: configuration %d (%s)\n", i, conf, conf_text(conf, words, sizeof words));
        print_joints("joints in (deg)", joint);
        printf("  %-18s x %.1f, y %.1f, z %.1f, O %.2f, A %.2f, T %.2f\n", "flange (mm, deg)",
               example_shown(xyzoat[0], 1), example_shown(xyzoat[1], 1),
               example_shown(xyzoat[2], 1), example_shown(xyzoat[3] * EXAMPLE_DEG, 2),
               example_shown(xyzoat[4] * EXAMPLE_DEG, 2),
               example_shown(xyzoat[5] * EXAMPLE_DEG, 2));
        /* The inverse with the word of the joints gives them back. */
        r = mivo_XyzoatToJoint2(CONT, 0, xyzoat, back, joint, conf);
        if (r == 0)
            print_joints("joints back (deg)", back);
        else
            printf("  inverse: %d\n", r);
    }

    r = mivo_CloseNortc(CONT);
    printf("closed: %d\n", r);
    return r == 0 ? 0 : 1;
}
