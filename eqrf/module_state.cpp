// Module-global words that every part of the binding shares. All start zero.
#include "kcall/kcall.h"

extern "C" {
const ObjectId g_selfId = {};
int32_t g_lastResult = 0;
}
