/* Binding to the simulator's libraries: the kernel library and its entries,
 * the simulated interrupt bracket, forwarded services and floating point.
 * State is filled lazily at first use and kept for the life of the process. */
#ifndef HOSTBIND_HOSTBIND_H
#define HOSTBIND_HOSTBIND_H

#include <stdint.h>

#include "kcall/kcall.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*SyscallEntryFn)(struct KernelRequest *block);
typedef int32_t (*IntrFn)(void *controlTable, const char *callerName);
typedef void *(*MallocFn)(uint32_t size);
typedef void *(*ReallocFn)(void *block, uint32_t size);
typedef int32_t (*PamzalgFn)(uint32_t size, uint32_t x2, uint32_t x3);
typedef void (*PassThroughFn)(void); /* entered by a jump, never called */
typedef uint32_t (*ControlfpFn)(uint32_t bits, uint32_t mask);
typedef uint32_t (*StatusfpFn)(void);
typedef uint32_t (*ClearfpFn)(void);
typedef int32_t (*CodeConvFn)(int32_t x1, int32_t x2, int32_t x3, int32_t x4);

/* Library handles (HMODULE) and the two kernel table pointers. */
extern QEL_MODULE_GLOBAL void *g_kernelLib;
extern QEL_MODULE_GLOBAL void *g_commonLib;
extern QEL_MODULE_GLOBAL void *g_controlTable;
extern QEL_MODULE_GLOBAL void *g_systemTable;

/* Entry cells: null until their export has been found. */
extern QEL_MODULE_GLOBAL IntrFn g_pIntrDisable;
extern QEL_MODULE_GLOBAL IntrFn g_pIntrEnable;
extern QEL_MODULE_GLOBAL SyscallEntryFn g_pSyscallEntry;
extern QEL_MODULE_GLOBAL MallocFn g_pMalloc;
extern QEL_MODULE_GLOBAL PassThroughFn g_pFree;
extern QEL_MODULE_GLOBAL ReallocFn g_pRealloc;
extern QEL_MODULE_GLOBAL PamzalgFn g_pPamzalg;
extern QEL_MODULE_GLOBAL PassThroughFn g_pOutputDebugString;
extern QEL_MODULE_GLOBAL PassThroughFn g_pLocaltime;
extern QEL_MODULE_GLOBAL PassThroughFn g_pMktime;
extern QEL_MODULE_GLOBAL ControlfpFn g_pControlfp;
extern QEL_MODULE_GLOBAL StatusfpFn g_pStatusfp;
extern QEL_MODULE_GLOBAL ClearfpFn g_pClearfp;
extern QEL_MODULE_GLOBAL CodeConvFn g_pEucToWincode;
extern QEL_MODULE_GLOBAL CodeConvFn g_pWincodeToEuc;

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

/* Runtime services forwarded to the kernel library. */
void *forward_malloc(uint32_t x1);
void *forward_realloc(void *x1, uint32_t x2);
int32_t forward_pamzalg(uint32_t x1, uint32_t x2, uint32_t x3);
/* forward_pamzalg with the size rounded up to whole 4096-byte pages;
 * records its result. */
int32_t alloc_pages(uint32_t x1, uint32_t x2, uint32_t x3);

/* Pass-through services: the caller's own argument list reaches the export
 * untouched, and the export's result comes straight back. */
#if defined(__GNUC__) && !defined(__cplusplus)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstrict-prototypes"
#endif
int32_t forward_free(KCALL_ANY_ARGUMENTS);
int32_t forward_OutputDebugString(KCALL_ANY_ARGUMENTS);
int32_t forward_localtime(KCALL_ANY_ARGUMENTS);
int32_t forward_mktime(KCALL_ANY_ARGUMENTS);
#if defined(__GNUC__) && !defined(__cplusplus)
#pragma GCC diagnostic pop
#endif

/* Character code conversion in the common library; -1 when it cannot be had. */
int32_t euc_to_wincode(int32_t x1, int32_t x2, int32_t x3);
int32_t wincode_to_euc(int32_t x1, int32_t x2, int32_t x3);

/* Floating-point environment in the firmware's bit layout; each records
 * its result code. */
int32_t MivoXfcl(uint32_t x1);  /* exception controls from bits 7 to 11 */
int32_t MivoXfsc(uint32_t x1);  /* clears the status flags; x1 not used */
int32_t MivoXfst(uint32_t *r1); /* status flags into bits 2 to 6 of *r1 */

#ifdef __cplusplus
}
#endif

#endif
