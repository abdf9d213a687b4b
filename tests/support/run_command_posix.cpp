/*
 * Runs the line with std::system and files for all three streams, so no pipe can fill up and block
 * the command.
 */
#include "tests/support/run_command.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/file_bytes.h"

// Through the POSIX shell, each stream redirected to a file of its own.
command_result run_command(const std::string& command_line, const std::string& standard_input,
                           const std::string& out_file, const std::string& err_file)
{
    temp_dir dir;
    const std::string in = dir.file("in");
    const std::string out = out_file.empty() ? dir.file("out") : out_file;
    const std::string err = err_file.empty() ? dir.file("err") : err_file;
    std::ofstream(in, std::ios::binary) << standard_input;
    // The parentheses make the redirections cover the whole line: in "a && b" they would otherwise
    // apply to b alone.
    const std::string full = "(" + command_line + ") <'" + in + "' >'" + out + "' 2>'" + err + "'";
    const int status = std::system(full.c_str());
    command_result r;
    // A shell ended by a signal has no exit status and gives -1.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file_text(out);
    r.err = read_file_text(err);
    return r;
}
