// The binding's handles, table pointers and entry cells: null at load,
// each filled once by its first successful use and never released.
#include "hostbind/hostbind.h"

extern "C" {
void *g_kernelLib;
void *g_commonLib;
void *g_controlTable;
void *g_systemTable;

IntrFn g_pIntrDisable;
IntrFn g_pIntrEnable;
SyscallEntryFn g_pSyscallEntry;
MallocFn g_pMalloc;
PassThroughFn g_pFree;
ReallocFn g_pRealloc;
PamzalgFn g_pPamzalg;
PassThroughFn g_pOutputDebugString;
PassThroughFn g_pLocaltime;
PassThroughFn g_pMktime;
ControlfpFn g_pControlfp;
StatusfpFn g_pStatusfp;
ClearfpFn g_pClearfp;
CodeConvFn g_pEucToWincode;
CodeConvFn g_pWincodeToEuc;
}
