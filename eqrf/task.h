/* The task this module runs for the host. */
#ifndef EQRF_TASK_H
#define EQRF_TASK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The module's only export, `_QELMivoEqrfMain@0`: runs the task, returns 0. */
int32_t __stdcall QELMivoEqrfMain(void);

/* Kernel call 5 on the calling task; its result code. */
int32_t task_body(void);

#ifdef __cplusplus
}
#endif

#endif
