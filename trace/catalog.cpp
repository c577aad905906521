// The catalog, made by the compiler from the binding's one description of
// every call (kcall/layouts.h): plain records in read-only data, nothing
// read or built at run time.
#include "trace/catalog.h"

#include <string.h>

#include "kcall/layouts.h"

namespace {

using kcall::Field;
using kcall::kLayoutCount;
using kcall::kLayouts;
using kcall::Layout;

// The description's enumerations hold the catalog's values.
static_assert(uint32_t(kcall::Role::Input) == QEL_ROLE_INPUT &&
                  uint32_t(kcall::Role::Reply) == QEL_ROLE_REPLY &&
                  uint32_t(kcall::Role::Constant) == QEL_ROLE_CONSTANT &&
                  uint32_t(kcall::Role::Unwritten) == QEL_ROLE_UNWRITTEN,
              "roles");
static_assert(uint32_t(kcall::Kind::Word) == QEL_KIND_WORD &&
                  uint32_t(kcall::Kind::Byte) == QEL_KIND_BYTE &&
                  uint32_t(kcall::Kind::Id) == QEL_KIND_ID &&
                  uint32_t(kcall::Kind::Name) == QEL_KIND_NAME &&
                  uint32_t(kcall::Kind::Pointer) == QEL_KIND_POINTER &&
                  uint32_t(kcall::Kind::Words) == QEL_KIND_WORDS,
              "kinds");
// These values are cast both ways: catalog_field stores the enumerator as a number and
// qel_field_copied turns it back into a kcall::Copy. Renumbering one side alone has to stop the
// build here, or replies would be judged by the wrong rule.
static_assert(uint32_t(kcall::Copy::Never) == QEL_COPY_NEVER &&
                  uint32_t(kcall::Copy::On0) == QEL_COPY_ON_0 &&
                  uint32_t(kcall::Copy::On0Or476) == QEL_COPY_ON_0_OR_476 &&
                  uint32_t(kcall::Copy::On488) == QEL_COPY_ON_488 &&
                  uint32_t(kcall::Copy::Any) == QEL_COPY_ON_ANY,
              "copy rules");

// A reply reads as one word or as several; a constant or unwritten word as
// a word.
constexpr uint32_t kind_of(const Field &field)
{
    if (field.role == kcall::Role::Reply)
        return field.size == 4 ? uint32_t(QEL_KIND_WORD) : uint32_t(QEL_KIND_WORDS);
    return field.role == kcall::Role::Input ? uint32_t(field.kind) : uint32_t(QEL_KIND_WORD);
}

constexpr size_t length(const char *text)
{
    size_t n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}

// Zero still takes one digit, and 476 takes three. texts_length sizes the text with this and
// append_number places digits by it, so the two agree.
constexpr size_t digits(uint32_t value)
{
    size_t n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

constexpr char kPrefix[] = "kcall_";
constexpr char kReplyPrefix[] = "reply@";

// "kcall_7", then "kcall_7(id, x1, r1)", each with its terminator.
constexpr size_t texts_length(const Layout &layout)
{
    // For number 7 with id, x1 and r1, the name is 6 + 1 = 7 characters and the signature 7 + 2
    // parentheses + 2 + 4 + 4 = 19, where each parameter after the first adds two for ", ". With
    // both terminators that makes 28. Any change to the format in make_texts must be matched here,
    // since this sum sizes the array it writes.
    const size_t name = length(kPrefix) + digits(static_cast<uint32_t>(layout.number));
    size_t signature = name + 2;
    for (uint32_t p = 0; p < layout.param_count; ++p)
        signature += length(layout.params[p]) + (p > 0 ? 2 : 0);
    return name + 1 + signature + 1;
}

constexpr size_t all_texts_length()
{
    size_t n = 0;
    for (const Layout &layout : kLayouts)
        n += texts_length(layout);
    return n;
}

// "reply@12" to "reply@68": the name of a reply word copied nowhere.
constexpr uint32_t kReplyWords = (KCALL_BLOCK_MAX_SIZE - KCALL_HEADER_SIZE) / 4;
// The sizeof already counts the terminator, so this leaves room for exactly two digits: "reply@68"
// fills all 9 bytes. A three-digit offset would take the terminator's place.
constexpr size_t kReplyNameLength = sizeof kReplyPrefix + 2;

// All names and signatures lie back to back in chars, and name_at and signature_at give each one's
// starting position, indexed like kLayouts.
struct Texts {
    char chars[all_texts_length()];
    uint32_t name_at[kLayoutCount];
    uint32_t signature_at[kLayoutCount];
    char reply_names[kReplyWords][kReplyNameLength];
};

constexpr void append(char *chars, size_t &at, const char *text)
{
    while (*text != '\0')
        chars[at++] = *text++;
}

// Digits come out lowest first, so they are stored from the right: 476 puts 6 at at + 2, 7 at at +
// 1 and 4 at at. Neither this nor append writes a terminator.
constexpr void append_number(char *chars, size_t &at, uint32_t value)
{
    const size_t n = digits(value);
    for (size_t i = 0; i < n; ++i) {
        chars[at + n - 1 - i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    at += n;
}

constexpr Texts make_texts()
{
    Texts texts{};
    size_t at = 0;
    for (size_t i = 0; i < kLayoutCount; ++i) {
        const Layout &layout = kLayouts[i];
        // The first pass writes the bare name, the second starts again from the prefix and adds
        // the parameter list, so each string is complete and separately terminated.
        for (int pass = 0; pass < 2; ++pass) {
            (pass == 0 ? texts.name_at : texts.signature_at)[i] = static_cast<uint32_t>(at);
            append(texts.chars, at, kPrefix);
            append_number(texts.chars, at, static_cast<uint32_t>(layout.number));
            if (pass == 1) {
                texts.chars[at++] = '(';
                for (uint32_t p = 0; p < layout.param_count; ++p) {
                    if (p > 0)
                        append(texts.chars, at, ", ");
                    append(texts.chars, at, layout.params[p]);
                }
                texts.chars[at++] = ')';
            }
            texts.chars[at++] = '\0';
        }
    }
    // No terminator is written here: the value-initialised array already holds zeros after the
    // digits. Slot w belongs to offset KCALL_HEADER_SIZE + 4 * w, the mapping that catalog_field
    // inverts.
    for (uint32_t w = 0; w < kReplyWords; ++w) {
        size_t end = 0;
        append(texts.reply_names[w], end, kReplyPrefix);
        append_number(texts.reply_names[w], end, KCALL_HEADER_SIZE + 4 * w);
    }
    return texts;
}

constexpr Texts kTexts = make_texts();

constexpr size_t all_fields()
{
    size_t n = 0;
    for (const Layout &layout : kLayouts)
        n += layout.field_count;
    return n;
}

constexpr size_t all_params()
{
    size_t n = 0;
    for (const Layout &layout : kLayouts)
        n += layout.param_count;
    return n;
}

// Strings are borrowed, not copied: names come from the description or from kTexts, which must
// therefore be defined earlier. With a 12-byte header, an unnamed reply at offset 20 takes slot
// (20 - 12) / 4 = 2, which reads "reply@20".
constexpr QelField catalog_field(const Field &field)
{
    QelField made{};
    made.offset = field.offset;
    made.size = field.size;
    made.role = uint32_t(field.role);
    made.kind = kind_of(field);
    if (field.name != nullptr)
        made.name = field.name;
    else if (field.role == kcall::Role::Reply)
        made.name = kTexts.reply_names[(field.offset - KCALL_HEADER_SIZE) / 4];
    else
        made.name = "";
    made.copy_when = uint32_t(field.copy);
    made.unless_mask = field.unless_mask;
    made.unless_offset = field.unless_offset;
    made.converted = field.converted;
    return made;
}

// Every call's fields by offset, and every call's parameters, one after
// the other.
struct Parts {
    QelField fields[all_fields()];
    // Kept as positions rather than pointers, because make_parts fills a local object whose
    // addresses would not outlast it. make_calls turns them into pointers into the static kParts.
    uint32_t fields_at[kLayoutCount];
    const char *params[all_params()];
    uint32_t params_at[kLayoutCount];
};

constexpr Parts make_parts()
{
    Parts parts{};
    size_t field = 0, param = 0;
    for (size_t i = 0; i < kLayoutCount; ++i) {
        const Layout &layout = kLayouts[i];
        parts.fields_at[i] = static_cast<uint32_t>(field);
        // Fields may be described in any order; scanning offsets upwards sorts them. A field is
        // found only if it starts a multiple of 4 past the header and below total. One that was
        // missed would leave fewer entries than the field_count make_calls publishes, and that
        // call's range would run into the next call's fields.
        for (uint32_t at = KCALL_HEADER_SIZE; at < layout.total; at += 4)
            for (uint32_t f = 0; f < layout.field_count; ++f)
                if (layout.fields[f].offset == at)
                    parts.fields[field++] = catalog_field(layout.fields[f]);
        parts.params_at[i] = static_cast<uint32_t>(param);
        for (uint32_t p = 0; p < layout.param_count; ++p)
            parts.params[param++] = layout.params[p];
    }
    return parts;
}

constexpr Parts kParts = make_parts();

struct Calls {
    QelCall calls[kLayoutCount];
};

constexpr Calls make_calls()
{
    Calls made{};
    for (size_t i = 0; i < kLayoutCount; ++i) {
        const Layout &layout = kLayouts[i];
        QelCall &call = made.calls[i];
        call.number = layout.number;
        call.name = &kTexts.chars[kTexts.name_at[i]];
        call.signature = &kTexts.chars[kTexts.signature_at[i]];
        call.total_size = layout.total;
        call.reply_size = layout.reply;
        call.params = &kParts.params[kParts.params_at[i]];
        call.param_count = layout.param_count;
        call.fields = &kParts.fields[kParts.fields_at[i]];
        call.field_count = layout.field_count;
    }
    return made;
}

// Built last, because its entries hold addresses inside kTexts and kParts. All three have static
// storage, so pointers handed out by the functions below stay valid for the whole program.
constexpr Calls kCatalog = make_calls();

} // namespace

extern "C" {

uint32_t qel_word_at(const void *block, uint32_t offset)
{
    // Copying through memcpy allows any alignment and any underlying type. The word has the host's
    // byte order, and four bytes must be readable at the offset.
    uint32_t word;
    memcpy(&word, static_cast<const unsigned char *>(block) + offset, 4);
    return word;
}

uint32_t qel_catalog_count(void)
{
    return static_cast<uint32_t>(kLayoutCount);
}

const QelCall *qel_catalog_at(uint32_t index)
{
    return index < kLayoutCount ? &kCatalog.calls[index] : nullptr;
}

// A linear scan that does not depend on the order of the numbers.
const QelCall *qel_catalog_find(int32_t number)
{
    for (const QelCall &call : kCatalog.calls)
        if (call.number == number)
            return &call;
    return nullptr;
}

uint32_t qel_answer_fit(uint32_t end, uint32_t offset, uint32_t count)
{
    // This comes first so that an empty answer fits even at an unaligned offset or in a call
    // without reply room.
    if (count == 0)
        return QEL_ANSWER_FITS;
    if (offset % 4 != 0)
        return QEL_ANSWER_UNALIGNED;
    if (end <= KCALL_HEADER_SIZE)
        return QEL_ANSWER_NO_ROOM;
    // The sum is taken in 64 bits because offset 0xFFFFFFFC with one word would wrap to 0 in 32
    // and pass. With end 24, two words from 16 stop at 24 and fit, while three reach 28 and do
    // not.
    const uint64_t last = uint64_t{offset} + 4 * uint64_t{count};
    return offset < KCALL_HEADER_SIZE || last > end ? QEL_ANSWER_OUTSIDE : QEL_ANSWER_FITS;
}

int qel_field_copied(const QelField *field, int32_t code, const void *after)
{
    if (field->role != QEL_ROLE_REPLY)
        return 0;
    // The range test guards the cast, so a number above the last copy rule counts as not copied
    // instead of reaching copies_on.
    bool copied = field->copy_when <= QEL_COPY_ON_ANY &&
                  kcall::copies_on(static_cast<kcall::Copy>(field->copy_when), code);
    // The block is read only when the code allows a copy and a mask is set. With mask 1, a word of
    // 5 blocks the copy and a word of 4 lets it through.
    if (copied && field->unless_mask != 0)
        copied = (qel_word_at(after, field->unless_offset) & field->unless_mask) == 0;
    return copied ? 1 : 0;
}
}
