/*
 * Supplies the fuzz checks with in-memory files, console capture, a field-by-field font comparison
 * and a second, simple parse of descriptor text to hold results against. Three scratch files are
 * made lazily and kept for the life of the process; their content is replaced on each use, so a
 * caller must be done with the old bytes before asking for new ones. Capture points descriptor 1
 * at the report file, runs the caller's function, restores the descriptor and reads the file back.
 * The comparison and the table check return an empty string for success and a readable message
 * otherwise.
 */
#include "FuzzSupport.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "cli/Console.h"
#include "font/Descriptor.h"

namespace {

ScratchFile MakeScratchFile(const char* name) {
    ScratchFile file;
    // On failure the descriptor is negative and path stays empty; the functions that use the file
    // test the descriptor first.
    file.descriptor = memfd_create(name, MFD_CLOEXEC);
    if (file.descriptor >= 0) {
        file.path = "/proc/self/fd/" + std::to_string(file.descriptor);
    }
    return file;
}

ScratchFile& ReportScratchFile() {
    static ScratchFile file = MakeScratchFile("glyphview-report");
    return file;
}

// Reads by explicit offset from 0, because the descriptor's own offset stands at the end of what
// was just written: after 500 captured bytes a plain read would return nothing.
bool ReadWholeFile(int descriptor, std::string& bytes) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || status.st_size < 0) {
        return false;
    }
    bytes.resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got =
            pread(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended before the size fstat gave; treating it as failure also keeps
        // the loop from spinning without progress.
        if (got <= 0) {
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

// Pairs a printed name with a pointer to member, so one loop can compare and report many fields of
// the same type.
struct IntegerField {
    const char* name = "";
    int32_t BitmapFont::*field = nullptr;
};

struct TextField {
    const char* name = "";
    std::string BitmapFont::*field = nullptr;
};

// The order here decides which difference is reported first, and an integer field left out of the
// table is not compared at all. A new integer in BitmapFont that matters needs a row.
constexpr IntegerField kIntegerFields[] = {
    {"pageId", &BitmapFont::pageId},
    {"lineHeight", &BitmapFont::lineHeight},
    {"base", &BitmapFont::base},
    {"scaleW", &BitmapFont::scaleW},
    {"scaleH", &BitmapFont::scaleH},
    {"pages", &BitmapFont::pages},
    {"packed", &BitmapFont::packed},
    {"alphaChnl", &BitmapFont::alphaChnl},
    {"redChnl", &BitmapFont::redChnl},
    {"greenChnl", &BitmapFont::greenChnl},
    {"blueChnl", &BitmapFont::blueChnl},
    {"size", &BitmapFont::size},
    {"bold", &BitmapFont::bold},
    {"italic", &BitmapFont::italic},
    {"unicode", &BitmapFont::unicode},
    {"stretchH", &BitmapFont::stretchH},
    {"smooth", &BitmapFont::smooth},
    {"aa", &BitmapFont::aa},
    {"outline", &BitmapFont::outline},
    {"distanceRange", &BitmapFont::distanceRange},
    {"charsCount", &BitmapFont::charsCount},
    {"kerningsCount", &BitmapFont::kerningsCount},
    {"charsCountReal", &BitmapFont::charsCountReal},
    {"kerningsCountReal", &BitmapFont::kerningsCountReal},
    {"pagesCountReal", &BitmapFont::pagesCountReal},
};

constexpr TextField kTextFields[] = {
    {"pageFile", &BitmapFont::pageFile}, {"face", &BitmapFont::face},
    {"charset", &BitmapFont::charset},   {"padding", &BitmapFont::padding},
    {"spacing", &BitmapFont::spacing},   {"fieldType", &BitmapFont::fieldType},
};

std::string GlyphText(const GlyphInfo& glyph) {
    using std::to_string;
    return to_string(glyph.id) + " " + to_string(glyph.x) + " " + to_string(glyph.y) + " " +
           to_string(glyph.width) + " " + to_string(glyph.height) + " " + to_string(glyph.xoffset) +
           " " + to_string(glyph.yoffset) + " " + to_string(glyph.xadvance) + " " +
           to_string(glyph.page) + " " + to_string(glyph.chnl);
}

std::string PairText(const KerningPair& pair) {
    return std::to_string(pair.first) + " " + std::to_string(pair.second) + " " +
           std::to_string(pair.amount);
}

}  // namespace

ScratchFile& BmpScratchFile() {
    static ScratchFile file = MakeScratchFile("glyphview-bmp");
    return file;
}

ScratchFile& PageScratchFile() {
    static ScratchFile file = MakeScratchFile("glyphview-page");
    return file;
}

// Emptying the file first keeps the tail of a longer earlier input from surviving: 10 bytes
// followed by 4 leave a file of 4. After a failed write the file may hold part of the bytes.
bool RewriteScratchFile(ScratchFile& file, std::string_view bytes) {
    if (file.descriptor < 0 || ftruncate(file.descriptor, 0) != 0) {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = pwrite(file.descriptor, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

bool CaptureStandardOutput(const std::function<void()>& produce, std::string& output) {
    ScratchFile& file = ReportScratchFile();
    // The scratch file shares its offset with the standard output it stands in for, so it is
    // rewound as well as emptied.
    if (file.descriptor < 0 || ftruncate(file.descriptor, 0) != 0 ||
        lseek(file.descriptor, 0, SEEK_SET) != 0) {
        return false;
    }
    // Text buffered before the switch must go to the real output now, or it would land in the
    // capture.
    FlushConsole();
    std::fflush(stdout);
    // This duplicate is the sole way back to the real standard output once dup2 replaces
    // descriptor 1.
    const int saved = dup(STDOUT_FILENO);
    if (saved < 0) {
        return false;
    }
    if (dup2(file.descriptor, STDOUT_FILENO) < 0) {
        close(saved);
        return false;
    }
    produce();
    // The flush has to come before the descriptor is restored; otherwise the end of the captured
    // text would go to the real output and be missing from the file.
    FlushConsole();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return ReadWholeFile(file.descriptor, output);
}

std::string DescribeFontDifference(const BitmapFont& got, const BitmapFont& expected) {
    for (const IntegerField& field : kIntegerFields) {
        if (got.*field.field != expected.*field.field) {
            return std::string(field.name) + " is " + std::to_string(got.*field.field) +
                   ", expected " + std::to_string(expected.*field.field);
        }
    }
    for (const TextField& field : kTextFields) {
        if (got.*field.field != expected.*field.field) {
            return std::string(field.name) + " is \"" + got.*field.field + "\", expected \"" +
                   expected.*field.field + "\"";
        }
    }
    // Sizes are compared before elements, here and for glyphs and kernings, so that one index is
    // valid in both lists.
    if (got.pageFiles.size() != expected.pageFiles.size()) {
        return "the page list has " + std::to_string(got.pageFiles.size()) + " entries, expected " +
               std::to_string(expected.pageFiles.size());
    }
    for (size_t index = 0; index < got.pageFiles.size(); ++index) {
        const PageFile& page = got.pageFiles[index];
        const PageFile& wanted = expected.pageFiles[index];
        if (page != wanted) {
            return "page " + std::to_string(index) + " is " + (page.named ? "\"" : "unnamed \"") +
                   page.file + "\", expected " + (wanted.named ? "\"" : "unnamed \"") +
                   wanted.file + "\"";
        }
    }
    if (got.glyphs.size() != expected.glyphs.size()) {
        return "the glyph table has " + std::to_string(got.glyphs.size()) + " entries, expected " +
               std::to_string(expected.glyphs.size());
    }
    for (size_t index = 0; index < got.glyphs.size(); ++index) {
        if (got.glyphs[index] != expected.glyphs[index]) {
            return "glyph " + std::to_string(index) + " is " + GlyphText(got.glyphs[index]) +
                   ", expected " + GlyphText(expected.glyphs[index]);
        }
    }
    if (got.kernings.size() != expected.kernings.size()) {
        return "the kerning list has " + std::to_string(got.kernings.size()) + " pairs, expected " +
               std::to_string(expected.kernings.size());
    }
    for (size_t index = 0; index < got.kernings.size(); ++index) {
        if (got.kernings[index] != expected.kernings[index]) {
            return "kerning pair " + std::to_string(index) + " is " +
                   PairText(got.kernings[index]) + ", expected " +
                   PairText(expected.kernings[index]);
        }
    }
    return {};
}

// Quotes stay in the pieces and empty pieces are dropped: a line a, two spaces, b="c d" split on a
// space gives a and b="c d". An unclosed quote shields every later separator to the end of the
// line.
std::vector<std::string> ReferenceSplit(std::string_view line, char separator) {
    std::vector<std::string> pieces;
    std::string current;
    bool inQuotes = false;
    for (const char byte : line) {
        if (byte == '"') {
            inQuotes = !inQuotes;
            current += byte;
        } else if (byte == separator && !inQuotes) {
            if (!current.empty()) {
                pieces.push_back(current);
            }
            current.clear();
        } else {
            current += byte;
        }
    }
    if (!current.empty()) {
        pieces.push_back(current);
    }
    return pieces;
}

// The views point into text, which must outlive them. Empty lines are kept, but a final LF adds
// none: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> DescriptorLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string_view WithoutByteOrderMark(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    return text;
}

int64_t LargestCharId(std::string_view text) {
    int64_t largest = -1;
    // With the byte-order mark left on, a char element on the first line would not match by name.
    for (const std::string_view line : DescriptorLines(WithoutByteOrderMark(text))) {
        const std::vector<std::string> pieces = ReferenceSplit(line, ' ');
        if (pieces.empty() || pieces.front() != "char") {
            continue;
        }
        // A char line without an id field counts as id 0, so it raises the result from -1 to 0.
        int64_t id = 0;
        for (size_t index = 1; index < pieces.size(); ++index) {
            const std::vector<std::string> field = ReferenceSplit(pieces[index], '=');
            if (!field.empty() && field.front() == "id") {
                // No break here, so the last id wins: "char id=5 id=9" gives 9. For "id=" the
                // split yields one piece, and ParseInteger gets an empty string.
                id = ParseInteger(field.size() > 1 ? field[1] : std::string());
            }
        }
        largest = std::max(largest, id);
    }
    return largest;
}

std::string CheckTables(const BitmapFont& font) {
    for (size_t index = 0; index < font.glyphs.size(); ++index) {
        const GlyphInfo& glyph = font.glyphs[index];
        // An entry equal to a default GlyphInfo is taken as a gap between ids and passes; any
        // other entry at index 65 must hold id 65.
        if (glyph != GlyphInfo{} && glyph.id != static_cast<int64_t>(index)) {
            return "glyph entry " + std::to_string(index) + " holds id " + std::to_string(glyph.id);
        }
    }
    // The table should be no longer than its largest id needs: 66 entries must end in id 65. A gap
    // in last place is therefore reported, while a table of one entry is exempt.
    if (font.glyphs.size() > 1 &&
        font.glyphs.back().id != static_cast<int64_t>(font.glyphs.size()) - 1) {
        return "the last glyph entry was not written by a char element";
    }
    if (!font.pageFiles.empty() && !font.pageFiles.back().named) {
        return "the page list ends in an unnamed page";
    }
    if (static_cast<int64_t>(font.kernings.size()) != font.kerningsCountReal) {
        return "the kerning list has " + std::to_string(font.kernings.size()) + " pairs for " +
               std::to_string(font.kerningsCountReal) + " kerning elements";
    }
    return {};
}
