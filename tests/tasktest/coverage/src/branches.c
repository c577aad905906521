/* A task of two branches for the coverage tests: the word its mailbox
 * gives chooses which of two lines runs. */
#include <hostbind/hostbind.h>
#include <kcall/kcall.h>

int32_t __stdcall QELMivoBranchesMain(void);

int32_t __stdcall QELMivoBranchesMain(void)
{
    ObjectId mailbox = {{0, 0, 0}};
    uint32_t word = 0;
    kcall_7(mailbox, 100, &word);
    if (word == 42)
        forward_OutputDebugString("branches: the word\n"); /* the word's line */
    else
        forward_OutputDebugString("branches: another word\n"); /* the other line */
    return 0;
}
