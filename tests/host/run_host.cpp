/*
 * Runs the host as a child process with its output sent to temporary files, then hands back its
 * exit status and the text it printed. run_host builds one command line, writes the script to a
 * file if there is one, and starts the process inside a job so that a hang can be ended. The
 * output files are read only after the process has ended and the handles here are closed, and they
 * are deleted as they are read.
 */
#include "tests/host/run_host.h"

#include <windows.h>

#include <fstream>
#include <sstream>

#include "tests/support/journal.h"

namespace qeltest {

namespace {

// GetTempFileNameA, given 0, picks an unused name and creates the empty file, so the name stays
// taken until the caller deletes it.
std::string temp_path(const char *prefix)
{
    char folder[MAX_PATH], path[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    GetTempFileNameA(folder, prefix, 0, path);
    return path;
}

HANDLE inheritable(const std::string &path)
{
    // TRUE lets the child inherit the handle; without it the child could not write to the file.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// With `textMode`, each CR LF read as LF.
std::string read_and_remove(const std::string &path, bool textMode)
{
    std::string text;
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        text = content.str();
    }
    // The inner block has closed the stream by now; Windows refuses to delete a file still open
    // without delete sharing.
    DeleteFileA(path.c_str());
    if (!textMode)
        return text;
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            lines += text[i];
    return lines;
}

std::string quoted(const std::string &arg)
{
    // An empty argument needs quotes too, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    for (char c : arg)
        out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out + "\"";
}

} // namespace

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> HostRun::out_lines() const
{
    return lines_of(out);
}

std::string task(const std::string &file)
{
    return program_folder() + "tasks\\" + file;
}

std::string gcc_form(const std::string &file, const std::string &says)
{
    // Splits at the first ": " only, so later ones stay in the message; `says` must contain one.
    const size_t colon = says.find(": ");
    return file + ":" + says.substr(0, colon) + ": error: " + says.substr(colon + 2) + "\n";
}

HostRun run_host(const std::vector<std::string> &args, const std::string *script, bool oneFile)
{
    HostRun run = {};
    std::string command = quoted(program_folder() + "qelhost.exe");
    if (script) {
        run.script = temp_path("scr");
        std::ofstream(run.script, std::ios::binary) << *script;
        command += " --script " + quoted(run.script);
    }
    for (const std::string &arg : args)
        command += " " + quoted(arg);

    const std::string outPath = temp_path("out"), errPath = temp_path("err");
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = inheritable(outPath);
    // Sharing one handle shares one file position, so the two streams interleave instead of
    // overwriting each other.
    startup.hStdError = oneFile ? startup.hStdOutput : inheritable(errPath);
    PROCESS_INFORMATION process = {};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    // A host that hangs, or crashes into Wine's debugger, which may wait for
    // good, is ended with what it started: a job holds them all.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    // Started suspended so that it joins the job before it can start a process outside it.
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                       nullptr, &startup, &process)) {
        AssignProcessToJobObject(job, process.hProcess);
        ResumeThread(process.hThread);
        if (WaitForSingleObject(process.hProcess, kHostLimitMs) == WAIT_TIMEOUT) {
            TerminateJobObject(job, kHung);
            // Termination is not immediate, and the exit code is final only once the process has
            // ended.
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        GetExitCodeProcess(process.hProcess, &run.status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        run.status = 0xFFFFFFFF;
    }
    TerminateJobObject(job, kHung); // a debugger left behind
    CloseHandle(job);
    CloseHandle(startup.hStdOutput);
    if (!oneFile)
        CloseHandle(startup.hStdError);
    run.out = read_and_remove(outPath, false);
    run.err = read_and_remove(errPath, true);
    if (script)
        DeleteFileA(run.script.c_str());
    return run;
}

} // namespace qeltest
