/*
 * Turns a program's arguments into either a parsed CLI11 app or an exit status. StartProgram and
 * ParseCommandLine return GoOn when the run may proceed; any other value is the status to exit
 * with. ParseCommandLine settles help requests, a crowded --version and unknown words itself
 * before handing the rest to the parser. It looks names up in the app, so the subcommands must be
 * added before it is called.
 */
#include "cli/command_line.h"

#include <quendarix/d88_layout.h>

#include "cli/arguments.h"
#include "cli/options.h"
#include "cli/output_place.h"
#include "platform/error_text.h"
#include "reports/console.h"
#include "safe_output/interrupts.h"

namespace quendarix {
namespace cli {
namespace {

bool IsSubcommand(CLI::App& app, const std::string& name) {
    // The filter accepts every subcommand. Without one, CLI11 returns only those already parsed,
    // and here nothing has been parsed yet.
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        if (command->get_name() == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

int StartProgram(const char* program) {
    if (const int error = SetUpInterrupts()) {
        PrintLine(Console::Error, "%s: cannot handle interrupts: %s", program, ErrorText(error));
        return ExitFailed;
    }
    return GoOn;
}

void SetUpApp(CLI::App& app, const std::string& version) {
    app.set_version_flag("--version", version);
    app.set_help_all_flag("--help-all", "Print the help of every subcommand and exit");
    app.require_subcommand(1);
}

int ParseCommandLine(CLI::App& app, const char* program, int argc, const char* const* argv) {
    if (argc > 1 && std::string(argv[1]) == "help") {
        if (argc == 2) {
            const std::string text = app.help();
            WriteText(Console::Output, text.data(), text.size());
            return ExitDone;
        }
        if (argc == 3 && IsSubcommand(app, argv[2])) {
            // get_subcommand throws for an unknown name, so the IsSubcommand test has to come
            // first.
            const std::string text = app.get_subcommand(argv[2])->help(program);
            WriteText(Console::Output, text.data(), text.size());
            return ExitDone;
        }
        return UsageError(program, argc == 3 ? std::string("no such subcommand: ") + argv[2]
                                             : "help takes one subcommand at most");
    }
    // --version says the version and nothing else: anything beside it is a
    // mistake, which the parser would pass over.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--version" && argc != 2) {
            return UsageError(program, "--version takes nothing else");
        }
    }
    // The parser would only say that a subcommand is required.
    if (argc > 1 && argv[1][0] != '-' && !IsSubcommand(app, argv[1])) {
        return UsageError(program, std::string("no such subcommand: ") + argv[1]);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 also reports --help, --help-all and --version by throwing, with exit code Success;
        // app.exit prints their text and returns 0.
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            return app.exit(error);
        }
        return UsageError(program, error.what());
    }
    return GoOn;
}

CLI::Option* AddDiskOption(CLI::App* command, int* disk, const std::string& words) {
    // The option keeps a reference to *disk and writes it during the parse, so the variable must
    // live until then.
    return command->add_option("--disk", *disk, words)->check(IndexUpTo(MaxDisks - 1));
}

#ifdef _WIN32
int RunInUtf8(Runner run, int argc, wchar_t** argv) {
    const std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        // These pointers borrow from `arguments`, which must stay unchanged until run returns.
        pointers.push_back(argument.c_str());
    }
    return run(argc, pointers.data());
}
#else
int RunInUtf8(Runner run, int argc, char** argv) {
    return run(argc, argv);
}
#endif

}  // namespace cli
}  // namespace quendarix
