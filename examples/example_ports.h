/* What every example shares: the command line "[ADDRESS [CHANNEL=PORT]...]",
 * which points controller CONT of the library at a controller, for instance
 * the simulator mivo-sim (CHANNEL as it prints them: cmd-rw, cmd-ro, term,
 * telnet, rt-ro, rt-wo, sync). Without ports the built-in ones apply. */
#ifndef EXAMPLE_PORTS_H
#define EXAMPLE_PORTS_H

#include <math.h>
#include <mivo.h>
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

#define EXAMPLE_DEG 57.29577951308232 /* degrees per radian */

/* v as printf shows it with `decimals` places, but never "-0.00". */
static inline double example_shown(double v, int decimals)
{
    double half = 0.5;
    int i;
    for (i = 0; i < decimals; ++i)
        half /= 10;
    return fabs(v) <= half ? 0.0 : v;
}

static int example_set_port(const char* arg)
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

/* Reads the command line into host; 0, or 2 after printing the usage. */
static int example_args(int argc, char** argv, const char* name, char* host, size_t host_sz)
{
    int i;
    snprintf(host, host_sz, "%s", argc > 1 ? argv[1] : "127.0.0.2");
    for (i = 2; i < argc; ++i) {
        if (example_set_port(argv[i]) != 0) {
            fprintf(stderr, "usage: %s [ADDRESS [CHANNEL=PORT]...]\n", name);
            return 2;
        }
    }
    return 0;
}

#endif
