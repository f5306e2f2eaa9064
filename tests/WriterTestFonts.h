#pragma once

// What the tests of the descriptor writers share: a small font that every form holds, reading a
// writing back, and the lines of a writing's problems.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "font/DescriptorWriter.h"
#include "FontFields.h"

// The worked example of the report, as BMFont writes it in the text form.
inline constexpr std::string_view kWorkedExample =
    "info face=\"Vegur\" size=32 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 "
    "aa=1 padding=0,0,0,0 spacing=1,1 outline=0\n"
    "common lineHeight=40 base=31 scaleW=256 scaleH=256 pages=1 packed=0 alphaChnl=0 redChnl=4 "
    "greenChnl=4 blueChnl=4\n"
    "page id=0 file=\"vegur_0.png\"\n"
    "chars count=2\n"
    "char id=0 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=6 page=0 chnl=15\n"
    "char id=2 x=10 y=20 width=5 height=7 xoffset=-1 yoffset=3 xadvance=4 page=0 chnl=15\n"
    "kernings count=1\n"
    "kerning first=2 second=0 amount=-1\n";

// A font that every form holds.
inline BitmapFont SmallFont() {
    return ReadText(kWorkedExample);
}

inline const char* FormName(DescriptorForm form) {
    return DescriptorFormName(form);
}

// Reads a writing back in its own form; the reading must be whole.
inline BitmapFont ReadBack(const std::string& bytes, DescriptorForm form) {
    BitmapFont font;
    const DescriptorFault fault = ReadDescriptorBytes(font, bytes);
    EXPECT_EQ(fault.form, form) << "the bytes do not start as the form does";
    EXPECT_FALSE(fault.broken()) << fault.reason << " at " << fault.position;
    return font;
}

// The problem lines of a writing, for a failure's message.
inline std::string ProblemLines(const DescriptorWriting& writing, WriteMode mode) {
    std::string lines;
    for (const DescriptorProblem& problem : writing.problems) {
        lines += DescribeDescriptorProblem(problem, mode) + "\n";
    }
    return lines;
}

// The strict writing of the font in the form, which must take it.
inline std::string Written(const BitmapFont& font, DescriptorForm form) {
    const DescriptorWriting writing = WriteDescriptor(font, form);
    EXPECT_TRUE(writing.written) << ProblemLines(writing, WriteMode::kStrict);
    EXPECT_TRUE(writing.problems.empty());
    EXPECT_EQ(writing.problemCount, 0);
    return writing.bytes;
}
