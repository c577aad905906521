// The catalog, read once from its rows into plain records.
#include "trace/catalog.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Row {
    int32_t number;
    uint32_t total;
    uint32_t reply;
    const char *signature;
    const char *fields;
};

const Row kRows[] = {
#include "trace/catalog_rows.inc"
};

// A row that does not read is a fault of this file: stop at once.
[[noreturn]] void bad_row(const Row &row, const std::string &why)
{
    fprintf(stderr, "catalog row of call %d: %s\n", row.number, why.c_str());
    abort();
}

std::string trim(const std::string &text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = trim(text.substr(start, end - start));
        if (!part.empty())
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

bool is_output_pointer(const std::string &name)
{
    return name == "idOut" || name == "pair" || name == "record" ||
           (name.size() > 1 && name[0] == 'r' &&
            strspn(name.c_str() + 1, "0123456789") == name.size() - 1);
}

struct Call {
    QelCall record;
    std::vector<QelField> fields;
    std::vector<const char *> params;
};

class Catalog {
  public:
    Catalog()
    {
        for (const Row &row : kRows)
            calls.push_back(read(row));
        std::sort(calls.begin(), calls.end(),
                  [](const std::unique_ptr<Call> &a, const std::unique_ptr<Call> &b) {
                      return a->record.number < b->record.number;
                  });
    }

    std::vector<std::unique_ptr<Call>> calls;

  private:
    const char *keep(const std::string &text)
    {
        texts.push_back(text);
        return texts.back().c_str();
    }

    void read_copy(const Row &row, const std::string &rule, QelField &field)
    {
        // "> OUTPUT on CODES"
        const std::vector<std::string> words = split(rule, ' ');
        if (words.size() < 4 || words[0] != ">" || words[2] != "on")
            bad_row(row, "copy rule '" + rule + "'");
        field.name = keep(words[1]);
        const std::string &codes = words[3];
        if (codes == "0")
            field.copy_when = QEL_COPY_ON_0;
        else if (codes == "0|476")
            field.copy_when = QEL_COPY_ON_0_OR_476;
        else if (codes == "488")
            field.copy_when = QEL_COPY_ON_488;
        else if (codes == "any")
            field.copy_when = QEL_COPY_ON_ANY;
        else
            bad_row(row, "copy codes '" + codes + "'");
        if (words.size() == 6 && words[4] == "unless") {
            unsigned offset = 0, mask = 0;
            if (sscanf(words[5].c_str(), "%u&%x", &offset, &mask) != 2)
                bad_row(row, "condition '" + words[5] + "'");
            field.unless_offset = offset;
            field.unless_mask = mask;
        } else if (words.size() != 4) {
            bad_row(row, "copy rule '" + rule + "'");
        }
    }

    QelField read_field(const Row &row, const std::string &text)
    {
        QelField field = {};
        const size_t colon = text.find(':');
        unsigned first = 0, last = 0;
        const int got = sscanf(text.c_str(), "%u-%u", &first, &last);
        if (colon == std::string::npos || got < 1)
            bad_row(row, "field '" + text + "'");
        if (got == 1)
            last = first + 3;
        field.offset = first;
        field.size = last + 1 - first;
        std::string content = trim(text.substr(colon + 1));
        // "... (from PARAM)" for an input, "... (into PARAM)" for a reply.
        const size_t open =
            content.find(content.compare(0, 5, "reply") == 0 ? " (into " : " (from ");
        if (open != std::string::npos && content.back() == ')') {
            field.converted = keep(content.substr(open + 7, content.size() - open - 8));
            content = content.substr(0, open);
        }
        if (content == "-") {
            field.role = QEL_ROLE_UNWRITTEN;
            field.name = "";
        } else if (content == "0") {
            field.role = QEL_ROLE_CONSTANT;
            field.name = "";
        } else if (content.compare(0, 5, "reply") == 0) {
            field.role = QEL_ROLE_REPLY;
            field.kind = field.size == 4 ? QEL_KIND_WORD : QEL_KIND_WORDS;
            const std::string rule = trim(content.substr(5));
            if (rule.empty())
                field.name = keep("reply@" + std::to_string(first));
            else
                read_copy(row, rule, field);
        } else {
            field.role = QEL_ROLE_INPUT;
            std::string name = content;
            const size_t bits = name.find(" (8 bits)");
            if (bits != std::string::npos) {
                name = name.substr(0, bits);
                field.kind = QEL_KIND_BYTE;
            } else if (name == "id" || name == "id2") {
                field.kind = QEL_KIND_ID;
            } else if (name == "name") {
                field.kind = field.size == 8 ? QEL_KIND_NAME : QEL_KIND_POINTER;
            } else if (is_output_pointer(name)) {
                field.kind = QEL_KIND_POINTER;
            } else {
                field.kind = QEL_KIND_WORD;
            }
            field.name = keep(name);
        }
        const uint32_t expected = field.kind == QEL_KIND_ID     ? 12
                                  : field.kind == QEL_KIND_NAME ? 8
                                                                : 0;
        if ((expected != 0 && field.size != expected) ||
            (field.role != QEL_ROLE_REPLY && expected == 0 && field.size != 4))
            bad_row(row, "field '" + text + "' has the wrong size");
        return field;
    }

    std::unique_ptr<Call> read(const Row &row)
    {
        std::unique_ptr<Call> call(new Call());
        const std::string signature = row.signature;
        const size_t open = signature.find('(');
        if (open == std::string::npos || signature.back() != ')')
            bad_row(row, "signature");
        for (const std::string &param :
             split(signature.substr(open + 1, signature.size() - open - 2), ','))
            call->params.push_back(keep(param));
        for (const std::string &text : split(row.fields, ';'))
            call->fields.push_back(read_field(row, text));

        uint32_t next = 12;
        for (const QelField &field : call->fields) {
            if (field.converted &&
                std::find_if(call->params.begin(), call->params.end(), [&](const char *param) {
                    return strcmp(param, field.converted) == 0;
                }) == call->params.end())
                bad_row(row, "no parameter " + std::string(field.converted));
            if (field.offset != next)
                bad_row(row, "no field at " + std::to_string(next));
            if (field.role == QEL_ROLE_REPLY && field.offset + field.size > row.reply)
                bad_row(row, "reply field beyond the reply part");
            next = field.offset + field.size;
        }
        if (next != row.total || row.reply < 12 || row.reply > row.total || row.total > 72)
            bad_row(row, "sizes");

        QelCall &record = call->record;
        record.number = row.number;
        record.name = keep(signature.substr(0, open));
        record.signature = row.signature;
        record.total_size = row.total;
        record.reply_size = row.reply;
        record.params = call->params.data();
        record.param_count = static_cast<uint32_t>(call->params.size());
        record.fields = call->fields.data();
        record.field_count = static_cast<uint32_t>(call->fields.size());
        return call;
    }

    std::deque<std::string> texts; // a deque keeps each text where it is
};

const Catalog &catalog()
{
    static const Catalog instance;
    return instance;
}

} // namespace

extern "C" {

uint32_t qel_word_at(const void *block, uint32_t offset)
{
    uint32_t word;
    memcpy(&word, static_cast<const unsigned char *>(block) + offset, 4);
    return word;
}

uint32_t qel_catalog_count(void)
{
    return static_cast<uint32_t>(catalog().calls.size());
}

const QelCall *qel_catalog_at(uint32_t index)
{
    const auto &calls = catalog().calls;
    return index < calls.size() ? &calls[index]->record : nullptr;
}

const QelCall *qel_catalog_find(int32_t number)
{
    for (const auto &call : catalog().calls)
        if (call->record.number == number)
            return &call->record;
    return nullptr;
}

uint32_t qel_answer_fit(uint32_t end, uint32_t offset, uint32_t count)
{
    if (count == 0)
        return QEL_ANSWER_FITS;
    if (offset % 4 != 0)
        return QEL_ANSWER_UNALIGNED;
    if (end <= 12)
        return QEL_ANSWER_NO_ROOM;
    const uint64_t last = uint64_t{offset} + 4 * uint64_t{count};
    return offset < 12 || last > end ? QEL_ANSWER_OUTSIDE : QEL_ANSWER_FITS;
}

int qel_field_copied(const QelField *field, int32_t code, const void *after)
{
    if (field->role != QEL_ROLE_REPLY)
        return 0;
    bool copied = false;
    switch (field->copy_when) {
    case QEL_COPY_ON_0:
        copied = code == 0;
        break;
    case QEL_COPY_ON_0_OR_476:
        copied = code == 0 || code == 476;
        break;
    case QEL_COPY_ON_488:
        copied = code == 488;
        break;
    case QEL_COPY_ON_ANY:
        copied = true;
        break;
    default:
        break;
    }
    if (copied && field->unless_mask != 0)
        copied = (qel_word_at(after, field->unless_offset) & field->unless_mask) == 0;
    return copied ? 1 : 0;
}
}
