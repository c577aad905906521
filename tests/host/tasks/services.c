/* Tasks that use the runtime services well and badly, one export each. */
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <windows.h>

#include <hostbind/hostbind.h>
#include <kcall/kcall.h>

int32_t __stdcall QELMivoLeakMain(void);
int32_t __stdcall QELMivoDoubleFreeMain(void);
int32_t __stdcall QELMivoForeignFreeMain(void);
int32_t __stdcall QELMivoPagesMain(void);
int32_t __stdcall QELMivoTimeMain(void);
int32_t __stdcall QELMivoExitThreadMain(void);
int32_t __stdcall QELMivoExitProcessMain(void);
int32_t __stdcall QELMivoPrintMain(void);
int32_t __stdcall QELMivoBadTextMain(void);
int32_t __stdcall QELMivoReallocMain(void);
int32_t __stdcall QELMivoReallocFailsMain(void);

/* Two blocks kept: 100 and 28 bytes. */
int32_t __stdcall QELMivoLeakMain(void)
{
    char *kept = forward_malloc(100);
    char *grown = forward_realloc(NULL, 28);
    char *freed = forward_malloc(64);
    if (kept == NULL || grown == NULL || freed == NULL)
        return 1;
    memset(kept, 1, 100);
    forward_free(freed);
    return 0;
}

int32_t __stdcall QELMivoDoubleFreeMain(void)
{
    char *block = forward_malloc(16);
    forward_free(block);
    forward_free(block);
    return 0;
}

int32_t __stdcall QELMivoForeignFreeMain(void)
{
    static char mine[16];
    forward_free(mine);
    return forward_realloc(mine + 4, 32) == NULL ? 0 : 1;
}

/* Whole zeroed pages, written to end to end, then freed. */
int32_t __stdcall QELMivoPagesMain(void)
{
    unsigned char *pages = (unsigned char *)(uintptr_t)alloc_pages(5000, 0, 0);
    uint32_t i;
    if (pages == NULL)
        return 1;
    for (i = 0; i < 8192; ++i)
        if (pages[i] != 0)
            return 2;
    memset(pages, 0xA5, 8192);
    forward_free(pages);
    return 0;
}

/* The C runtime's conversions: local time of a moment and back. */
int32_t __stdcall QELMivoTimeMain(void)
{
    const int32_t moment = 951827696; /* 2000-02-29 12:34:56 UTC */
    struct tm *local = (struct tm *)(uintptr_t)forward_localtime(&moment);
    struct tm copy;
    if (local == NULL)
        return 1;
    copy = *local;
    if (copy.tm_year != 100 || copy.tm_sec != 56)
        return 2;
    return forward_mktime(&copy) == moment ? 0 : 3;
}

int32_t __stdcall QELMivoExitThreadMain(void)
{
    kcall_45(1);
    ExitThread(5);
}

int32_t __stdcall QELMivoExitProcessMain(void)
{
    kcall_45(1);
    ExitProcess(5);
}

/* Output of its own on standard output, among the host's. */
int32_t __stdcall QELMivoPrintMain(void)
{
    printf("{ not JSON, from the task\n");
    fflush(stdout);
    return kcall_45(2);
}

/* A text pointer into nowhere: the stand-in faults reading it. */
int32_t __stdcall QELMivoBadTextMain(void)
{
    return forward_OutputDebugString((const char *)16);
}

/* A block grown with its bytes kept, then freed by a realloc to 0 bytes,
 * which returns null. */
int32_t __stdcall QELMivoReallocMain(void)
{
    char *block = forward_malloc(16);
    if (block == NULL)
        return 1;
    memset(block, 'r', 16);
    block = forward_realloc(block, 64);
    if (block == NULL || block[15] != 'r')
        return 2;
    return forward_realloc(block, 0) == NULL ? 0 : 3;
}

/* Grows a block, fills it, frees it, and fails: returns 9. */
int32_t __stdcall QELMivoReallocFailsMain(void)
{
    char *block = forward_malloc(16);
    if (block == NULL)
        return 1;
    block = forward_realloc(block, 4096);
    if (block == NULL)
        return 2;
    memset(block, 'r', 4096);
    forward_free(block);
    return 9;
}
