/* The real-time loop: for a few seconds, at the controller's compensation
 * cycle, prime a small path compensation for the first robot and send it, one
 * cyclic request per cycle; then print the cycle count, the cycles whose reply
 * had not come by the next cycle, and the limit check's refusals (one step in
 * the middle is deliberately too large).
 *
 *   rt_loop [ADDRESS [CHANNEL=PORT]...]   (see example_ports.h) */
#include <math.h>
#include <time.h>

#include "example_ports.h"

static void add_ms(struct timespec* t, int ms)
{
    t->tv_nsec += (long)ms * 1000000L;
    while (t->tv_nsec >= 1000000000L) {
        t->tv_nsec -= 1000000000L;
        ++t->tv_sec;
    }
}

int main(int argc, char** argv)
{
    char host[64];
    TMivoRtcInfo rtc = {4, 1, 1};
    int r, cycles, replies = 0, late = 0, refused = 0, sent = 0;
    int seconds = 3;
    struct timespec next;

    if (example_args(argc, argv, "rt_loop", host, sizeof host) != 0)
        return 2;
    r = mivo_Open(CONT, host);
    if (r < 0) {
        fprintf(stderr, "mivo_Open(%d, %s): %d\n", CONT, host, r);
        return 1;
    }
    if (mivo_GetRtcInfo(CONT, &rtc) != 0 || rtc.cyc < 1)
        rtc.cyc = 4;
    cycles = seconds * 1000 / rtc.cyc;
    printf("compensation cycle %d ms, %d cycles\n", rtc.cyc, cycles);

    mivo_GetCycleCount(CONT, 0, 0); /* starts the reply counter */
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int i = 0; i < cycles; ++i) {
        float comp[MIVO_MAX_AXIS] = {0};
        int status[MIVO_MAX_AXIS] = {0};
        int got;
        /* A slow swing of 1 mrad on joint 1; one 50 mrad jump in the middle. */
        comp[0] = 0.001f * (float)sin(2 * 3.14159265 * i / 250.0);
        if (i == cycles / 2)
            comp[0] += 0.05f;
        r = mivo_PrimeRtcCompData(CONT, 0, comp, status);
        if (r == MIVO_E_RTC_LIMIT)
            ++refused;
        else if (r != 0)
            printf("prime: %d\n", r);
        if (mivo_SendRtcCompData(CONT, (unsigned short)(i + 1)) == 0)
            ++sent;
        add_ms(&next, rtc.cyc);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
        got = mivo_GetCycleCount(CONT, 0, 0);
        if (got <= 0)
            ++late;
        if (got > 0)
            replies += got;
    }
    printf("cycles %d, sent %d, replies %d, late %d, refused by the limit check %d\n", cycles, sent,
           replies, late, refused);

    r = mivo_Close(CONT);
    printf("closed: %d\n", r);
    return r == 0 ? 0 : 1;
}
