#pragma once

// What the host tool needs of its terminal: whether a live status line makes sense,
// and Ctrl-C as a request to finish rather than an abrupt end.
class terminal {
public:
    static bool stderr_is_terminal();
    // Whether standard output is one too: a live line on standard error would land among its lines.
    static bool stdout_is_terminal();
    // From here on Ctrl-C (SIGINT and SIGTERM, or the console's Ctrl-C and Ctrl-Break) only
    // sets the flag that interrupted() reads.
    static void catch_interrupt();
    static bool interrupted();
};
