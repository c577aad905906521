/* A consumer of the trace, outside it: it takes in the one header named
 * TRACE_HEADER. Compiled as C and as C++ (the trace's public headers are
 * plain C), or to show that a header of the trace's own is refused. */
#include TRACE_HEADER

int consumer_built(void);
int consumer_built(void)
{
    return 0;
}
