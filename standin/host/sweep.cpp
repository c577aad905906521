/*
 * Tries out how modules cope with failing kernel calls, by running this same program again and
 * again as a child process. sweep first runs the modules as scripted and read_trace lists the
 * kernel calls from that run's JSON trace; then there is one more run for each call and each error
 * code, with that one call answered by the code. run_all keeps several children going at once and
 * ends those that overstay. A trace is read only once its process has ended, and what it says
 * becomes the run's findings, which the table and the exit code are made from.
 */
#include "standin/host/sweep.h"

#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "standin/host/files.h"
#include "standin/host/report.h"
#include "standin/host/runner.h"
#include "standin/host/script.h"
#include "trace/json.h"
#include "standin/host/trace_names.h"

namespace qelhost {

namespace {

using qeltrace::Json;

// The error answered when neither the command line nor the names file
// gives one.
const int32_t kDefaultCode = -1;
// How long a run may take before it counts as hung, unless --timeout
// says; the run's host ends it then, and is ended itself if it cannot.
const char kRunSeconds[] = "10";
// In milliseconds, on top of the run's own timeout: with 10 seconds the sweep waits 10 * 1000 +
// 10000 = 20000 before it ends the host itself.
const DWORD kGrace = 10000;

// One run of the sweep: the first as the script says (place 0), then one
// for each kernel call of that run and each code.
struct Run {
    std::string module;
    // Counted from 1 among the kernel calls of that module alone; 0 marks the run without an
    // injected code.
    uint32_t place = 0;
    int32_t call = 0;
    int32_t code = 0;
    // The path of a temporary file, which read_trace deletes after reading.
    std::string trace; // its JSON trace, read when it ends
    // Open from start until the run's end has been seen; whoever waits for the run closes it.
    HANDLE process = nullptr;
    DWORD started = 0;
    // Set only when the sweep had to end the host. A timeout the host reported itself leaves this
    // false and appears as a "hang" finding.
    bool hung = false;
    DWORD status = 0;
    // What it came to: each finding's kind and words, and the events read.
    std::vector<std::pair<std::string, std::string>> findings;
    // The trace lines behind the findings, unchanged, for the JSON table.
    std::vector<std::string> events;
};

// A kernel call of the first run, by its module and place there.
struct MadeCall {
    std::string module;
    uint32_t place;
    int32_t call;
};

// A command line's word as the C runtime splits it back.
std::string quoted(const std::string &word)
{
    // An empty word must be quoted too, or it would vanish from the command line.
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos)
        return word;
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // Backslashes count as escapes only before a quote, so they are held back until the next
        // character is known. One backslash before a quote becomes 1 * 2 + 1 = 3 and the quote;
        // before a letter it stays one.
        out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    // The closing quote follows, so backslashes at the end are doubled to keep them from escaping
    // it.
    return out.append(slashes * 2, '\\') + "\"";
}

// What every run is given: the modules and what says how they run.
std::vector<std::string> run_words(const Options &options)
{
    // The sweep's own output and code options are left out, so a child makes one plain run; start
    // adds the child's trace file and its injection in front.
    std::vector<std::string> words;
    auto valued = [&](const char *name, const std::string &value) {
        if (!value.empty())
            words.insert(words.end(), {name, value});
    };
    valued("--export", options.exportName);
    valued("--script", options.script);
    valued("--replay", options.replay);
    valued("--names", options.names);
    valued("--kernel", options.kernel);
    valued("--timeout", options.timeout.empty() ? kRunSeconds : options.timeout);
    if (options.strict)
        words.push_back("--strict");
    if (options.noKernel)
        words.push_back("--no-kernel");
    words.push_back("--"); // the modules, whatever their names
    words.insert(words.end(), options.modules.begin(), options.modules.end());
    return words;
}

std::string own_path()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, length);
}

std::string temp_trace(size_t index)
{
    char folder[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    // The process id keeps sweeps running side by side apart, and the index keeps the runs of one
    // sweep apart, as several write their traces at the same time.
    return std::string(folder, length) + "qelhost-sweep-" + std::to_string(GetCurrentProcessId()) +
           "-" + std::to_string(index) + ".jsonl";
}

// Starts the run's host; its output goes nowhere, and standard error too
// but for the first run, whose notes say what the host found.
bool start(Run &run, const std::vector<std::string> &words, bool notes)
{
    std::string line = quoted(own_path()) + " --json -o " + quoted(run.trace);
    // For place 3 of a.dll and code -1 this adds --inject a.dll:3=-1. The first run has place 0
    // and gets no such option.
    if (run.place != 0)
        line += " --inject " + quoted(run.module + ":" + std::to_string(run.place) + "=" +
                                      std::to_string(run.code));
    for (const std::string &word : words)
        line += " " + quoted(word);
    // The child receives only handles marked inheritable, so NUL has to be opened with this for
    // the redirection to work.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nowhere = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nowhere;
    startup.hStdOutput = nowhere;
    startup.hStdError = notes ? GetStdHandle(STD_ERROR_HANDLE) : nowhere;
    PROCESS_INFORMATION info = {};
    // CreateProcessA takes a writable buffer for the command line, hence &line[0] and not c_str().
    const BOOL made = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                     &startup, &info);
    // The child has its own copy of the handle by now, so the parent's can go whether or not the
    // start succeeded.
    CloseHandle(nowhere);
    if (!made)
        return false;
    CloseHandle(info.hThread);
    run.process = info.hProcess;
    run.started = GetTickCount();
    return true;
}

std::string text_of(const Json &event, const char *key)
{
    const Json *found = event.get(key);
    if (found == nullptr)
        return "";
    // A value that is not a string is given by its number in decimal; a missing key gives an empty
    // text.
    return found->type == Json::String ? found->text : std::to_string(found->number);
}

int64_t number_of(const Json &event, const char *key)
{
    const Json *found = event.get(key);
    return found ? found->number : 0;
}

std::string plural(int64_t count, const char *one)
{
    return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
}

// A finding's kind as the table names it, from its event's.
std::string finding_kind(const std::string &event)
{
    if (event == "result")
        return "returned";
    if (event == "leaks")
        return "leak";
    // A timeout the host noticed and a host the sweep had to end share the kind "hang", so
    // found_fault counts both.
    return event == "timeout" ? "hang" : event;
}

// Reads what the run's trace says of it, and the kernel calls it made.
void read_trace(Run &run, std::vector<MadeCall> *made)
{
    std::string text;
    std::string error;
    // If nothing could be read, the text stays empty, no event is found, and the run ends up with
    // the "silent" or "hang" finding below.
    read_file(run.trace, 256u << 20, text, error);
    DeleteFileA(file_path(run.trace).c_str());
    std::string unfinished; // the call a hung run was in
    std::vector<std::string> unmet;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        Json event;
        // A host that was ended may leave its last line cut short; such a line does not parse and
        // is passed over.
        if (!qeltrace::parse_json(line, event, error) || event.type != Json::Object)
            continue;
        const std::string kind = text_of(event, "event");
        const std::string module = text_of(event, "module");
        // A resumed event belongs to a call listed before; counting it again would shift the
        // places of the calls after it. Injected runs pass null for made, as only the first run's
        // calls are wanted.
        if (kind == "kcall" && !event.get("resumed") && made) {
            uint32_t place = 1;
            // The place is one more than the calls this module has made so far: calls from a, b, a
            // get places 1, 1 and 2.
            for (const MadeCall &call : *made)
                place += call.module == module ? 1 : 0;
            made->push_back({module, place, static_cast<int32_t>(number_of(event, "call"))});
        }
        // Remembers the latest call that was begun, until a resumed event clears it; only the
        // message for a hung host uses it.
        if (event.get("unfinished"))
            unfinished = text_of(event, "name");
        else if (event.get("resumed"))
            unfinished.clear();
        // Kinds without a branch here end in the last else and leave no trace in the run. That
        // includes the events for single leaked blocks: the "leaks" summary alone becomes a
        // finding.
        std::string found;
        if (kind == "result")
            found = text_of(event, "name") + " returned " + text_of(event, "result");
        else if (kind == "fault") {
            const Json *during = event.get("during");
            found = "exception " + text_of(event, "code") + " (" + text_of(event, "exception") +
                    ") at " + text_of(event, "at") +
                    (during ? ", during " + text_of(*during, "name") : "");
        } else if (kind == "leaks")
            found = plural(number_of(event, "count"), "block") + " never freed, " +
                    text_of(event, "bytes") + " bytes";
        else if (kind == "mismatch")
            found = "line " + text_of(event, "line") + ", made " + text_of(event, "name");
        else if (kind == "unexpected")
            found = text_of(event, "name") + ", a call too many";
        else if (kind == "timeout") {
            const Json *during = event.get("during");
            found = text_of(event, "name") + " did not return within " + text_of(event, "seconds") +
                    " s" + (during ? ", during " + text_of(*during, "name") : "");
        } else if (kind == "ended")
            found = text_of(event, "name") + " ended its thread";
        else if (kind == "bad free")
            found = text_of(event, "name") + " of a block never handed out";
        else if (kind == "unmet")
            unmet.push_back(text_of(event, "line"));
        else
            continue;
        // An unmet expectation is kept as an event too, but its text is empty here because all of
        // them are joined into one finding after the loop.
        run.events.push_back(line);
        if (!found.empty())
            run.findings.push_back({finding_kind(kind), found});
    }
    if (!unmet.empty()) {
        std::string lines;
        for (const std::string &number : unmet)
            lines += (lines.empty() ? "line " : ", ") + number;
        run.findings.push_back({"unmet", plural(static_cast<int64_t>(unmet.size()), "expectation") +
                                             " (" + lines + ")"});
    }
    // Gives each run at least one finding, so its outcome in the table is not blank.
    if (run.findings.empty() && !run.hung)
        run.findings.push_back({"silent", "its trace says nothing of how it ended"});
    // Placed first, as the reason the host ended, ahead of whatever its trace had recorded by
    // then.
    if (run.hung)
        run.findings.insert(run.findings.begin(),
                            {"hang", "its host did not end when its time was up" +
                                         (unfinished.empty() ? "" : ", in " + unfinished)});
}

bool has(const Run &run, const char *kind)
{
    for (const auto &finding : run.findings)
        if (finding.first == kind)
            return true;
    return false;
}

bool found_fault(const Run &run)
{
    // Mismatches, unmet or unexpected calls, bad frees, ended threads and silent runs appear in
    // the table but do not count as found.
    return has(run, "hang") || has(run, "fault") || has(run, "leak");
}

// Runs every run, as many at once as there are processors.
bool run_all(std::vector<Run> &runs, const std::vector<std::string> &words, DWORD limit)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    // WaitForMultipleObjects takes at most MAXIMUM_WAIT_OBJECTS handles, so that caps the runs at
    // once even with more processors.
    const size_t most =
        std::min<size_t>(std::max<DWORD>(system.dwNumberOfProcessors, 1), MAXIMUM_WAIT_OBJECTS);
    size_t next = 1; // the first run is over
    std::vector<size_t> running;
    while (next < runs.size() || !running.empty()) {
        // When nothing is running, a run is still left to start, so the wait below has at least
        // one handle.
        while (running.size() < most && next < runs.size()) {
            if (!start(runs[next], words, false))
                return false;
            running.push_back(next++);
        }
        std::vector<HANDLE> handles;
        for (size_t index : running)
            handles.push_back(runs[index].process);
        // Wakes when one run ends, or after 100 ms so that the time limits are checked even while
        // none does.
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, 100);
        // From the back, so that erasing an entry does not move those still to be looked at.
        for (size_t i = running.size(); i-- > 0;) {
            Run &run = runs[running[i]];
            if (WaitForSingleObject(run.process, 0) != WAIT_OBJECT_0) {
                // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00
                // to 0x100 it is 0x200, or 512 ms.
                if (GetTickCount() - run.started < limit)
                    continue;
                run.hung = true;
                TerminateProcess(run.process, kNonZero);
                // TerminateProcess only asks for the end; the trace can be read and deleted once
                // the process is really gone.
                WaitForSingleObject(run.process, INFINITE);
            }
            GetExitCodeProcess(run.process, &run.status);
            CloseHandle(run.process);
            read_trace(run, nullptr);
            running.erase(running.begin() + static_cast<long>(i));
        }
    }
    return true;
}

// The call as the trace names it (the team's name, else kcall_N), "-" for none.
std::string name_of_call(int32_t call)
{
    return call < 0 ? "-" : call_name(call);
}

std::string outcome_text(const Run &run)
{
    // The kind goes before each finding except "returned", whose text already says it: "NAME
    // returned 0; leak: 2 blocks never freed, 16 bytes".
    std::string text;
    for (const auto &finding : run.findings)
        text += (text.empty() ? "" : "; ") +
                (finding.first == "returned" ? "" : finding.first + ": ") + finding.second;
    return text;
}

void write_text(FILE *out, const std::vector<Run> &runs)
{
    std::vector<std::vector<std::string>> rows = {
        {"run", "module", "place", "call", "code", "status", "outcome"}};
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run &run = runs[i];
        rows.push_back({std::to_string(i), run.place ? run.module : "(as scripted)",
                        run.place ? std::to_string(run.place) : "-", name_of_call(run.call),
                        run.place ? std::to_string(run.code) : "-",
                        run.hung ? "-" : std::to_string(run.status), outcome_text(run)});
    }
    // Each column is as wide as its longest cell, the header included, plus two spaces; the last
    // one is not padded, so lines have no trailing blanks.
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto &row : rows)
        for (size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    for (const auto &row : rows) {
        std::string line;
        for (size_t c = 0; c + 1 < row.size(); ++c)
            line += row[c] + std::string(widths[c] - row[c].size() + 2, ' ');
        fprintf(out, "%s%s\n", line.c_str(), row.back().c_str());
    }
}

// Each run as an event "injected" of the trace's printer.
void write_json(FILE *out, const std::vector<Run> &runs)
{
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run &run = runs[i];
        std::vector<std::pair<std::string, std::string>> members = {{"run", std::to_string(i)}};
        // Run 0 injects nothing and so has none of these members.
        if (run.place != 0)
            members.insert(members.end(), {{"module", json_string(run.module)},
                                           {"place", std::to_string(run.place)},
                                           {"call", std::to_string(run.call)},
                                           {"name", json_string(name_of_call(run.call))},
                                           {"code", std::to_string(run.code)}});
        std::string outcome = "[";
        for (size_t f = 0; f < run.findings.size(); ++f)
            outcome += (f ? "," : "") + std::string("{\"kind\":") +
                       json_string(run.findings[f].first) +
                       ",\"text\":" + json_string(run.findings[f].second) + "}";
        // These lines were parsed as JSON objects when the trace was read, so they can go into the
        // array as they are, without quoting.
        std::string events = "[";
        for (size_t e = 0; e < run.events.size(); ++e)
            events += (e ? "," : "") + run.events[e];
        // "hung" follows the finding and is also true for a timeout the host reported itself;
        // "status" is null only when the sweep ended the host, as the exit code is then the
        // sweep's own.
        members.insert(members.end(), {{"status", run.hung ? "null" : std::to_string(run.status)},
                                       {"hung", has(run, "hang") ? "true" : "false"},
                                       {"found", found_fault(run) ? "true" : "false"},
                                       {"outcome", outcome + "]"},
                                       {"events", events + "]"}});
        fputs(owner_line(nullptr, "injected", "", members, true).c_str(), out);
    }
}

void write_table(FILE *out, const Options &options, const std::vector<Run> &runs)
{
    if (options.traceFormat == QEL_TRACE_JSON)
        write_json(out, runs);
    else
        write_text(out, runs);
    // Brings the table out before the caller writes its closing note to standard error.
    fflush(out);
}

// The codes each call is answered with: those given, else those the
// names file names, else the default.
bool sweep_codes(const Options &options, std::vector<int32_t> &codes)
{
    // A code that cannot be read stops the sweep before any run is started. A code given twice is
    // kept twice and gets its own runs.
    for (const std::string &text : options.injectCodes) {
        int32_t code = 0;
        std::string error;
        if (!read_code(text, code, error)) {
            fprintf(stderr, "qelhost: --inject-each %s: %s\n", text.c_str(), error.c_str());
            return false;
        }
        codes.push_back(code);
    }
    // The size of the list is also the next index to ask for: it starts at 0, grows with each code
    // added, and the loop ends when there is no code at that index.
    if (codes.empty())
        for (int32_t code; qeltrace_code_at(static_cast<uint32_t>(codes.size()), &code);)
            codes.push_back(code);
    if (codes.empty())
        codes.push_back(kDefaultCode);
    return true;
}

} // namespace

int sweep(const Options &options)
{
    std::vector<int32_t> codes;
    if (!sweep_codes(options, codes))
        return kUsageFault;
    // Opened before the first run, so that a path that cannot be written is reported at once and
    // not after all the runs.
    FILE *out = options.output.empty() ? stdout : fopen(file_path(options.output).c_str(), "wb");
    if (out == nullptr) {
        fprintf(stderr, "qelhost: cannot write the table to %s: %s\n", options.output.c_str(),
                system_error(GetLastError()).c_str());
        return kUsageFault;
    }
    const std::vector<std::string> words = run_words(options);
    const std::string seconds = options.timeout.empty() ? kRunSeconds : options.timeout;
    // The timeout must be a number by now, as std::stoul throws on other text.
    const DWORD limit = static_cast<DWORD>(std::stoul(seconds)) * 1000 + kGrace;
    std::vector<Run> runs(1);
    // No call of its own: name_of_call shows a negative number as "-".
    runs[0].call = -1;
    runs[0].trace = temp_trace(0);
    std::vector<MadeCall> made;
    if (!start(runs[0], words, true)) {
        fprintf(stderr, "qelhost: cannot start the host's run: %s\n",
                system_error(GetLastError()).c_str());
        return kLoadFault;
    }
    // Runs alone, since the calls to inject into are known only from its trace. hung has to be set
    // before read_trace, which words its findings by it.
    runs[0].hung = WaitForSingleObject(runs[0].process, limit) != WAIT_OBJECT_0;
    if (runs[0].hung)
        TerminateProcess(runs[0].process, kNonZero);
    WaitForSingleObject(runs[0].process, INFINITE);
    GetExitCodeProcess(runs[0].process, &runs[0].status);
    CloseHandle(runs[0].process);
    read_trace(runs[0], &made);
    // Faults after an injection mean something only if the plain run passes, so otherwise the
    // table has just this one row and the first run's status is returned.
    if (runs[0].hung || runs[0].status != kAllZero) {
        write_table(out, options, runs);
        fprintf(stderr, "qelhost: the run as the script says did not pass: nothing injected\n");
        return runs[0].hung ? kNonZero : static_cast<int>(runs[0].status);
    }
    // Three calls and two codes give 3 * 2 = 6 runs, grouped by call in the order made; with the
    // first run the table has 7 rows.
    for (const MadeCall &call : made)
        for (int32_t code : codes) {
            Run run;
            run.module = call.module;
            run.place = call.place;
            run.call = call.call;
            run.code = code;
            // The size before the push is the index this run will have, so the file name's number
            // matches the table's run number.
            run.trace = temp_trace(runs.size());
            runs.push_back(run);
        }
    if (!run_all(runs, words, limit)) {
        fprintf(stderr, "qelhost: cannot start a run of the sweep: %s\n",
                system_error(GetLastError()).c_str());
        return kLoadFault;
    }
    write_table(out, options, runs);
    size_t found = 0;
    for (const Run &run : runs)
        found += found_fault(run) ? 1 : 0;
    fprintf(stderr, "qelhost: %s injected, %s of them faulted, hung or leaked\n",
            plural(static_cast<int64_t>(runs.size() - 1), "run").c_str(),
            std::to_string(found).c_str());
    if (out != stdout)
        fclose(out);
    // The exit code tells a sweep that found a fault, hang or leak from one that found none, apart
    // from the codes returned above when it could not be carried out.
    return found ? kSweepFound : kAllZero;
}

} // namespace qelhost
