#pragma once

// The messages of the modes and of glyphbake: one line each on standard error, in one shape,
// "PROGRAM: FILE[:LINE | : byte N]: TEXT[: REASON]", so that editors and scripts can read them.

#include <cstdint>
#include <string>
#include <string_view>

// Where a message points: a file, and in it a line (1 and up) or a byte offset, or neither.
struct MessagePlace {
    std::string_view file;  // Empty: the message names no file.
    int64_t line = 0;       // 0: no line.
    int64_t byte = -1;      // Below 0: no byte offset.
};

// The message without the program's name and the LF: "PLACE: TEXT: REASON".
std::string MessageText(const MessagePlace& place, std::string_view text, int errorNumber = 0);

// The message line, LF at its end: "PROGRAM: PLACE: TEXT: REASON", where REASON is the
// system's text for errorNumber (left out when it is 0) and PLACE is left out for no file.
// Control bytes in the names and texts are written as \xNN, so a message is always one line.
std::string FormatMessage(std::string_view program, const MessagePlace& place,
                          std::string_view text, int errorNumber = 0);

// Writes FormatMessage's line to standard error.
void PrintMessage(std::string_view program, const MessagePlace& place, std::string_view text,
                  int errorNumber = 0);

// The text with every control byte (below 32, and 127) written as \xNN.
std::string EscapeControlBytes(std::string_view text);

// Writes the bytes to standard output, unbuffered. When they cannot be written (a full disk, a
// closed descriptor) the line "PROGRAM: write error: REASON" goes to standard error and false
// comes back; the caller then ends with status 1.
bool WriteStandardOutput(std::string_view program, std::string_view bytes);
