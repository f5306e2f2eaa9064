// Distance fields the font does not declare, and fields stored inverted, in fonts glyphbake
// makes: --check notes them with the range the edges measure and the option to use, --render
// says the same on standard error, and --invert-field draws an inverted page as the upright one.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "RenderPageWriters.h"

namespace {

namespace fs = std::filesystem;

// Runs the two built programs as child processes and judges them by exit status, output text and
// rendered pixels. Bake makes a descriptor and its page, a test then edits those files in place (a
// line dropped, a range zeroed, the alpha turned over), and glyphview reads the result. The files
// in the fixture's temporary directory are all that passes from one step to the next, so the order
// is fixed: bake, edit, then check or render. The first test walks a table of fonts through
// --check and --render; the second compares pictures pixel by pixel.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FieldLookProgram : public ::testing::Test {
protected:
    // GTEST_SKIP here keeps the test body from running, so a machine without the font reports
    // skipped tests and not failed bakes.
    void SetUp() override {
        if (!fs::exists(kDejaVuSans)) {
            GTEST_SKIP() << kDejaVuSans << " is not installed (fonts-dejavu-core)";
        }
    }

    // The child works inside dir_, which is why the tests can pass bare names such as "font0.fnt"
    // and find the outputs under dir_.path() afterwards.
    ProcessResult Run(const std::string& program, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        RunOptions options;
        options.workingDirectory = dir_.path();
        return RunProcess(argv, options);
    }

    // Bakes the font (a field of the range, or a bitmap for 0) with its page in the image form,
    // then leaves out its distanceField line where it is not to be declared.
    void Bake(const std::string& name, int range, const std::string& image, bool declared) {
        // The ranges are the digits and the ASCII letters, 62 characters; the "Ab" that the tests
        // render (65 and 98) must stay within them.
        std::vector<std::string> arguments = {kDejaVuSans, name,  "--size",  "32",
                                              "--image",   image, "--chars", "48-57,65-90,97-122"};
        if (range > 0) {
            arguments.insert(arguments.end(), {"--sdf", std::to_string(range)});
        }
        const ProcessResult baked = Run(GLYPHBAKE_BINARY, arguments);
        // A failed ASSERT returns from this helper only, which is why it is void; the calling test
        // carries on with its next line.
        ASSERT_EQ(baked.exitStatus, 0) << baked.standardError;
        if (!declared) {
            std::string descriptor = ReadFileBytes(dir_.path() / name);
            const size_t line = descriptor.find("distanceField ");
            ASSERT_NE(line, std::string::npos);
            // The count takes the newline too, so no blank line stays behind. Were the line the
            // last one without a newline, npos + 1 would wrap to 0 and the count to a huge number,
            // which erase cuts off at the end of the text.
            descriptor.erase(line, descriptor.find('\n', line) + 1 - line);
            dir_.Write(name, descriptor);
        }
    }

    // Inverts the distance of a PNG page of glyphbake's, which keeps it in the alpha of white.
    void InvertPage(const std::string& name) {
        const PngPixels page = ReadPngPixels(ReadFileBytes(dir_.path() / name));
        ASSERT_FALSE(page.pixels.empty());
        PngRecipe inverted;
        inverted.width = static_cast<uint32_t>(page.width);
        inverted.height = static_cast<uint32_t>(page.height);
        inverted.colorType = 6;
        // Pixels hold alpha in the top byte, then red, green and blue, while colour type 6 wants
        // red, green, blue, alpha. 0xC8FFFFFF thus becomes 255, 255, 255, 55: the colour is kept
        // and only alpha 200 turns into 255 - 200.
        for (const uint32_t pixel : page.pixels) {
            inverted.samples.insert(
                inverted.samples.end(),
                {static_cast<uint16_t>((pixel >> 16) & 0xFF),
                 static_cast<uint16_t>((pixel >> 8) & 0xFF), static_cast<uint16_t>(pixel & 0xFF),
                 static_cast<uint16_t>(255 - (pixel >> 24))});
        }
        // Overwrites the page under its own name, so the descriptor still points to it; a second
        // call would bring the first distances back.
        dir_.Write(name, MakePng(inverted));
    }

    // GoogleTest builds a new fixture for each test, so the two tests share no files, but the
    // cases of one test do.
    TempDir dir_;
};

TEST_F(FieldLookProgram, CheckAndRenderNameTheFieldAndTheOptionToUse) {
    const struct {
        const char* name;
        int range;
        const char* image;
        bool declared;
        // Goes with "png" only, as InvertPage is given the name of a PNG page.
        bool inverted;
        std::vector<std::string> notes;  // Parts of --check's output, in order.
        std::string hint;                // Part of --render's standard error; empty: none.
    } cases[] = {
        {"an SDF in the alpha, not declared",
         8,
         "png",
         false,
         false,
         {"looks like a single-channel distance field of range 8",
          "draw it with --sdf 8 "
          "[distance-field-undeclared]"},
         "page 0 looks like a single-channel distance field of range 8, but the font declares "
         "none: try --sdf 8\n"},
        {"an SDF in grey, not declared",
         4,
         "bmp",
         false,
         false,
         {"draw it with --sdf 4 [distance-field-undeclared]"},
         "try --sdf 4\n"},
        {"an inverted SDF, not declared",
         8,
         "png",
         false,
         true,
         {"draw it with --sdf 8 --invert-field [distance-field-undeclared]",
          "reads inverted (the corners of most glyph rectangles read as inside)"},
         "stored inverted, but the font declares none: try --sdf 8 --invert-field\n"},
        {"an inverted SDF, declared",
         8,
         "png",
         true,
         true,
         {"draw it with --invert-field [distance-field-inverted]"},
         "page 0's distance field reads inverted"},
        {"an SDF, declared", 8, "png", true, false, {}, ""},
        {"an SDF declared with a range of 0",
         8,
         "png",
         true,
         false,
         {"[distance-field-range]"},
         "page 0 looks like a single-channel distance field of range 8, but the font's "
         "distanceRange is 0: try --sdf 8\n"},
        {"a bitmap", 0, "png", true, false, {}, ""},
    };
    int index = 0;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case's files of its own: a BMP page left by another would be found first.
        const std::string stem = "font" + std::to_string(index++);
        const std::string font = stem + ".fnt";
        Bake(font, testCase.range, testCase.image, testCase.declared);
        // The case is picked by the end of its name, so renaming it would skip this edit. The
        // replaced text is 15 characters long and holds the 8 the case was baked with; with
        // another range, find would give npos and replace would throw.
        if (std::string(testCase.name).ends_with("a range of 0")) {
            std::string descriptor = ReadFileBytes(dir_.path() / font);
            descriptor.replace(descriptor.find("distanceRange=8"), 15, "distanceRange=0");
            dir_.Write(font, descriptor);
        }
        if (testCase.inverted) {
            InvertPage(stem + "_0.png");
        }
        const ProcessResult check =
            Run(GLYPHVIEW_BINARY, {"--check", font, "--ignore", "glyph-below-line"});
        // Each search starts where the last note was found, which enforces the order of the notes.
        // After a miss it stays at npos, so the notes that follow fail as well.
        size_t at = 0;
        for (const std::string& note : testCase.notes) {
            at = check.standardOutput.find(note, at);
            EXPECT_NE(at, std::string::npos) << note << "\n" << check.standardOutput;
        }
        // The bare prefix covers the undeclared, inverted and range findings at once.
        if (testCase.notes.empty()) {
            EXPECT_EQ(check.standardOutput.find("distance-field"), std::string::npos)
                << check.standardOutput;
        }
        const ProcessResult render =
            Run(GLYPHVIEW_BINARY, {"--render", font, "out.png", "--text", "Ab", "--force"});
        EXPECT_EQ(render.exitStatus, 0);
        // Without a hint, standard error must be wholly empty, so an unrelated message fails the
        // case too.
        if (testCase.hint.empty()) {
            EXPECT_EQ(render.standardError, "");
        } else {
            EXPECT_NE(render.standardError.find(testCase.hint), std::string::npos)
                << render.standardError;
            // Searching backwards from position 0 can match only there, so this tests that the
            // output starts with the program and font name.
            EXPECT_EQ(render.standardError.rfind("glyphview: " + font + ": ", 0), 0u)
                << render.standardError;
        }
    }
}

// --invert-field draws an inverted page as the upright one is drawn; without it the picture
// differs. It needs a distance field to turn round.
TEST_F(FieldLookProgram, InvertFieldDrawsTheInvertedPageAsMeant) {
    Bake("font.fnt", 8, "png", true);
    // Shared by the three renders, so their pictures can differ only through the page and
    // --invert-field.
    const std::vector<std::string> picture = {"--text", "Ab", "--scale", "2", "--force"};
    std::vector<std::string> upright = {"--render", "font.fnt", "upright.png"};
    upright.insert(upright.end(), picture.begin(), picture.end());
    ASSERT_EQ(Run(GLYPHVIEW_BINARY, upright).exitStatus, 0);
    // Must come after the upright render, since it replaces the page that render reads.
    InvertPage("font_0.png");
    std::vector<std::string> turned = {"--render", "font.fnt", "turned.png", "--invert-field"};
    turned.insert(turned.end(), picture.begin(), picture.end());
    const ProcessResult turnedRun = Run(GLYPHVIEW_BINARY, turned);
    ASSERT_EQ(turnedRun.exitStatus, 0) << turnedRun.standardError;
    // With the option given, the hint about an inverted field must be gone. The raw run below
    // leaves its standard error unchecked, as a declared inverted page does bring that hint.
    EXPECT_EQ(turnedRun.standardError, "");
    std::vector<std::string> raw = {"--render", "font.fnt", "raw.png"};
    raw.insert(raw.end(), picture.begin(), picture.end());
    ASSERT_EQ(Run(GLYPHVIEW_BINARY, raw).exitStatus, 0);
    const PngPixels uprightPixels = ReadPngPixels(ReadFileBytes(dir_.path() / "upright.png"));
    // Guards the comparison below: two empty pixel lists would count as equal.
    ASSERT_FALSE(uprightPixels.pixels.empty());
    // Exact equality can be asked for because turning 8-bit alpha twice loses nothing: 200 becomes
    // 55 and then 200 again.
    EXPECT_EQ(ReadPngPixels(ReadFileBytes(dir_.path() / "turned.png")).pixels,
              uprightPixels.pixels);
    EXPECT_NE(ReadPngPixels(ReadFileBytes(dir_.path() / "raw.png")).pixels, uprightPixels.pixels);

    // Range 0 leaves out --sdf, so this font is a plain bitmap and the option has nothing to turn
    // round.
    Bake("bitmap.fnt", 0, "png", true);
    const ProcessResult refused =
        Run(GLYPHVIEW_BINARY, {"--render", "bitmap.fnt", "b.png", "--invert-field"});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.standardError.find("--invert-field turns a distance field round"),
              std::string::npos)
        << refused.standardError;
}

}  // namespace
