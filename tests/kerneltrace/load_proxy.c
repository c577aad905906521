/* Loads the proxy named on the command line the way a host that has none of
 * the real library's dependencies loaded does: the real library's own
 * imports must still be found, as when the host loads it itself. */
#include <windows.h>

#include <stdio.h>

int main(int argc, char **argv)
{
    HMODULE proxy;
    if (argc != 2)
        return 2;
    proxy = LoadLibraryA(argv[1]);
    if (proxy == NULL) {
        printf("cannot load %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    printf("loaded, real library %s\n",
           GetModuleHandleA("libqelorkid-real.dll") ? "too" : "missing");
    return 0;
}
