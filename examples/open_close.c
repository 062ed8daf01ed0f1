/* Opens a controller on every channel, prints its arm information, runs one
 * monitor command on the terminal channel, reads the current motion data of
 * its first robot from the real-time channel and closes it again.
 *
 *   open_close [ADDRESS [CHANNEL=PORT]...]
 *
 * ADDRESS defaults to 127.0.0.2; CHANNEL is one of cmd-rw, cmd-ro, term,
 * telnet, rt-ro, rt-wo, sync (as mivo-sim prints them), else the built-in
 * ports of controller 1 apply. */
#include <mivo.h>
#include <mivosys.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The library's per-controller port settings; an application may set them
 * between calls. */
extern int YONAPI_RW_PORT[MIVO_MAX_CONTROLLER];
extern int YONAPI_RO_PORT[MIVO_MAX_CONTROLLER];
extern int AUXAPI_PORT[MIVO_MAX_CONTROLLER];
extern int TELNET_PORT[MIVO_MAX_CONTROLLER];
extern int RTAPI_RO_PORT[MIVO_MAX_CONTROLLER];
extern int RTAPI_WO_PORT[MIVO_MAX_CONTROLLER];
extern int SYNC_PORT[MIVO_MAX_CONTROLLER];

#define CONT 1

static int set_port(const char* arg)
{
    static const struct {
        const char* name;
        int* ports;
    } channels[] = {
        {"cmd-rw", YONAPI_RW_PORT}, {"cmd-ro", YONAPI_RO_PORT}, {"term", AUXAPI_PORT},
        {"telnet", TELNET_PORT},    {"rt-ro", RTAPI_RO_PORT},   {"rt-wo", RTAPI_WO_PORT},
        {"sync", SYNC_PORT},
    };
    const char* eq = strchr(arg, '=');
    size_t i;
    if (!eq)
        return -1;
    for (i = 0; i < sizeof channels / sizeof channels[0]; ++i) {
        if (strlen(channels[i].name) == (size_t)(eq - arg) &&
            strncmp(arg, channels[i].name, (size_t)(eq - arg)) == 0) {
            char* end;
            long port = strtol(eq + 1, &end, 10);
            if (*end || port < 1 || port > 65535)
                return -1;
            channels[i].ports[CONT] = (int)port;
            return 0;
        }
    }
    return -1;
}

int main(int argc, char** argv)
{
    char host[64] = "127.0.0.2";
    TMivoArmInfo arm;
    TMivoCurMotionData mtn;
    char reply[256];
    int err = 0;
    int r, i, k;

    if (argc > 1)
        snprintf(host, sizeof host, "%s", argv[1]);
    for (i = 2; i < argc; ++i) {
        if (set_port(argv[i]) != 0) {
            fprintf(stderr, "usage: open_close [ADDRESS [CHANNEL=PORT]...]\n");
            return 2;
        }
    }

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
            printf("  robot %d: %.26s, %d axes, limits (rad or mm):", i, arm.arm[i].name,
                   arm.arm[i].axes);
            for (k = 0; k < arm.arm[i].axes && k < MIVO_MAX_AXIS; ++k)
                printf(" [%g, %g]", arm.arm[i].limit_m[k], arm.arm[i].limit_p[k]);
            printf("\n");
        }
    } else {
        printf("mivo_GetArmInfo: %d\n", r);
    }

    r = mivo_ExecMon(CONT, "ID", reply, (int)sizeof reply, &err);
    printf("monitor command ID: %d, reply \"%s\"\n", r, reply);

    /* From the last cyclic reply of the real-time channel. */
    r = mivo_GetCurMotionData(CONT, 0, &mtn);
    if (r == 0) {
        printf("robot 0 joints:");
        for (k = 0; k < arm.arm[0].axes && k < 6; ++k)
            printf(" %g", mtn.ang[k]);
        printf("\n");
    } else {
        printf("mivo_GetCurMotionData: %d\n", r);
    }

    r = mivo_Close(CONT);
    printf("closed: %d\n", r);
    return r == 0 ? 0 : 1;
}
