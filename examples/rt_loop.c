/* The real-time loop: for a few seconds, at the controller's compensation
 * cycle (mivo_GetRtcInfo), prime a small path compensation for the first
 * robot and send it, one cyclic request per cycle. The controller answers
 * each request with one cyclic reply; the loop watches for it until the next
 * cycle and reports the replies' latency (send to reply seen), the late
 * cycles (no reply by the next cycle) and the limit check's refusals: one
 * step in the middle is too large on purpose.
 *
 *   rt_loop [ADDRESS [CHANNEL=PORT]...]   (see example_ports.h) */
#include <time.h>

#include "example_ports.h"

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static void sleep_until_ms(double ms)
{
    struct timespec t;
    t.tv_sec = (time_t)(ms / 1e3);
    t.tv_nsec = (long)((ms - (double)t.tv_sec * 1e3) * 1e6);
    if (t.tv_nsec >= 1000000000L)
        t.tv_nsec = 999999999L;
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL);
}

static int by_value(const void* a, const void* b)
{
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv)
{
    const double poll_ms = 0.1;
    char host[64];
    TMivoRtcInfo rtc = {4, 1, 1};
    int r, i, cycles, jump, replies = 0, late = 0, refused = 0, sent = 0, timed = 0;
    int seconds = 3;
    double *latency, next;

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
    jump = cycles / 2;
    latency = malloc(sizeof *latency * (size_t)cycles);
    if (!latency)
        return 1;
    printf("compensation cycle %d ms (mivo_GetRtcInfo), %d cycles\n", rtc.cyc, cycles);

    mivo_GetCycleCount(CONT, 0, 0); /* starts the reply counter */
    next = now_ms();
    for (i = 0; i < cycles; ++i) {
        float comp[MIVO_MAX_AXIS] = {0};
        int status[MIVO_MAX_AXIS] = {0};
        double sent_at;
        /* A slow swing of 1 mrad on joint 1; one 50 mrad jump in the middle. */
        comp[0] = 0.001f * (float)sin(2 * 3.14159265 * i / 250.0);
        if (i == jump)
            comp[0] += 0.05f;
        r = mivo_PrimeRtcCompData(CONT, 0, comp, status);
        if (r == MIVO_E_RTC_LIMIT)
            ++refused;
        else if (r != 0)
            printf("prime: %d\n", r);
        sent_at = now_ms();
        if (mivo_SendRtcCompData(CONT, (unsigned short)(i + 1)) == 0)
            ++sent;
        next += rtc.cyc;
        /* Until the next cycle is due: has every request had its reply? */
        for (;;) {
            int got = mivo_GetCycleCount(CONT, 0, 0);
            if (got > 0)
                replies += got;
            if (replies >= sent) {
                latency[timed++] = now_ms() - sent_at;
                break;
            }
            if (now_ms() + poll_ms >= next) {
                ++late;
                break;
            }
            sleep_until_ms(now_ms() + poll_ms);
        }
        sleep_until_ms(next);
    }
    printf("cycles %d, sent %d, replies %d, late %d, refused by the limit check %d\n", cycles, sent,
           replies, late, refused);
    if (timed > 0) {
        qsort(latency, (size_t)timed, sizeof *latency, by_value);
        printf(
            "reply latency of %d cycles (ms, polled every %.1f): median %.2f, p99 %.2f, "
            "max %.2f\n",
            timed, poll_ms, latency[timed / 2], latency[(timed - 1) * 99 / 100],
            latency[timed - 1]);
    }
    if (refused == 1)
        printf(
            "the one refusal is deliberate: cycle %d asks for a 50 mrad step, more than one "
            "cycle allows\n",
            jump + 1);
    free(latency);

    r = mivo_Close(CONT);
    printf("closed: %d\n", r);
    return r == 0 ? 0 : 1;
}
