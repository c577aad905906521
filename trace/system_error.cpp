/*
 * Builds the readable text for a Windows error code in one function, which the C export then calls
 * and copies into its caller's buffer, so C and C++ callers get the same words.
 */
#include "trace/system_error.h"

#include <ctype.h>
#include <stdio.h>

#include "trace/trace.h"

namespace qeltrace {

std::string system_error(DWORD code)
{
    // A message that does not fit in 512 bytes makes the call below fail and return 0, so it ends
    // as the bare number, not as a cut sentence.
    char text[512];
    // US English is asked for outright, so where the system has no such text the call returns 0.
    // Placeholders such as %1 stay as they are, since no arguments are passed to fill them.
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                       MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text, nullptr);
    // System messages end in a full stop and a line break, so "specified.\r\n" loses three
    // characters here. The cast keeps bytes above 127 from reaching isspace as negative values,
    // which it does not accept.
    while (length > 0 &&
           (isspace(static_cast<unsigned char>(text[length - 1])) || text[length - 1] == '.'))
        --length;
    const std::string number = "error " + std::to_string(code);
    // Reached when the system gave no text, and also when trimming left nothing of it.
    if (length == 0)
        return number;
    // The length must be passed: trimming only lowered the count, and the old ending is still in
    // the buffer.
    std::string words(text, length);
    // A sentence's capital, but not a name's ("DLL").
    if (words.size() > 1 && isupper(static_cast<unsigned char>(words[0])) &&
        islower(static_cast<unsigned char>(words[1])))
        words[0] = static_cast<char>(tolower(static_cast<unsigned char>(words[0])));
    return words + " (" + number + ")";
}

} // namespace qeltrace

// Returns the message's full length without its terminator, even when the buffer holds less, so a
// result of `size` or more tells the caller that the text was cut.
extern "C" uint32_t qeltrace_system_error(uint32_t code, char *out, uint32_t size)
{
    const std::string words = qeltrace::system_error(code);
    // A size of 0 writes nothing, so `out` is not touched then. Otherwise the copy is cut to fit
    // and terminated: a 24-character message in a buffer of 10 leaves 9 characters and the
    // terminator, and 24 is still returned.
    if (size > 0)
        snprintf(out, size, "%s", words.c_str());
    return static_cast<uint32_t>(words.size());
}
