/* A task that imports from a library the host cannot find. */
#include <stdint.h>

__declspec(dllimport) int32_t absent_value(void);
int32_t __stdcall QELMivoNeedsAbsentMain(void);

int32_t __stdcall QELMivoNeedsAbsentMain(void)
{
    return absent_value();
}
