// What the desktop backend does differently on Windows: where the program lives, and where its
// errors go when it has no console (a GUI program started from Explorer writes stderr nowhere).
#pragma once
#ifdef _WIN32

#include <string>

namespace platform::desktop::windows {

// The folder of the running .exe, no trailing separator, in the ANSI code page the C runtime's file
// functions (and espeak-ng's) take.
std::string ExecutableDirectory();

// For the life of main(): when the process has no standard error to write to, what the program
// writes there is collected and, if anything was, shown in a message box at the end. With a
// standard error (started from a console, or under a test with its output captured) it does nothing.
class ErrorsToMessageBox {
public:
    ErrorsToMessageBox();
    ~ErrorsToMessageBox();
    ErrorsToMessageBox(const ErrorsToMessageBox&) = delete;
    ErrorsToMessageBox& operator=(const ErrorsToMessageBox&) = delete;

private:
    std::string path_;  // the temporary file standard error goes to; empty when not collecting
};

}  // namespace platform::desktop::windows

#endif
