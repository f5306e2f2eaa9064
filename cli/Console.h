#pragma once

#include <string_view>

// Console output shared by every part of the program. Lines go to standard output through one
// large buffer, so a report of a million lines costs a few hundred writes, not a million.

// Writes the text's bytes unchanged, then CR LF. While a graphics screen is open the line is
// handed to the screen instead (see SetScreenLineHooks). When standard output cannot be
// written, the line "glyphview: write error: REASON" goes to standard error and the process
// ends with exit status 1; a closed pipe ends it by SIGPIPE.
void PrintLine(std::string_view text);

// Writes text made of whole lines, each already ending in CR LF, as PrintLine would write them
// one by one (a large text goes out in one write, past the buffer).
void PrintLines(std::string_view lines);

// Readies standard output for many megabytes: a pipe is asked to hold more at a time.
void PrepareForLargeOutput();

// Writes all the bytes to the file descriptor unbuffered, retrying after interruptions. Returns
// 0, or the errno value of the write that failed (the rest is then not written).
int WriteAllBytes(int fileDescriptor, std::string_view bytes);

// Writes out whatever PrintLine has buffered, with PrintLine's rule for write errors. Called
// before any wait on the user and at the end.
void FlushConsole();

// Flushes the console, closes the graphics screen if one is open and ends the process with the
// exit code (1 instead when the flush fails, see PrintLine). Objects still alive are not
// released; the end of the process frees them.
[[noreturn]] void EndProgram(int exitCode);

// The graphics screen installs these while it is open: printLine receives every PrintLine text,
// closeScreen is called by EndProgram. Passing nullptr for both restores plain console output.
struct ScreenLineHooks {
    void (*printLine)(std::string_view text) = nullptr;
    void (*closeScreen)() = nullptr;
};
void SetScreenLineHooks(ScreenLineHooks hooks);
