/*
 * Exits 0 only if the version call succeeds and mivo_NotSupport returns MIVO_E_NOTSUPPORT.
 */
#include <mivo.h>
#include <stdio.h>

int main(void)
{
    char text[64] = {0};
    if (mivo_GetMivoVersion(text, (int)sizeof text) != 0)
        return 1;
    printf("%s\n", text);
    return mivo_NotSupport() == MIVO_E_NOTSUPPORT ? 0 : 1;
}
