/*
 * Builds a large font descriptor as text from pseudo-random numbers, then derives the XML, binary
 * and JSON forms by parsing that text into a BitmapFont and passing it to a writer. Nothing is
 * cached between calls, so each derived form generates and parses the whole text again.
 */
#include "BigFont.h"

#include <cstdint>
#include <cstdio>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "DescriptorFormWriter.h"
#include "font/DescriptorWriter.h"

namespace {

// A small fixed generator, so that every run and every machine gets the same file.
struct Lcg {
    uint64_t state = 0x2545F4914F6CDD1DULL;
    // Gives a value from 0 to bound - 1, so bound must not be zero. The shift keeps the top 31
    // bits of the state, because the low bits of a generator modulo 2^64 repeat with short
    // periods.
    uint32_t Next(uint32_t bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>((state >> 33) % bound);
    }
};

}  // namespace

std::string MakeBigDescriptor() {
    // The count lines in the text spell these two totals out as literals, so a change here needs
    // the same change there.
    constexpr int kGlyphs = 60000;
    constexpr int kKernings = 1000000;
    Lcg random;
    std::string text;
    // 52 MiB is a little more than the finished text, which spares the appends from reallocating
    // and copying it.
    text.reserve(52u << 20);
    text +=
        "info face=\"Big CJK Sans\" size=32 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 "
        "smooth=1 aa=1 padding=0,0,0,0 spacing=1,1 outline=0\r\n"
        "common lineHeight=36 base=29 scaleW=4096 scaleH=4096 pages=1 packed=0 alphaChnl=0 "
        "redChnl=0 greenChnl=0 blueChnl=0\r\n"
        "page id=0 file=\"big_0.png\"\r\n"
        "chars count=60000\r\n";
    // snprintf returns the untruncated length and the appends trust it, so every record must fit
    // here; the longest char line takes about 110 characters.
    char line[160];
    int id = 0;
    for (int index = 0; index < kGlyphs; ++index) {
        id += 1 + static_cast<int>(random.Next(3));  // Rising ids with gaps, up to ~120,000.
        // The cast comes before the subtraction so that xoffset can go negative: a draw of 0 gives
        // -2, where unsigned arithmetic would wrap.
        const int length = std::snprintf(
            line, sizeof line,
            "char id=%d   x=%u   y=%u   width=%u  height=%u  xoffset=%d  yoffset=%u  "
            "xadvance=%u  page=0  chnl=15\r\n",
            id, random.Next(4096), random.Next(4096), 8 + random.Next(24), 8 + random.Next(24),
            static_cast<int>(random.Next(5)) - 2, random.Next(8), 16 + random.Next(16));
        text.append(line, static_cast<size_t>(length));
    }
    text += "kernings count=1000000\r\n";
    for (int index = 0; index < kKernings; ++index) {
        // Both ids are drawn from 32 to 120031 without regard to the char lines, so a pair may
        // repeat or name an id that has no glyph. Amounts run from -6 to 2.
        const int length =
            std::snprintf(line, sizeof line, "kerning first=%u  second=%u  amount=%d\r\n",
                          32 + random.Next(120000), 32 + random.Next(120000),
                          static_cast<int>(random.Next(9)) - 6);
        text.append(line, static_cast<size_t>(length));
    }
    return text;
}

namespace {

BitmapFont BigFont() {
    BitmapFont font;
    ReadDescriptorText(font, MakeBigDescriptor());
    return font;
}

}  // namespace

// Every value of the big font fits every form.
std::string MakeBigDescriptorXml() {
    return WriteDescriptor(BigFont(), DescriptorForm::kXml).bytes;
}

std::string MakeBigDescriptorBinary() {
    return WriteDescriptor(BigFont(), DescriptorForm::kBinary).bytes;
}

std::string MakeBigDescriptorJson() {
    return JsonDescriptorOf(BigFont());
}
