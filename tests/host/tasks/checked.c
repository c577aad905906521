/* A task for the script's checks: a call with each kind of argument and
 * reply, then memory it writes to, grows and frees, and a line of text. */
#include <string.h>

#include <hostbind/hostbind.h>
#include <kcall/kcall.h>

int32_t __stdcall QELMivoCheckedMain(void);

int32_t __stdcall QELMivoCheckedMain(void)
{
    ObjectId box;
    uint32_t word = 0, pairWord = 0;
    const uint32_t pair[2] = {5, 6};
    const ClockRecord when = {100, 1, 29, 12, 34, 56, 789, 9};
    char *memory;

    if (kcall_2("MyBox", 8, &box) != 0)
        return 1;
    if (kcall_7(box, 100, &word) != 0)
        return 2;
    kcall_100(3, 4, box, pair, 7, &pairWord);
    kcall_43(&when);
    memory = forward_malloc(256);
    if (memory == NULL)
        return 3;
    memset(memory, 'x', 256);
    memory = forward_realloc(memory, 512);
    if (memory == NULL || memory[255] != 'x')
        return 4;
    memory[511] = 0;
    forward_free(memory);
    forward_OutputDebugString("checked");
    return 0;
}
