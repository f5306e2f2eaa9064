#pragma once

// A text descriptor that another process keeps cutting short and writing back while the tests
// read it, and the check that a font read from it is one that some state of the file gives.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "font/BitmapFont.h"

// The descriptor: an info and a common line, then recordLines lines of records, a char line
// (with ids falling from 99999, so that a cut id never names a glyph read before it) after
// every three kerning lines.
struct ChangingContent {
    std::string text;
    std::vector<size_t> lineStarts;  // Where each record line starts.
    std::vector<std::string> lines;  // Each record line, its LF included.
};

ChangingContent MakeChangingContent(int recordLines);

// The writer: a child process that, until it is stopped, cuts the file to a random length
// (often 0, often a line start) and writes the rest of the content back in random pieces, at
// random paces, so that every state of the file is a beginning of the content. Killed with its
// owner.
struct ChangingWriter {
    pid_t pid = -1;

    ChangingWriter() = default;
    ChangingWriter(const ChangingWriter&) = delete;
    ChangingWriter& operator=(const ChangingWriter&) = delete;
    ~ChangingWriter();
};

// Writes the whole content to path, then starts the writer on it.
void StartChangingWriter(ChangingWriter& writer, const std::filesystem::path& path,
                         const ChangingContent& content, unsigned seed);

// Stops the writer and waits for it; the file is left whole.
void StopChangingWriter(ChangingWriter& writer, const std::filesystem::path& path,
                        const ChangingContent& content);

// Empty when the font is the one that the plain reader gives for some beginning of the content
// (a state the file was in); otherwise what is wrong with it. The font is taken by value, its
// tables cleared on the way: callers that are done with theirs move it in.
std::string DescribeNoStateOf(BitmapFont font, const ChangingContent& content);
