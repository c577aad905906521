// The floating-point environment in the firmware's bit layout, carried out
// by the kernel library inside its interrupt-disabled section, which each
// operation enters under its own name.
#include "hostbind/lookup.h"

namespace {

// No control table, or no interrupt pair to enter the section with.
constexpr int32_t kNoSection = 0x2300010B;
// The five exception bits, and 0x80000, which is always passed as 0.
constexpr uint32_t kControlMask = 0x8001F;

// Firmware control bits 7 to 11 are the kernel library's exception bits
// 0x01 (inexact) to 0x10 (invalid operation).
constexpr uint32_t exception_bits(uint32_t controlWord)
{
    return (controlWord >> 7) & 0x1F;
}

// The kernel library's five status flags land in firmware bits 2 to 6.
constexpr uint32_t firmware_status(uint32_t flags)
{
    return (flags & 0x1F) << 2;
}

struct SectionRun {
    int32_t code;
    bool entered;   // the section was entered, and has been left
    uint32_t value; // what `call` made of the export's result; 0 without it
};

// The body of the three operations: the binding and the control table,
// then the section under `operation`, with the lazy lookup of `exportName`
// inside it and no further bracket.
template <class Fn, class Call>
SectionRun run_in_section(const char *operation, Fn &cell, const char *exportName, Call call)
{
    void *table = load_shared(g_controlTable);
    IntrFn disable = load_shared(g_pIntrDisable);
    IntrFn enable = load_shared(g_pIntrEnable);
    // With all three cached, the binding and the table accessor would only
    // confirm them.
    if (table == nullptr || disable == nullptr || enable == nullptr) {
        if (int32_t code = bind_interrupt_functions())
            return {code, false, 0};
        table = get_control_table();
        disable = load_shared(g_pIntrDisable);
        enable = load_shared(g_pIntrEnable);
        if (table == nullptr || disable == nullptr || enable == nullptr)
            return {kNoSection, false, 0};
    }

    disable(table, operation);
    int32_t code = 0;
    uint32_t value = 0;
    Found<Fn> found = {load_shared(cell), 0};
    if (found.entry == nullptr) // a bound pair means the kernel library is loaded
        found = lookup(cell, kernel_lib(), exportName);
    if (found.entry != nullptr)
        value = call(found.entry);
    else
        code = error_or(found.error, ERROR_PROC_NOT_FOUND); // read before leaving
    enable(table, operation);
    return {code, true, value};
}

} // namespace

extern "C" {

int32_t MivoXfcl(uint32_t x1)
{
    const uint32_t bits = exception_bits(x1);
    const SectionRun run = run_in_section("MivoXfcl", g_pControlfp, "internal_controlfp",
                                          [bits](ControlfpFn controlfp) {
                                              controlfp(bits, kControlMask);
                                              return 0u;
                                          });
    return record_result(run.code);
}

int32_t MivoXfsc(uint32_t /*x1*/)
{
    const SectionRun run =
        run_in_section("MivoXfsc", g_pClearfp, "internal_clearfp", [](ClearfpFn clearfp) {
            clearfp();
            return 0u;
        });
    return record_result(run.code);
}

int32_t MivoXfst(uint32_t *r1)
{
    const SectionRun run = run_in_section("MivoXfst", g_pStatusfp, "internal_statusfp",
                                          [](StatusfpFn statusfp) { return statusfp(); });
    if (run.entered) // also when the export is missing: then the word is 0
        *r1 = firmware_status(run.value);
    return record_result(run.code);
}
}
