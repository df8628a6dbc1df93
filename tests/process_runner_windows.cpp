/*
 * Starts a program on Windows with its streams bound to inheritable file or pipe handles, waits
 * for it up to a deadline, then reads back its exit code and output. Arguments are widened from
 * UTF-8 and quoted into one command line, because CreateProcessW takes a string and not an argv
 * array. The order matters: the streams are opened first, the program starts suspended, joins a
 * job object and is then resumed, and the output files are read after it has ended.
 */
#include <windows.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "d88_image_builder.h"
#include "process_runner.h"

namespace d88test {

namespace {

using Redirect = ProcessOptions::Redirect;

// Converts in two calls, the first measuring and the second filling. Empty input returns early
// because MultiByteToWideChar rejects a length of zero, which would otherwise be reported as bad
// UTF-8.
std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) {
        return std::wstring();
    }
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                         static_cast<int>(utf8.size()), nullptr, 0);
    // MB_ERR_INVALID_CHARS makes malformed input yield 0 instead of replacement characters, so a
    // wrong argument stops the run.
    if (size <= 0) {
        throw std::runtime_error("argument is not UTF-8");
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), size);
    return wide;
}

// Quotes one argument so that the C runtime's command-line parser gives it
// back unchanged: backslashes are literal unless they precede a quote.
void AppendQuoted(std::wstring& commandLine, const std::wstring& argument) {
    // Quoting is unconditional, so an empty argument survives as "" and spaces need no special
    // case.
    commandLine += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // The pending backslashes are doubled and one more escapes the quote: a\"b has one
        // pending, so three are written, giving a\\\"b.
        if (c == L'"') {
            commandLine.append(backslashes * 2 + 1, L'\\');
        } else {
            commandLine.append(backslashes, L'\\');
        }
        backslashes = 0;
        commandLine += c;
    }
    commandLine.append(backslashes * 2, L'\\');
    commandLine += L'"';
}

// An inheritable handle for one of the program's streams.
HANDLE OpenStream(Redirect mode, const std::filesystem::path& target,
                  const std::filesystem::path& capture) {
    // TRUE is bInheritHandle; without it the child could not use the handle it is given.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE file = INVALID_HANDLE_VALUE;
    switch (mode) {
        case Redirect::Capture:
            file = CreateFileW(capture.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            break;
        case Redirect::Truncate:
            file = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            break;
        case Redirect::Append:
            // FILE_APPEND_DATA without GENERIC_WRITE makes each write land at the end of the file,
            // and OPEN_ALWAYS keeps what is already there.
            file = CreateFileW(target.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inherit, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            break;
        case Redirect::ReadWrite:
            file = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            break;
        case Redirect::Terminal:
            throw std::runtime_error("no pseudo-terminal on Windows");
        case Redirect::ClosedPipe: {
            HANDLE reading = nullptr;
            if (CreatePipe(&reading, &file, &inherit, 0)) {
                // Closed before the program is created, so it cannot inherit the reading end and
                // its writes fail.
                CloseHandle(reading);
            } else {
                file = INVALID_HANDLE_VALUE;
            }
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open a stream for the program");
    }
    return file;
}

}  // namespace

ProcessResult RunProcess(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::filesystem::path& workDir, const ProcessOptions& options) {
    // The captured streams go to files outside the working directory, so
    // that the program sees only what the test put there.
    TempDir capture;
    const std::filesystem::path outPath = capture.path() / "stdout";
    const std::filesystem::path errPath = capture.path() / "stderr";
    HANDLE out = OpenStream(options.stdoutMode, options.stdoutPath, outPath);
    HANDLE err = OpenStream(options.stderrMode, options.stderrPath, errPath);
    // The runner's own input is the default; it is borrowed, so it is closed below just when a
    // file replaced it.
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (!options.stdinPath.empty()) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        in = CreateFileW(options.stdinPath.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    // Absolute, so that argv[0] still names the program once it runs in workDir.
    const std::wstring programPath = std::filesystem::absolute(program).wstring();
    std::wstring commandLine;
    AppendQuoted(commandLine, programPath);
    for (const std::string& argument : arguments) {
        commandLine += L' ';
        AppendQuoted(commandLine, Widen(argument));
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const std::wstring dir = workDir.wstring();
    // A job object holds the program and whatever it starts, so that the
    // deadline ends them all.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    // Suspended, so that the program cannot start a child before it is in the job. CreateProcessW
    // may write to the command line, hence the mutable data().
    const BOOL started =
        CreateProcessW(programPath.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED, nullptr, dir.c_str(), &startup, &process);
    if (started) {
        if (job != nullptr) {
            AssignProcessToJobObject(job, process.hProcess);
        }
        ResumeThread(process.hThread);
    }
    // The child holds its own inherited copies, so the runner's are released whether or not the
    // start succeeded.
    CloseHandle(out);
    CloseHandle(err);
    if (!options.stdinPath.empty()) {
        CloseHandle(in);
    }
    if (!started) {
        if (job != nullptr) {
            CloseHandle(job);
        }
        throw std::runtime_error("cannot start " + program.string());
    }
    ProcessResult result;
    // In milliseconds: the default 60 seconds gives 60000.
    const DWORD timeout = static_cast<DWORD>(options.timeoutSeconds) * 1000u;
    if (WaitForSingleObject(process.hProcess, timeout) == WAIT_TIMEOUT) {
        result.timedOut = true;
        // Without a usable job, just the program itself is ended. Either way its exit code becomes
        // 1.
        if (job == nullptr || !TerminateJobObject(job, 1)) {
            TerminateProcess(process.hProcess, 1);
        }
        // Termination is asynchronous; waiting ensures the exit code is final before it is read.
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    if (job != nullptr) {
        CloseHandle(job);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    // Codes above INT_MAX turn negative: an access violation, 0xC0000005, becomes -1073741819. The
    // signal field keeps its 0 here.
    result.exitStatus = static_cast<int>(code);
    result.out = ReadTextFile(outPath);
    result.err = ReadTextFile(errPath);
    return result;
}

}  // namespace d88test
