// The simulated interrupt-disabled section, entered through the kernel
// library's interrupt pair.
#include "hostbind/lookup.h"

namespace {

struct InterruptPair {
    IntrFn disable;
    IntrFn enable;
    bool bound() const { return disable != nullptr && enable != nullptr; }
};

InterruptPair current_pair()
{
    return {load_shared(g_pIntrDisable), load_shared(g_pIntrEnable)};
}

// The internal bracket binds the pair when it finds it unbound.
InterruptPair pair_binding_if_needed()
{
    InterruptPair pair = current_pair();
    if (!pair.bound()) {
        bind_interrupt_functions();
        pair = current_pair();
    }
    return pair;
}

} // namespace

extern "C" {

int32_t intr_disable_internal(void)
{
    const InterruptPair pair = pair_binding_if_needed();
    if (!pair.bound())
        return 0;
    pair.disable(load_shared(g_controlTable), "_pIntr_disableFunc");
    return 1;
}

void intr_enable_internal(int32_t entered)
{
    // Entered means the pair was bound, and a bound pair stays bound.
    if (entered != 0)
        load_shared(g_pIntrEnable)(load_shared(g_controlTable), "_pIntr_enableFunc");
}

int32_t intr_disable(const char *callerName)
{
    if (int32_t code = bind_interrupt_functions())
        return code;
    return load_shared(g_pIntrDisable)(load_shared(g_controlTable), callerName);
}

int32_t intr_enable(const char *callerName)
{
    if (int32_t code = bind_interrupt_functions())
        return code;
    return load_shared(g_pIntrEnable)(load_shared(g_controlTable), callerName);
}
}
