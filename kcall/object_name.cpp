// Object names travel as 8 bytes, NUL-padded, unterminated when full.
#include "kcall/kcall.h"

extern "C" int32_t copy_object_name(const char *name, char *field)
{
    int k = 0;
    for (; k < 8 && name[k] != 0; ++k) // never reads past the eighth byte
        field[k] = name[k];
    for (; k < 8; ++k)
        field[k] = 0;
    return 0;
}
