// Module-global words that every part of the binding shares. All start zero.
#include "kcall/kcall.h"

extern "C" {
const ObjectId g_selfId = {};
int32_t g_lastResult = 0;
uint32_t g_moduleWord = 0; // kept for the task's code, through set_module_word
}
