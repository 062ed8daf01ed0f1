/* The public headers compile as C99 and the library links from C. */
#include <mivo.h>
#include <mivosys.h>
#include <stdio.h>

int main(void)
{
    int code = -20005;
    char level[2];
    char ver[64] = {0};
    if (mivo_ConvertErrorCode(&code, level) != 0 || code != 5 || level[0] != 'W')
        return 1;
    if (mivo_GetMivoVersion(ver, (int)sizeof ver) != 0)
        return 2;
    if (mivo_NotSupport() != MIVO_E_NOTSUPPORT)
        return 3;
    printf("%s\n", ver);
    return 0;
}
