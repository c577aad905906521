/* The pass-through services as C task code meets them: declared without a
 * parameter list and called with whatever the task has to pass. */
#include "hostbind/hostbind.h"

int32_t free_from_c(void)
{
    return forward_free(101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112);
}
