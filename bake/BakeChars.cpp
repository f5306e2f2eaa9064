// The characters of a text that glyphbake is asked to bake (--chars-file), and the message
// naming those that no font has.

#include <unicode/utf8.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bake/GlyphBake.h"

namespace {

// Gathers the code points of a text given piece by piece, in a bit per code point, so that a text
// of any length takes the same memory.
struct CodePointSet {
    std::vector<bool> seen = std::vector<bool>(static_cast<size_t>(kBakeMaxCodePoint) + 1);
    std::string carried;  // The start of a sequence that the last piece cut.
    int64_t offset = 0;   // Of carried's first byte in the whole text.
};

// Line breaks, tabs and the other controls are the text's layout, not characters to draw; the
// byte order mark is no character either.
bool Drawn(int32_t code) {
    return code >= 32 && code != 127 && !(code >= 0x80 && code < 0xA0) && code != 0xFEFF;
}

// Adds the code points of the piece; the last piece has final set. False with a message at the
// first sequence that is not UTF-8.
bool FeedText(CodePointSet& set, std::string_view piece, bool final, std::string& error) {
    std::string bytes = set.carried + std::string(piece);
    set.carried.clear();
    // U8_NEXT takes an int32_t length: the pieces are small.
    const auto length = static_cast<int32_t>(bytes.size());
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    int32_t index = 0;
    while (index < length) {
        const int32_t start = index;
        UChar32 code = 0;
        U8_NEXT(data, index, length, code);
        if (code < 0) {
            // A sequence that the end of this piece cut short goes on in the next one.
            if (!final && length - start < 4 &&
                U8_COUNT_TRAIL_BYTES(data[start]) >= length - start) {
                set.carried.assign(bytes, static_cast<size_t>(start), std::string::npos);
                set.offset += start;
                return true;
            }
            error = "not UTF-8 at byte " + std::to_string(set.offset + start);
            return false;
        }
        if (Drawn(code)) {
            set.seen[static_cast<size_t>(code)] = true;
        }
    }
    set.offset += length;
    return true;
}

std::vector<int32_t> CodesOf(const CodePointSet& set) {
    std::vector<int32_t> codes;
    for (size_t code = 0; code < set.seen.size(); ++code) {
        if (set.seen[code]) {
            codes.push_back(static_cast<int32_t>(code));
        }
    }
    return codes;
}

}  // namespace

bool ReadTextCodePoints(std::string_view text, std::vector<int32_t>& codes, std::string& error) {
    CodePointSet set;
    if (!FeedText(set, text, true, error)) {
        return false;
    }
    codes = CodesOf(set);
    return true;
}

bool LoadCharsFile(BakeOptions& options, std::string& error) {
    if (options.charsFile.empty()) {
        return true;
    }
    const bool standardInput = options.charsFile == "-";
    const int descriptor =
        standardInput ? STDIN_FILENO : open(options.charsFile.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string name = standardInput ? "standard input" : options.charsFile;
    if (descriptor < 0) {
        error = "cannot read the chars file " + name + ": " + std::strerror(errno);
        return false;
    }
    CodePointSet set;
    char buffer[1 << 16];
    bool ok = true;
    while (ok) {
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error = "cannot read the chars file " + name + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        std::string reason;
        if (!FeedText(set, std::string_view(buffer, static_cast<size_t>(count)), count == 0,
                      reason)) {
            error = "the chars file " + name + " is " + reason;
            ok = false;
        }
        if (count == 0) {
            break;
        }
    }
    if (!standardInput) {
        close(descriptor);
    }
    if (!ok) {
        return false;
    }
    options.fileChars = CodesOf(set);
    if (!options.charsGiven) {
        options.chars.clear();
    }
    // Neighbouring code points make one range, so that a text of a script's characters gives a
    // few ranges rather than thousands.
    for (const int32_t code : options.fileChars) {
        if (!options.chars.empty() && options.chars.back().last + 1 == code &&
            options.chars.back().first <= code) {
            options.chars.back().last = code;
        } else {
            options.chars.push_back({code, code});
        }
    }
    return true;
}

std::string MissingCharsText(const std::vector<int32_t>& codes) {
    constexpr size_t kNamed = 20;
    std::string text = "no glyph for ";
    for (size_t index = 0; index < codes.size() && index < kNamed; ++index) {
        char name[16] = {};
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codes[index]));
        text += index == 0 ? "" : ", ";
        text += name;
    }
    if (codes.size() > kNamed) {
        text += " and " + std::to_string(codes.size() - kNamed) + " more";
    }
    return text;
}
