/* A program linked against the tracing proxy's import library, declaring the
 * kernel library's variables as plain C does: the linker must reach them as
 * data (the variables of the real library behind the proxy), not as a code
 * stub of the proxy's import library. Prints what it found. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

extern void *g_pCntlTbl;
extern void *SysTblTop;

/* The variable's address in the real library, as its export table has it. */
static void **real_variable(const char *name)
{
    FARPROC address = GetProcAddress(GetModuleHandleA("libqelorkid-real.dll"), name);
    void **variable = NULL;
    memcpy(&variable, &address, sizeof variable);
    return variable;
}

static int same(const char *name, void **seen)
{
    void **real = real_variable(name);
    if (real == NULL || seen != real) {
        printf("%s: at %p here, the real library's is at %p\n", name, (void *)seen, (void *)real);
        return 0;
    }
    return 1;
}

int main(void)
{
    const int control = same("g_pCntlTbl", &g_pCntlTbl);
    const int system = same("SysTblTop", &SysTblTop);
    if (!control || !system)
        return 1;
    printf("the variables are the real library's, the control table %s\n",
           g_pCntlTbl != NULL && g_pCntlTbl == *real_variable("g_pCntlTbl") ? "read through them"
                                                                            : "NOT read");
    return 0;
}
