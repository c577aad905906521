// Journal and script shared by the stand-ins and the tests.
#include "standin/recorder/recorder.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Event {
    std::string text;
    std::vector<unsigned char> block;
};

struct Answer {
    int32_t code;
    uint32_t offset;
    std::vector<uint32_t> words;
};

std::mutex g_lock;
std::deque<Event> g_events; // a deque keeps each text where it is while others are added
std::deque<Answer> g_answers;
std::map<std::string, intptr_t> g_returns;
bool g_recording = true;

void add(Event event)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_recording)
        g_events.push_back(std::move(event));
}

} // namespace

extern "C" {

void standin_note(const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    add({text, {}});
}

void standin_note_block(const void *block, uint32_t size)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(block);
    add({"syscall_entry", std::vector<unsigned char>(bytes, bytes + size)});
}

int standin_event_count(void)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return static_cast<int>(g_events.size());
}

const char *standin_event_text(int index)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (index < 0 || static_cast<size_t>(index) >= g_events.size())
        return nullptr;
    return g_events[static_cast<size_t>(index)].text.c_str();
}

uint32_t standin_event_block(int index, void *out, uint32_t capacity)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (index < 0 || static_cast<size_t>(index) >= g_events.size())
        return 0;
    const std::vector<unsigned char> &block = g_events[static_cast<size_t>(index)].block;
    const uint32_t size = static_cast<uint32_t>(block.size());
    if (size > 0)
        memcpy(out, block.data(), size < capacity ? size : capacity);
    return size;
}

void standin_clear(void)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_events.clear();
    g_answers.clear();
    g_returns.clear();
}

void standin_set_recording(int on)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_recording = on != 0;
}

void standin_queue_answer(int32_t code, uint32_t offset, const uint32_t *words, uint32_t count)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_answers.push_back({code, offset, std::vector<uint32_t>(words, words + count)});
}

int32_t standin_take_answer(void *block, uint32_t size)
{
    Answer answer;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_answers.empty())
            return 0;
        answer = std::move(g_answers.front());
        g_answers.pop_front();
    }
    unsigned char *bytes = static_cast<unsigned char *>(block);
    for (size_t i = 0; i < answer.words.size(); ++i) {
        const uint32_t at = answer.offset + 4 * static_cast<uint32_t>(i);
        if (at + 4 <= size)
            memcpy(bytes + at, &answer.words[i], 4);
    }
    return answer.code;
}

void standin_set_return(const char *entry, intptr_t value)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_returns[entry] = value;
}

intptr_t standin_return(const char *entry)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto found = g_returns.find(entry);
    return found == g_returns.end() ? 0 : found->second;
}
}
