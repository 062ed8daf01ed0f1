/* Saves program "demo" from the controller into demo.as and loads the file
 * back, with a progress callback. A save's size is not known before its end:
 * it shows the bytes so far and the rate; the load of a file of known size
 * shows a bar. One line redrawn on a terminal, plain lines otherwise.
 *
 *   file_transfer [ADDRESS [CHANNEL=PORT]...]   (see example_ports.h) */
#include <time.h>
#include <unistd.h>

#include "example_ports.h"

struct progress {
    const char* what;
    int tty;
    long total;   /* expected bytes, 0 when unknown */
    double start; /* s, at the first report */
};

static double now_s(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static BOOL on_progress(void* param, long file_pos, const char* msg)
{
    struct progress* p = (struct progress*)param;
    char text[64], bar[48] = "";
    double elapsed;
    snprintf(text, sizeof text, "%s", msg);
    text[strcspn(text, "\r\n")] = '\0';
    if (p->start == 0)
        p->start = now_s();
    elapsed = now_s() - p->start;
    if (p->total > 0) {
        const long done = file_pos > p->total ? p->total : file_pos;
        snprintf(bar, sizeof bar, "[%-30.*s] %3ld%% ", (int)(30 * done / p->total),
                 "##############################", 100 * done / p->total);
    }
    printf("%s%-4s %s%6ld bytes", p->tty ? "\r" : "", p->what, bar, file_pos);
    if (elapsed > 0.05)
        printf(", %6.0f bytes/s", (double)file_pos / elapsed);
    if (p->tty)
        printf("  %-24.24s", text);
    else
        printf(", %s\n", text);
    fflush(stdout);
    return TRUE;
}

int main(int argc, char** argv)
{
    char host[64];
    struct progress save = {"save", 0, 0, 0}, load = {"load", 0, 0, 0};
    FILE* f;
    int r;

    if (example_args(argc, argv, "file_transfer", host, sizeof host) != 0)
        return 2;
    save.tty = load.tty = isatty(STDOUT_FILENO);
    r = mivo_OpenNortc(CONT, host);
    if (r < 0) {
        fprintf(stderr, "mivo_OpenNortc(%d, %s): %d\n", CONT, host, r);
        return 1;
    }

    r = mivo_SaveEx(CONT, "demo.as", "demo", 0x1 /* programs */, on_progress, &save);
    printf("%ssave of demo into demo.as: %d\n", save.tty ? "\n" : "", r);
    if (r == 0 && (f = fopen("demo.as", "rb")) != NULL) {
        fseek(f, 0, SEEK_END);
        load.total = ftell(f);
        fclose(f);
        printf("demo.as holds %ld bytes\n", load.total);
        r = mivo_LoadEx(CONT, "demo.as", on_progress, &load);
        printf("%sload of demo.as: %d\n", load.tty ? "\n" : "", r);
    }

    mivo_CloseNortc(CONT);
    return r == 0 ? 0 : 1;
}
