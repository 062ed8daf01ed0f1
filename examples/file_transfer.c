/* Saves program "demo" from the controller into demo.as and loads the file
 * back, with a progress callback: a one-line progress bar on a terminal, plain
 * lines otherwise.
 *
 *   file_transfer [ADDRESS [CHANNEL=PORT]...]   (see example_ports.h) */
#include <unistd.h>

#include "example_ports.h"

struct progress {
    const char* what;
    int tty;
    long total; /* expected bytes, 0 when unknown */
};

static BOOL on_progress(void* param, long file_pos, const char* msg)
{
    struct progress* p = (struct progress*)param;
    char text[64];
    snprintf(text, sizeof text, "%s", msg);
    text[strcspn(text, "\r\n")] = '\0';
    if (p->tty) {
        int filled =
            p->total > 0 ? (int)(30 * (file_pos > p->total ? p->total : file_pos) / p->total) : 0;
        printf("\r%-6s [%-30.*s] %6ld bytes  %-24.24s", p->what, filled,
               "##############################", file_pos, text);
    } else {
        printf("%s: %ld bytes, %s\n", p->what, file_pos, text);
    }
    fflush(stdout);
    return TRUE;
}

int main(int argc, char** argv)
{
    char host[64];
    struct progress save = {"save", 0, 0}, load = {"load", 0, 0};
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
