/* A second task for the coverage tests: what the kernel answers its wait
 * chooses which of two lines runs; its two tests take one each. */
#include <hostbind/hostbind.h>
#include <kcall/kcall.h>

int32_t __stdcall QELMivoMailboxMain(void);

int32_t __stdcall QELMivoMailboxMain(void)
{
    ObjectId mailbox = {{0, 0, 0}};
    uint32_t word = 0;
    if (kcall_7(mailbox, 100, &word) == 0)
        forward_OutputDebugString("mailbox: a word\n"); /* the answer's line */
    else
        forward_OutputDebugString("mailbox: no word\n"); /* the error's line */
    return 0;
}
