/* Tasks that hand the simulator pointers it cannot read, strings longer
 * than a trace shows, and a text that is markup in a page. */
#include <windows.h>

#include <string.h>

#include <hostbind/hostbind.h>
#include <kcall/kcall.h>

int32_t __stdcall QELMivoBadStringsMain(void);
int32_t __stdcall QELMivoBadBlockMain(void);
int32_t __stdcall QELMivoMarkupMain(void);
int32_t __stdcall QELMivoEdgeStringsMain(void);

static char g_long[20000];

int32_t __stdcall QELMivoBadStringsMain(void)
{
    const char *nowhere = (const char *)0x10;
    memset(g_long, 'a', sizeof g_long - 1);
    forward_OutputDebugString(nowhere);
    forward_OutputDebugString(g_long);
    intr_disable(nowhere);
    intr_enable(g_long);
    return 0;
}

/* The kernel library's gate given a block that cannot be read. */
int32_t __stdcall QELMivoBadBlockMain(void)
{
    typedef int32_t (*Gate)(void *block);
    Gate gate = (Gate)GetProcAddress(GetModuleHandleA("libqelorkid.dll"), "syscall_entry");
    return gate((void *)0x10);
}

/* A text that would end the page's script and run one of its own, were it
 * not kept as text. */
int32_t __stdcall QELMivoMarkupMain(void)
{
    forward_OutputDebugString("</script><img src=x onerror=\"document.title='run'\">");
    return 0;
}

/* Strings of 63, 64 and 200 bytes: at a limit of 63, one whole, one a byte
 * over, one far over. */
int32_t __stdcall QELMivoEdgeStringsMain(void)
{
    static const int kLengths[] = {63, 64, 200};
    char text[201];
    int i;
    memset(text, 'b', sizeof text);
    for (i = 0; i < 3; ++i) {
        text[kLengths[i]] = '\0';
        forward_OutputDebugString(text);
        text[kLengths[i]] = 'b';
    }
    return 0;
}
