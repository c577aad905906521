/* A library the host never finds: built outside every folder it searches. */
#include <stdint.h>

__declspec(dllexport) int32_t absent_value(void);

__declspec(dllexport) int32_t absent_value(void)
{
    return 1;
}
