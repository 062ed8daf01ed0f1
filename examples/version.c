/* Loads the library, prints its version and a converted controller error. */
#include <mivo.h>
#include <stdio.h>

int main(void)
{
    char ver[64] = {0};
    int code = -20005;
    char level[2] = {0};

    if (mivo_GetMivoVersion(ver, (int)sizeof ver - 1) != 0)
        return 1;
    printf("library: %s\n", ver);

    mivo_ConvertErrorCode(&code, level);
    printf("controller code -20005 is %s-%04d\n", level, code);
    return 0;
}
