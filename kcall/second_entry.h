// Second entry points of kernel calls.
#ifndef KCALL_SECOND_ENTRY_H
#define KCALL_SECOND_ENTRY_H

// Another name for an operation defined in the same file: the same code at
// the same address, with no behaviour of its own. Used as a declaration.
// `name` is a declarator: parentheses around it would not declare it.
#define KCALL_SECOND_ENTRY(name, operation)                                                        \
    /* NOLINTNEXTLINE(bugprone-macro-parentheses) */                                               \
    extern "C" __typeof__(operation) name __attribute__((alias(#operation)))

#endif
