/* Binding to the simulator's libraries: the kernel library and its entries,
 * the simulated interrupt bracket, forwarded services and floating point.
 * State is filled lazily at first use and kept for the life of the process. */
#ifndef HOSTBIND_HOSTBIND_H
#define HOSTBIND_HOSTBIND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct KernelRequest;

typedef void (*SyscallEntryFn)(struct KernelRequest *block);
typedef int32_t (*IntrFn)(void *controlTable, const char *callerName);
typedef void *(*MallocFn)(uint32_t size);
typedef void *(*ReallocFn)(void *block, uint32_t size);
typedef int32_t (*PamzalgFn)(uint32_t size, uint32_t x2, uint32_t x3);
typedef void (*PassThroughFn)(void); /* entered by a jump, never called */
typedef uint32_t (*ControlfpFn)(uint32_t bits, uint32_t mask);
typedef uint32_t (*StatusfpFn)(void);
typedef int32_t (*CodeConvFn)(int32_t x1, int32_t x2, int32_t x3, int32_t x4);

/* Library handles (HMODULE) and the two kernel table pointers. */
extern void *g_kernelLib;
extern void *g_commonLib;
extern void *g_controlTable;
extern void *g_systemTable;

/* Entry cells: null until their export has been found. */
extern IntrFn g_pIntrDisable;
extern IntrFn g_pIntrEnable;
extern SyscallEntryFn g_pSyscallEntry;
extern MallocFn g_pMalloc;
extern PassThroughFn g_pFree;
extern ReallocFn g_pRealloc;
extern PamzalgFn g_pPamzalg;
extern PassThroughFn g_pOutputDebugString;
extern PassThroughFn g_pLocaltime;
extern PassThroughFn g_pMktime;
extern ControlfpFn g_pControlfp;
extern StatusfpFn g_pStatusfp;
extern StatusfpFn g_pClearfp;
extern CodeConvFn g_pEucToWincode;
extern CodeConvFn g_pWincodeToEuc;

/* 0, or the Windows error of the failed load. */
int32_t load_kernel_library(void);
/* 0, the code of load_kernel_library, or the Windows error of the lookups. */
int32_t bind_interrupt_functions(void);

/* The bracket around lookups and library loads. The opening half returns
 * whether it entered the section; the closing half leaves it only then. */
int32_t intr_disable_internal(void);
void intr_enable_internal(int32_t entered);

/* The bracket for task code, under the caller's name: the kernel library's
 * result, or the non-zero code of bind_interrupt_functions. */
int32_t intr_disable(const char *callerName);
int32_t intr_enable(const char *callerName);

/* The kernel library's control and system tables, or null. */
void *get_control_table(void);
void *get_system_table(void);

#ifdef __cplusplus
}
#endif

#endif
