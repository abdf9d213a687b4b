/*
 * Runs a command line without a shell. split_words cuts it into words, run_command takes off a
 * leading folder change and the assignments, and the remaining words are quoted again into the
 * single string that CreateProcess takes. The program's streams are files, read back only after
 * the process has ended. A line that is refused or a program that does not start gives exit code
 * -1 with the reason in err.
 */
#include "tests/support/run_command.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

#include "tests/support/file_bytes.h"

namespace {

// The plain shell forms the tests write, read as the POSIX shell reads them: words,
// '...' and "..." quoting, backslash escapes outside single quotes, "cd DIR &&" in front
// for the working folder and NAME=value words for the program's environment. Anything
// more (pipes, redirections, $, ;, other &) is refused, so a test never runs something
// other than what it says.
bool split_words(const std::string& line, std::vector<std::string>& words, std::string& why)
{
    std::string word;
    // Kept apart from the text of the word, so that empty quotes still make an argument: a '' b
    // gives three words, the second of them empty.
    bool in_word = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else if (c == '\'') {
            const std::size_t end = line.find('\'', i + 1);
            if (end == std::string::npos) return why = "unterminated single quote", false;
            // Quoted text joins the word around it, so a'b c'd is the one word "ab cd".
            word += line.substr(i + 1, end - i - 1);
            i = end;
            in_word = true;
        } else if (c == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '$' || line[i] == '`') return why = "no expansion in this runner", false;
                // Within double quotes a backslash escapes only a quote or another backslash. In
                // front of other characters it stays, so "C:\dir" keeps its backslash.
                if (line[i] == '\\' && i + 1 < line.size() && std::string("\"\\").find(line[i + 1]) != std::string::npos)
                    ++i;
                word += line[i];
            }
            if (i >= line.size()) return why = "unterminated double quote", false;
            in_word = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            in_word = true;
        } else if (c == '&' && !in_word && line.compare(i, 2, "&&") == 0 && words.size() == 2 && words[0] == "cd") {
            words.push_back("&&");
            ++i;
        } else if (std::string("|&;<>()$`*?#~{}").find(c) != std::string::npos) {  // [ ] kept: a glob that matches nothing
            return why = std::string("shell syntax '") + c + "' is not supported here", false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    if (words.empty()) return why = "no program", false;
    return true;
}

// True when the text before the first '=' is a non-empty run of letters, digits and underscores:
// A_1=x passes, =x and --size=3 do not.
bool is_assignment(const std::string& word)
{
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    return std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(eq),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// One argument as the C runtime's parser of the command line reads it back.
std::string quoted_argument(const std::string& a)
{
    // An empty argument has to be quoted as well, or it would vanish from the command line.
    if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) return a;
    std::string q = "\"";
    std::size_t backslashes = 0;
    for (const char c : a) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special to that parser only in front of a quote. There they are doubled
        // and one more escapes the quote, so one backslash and a quote become three backslashes
        // and a quote; elsewhere they go out unchanged.
        q.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        q += c;
    }
    // The closing quote comes next, so backslashes at the end are doubled; a single one would turn
    // that quote into a literal character.
    q.append(2 * backslashes, '\\');
    return q + "\"";
}

std::string upper(std::string s)
{
    // The cast matters because toupper is undefined for negative values, which a plain char may
    // hold.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// This process's environment with the assignments laid over it, as CreateProcess takes it.
std::vector<char> environment_with(const std::vector<std::string>& assignments)
{
    std::vector<std::string> entries;
    if (char* block = GetEnvironmentStringsA()) {
        // The block is a run of null-terminated strings closed by an empty one, which is where the
        // walk stops.
        for (const char* p = block; *p != '\0'; p += std::char_traits<char>::length(p) + 1) entries.push_back(p);
        FreeEnvironmentStringsA(block);
    }
    for (const std::string& a : assignments) {
        // The name keeps its '=', so setting PATH does not remove PATHEXT. Comparing in upper case
        // lets path=x replace Path, as Windows ignores the case of these names.
        const std::string name = upper(a.substr(0, a.find('=') + 1));
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const std::string& e) { return upper(e.substr(0, name.size())) == name; }),
                      entries.end());
        // Added before the next assignment is handled, so when a name is given twice the later
        // value replaces the earlier.
        entries.push_back(a);
    }
    // Windows expects the entries sorted without regard to case.
    std::sort(entries.begin(), entries.end(), [](const std::string& x, const std::string& y) { return upper(x) < upper(y); });
    std::vector<char> block;
    // The + 1 copies each string's terminator; the extra null after the loop closes the block.
    for (const std::string& e : entries) block.insert(block.end(), e.c_str(), e.c_str() + e.size() + 1);
    block.push_back('\0');
    return block;
}

// Opens a file under a handle that a child process can inherit. The sharing flags let a test read
// an output file while the program still writes it. The caller closes the handle.
HANDLE inheritable_file(const std::string& path, bool for_writing)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, for_writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// The program started directly, each stream redirected to a file of its own.
command_result run_command(const std::string& command_line, const std::string& standard_input,
                           const std::string& out_file, const std::string& err_file)
{
    std::vector<std::string> words;
    std::string why;
    if (!split_words(command_line, words, why)) return {-1, "", "run_command: " + why + ": " + command_line};
    std::string folder;
    // More than three words, as a program has to follow the "&&".
    if (words.size() > 3 && words[0] == "cd" && words[2] == "&&") {
        folder = words[1];
        words.erase(words.begin(), words.begin() + 3);
    }
    std::vector<std::string> assignments;
    // Only words in front of the program count; a NAME=value after it is an ordinary argument.
    while (!words.empty() && is_assignment(words.front())) {
        assignments.push_back(words.front());
        words.erase(words.begin());
    }
    if (words.empty()) return {-1, "", "run_command: no program: " + command_line};
    // A path to the program names it from here, not from the folder it is to run in.
    if (words[0].find_first_of("/\\") != std::string::npos) {
        char full[MAX_PATH];
        const DWORD n = GetFullPathNameA(words[0].c_str(), MAX_PATH, full, nullptr);
        // A result of 0 is a failure, and one of MAX_PATH or more means the buffer was too small;
        // the word then stays as written.
        if (n > 0 && n < MAX_PATH) words[0] = full;
    }
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + quoted_argument(w);

    temp_dir dir;
    const std::string in = dir.file("in");
    const std::string out = out_file.empty() ? dir.file("out") : out_file;
    const std::string err = err_file.empty() ? dir.file("err") : err_file;
    // The unnamed stream is destroyed at the end of this statement, so the input is flushed and
    // closed before it is opened for the program.
    std::ofstream(in, std::ios::binary) << standard_input;
    const HANDLE handles[3] = {inheritable_file(in, false), inheritable_file(out, true), inheritable_file(err, true)};
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handles[0];
    startup.hStdOutput = handles[1];
    startup.hStdError = handles[2];
    std::vector<char> environment = environment_with(assignments);
    PROCESS_INFORMATION process = {};
    // CreateProcess takes the command line as a buffer it may change, so it gets a null-terminated
    // copy.
    std::vector<char> writable(line.begin(), line.end());
    writable.push_back('\0');
    command_result r{-1, "", ""};
    // A name without an extension gets ".exe" from CreateProcess, as a shell on Windows finds it.
    const BOOL started = CreateProcessA(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, environment.data(),
                                        folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    // Fetched before the handles are closed, since those calls may overwrite the last error.
    const DWORD start_error = GetLastError();
    // A started program has inherited handles of its own, so these are closed whether or not the
    // start succeeded.
    for (HANDLE h : handles)
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!started) {
        r.err = "run_command: CreateProcess failed. error = " + std::to_string(start_error) + ": " + line;
        return r;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    // If the code cannot be fetched, exit_code stays at -1.
    if (GetExitCodeProcess(process.hProcess, &code)) r.exit_code = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    r.out = read_file_text(out);
    r.err = read_file_text(err);
    return r;
}
