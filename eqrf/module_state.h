// Module-global state of the task module beyond the binding's own words.
#ifndef EQRF_MODULE_STATE_H
#define EQRF_MODULE_STATE_H

#include <stdint.h>

#include "kcall/kcall.h"

// The word that set_module_word and get_module_word keep.
extern "C" QEL_MODULE_GLOBAL uint32_t g_moduleWord;

#endif
