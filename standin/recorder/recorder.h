/* The stand-ins' shared journal and script. Every stand-in library, and the
 * tests' watch on Windows calls, note what they receive here, in order; tests
 * script here what the stand-ins answer. */
#ifndef STANDIN_RECORDER_H
#define STANDIN_RECORDER_H

#include <stdint.h>

#ifdef STANDIN_RECORDER_BUILD
#define STANDIN_API __declspec(dllexport)
#else
#define STANDIN_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Journal. An event is a line of text, and for a kernel call also the bytes
 * of its block. */
STANDIN_API void standin_note(const char *format, ...);
STANDIN_API void standin_note_block(const void *block, uint32_t size);
STANDIN_API int standin_event_count(void);
STANDIN_API const char *standin_event_text(int index); /* valid until cleared */
STANDIN_API uint32_t standin_event_block(int index, void *out, uint32_t capacity);
STANDIN_API void standin_clear(void);
/* Off: nothing is noted (for measuring). */
STANDIN_API void standin_set_recording(int on);

/* Kernel answers, taken in order by the stand-in kernel's syscall_entry.
 * Each answer gives the result code and words written into the block (at
 * byte offset `offset`, within the block) before it returns. Without a
 * queued answer the kernel answers 0 and writes nothing. */
STANDIN_API void standin_queue_answer(int32_t code, uint32_t offset, const uint32_t *words,
                                      uint32_t count);
STANDIN_API int32_t standin_take_answer(void *block, uint32_t size);

/* Return values of the stand-ins' other entries, by entry name (0 unset). */
STANDIN_API void standin_set_return(const char *entry, intptr_t value);
STANDIN_API intptr_t standin_return(const char *entry);

#ifdef __cplusplus
}
#endif

#endif
