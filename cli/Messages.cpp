/*
 * Builds a message in layers: MessageText joins place, text and reason, FormatMessage adds the
 * program's name and the LF, and PrintMessage writes the line unbuffered. No state is kept between
 * calls.
 */
#include "cli/Messages.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/Console.h"

std::string EscapeControlBytes(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char byte : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
        // byte.
        const auto value = static_cast<unsigned char>(byte);
        if (value < 32 || value == 127) {
            // Room for four characters and the ending NUL: byte 10 becomes \x0A.
            char code[5] = {};
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(value));
            escaped += code;
        } else {
            escaped += byte;
        }
    }
    return escaped;
}

std::string MessageText(const MessagePlace& place, std::string_view text, int errorNumber) {
    std::string line;
    if (!place.file.empty()) {
        line += EscapeControlBytes(place.file);
        // A line number wins when a byte offset is set too.
        if (place.line > 0) {
            line += ':' + std::to_string(place.line);
        } else if (place.byte >= 0) {
            // Counted from 1, as columns are (and as cmp counts bytes).
            line += ": byte " + std::to_string(place.byte + 1);
        }
        line += ": ";
    }
    line += EscapeControlBytes(text);
    if (errorNumber != 0) {
        line += ": ";
        line += std::strerror(errorNumber);
    }
    return line;
}

std::string FormatMessage(std::string_view program, const MessagePlace& place,
                          std::string_view text, int errorNumber) {
    std::string line(program);
    line += ": ";
    line += MessageText(place, text, errorNumber);
    line += '\n';
    return line;
}

void PrintMessage(std::string_view program, const MessagePlace& place, std::string_view text,
                  int errorNumber) {
    // Nothing is left to tell when standard error itself fails.
    WriteAllBytes(STDERR_FILENO, FormatMessage(program, place, text, errorNumber));
}

bool WriteStandardOutput(std::string_view program, std::string_view bytes) {
    // This bypasses PrintLine's buffer, so lines still waiting there come out after these bytes
    // unless FlushConsole runs first.
    const int failure = WriteAllBytes(STDOUT_FILENO, bytes);
    if (failure != 0) {
        // The empty place leaves out the file: "PROGRAM: write error: No space left on device" for
        // ENOSPC.
        PrintMessage(program, {}, "write error", failure);
        return false;
    }
    return true;
}
