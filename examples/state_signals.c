/* State and signals: the operation-panel lamps of the first robot, the
 * controller's current error list, and a simulated input set and read back.
 *
 *   state_signals [ADDRESS [CHANNEL=PORT]...]   (see example_ports.h) */
#include "example_ports.h"

int main(int argc, char** argv)
{
    char host[64];
    TMivoPanelInfo panel;
    TMivoErrorList errors;
    TMivoIoInfo io;
    char in[32] = {0}, mask[32] = {0};
    int r, i;

    if (example_args(argc, argv, "state_signals", host, sizeof host) != 0)
        return 2;
    r = mivo_OpenNortc(CONT, host);
    if (r < 0) {
        fprintf(stderr, "mivo_OpenNortc(%d, %s): %d\n", CONT, host, r);
        return 1;
    }

    r = mivo_GetPanelInfo(CONT, 0, &panel);
    if (r == 0)
        printf("panel: error %s, motor %s, cycle %s, repeat %s, run %s, emergency %s\n",
               panel.error_lamp ? "lit" : "dark", panel.motor_lamp ? "lit" : "dark",
               panel.cycle_lamp ? "lit" : "dark", panel.repeat_lamp ? "lit" : "dark",
               panel.run_lamp ? "lit" : "dark", panel.emergency ? "lit" : "dark");
    else
        printf("panel: %d\n", r);

    /* A count when the query succeeds, a failure code when it does not. */
    r = mivo_GetCurErrorList(CONT, &errors);
    if (r == 0) {
        printf("error list: %d error(s)\n", errors.error_num);
        for (i = 0; i < errors.error_num && i < 10; ++i)
            printf("  %ld %s\n", errors.error_code[i], errors.error_msg[i]);
    } else if (r == MIVO_E_NODATA) {
        printf("error list: empty\n");
    } else {
        printf("error list: the query failed with %d\n", r);
    }

    /* Input 1003 on: bit 2 of the first byte of the input image. */
    in[0] = 0x04;
    mask[0] = 0x04;
    r = mivo_IoSetDI(CONT, in, mask, sizeof in);
    printf("set input 1003: %d\n", r);
    r = mivo_GetIoInfo(CONT, &io);
    if (r == 0)
        printf("input 1003 reads %s\n", (io.io_di[0] & 0x04) ? "on" : "off");
    else
        printf("inputs: %d\n", r);

    mivo_CloseNortc(CONT);
    return 0;
}
