#include "trace/ring.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "trace/modules.h"
#include "trace/system_error.h"

namespace qeltrace {

namespace {

constexpr uint32_t kUsualRecord = 64; // a call's record of a small block
constexpr uint32_t kFewestChunks = 256;
constexpr uint64_t kMostBytes = 256u << 20; // of a ring, whatever the settings

std::string error_text(const char *what)
{
    return std::string(what) + ": " + system_error(GetLastError());
}

// Each module row's name ends within the row.
bool names_whole(const QelRecordHeader &h)
{
    for (uint32_t i = 0; i < h.module_count; ++i)
        if (memchr(h.modules[i].name, '\0', sizeof h.modules[i].name) == nullptr)
            return false;
    return true;
}

uint64_t ring_end(uint32_t chunkSize, uint32_t chunkCount)
{
    return sizeof(QelRecordHeader) + static_cast<uint64_t>(sizeof(QelChunk)) * chunkCount +
           static_cast<uint64_t>(chunkSize) * chunkCount;
}

// The chunk size for a ring of `bytes`: room for the largest record, and
// for many chunks.
uint32_t chunk_size_for(uint64_t bytes, uint32_t most)
{
    uint32_t size = 1024;
    while (size < most || (size < (64u << 10) && bytes / (size * 2) >= kFewestChunks))
        size *= 2;
    return size;
}

} // namespace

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

void remove_file(const std::string &path)
{
    DeleteFileW(wide(path).c_str());
}

Ring::Ring(const std::string &path, uint32_t capacity, uint32_t text_limit, uint32_t mode)
    : mode_(mode)
{
    const uint32_t most = qel_record_most(text_limit);
    uint64_t wanted = static_cast<uint64_t>(capacity) * kUsualRecord;
    const uint32_t chunkSize = chunk_size_for(wanted, most);
    wanted = std::max<uint64_t>(wanted, static_cast<uint64_t>(chunkSize) * kFewestChunks);
    wanted = std::min<uint64_t>(wanted, kMostBytes);
    const uint32_t chunkCount = static_cast<uint32_t>(wanted / chunkSize);
    const uint64_t bytes = ring_end(chunkSize, chunkCount);
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!path.empty()) {
        // Shared for deleting: the trace removes it while it still holds it.
        file = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error_ = error_text(("cannot create " + path).c_str());
            return;
        }
    }
    if (!map(file, bytes, true)) {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        return;
    }
    file_ = file == INVALID_HANDLE_VALUE ? nullptr : file;
    tls_ = TlsAlloc();
    if (tls_ == TLS_OUT_OF_INDEXES) {
        error_ = error_text("cannot keep a lane for each thread");
        UnmapViewOfFile(header_);
        header_ = nullptr;
        return;
    }
    QelRecordHeader &h = *header_;
    data_ = reinterpret_cast<char *>(chunks_ + chunkCount);
    h.mode = mode;
    h.chunk_size = chunkSize;
    h.chunk_count = chunkCount;
    h.text_limit = text_limit;
    h.stream_start = bytes;
    h.stream_end = bytes;
    for (uint32_t i = chunkCount; i > 0; --i)
        free_.push_back(i - 1);
    __atomic_store_n(&h.magic, QEL_RECORD_MAGIC, __ATOMIC_RELEASE);
}

Ring::Ring(const std::string &path)
{
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = error_text(("cannot open " + path).c_str());
        return;
    }
    LARGE_INTEGER size = {};
    QelRecordHeader h = {};
    DWORD read = 0;
    const bool whole = GetFileSizeEx(file, &size) && size.QuadPart >= LONGLONG(sizeof h) &&
                       ReadFile(file, &h, sizeof h, &read, nullptr) && read == sizeof h;
    const uint64_t end = whole ? ring_end(h.chunk_size, h.chunk_count) : 0;
    if (!whole || h.magic != QEL_RECORD_MAGIC || h.mode > QEL_MODE_FLIGHT || h.text_limit > 4096 ||
        h.chunk_size < qel_record_most(h.text_limit) || h.chunk_size % 64 != 0 ||
        h.chunk_size > (1u << 20) || h.chunk_count == 0 || end > kMostBytes + (64u << 20) ||
        h.stream_start != end || h.stream_end < end ||
        h.stream_end > static_cast<uint64_t>(size.QuadPart) || end > uint64_t(size.QuadPart) ||
        h.module_count > QEL_RECORD_MODULES || !isfinite(h.ticks_per_us) || h.ticks_per_us < 0 ||
        !names_whole(h)) {
        error_ = path + " is not a trace's records";
        CloseHandle(file);
        return;
    }
    if (!map(file, end, false)) {
        CloseHandle(file);
        return;
    }
    file_ = file;
}

bool Ring::map(HANDLE file, uint64_t bytes, bool write)
{
    mapping_ =
        CreateFileMappingA(file, nullptr, write ? PAGE_READWRITE : PAGE_READONLY,
                           static_cast<DWORD>(bytes >> 32), static_cast<DWORD>(bytes), nullptr);
    if (mapping_ == nullptr) {
        error_ = error_text("cannot map the trace's records");
        return false;
    }
    void *view = MapViewOfFile(mapping_, write ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0,
                               static_cast<SIZE_T>(bytes));
    if (view == nullptr) {
        error_ = error_text("cannot map the trace's records");
        return false;
    }
    header_ = static_cast<QelRecordHeader *>(view);
    chunks_ = reinterpret_cast<QelChunk *>(header_ + 1);
    // A new ring's header is set after.
    data_ = reinterpret_cast<char *>(chunks_ + (write ? 0 : header_->chunk_count));
    return true;
}

Ring::~Ring()
{
    if (mover_ != nullptr)
        CloseHandle(mover_);
    if (tls_ != TLS_OUT_OF_INDEXES)
        TlsFree(tls_);
    for (Lane *lane : lanes_)
        delete lane;
    if (header_ != nullptr)
        UnmapViewOfFile(header_);
    if (mapping_ != nullptr)
        CloseHandle(mapping_);
    if (file_ != nullptr)
        CloseHandle(file_);
}

void Ring::lock_pool()
{
    for (int tries = 0; InterlockedExchange(&poolLock_, 1) != 0; ++tries)
        if (tries < 256)
            __builtin_ia32_pause();
        else
            Sleep(0);
}

Lane *Ring::new_lane()
{
    Lane *lane = new (std::nothrow) Lane;
    if (lane == nullptr)
        return nullptr;
    lane->thread = GetCurrentThreadId();
    while (InterlockedExchange(&lanesLock_, 1) != 0)
        Sleep(0);
    lane->id = static_cast<uint32_t>(lanes_.size());
    lanes_.push_back(lane);
    InterlockedExchange(&lanesLock_, 0);
    TlsSetValue(tls_, lane);
    return lane;
}

// Past the chunk's end, or with lost records to say first.
QelRecord *Ring::reserve_more(Lane &lane, uint32_t most)
{
    const uint32_t lost = lane.lost != lane.lostWritten ? qel_record_size(1, 0) : 0;
    if (static_cast<uint32_t>(lane.end - lane.at) < most + lost && !next_chunk(lane, most + lost)) {
        __atomic_store_n(&lane.lost, lane.lost + 1, __ATOMIC_RELAXED);
        // No room for any record until the loss is said: reserve's one
        // test sends the next one here.
        lane.end = lane.at;
        return nullptr;
    }
    if (lost != 0) {
        // Shown where they were lost, in the lane's order: the lane's
        // records lost in all.
        QelRecord *record = reinterpret_cast<QelRecord *>(lane.at);
        memset(record, 0, sizeof *record);
        record->kind = QEL_RECORD_LOST;
        record->count = 1;
        record->number = lane.number++;
        record->module = static_cast<uint16_t>(lane.module);
        qel_record_words(record)[0] = lane.lost;
        lane.lostWritten = lane.lost;
        commit(lane, lost);
    }
    QelRecord *record = reinterpret_cast<QelRecord *>(lane.at);
    record->number = lane.number++;
    return record;
}

// A free chunk for the lane, its last one marked full; in lossless mode
// waited for, as long as the tracer's thread frees chunks. In discard mode
// a lane that found none looks again only once the tracer's thread has
// freed some: a record lost takes neither the pool's lock nor a write to a
// word other threads share.
bool Ring::next_chunk(Lane &lane, uint32_t most)
{
    if (most > header_->chunk_size)
        return false;
    if (lane.chunk != nullptr) {
        __atomic_store_n(&lane.chunk->full, 1, __ATOMIC_RELEASE);
        lane.chunk = nullptr;
        lane.at = lane.end = lane.base = nullptr;
    }
    for (;;) {
        const uint32_t freed = this->freed();
        if (lane.noneFree && freed == lane.freedSeen)
            return false;
        const bool taken = take_chunk(lane);
        lane.noneFree = !taken && mode_ == QEL_MODE_DISCARD;
        lane.freedSeen = freed;
        if (taken)
            return true;
        if (mode_ != QEL_MODE_LOSSLESS || !wait_for_room(freed))
            return false;
    }
}

void Ring::watch_mover(HANDLE thread)
{
    DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &mover_, SYNCHRONIZE, FALSE,
                    0);
}

// Until the mover frees a chunk after `freed`, watched without its lock:
// true then. False once the mover has stopped, or has died or made no pass
// for kStuckMs; its writers then wait no more until it makes another pass.
bool Ring::wait_for_room(uint32_t freed)
{
    uint32_t passes = __atomic_load_n(&passes_, __ATOMIC_ACQUIRE);
    if (abandoned() != kNotAbandoned && passes == abandonedAt_)
        return false;
    DWORD since = GetTickCount(); // of the last pass seen
    DWORD checked = since;
    for (int tries = 0; this->freed() == freed; ++tries) {
        if (__atomic_load_n(&stopped_, __ATOMIC_ACQUIRE))
            return false;
        if (tries < 256) {
            __builtin_ia32_pause();
            continue;
        }
        Sleep(tries < 1024 ? 0 : 1);
        // The mover looked at a few times a second: a look is a system call.
        const DWORD now = GetTickCount();
        if (now - checked < 100)
            continue;
        checked = now;
        const uint32_t seen = __atomic_load_n(&passes_, __ATOMIC_ACQUIRE);
        uint32_t why = kNotAbandoned;
        if (mover_ != nullptr && WaitForSingleObject(mover_, 0) == WAIT_OBJECT_0)
            why = kMoverDied;
        else if (seen != passes)
            passes = seen, since = now;
        else if (now - since > kStuckMs)
            why = kMoverStuck;
        if (why != kNotAbandoned) {
            abandonedAt_ = seen;
            __atomic_store_n(&abandoned_, why, __ATOMIC_RELEASE);
            return false;
        }
    }
    return true;
}

bool Ring::take_chunk(Lane &lane)
{
    lock_pool();
    uint32_t index = UINT32_MAX;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else if (mode_ == QEL_MODE_FLIGHT) {
        // The oldest full chunk, overwritten.
        for (size_t i = 0; i < inUse_.size() && index == UINT32_MAX; ++i)
            if (chunk(inUse_[i]).full) {
                index = inUse_[i];
                inUse_.erase(inUse_.begin() + static_cast<long>(i));
            }
    }
    if (index != UINT32_MAX) {
        QelChunk &c = chunk(index);
        c.used = c.moved = c.full = 0;
        c.lane = lane.id;
        c.thread = lane.thread;
        c.seq = nextSeq_++;
        inUse_.push_back(index);
        lane.chunk = &c;
        lane.base = lane.at = bytes(index);
        lane.end = lane.base + header_->chunk_size;
    }
    unlock_pool();
    return index != UINT32_MAX;
}

uint32_t Ring::module_of(uint32_t address)
{
    QelRecordHeader &h = *header_;
    uint32_t count = __atomic_load_n(&h.module_count, __ATOMIC_ACQUIRE);
    for (uint32_t i = 0; i < count; ++i)
        if (address - h.modules[i].base < h.modules[i].end - h.modules[i].base)
            return i;
    return add_module(address);
}

// First sight of a module in this ring: its row of the process's table
// (modules.h) copied, under a lock of its own.
uint32_t Ring::add_module(uint32_t address)
{
    QelModuleRow found;
    const int32_t known = module_row(address);
    const bool any = known >= 0 || find_module(address, found);
    QelRecordHeader &h = *header_;
    while (InterlockedExchange(&moduleLock_, 1) != 0)
        Sleep(0);
    uint32_t row = QEL_RECORD_MODULES;
    const uint32_t count = h.module_count;
    for (uint32_t i = 0; i < count && row == QEL_RECORD_MODULES; ++i)
        if (address - h.modules[i].base < h.modules[i].end - h.modules[i].base)
            row = i;
    if (row == QEL_RECORD_MODULES && count < QEL_RECORD_MODULES && any) {
        h.modules[count] = known >= 0 ? module_at(known) : found;
        row = count;
        __atomic_store_n(&h.module_count, count + 1, __ATOMIC_RELEASE);
    }
    InterlockedExchange(&moduleLock_, 0);
    return row;
}

} // namespace qeltrace
