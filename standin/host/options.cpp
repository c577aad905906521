#include "standin/host/options.h"

#include <string.h>

namespace qelhost {

const char kUsage[] = "usage: qelhost [--export NAME] [--script FILE | --replay TRACE] [--json]\n"
                      "               [--no-kernel | --kernel PATH] MODULE.dll...\n"
                      "       qelhost --to-script TRACE\n"
                      "       qelhost --layout N|all\n"
                      "       qelhost --help\n";

namespace {

// The value of an option that takes one, given once.
bool value_of(int argc, char **argv, int &i, std::string &value, std::string &error)
{
    const char *option = argv[i];
    if (i + 1 >= argc) {
        error = std::string(option) + " needs a value";
        return false;
    }
    if (!value.empty()) {
        error = std::string(option) + " given twice";
        return false;
    }
    value = argv[++i];
    if (value.empty()) {
        error = std::string(option) + " needs a value";
        return false;
    }
    return true;
}

} // namespace

bool read_options(int argc, char **argv, Options &options, std::string &error)
{
    bool noKernel = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        bool ok = true;
        if (strcmp(arg, "--export") == 0)
            ok = value_of(argc, argv, i, options.exportName, error);
        else if (strcmp(arg, "--script") == 0)
            ok = value_of(argc, argv, i, options.script, error);
        else if (strcmp(arg, "--replay") == 0)
            ok = value_of(argc, argv, i, options.replay, error);
        else if (strcmp(arg, "--to-script") == 0)
            ok = value_of(argc, argv, i, options.toScript, error);
        else if (strcmp(arg, "--kernel") == 0)
            ok = value_of(argc, argv, i, options.kernel, error);
        else if (strcmp(arg, "--layout") == 0)
            ok = value_of(argc, argv, i, options.layout, error);
        else if (strcmp(arg, "--json") == 0)
            options.json = true;
        else if (strcmp(arg, "--no-kernel") == 0)
            noKernel = true;
        else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0)
            options.help = true;
        else if (arg[0] == '-') {
            error = std::string("unknown option ") + arg;
            ok = false;
        } else
            options.modules.push_back(arg);
        if (!ok)
            return false;
    }
    options.withKernel = !noKernel;
    if (noKernel && !options.kernel.empty())
        error = "--no-kernel and --kernel exclude each other";
    else if (!options.layout.empty() && !options.modules.empty())
        error = "--layout shows a layout and runs nothing: give it no module";
    else if (!options.toScript.empty() && !options.modules.empty())
        error = "--to-script writes a script and runs nothing: give it no module";
    else if (!options.replay.empty() && !options.script.empty())
        error = "--replay and --script exclude each other";
    else if (options.layout.empty() && options.toScript.empty() && options.modules.empty() &&
             !options.help)
        error = "no task module given";
    return error.empty();
}

} // namespace qelhost
