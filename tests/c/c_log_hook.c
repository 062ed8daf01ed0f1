/* An application that defines the diagnostics hook receives the library's
   texts, under the bits of dll_LogMask, which it may set. */
#include <mivo.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

extern int dll_LogMask;

static char last[256];
static int calls;

void dll_LogOutput(const char* fmt, ...);
void dll_LogOutput(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(last, sizeof last, fmt, ap);
    va_end(ap);
    ++calls;
}

int main(void)
{
    /* A negative controller number: the lock table refuses the row and says so. */
    if (mivo_OldCompClear(-1, 0) != MIVO_E_BADARGS)
        return 1;
    if (calls != 1 || strcmp(last, "Bad Args Error @unknown api robot_no=-1 \n") != 0) {
        fprintf(stderr, "%d texts, the last \"%s\"\n", calls, last);
        return 2;
    }
    /* Without the error bit nothing is handed over. */
    dll_LogMask &= ~0x1;
    if (mivo_OldCompClear(-1, 0) != MIVO_E_BADARGS || calls != 1)
        return 3;
    return 0;
}
