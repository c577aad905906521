/* The entry of every module that the post-link check is given, and a
 * second function for the tables that export more than the entry. */
#include <stdint.h>

int32_t __stdcall QELMivoCheckedMain(void);
int32_t helper(void);

int32_t __stdcall QELMivoCheckedMain(void)
{
    return 0;
}

int32_t helper(void)
{
    return 1;
}
