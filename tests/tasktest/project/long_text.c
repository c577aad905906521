/* A task for the task tests: says a line of 200 bytes whose byte 100 is
 * LONG_TEXT_MARK. Built again with another, as a task whose text changed,
 * past the trace's display limit, since its golden trace was written. */
#include <string.h>

#include <hostbind/hostbind.h>

#ifndef LONG_TEXT_MARK
#define LONG_TEXT_MARK 'a'
#endif

int32_t __stdcall QELMivoLongTextMain(void);

int32_t __stdcall QELMivoLongTextMain(void)
{
    char text[201];
    memset(text, '.', 199);
    text[100] = LONG_TEXT_MARK;
    text[199] = '\n';
    text[200] = '\0';
    forward_OutputDebugString(text);
    return 0;
}
