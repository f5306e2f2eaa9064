/*
 * Builds a descriptor whose records can be computed from their number alone, lets a forked child
 * cut and refill the file, and judges whether a font read meanwhile matches some beginning of it.
 * Generator and check share GlyphOfRecord and PairOfRecord, so the check derives what each whole
 * record must hold from the number of records read. Just the last record may be partial, and it is
 * compared with the readings of the cuts of its line. The writer must be stopped before the file
 * is written whole again.
 */
#include "ChangingFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string_view>

#include "font/Descriptor.h"
#include "FontFields.h"

namespace {

constexpr int32_t kTopId = 99999;
constexpr std::string_view kHeader =
    "info face=\"Soak\" size=7\ncommon lineHeight=9 base=7 scaleW=64 scaleH=64\n";

// Char records are 1, 5, 9 and so on: one pair comes before the first of them, then three pairs
// between neighbours. The formula for chars in DescribeNoStateOf depends on this pattern.
bool IsCharRecord(size_t record) {
    return record % 4 == 1;
}

GlyphInfo GlyphOfRecord(size_t record) {
    GlyphInfo glyph;
    // Four records share one quotient, and one of them is a char record, so ids fall by one:
    // record 1 gives 99999, record 5 gives 99998.
    glyph.id = kTopId - static_cast<int32_t>(record / 4);
    glyph.x = static_cast<int32_t>(record);
    glyph.width = 3;
    glyph.xadvance = 4;
    return glyph;
}

KerningPair PairOfRecord(size_t record) {
    const auto value = static_cast<int32_t>(record);
    // The first id is the record number, so no two pairs are equal and a pair in the wrong place
    // is noticed. Record 98 gives 98, 1, -3.
    return KerningPair{value, value % 97, -(value % 5)};
}

void WriteWhole(const std::filesystem::path& path, const std::string& text) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Checked after the write, but the stream is closed later, by its destructor.
    if (!stream) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// The header lines alone, as a font whose tables and counts are left out.
std::string HeaderFields(BitmapFont& font) {
    // Empties the caller's own font, so use it after the tables have been checked.
    font.glyphs.clear();
    font.kernings.clear();
    font.charsCountReal = 0;
    font.kerningsCountReal = 0;
    return FontFields(font);
}

// The pairs that the kerning line, cut anywhere or whole, gives: the cut that ends a state of the
// file inside it.
std::vector<KerningPair> PairsOfCuts(const std::string& line) {
    std::vector<KerningPair> pairs;
    for (size_t length = 1; length <= line.size(); ++length) {
        BitmapFont cut;
        ReadDescriptorText(cut, std::string_view(line).substr(0, length));
        // Cuts too short to be read as a kerning record add nothing.
        if (cut.kerningsCountReal == 1) {
            pairs.push_back(cut.kernings.front());
        }
    }
    return pairs;
}

// The glyphs that the char line, cut anywhere or whole, gives. They are read into one font with
// room for every id, so that no cut makes a table of its own; the id a cut stores at is the one
// its id field holds so far.
std::vector<GlyphInfo> GlyphsOfCuts(const std::string& line) {
    BitmapFont cut;
    cut.glyphs.resize(kTopId + 1);
    std::vector<GlyphInfo> glyphs;
    constexpr std::string_view kIdField = "char id=";
    for (size_t length = 1; length <= line.size(); ++length) {
        const std::string_view text = std::string_view(line).substr(0, length);
        ReadDescriptorText(cut, text);
        if (cut.charsCountReal == 1) {
            const std::string_view id =
                text.size() > kIdField.size() ? text.substr(kIdField.size()) : "";
            // While the id itself is being cut, the glyph lands in a lower slot: "char id=999"
            // stores at 999, not at 99999. Without a space yet, find gives npos and substr takes
            // the rest.
            const auto index = static_cast<size_t>(ParseInteger(id.substr(0, id.find(' '))));
            glyphs.push_back(cut.glyphs[index]);
            // Blanks the slot so that the next, longer cut starts from an empty glyph.
            cut.glyphs[index] = GlyphInfo{};
        }
    }
    return glyphs;
}

}  // namespace

// The writer and the check both use the first line start, so recordLines must be at least 1.
ChangingContent MakeChangingContent(int recordLines) {
    ChangingContent content;
    content.text = kHeader;
    for (int record = 0; record < recordLines; ++record) {
        std::string line;
        if (IsCharRecord(static_cast<size_t>(record))) {
            const GlyphInfo glyph = GlyphOfRecord(static_cast<size_t>(record));
            // The width and xadvance written here must stay equal to those in GlyphOfRecord, or
            // whole glyphs would be reported as different.
            line = "char id=" + std::to_string(glyph.id) + " x=" + std::to_string(glyph.x) +
                   " width=3 xadvance=4\n";
        } else {
            const KerningPair pair = PairOfRecord(static_cast<size_t>(record));
            line = "kerning first=" + std::to_string(pair.first) +
                   " second=" + std::to_string(pair.second) +
                   " amount=" + std::to_string(pair.amount) + "\n";
        }
        // Taken before the line is appended, so the first entry is the length of the header.
        content.lineStarts.push_back(content.text.size());
        content.text += line;
        content.lines.push_back(std::move(line));
    }
    return content;
}

ChangingWriter::~ChangingWriter() {
    // The guard matters: kill with -1 would signal every process this one may signal.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

void StartChangingWriter(ChangingWriter& writer, const std::filesystem::path& path,
                         const ChangingContent& content, unsigned seed) {
    // The file has to exist before the fork, since the child opens it without O_CREAT.
    WriteWhole(path, content.text);
    writer.pid = fork();
    if (writer.pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (writer.pid != 0) {
        return;
    }
    // The child calls nothing that allocates or locks: the parent may have had other threads.
    const int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) {
        // _exit skips the exit handlers and stdio buffers that the child inherited from the
        // parent.
        _exit(1);
    }
    std::minstd_rand random(seed);
    const size_t size = content.text.size();
    for (;;) {
        // The range includes size itself, which cuts nothing and skips the refill. About a quarter
        // of the rounds then replace the length with 0 and another quarter with a line start.
        size_t length = random() % (size + 1);
        switch (random() % 4) {
            case 0:
                length = 0;
                break;
            case 1:
                length = content.lineStarts[random() % content.lineStarts.size()];
                break;
            default:
                break;
        }
        if (ftruncate(file, static_cast<off_t>(length)) != 0) {
            _exit(1);
        }
        while (length < size) {
            // Pieces run from 1 byte to 256 KiB, capped by what is left. Each goes exactly at the
            // current end of the file, so no gap or foreign byte appears between the steps.
            const size_t piece = std::min<size_t>(size - length, 1 + random() % (256 << 10));
            if (pwrite(file, content.text.data() + length, piece, static_cast<off_t>(length)) !=
                static_cast<ssize_t>(piece)) {
                _exit(1);
            }
            length += piece;
            if (random() % 8 == 0) {
                usleep(static_cast<useconds_t>(random() % 500));
            }
        }
        // Whole for a while, so that some readings find it so.
        usleep(static_cast<useconds_t>(random() % 20000));
    }
}

void StopChangingWriter(ChangingWriter& writer, const std::filesystem::path& path,
                        const ChangingContent& content) {
    if (writer.pid > 0) {
        // Killing and then waiting ensures that the child can no longer cut the file once it is
        // written whole below.
        kill(writer.pid, SIGKILL);
        waitpid(writer.pid, nullptr, 0);
        // Keeps the destructor from signalling a process id that the system may have given to
        // another process.
        writer.pid = -1;
    }
    WriteWhole(path, content.text);
}

std::string DescribeNoStateOf(BitmapFont font, const ChangingContent& content) {
    using std::to_string;
    // Comes first because the indexing of the pairs below relies on the count being the real size
    // of the list.
    if (font.kernings.size() != static_cast<size_t>(font.kerningsCountReal)) {
        return "the list holds " + to_string(font.kernings.size()) + " pairs, the count says " +
               to_string(font.kerningsCountReal);
    }
    // Summed in 64 bits, as two large 32-bit counts could overflow.
    const int64_t records = int64_t{font.charsCountReal} + font.kerningsCountReal;
    if (records == 0) {
        // A state that ends in the header, or before the first record's keyword is whole.
        const std::string fields = FontFields(font);
        for (size_t length = 0; length <= content.lineStarts.front(); ++length) {
            BitmapFont state;
            ReadDescriptorText(state, std::string_view(content.text).substr(0, length));
            if (FontFields(state) == fields) {
                return {};
            }
        }
        return "no record, and no beginning of the header gives its fields";
    }
    if (records > static_cast<int64_t>(content.lines.size())) {
        return to_string(records) + " records, more than the file holds";
    }
    // Every record but the last is whole; the last may be cut anywhere.
    const auto last = static_cast<size_t>(records - 1);
    // Counts the char records before the last one: for last = 5 it is 7 / 4 = 1 (record 1), for
    // last = 6 it is 8 / 4 = 2 (records 1 and 5).
    const size_t chars = (last + 2) / 4;
    const size_t pairs = last - chars;
    const bool lastIsChar = IsCharRecord(last);
    // With the total known, a right char count also fixes the pair count, so the pair indexes used
    // below stay within the list.
    if (font.charsCountReal != static_cast<int32_t>(chars + lastIsChar)) {
        return to_string(font.charsCountReal) + " char lines where " + to_string(records) +
               " records hold " + to_string(chars + lastIsChar);
    }
    for (size_t record = 0, pair = 0; record < last; ++record) {
        if (IsCharRecord(record)) {
            const GlyphInfo glyph = GlyphOfRecord(record);
            if (static_cast<size_t>(glyph.id) >= font.glyphs.size() ||
                font.glyphs[static_cast<size_t>(glyph.id)] != glyph) {
                return "glyph " + to_string(glyph.id) + " of record " + to_string(record) +
                       " differs";
            }
        } else if (font.kernings[pair++] != PairOfRecord(record)) {
            return "pair " + to_string(pair - 1) + " of record " + to_string(record) + " differs";
        }
    }
    int64_t cutId = -1;  // The id the last record stored at, when it is a char record.
    if (lastIsChar) {
        for (const GlyphInfo& glyph : GlyphsOfCuts(content.lines[last])) {
            if (static_cast<size_t>(glyph.id) < font.glyphs.size() &&
                font.glyphs[static_cast<size_t>(glyph.id)] == glyph) {
                // A later match replaces an earlier one, so the longest cut that fits decides the
                // id.
                cutId = glyph.id;
            }
        }
        if (cutId < 0) {
            return "the last char record, " + to_string(last) + ", is no cut of its line";
        }
    } else {
        const std::vector<KerningPair> cuts = PairsOfCuts(content.lines[last]);
        if (std::find(cuts.begin(), cuts.end(), font.kernings[pairs]) == cuts.end()) {
            return "the last pair, of record " + to_string(last) + ", is no cut of its line";
        }
    }
    // The table reaches the largest id stored and holds nothing but the records read.
    const int64_t lowestWholeId = int64_t{kTopId} - static_cast<int64_t>(chars) + 1;
    // The first char record has the top id, so one whole record already gives the table its full
    // length. Otherwise the cut id sets it: 99 needs 100 slots, and -1 needs an empty table.
    const int64_t largestId = chars > 0 ? kTopId : cutId;
    if (static_cast<int64_t>(font.glyphs.size()) != largestId + 1) {
        return "a table of " + to_string(font.glyphs.size()) + " glyphs, where the largest id is " +
               to_string(largestId);
    }
    for (size_t id = 0; id < font.glyphs.size(); ++id) {
        const auto signedId = static_cast<int64_t>(id);
        // Slots from lowestWholeId up were compared in the record loop and cutId against the cuts,
        // so the others must be blank.
        if (signedId != cutId && signedId < lowestWholeId && font.glyphs[id] != GlyphInfo{}) {
            return "glyph " + to_string(id) + " was never in the file";
        }
    }
    BitmapFont header;
    ReadDescriptorText(header, kHeader);
    // Once a record has been read the header before it is whole, so it is compared with the full
    // header. This comes last because it clears the font's tables.
    if (HeaderFields(font) != HeaderFields(header)) {
        return "the header lines read differently";
    }
    return {};
}
