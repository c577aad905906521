#include "trace/ring.h"

#include <math.h>

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "trace/entries.h"

namespace qeltrace {

namespace {

uint32_t load_acquire(const uint32_t &word)
{
    return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}

void store_release(uint32_t &word, uint32_t value)
{
    __atomic_store_n(&word, value, __ATOMIC_RELEASE);
}

// A record keeps `text_limit` bytes of a string and the one after them,
// which tells whether the string goes on.
uint32_t record_size(uint32_t text_limit)
{
    return (offsetof(QelRecord, text) + text_limit + 1 + 15) & ~15u;
}

uint32_t power_of_two(uint32_t at_least)
{
    uint32_t value = 1;
    while (value < at_least && value < (1u << 30))
        value <<= 1;
    return value;
}

// A path of any length, as the wide functions take it.
std::wstring wide(const std::string &path)
{
    std::wstring text(
        static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0)), L'\0');
    if (!text.empty())
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &text[0], static_cast<int>(text.size()));
    if (!text.empty())
        text.pop_back();
    return text;
}

std::string error_text(const char *what)
{
    return std::string(what) + " (error " + std::to_string(GetLastError()) + ")";
}

// Each module row's name ends within the row.
bool names_whole(const QelRecordHeader &h)
{
    for (uint32_t i = 0; i < h.module_count; ++i)
        if (memchr(h.modules[i].name, '\0', sizeof h.modules[i].name) == nullptr)
            return false;
    return true;
}

} // namespace

void remove_file(const std::string &path)
{
    DeleteFileW(wide(path).c_str());
}

Ring::Ring(const std::string &path, uint32_t capacity, uint32_t text_limit)
{
    capacity = power_of_two(capacity < QEL_RECORD_LANES ? QEL_RECORD_LANES : capacity);
    const uint32_t recordSize = record_size(text_limit);
    const uint64_t bytes = sizeof(QelRecordHeader) + static_cast<uint64_t>(recordSize) * capacity;
    if (bytes > 0x40000000u) {
        error_ = "a ring of that size does not fit";
        return;
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!path.empty()) {
        file = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error_ = error_text(("cannot create " + path).c_str());
            return;
        }
    }
    const bool mapped = map(file, static_cast<uint32_t>(bytes), true);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (!mapped)
        return;
    QelRecordHeader &h = *header_;
    h.record_size = recordSize;
    h.capacity = capacity;
    h.text_limit = text_limit;
    mask_ = capacity / QEL_RECORD_LANES - 1;
    recordSize_ = recordSize;
    for (uint32_t lane = 0; lane < QEL_RECORD_LANES; ++lane)
        for (uint32_t n = 0; n <= mask_; ++n)
            slot(lane, n)->mark = n;
    store_release(h.magic, QEL_RECORD_MAGIC);
}

Ring::Ring(const std::string &path)
{
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = error_text(("cannot open " + path).c_str());
        return;
    }
    const DWORD size = GetFileSize(file, nullptr);
    const bool mapped = size >= sizeof(QelRecordHeader) && map(file, 0, false);
    CloseHandle(file);
    if (!mapped) {
        if (error_.empty())
            error_ = path + " is not a trace's records";
        return;
    }
    const QelRecordHeader &h = *header_;
    const uint64_t needed =
        sizeof(QelRecordHeader) + static_cast<uint64_t>(h.record_size) * h.capacity;
    if (h.magic != QEL_RECORD_MAGIC || h.record_size < sizeof(QelRecord) || h.text_limit > 4096 ||
        h.record_size != record_size(h.text_limit) || h.capacity == 0 ||
        (h.capacity & (h.capacity - 1)) != 0 || needed > size ||
        h.module_count > QEL_RECORD_MODULES || !isfinite(h.ticks_per_us) || h.ticks_per_us < 0 ||
        !names_whole(h)) {
        error_ = path + " is not a trace's records";
        UnmapViewOfFile(header_);
        header_ = nullptr;
        return;
    }
    mask_ = h.capacity / QEL_RECORD_LANES - 1;
    recordSize_ = h.record_size;
}

bool Ring::map(HANDLE file, uint32_t bytes, bool write)
{
    mapping_ = CreateFileMappingA(file, nullptr, write ? PAGE_READWRITE : PAGE_READONLY, 0, bytes,
                                  nullptr);
    if (mapping_ == nullptr) {
        error_ = error_text("cannot map the trace's records");
        return false;
    }
    void *view = MapViewOfFile(mapping_, write ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
        error_ = error_text("cannot map the trace's records");
        return false;
    }
    header_ = static_cast<QelRecordHeader *>(view);
    slots_ = static_cast<char *>(view) + sizeof(QelRecordHeader);
    return true;
}

Ring::~Ring()
{
    if (header_ != nullptr)
        UnmapViewOfFile(header_);
    if (mapping_ != nullptr)
        CloseHandle(mapping_);
}

QelRecord *Ring::slot(uint32_t lane, uint32_t n)
{
    return reinterpret_cast<QelRecord *>(
        slots_ + (static_cast<size_t>(lane) * (mask_ + 1) + (n & mask_)) * recordSize_);
}

QelRecord *Ring::reserve()
{
    // Windows numbers threads by fours.
    const uint32_t lane = (GetCurrentThreadId() >> 2) % QEL_RECORD_LANES;
    QelRecordLane &counters = header_->lanes[lane];
    uint32_t n = __atomic_load_n(&counters.next, __ATOMIC_RELAXED);
    for (;;) {
        QelRecord *record = slot(lane, n);
        const int32_t state = static_cast<int32_t>(load_acquire(record->mark) - n);
        if (state == 0) {
            if (__atomic_compare_exchange_n(&counters.next, &n, n + 1, true, __ATOMIC_RELAXED,
                                            __ATOMIC_RELAXED)) {
                record->seq = n * QEL_RECORD_LANES + lane;
                return record;
            }
        } else if (state < 0) {
            __atomic_fetch_add(&header_->lost, 1, __ATOMIC_RELAXED);
            return nullptr;
        } else {
            n = __atomic_load_n(&counters.next, __ATOMIC_RELAXED);
        }
    }
}

void Ring::commit(QelRecord *record)
{
    store_release(record->mark, record->seq / QEL_RECORD_LANES + 1);
}

uint32_t Ring::module_of(uint32_t address)
{
    QelRecordHeader &h = *header_;
    uint32_t count = load_acquire(h.module_count);
    for (uint32_t i = 0; i < count; ++i)
        if (address - h.modules[i].base < h.modules[i].end - h.modules[i].base)
            return i;
    // First sight: looked up once, under a lock of its own.
    while (InterlockedExchange(&moduleLock_, 1) != 0)
        Sleep(0);
    uint32_t row = QEL_RECORD_MODULES;
    count = h.module_count;
    for (uint32_t i = 0; i < count && row == QEL_RECORD_MODULES; ++i)
        if (address - h.modules[i].base < h.modules[i].end - h.modules[i].base)
            row = i;
    HMODULE module = nullptr;
    if (row == QEL_RECORD_MODULES && count < QEL_RECORD_MODULES &&
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(address)), &module)) {
        const char *base = reinterpret_cast<const char *>(module);
        const IMAGE_NT_HEADERS *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(
            base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
        QelModuleRow &added = h.modules[count];
        added.base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base));
        added.end = added.base + nt->OptionalHeader.SizeOfImage;
        char path[4 * MAX_PATH]; // a module's path may be longer than MAX_PATH
        const DWORD length = GetModuleFileNameA(module, path, sizeof path);
        const char *name = "?";
        if (length > 0 && length < sizeof path) {
            name = path;
            for (const char *c = path; *c; ++c)
                if (*c == '\\' || *c == '/')
                    name = c + 1;
        }
        snprintf(added.name, sizeof added.name, "%s", name);
        row = count;
        store_release(h.module_count, count + 1);
    }
    InterlockedExchange(&moduleLock_, 0);
    return row;
}

bool Ring::take(uint32_t lane, QelRecord *to)
{
    QelRecord *record = slot(lane, taken_[lane]);
    if (load_acquire(record->mark) != taken_[lane] + 1)
        return false;
    memcpy(to, record, recordSize_);
    ++taken_[lane];
    return true;
}

void Ring::release()
{
    for (uint32_t lane = 0; lane < QEL_RECORD_LANES; ++lane) {
        for (; released_[lane] != taken_[lane]; ++released_[lane])
            store_release(slot(lane, released_[lane])->mark, released_[lane] + mask_ + 1);
        store_release(header_->lanes[lane].written, taken_[lane]);
    }
}

void Ring::next_of_lanes(uint32_t (&next)[QEL_RECORD_LANES]) const
{
    for (uint32_t lane = 0; lane < QEL_RECORD_LANES; ++lane)
        next[lane] = load_acquire(header_->lanes[lane].next);
}

bool Ring::taken_up_to(const uint32_t (&next)[QEL_RECORD_LANES]) const
{
    for (uint32_t lane = 0; lane < QEL_RECORD_LANES; ++lane)
        if (static_cast<int32_t>(taken_[lane] - next[lane]) < 0)
            return false;
    return true;
}

uint32_t Ring::first_held(uint32_t lane) const
{
    const uint32_t next = header_->lanes[lane].next;
    return next > mask_ + 1 ? next - (mask_ + 1) : 0;
}

bool Ring::peek(uint32_t lane, uint32_t n, QelRecord *to)
{
    const QelRecord *record = slot(lane, n);
    const uint32_t mark = record->mark;
    if (record->seq != n * QEL_RECORD_LANES + lane || (mark != n + 1 && mark != n + mask_ + 1))
        return false;
    memcpy(to, record, recordSize_);
    return true;
}

const char *Ring::damage(const QelRecord &record) const
{
    const uint32_t most = sizeof record.words / sizeof record.words[0];
    if (record.kind != QEL_RECORD_START && record.kind != QEL_RECORD_END)
        return "its kind is neither a start nor an end";
    if (record.entry >= kEntryCount)
        return "its entry is no traced entry";
    if (record.count > most || (record.entry != kEntry_syscall_entry &&
                                record.count > entry_at(record.entry).count && record.count > 1))
        return "its word count is more than its entry takes";
    if ((record.flags & ~QEL_BLOCK_UNREADABLE) != 0)
        return "its flags are none a writer sets";
    if (record.text_state > QEL_TEXT_UNREADABLE || record.text_length > header_->text_limit ||
        (record.text_state != QEL_TEXT_WHOLE && record.text_state != QEL_TEXT_CUT &&
         record.text_length != 0))
        return "its text is longer than the records keep";
    return nullptr;
}

} // namespace qeltrace
