// The page images made without a window (DecodePageImages), several side by side, and handed to
// the font afterwards (KeepPageImages), as the demo does while its window starts.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "render/GraphicsScreen.h"
#include "render/PageImage.h"
#include "ProcessRunner.h"
#include "RenderPageWriters.h"

namespace {

// The colour page id's file holds: formats and colours differ from page to page.
uint32_t ColourOf(size_t id) {
    return static_cast<uint32_t>(id * 0x010305u + 0x102030u) & 0xFFFFFFu;
}

// A font of 40 page lines of 2 x 2, ids 0 to 39, in a folder of its own: BMPs found by the
// derived name, PNGs and TGAs in turn, every fifth file missing and page 7 a BMP whose bottom row
// alone is there.
struct ManyPages {
    TempDir dir;
    BitmapFont font;
    std::string descriptor;
    std::string messages;  // What loading them one at a time writes, in page id order.

    ManyPages() {
        std::string text = "common scaleW=2 scaleH=2 pages=40\n";
        const std::string none = "No such file or directory";
        for (size_t id = 0; id < 40; ++id) {
            std::string name = "p";  // Appended: GCC 12 warns wrongly of "p" + a number.
            name += std::to_string(id);
            const std::string base = (dir.path() / name).string();
            const std::string file = base + (id % 3 == 2 ? ".tga" : ".png");
            text += "page id=" + std::to_string(id) + " file=\"" + file + "\"\n";
            if (id % 5 == 4) {
                messages += "glyphview: " + Descriptor() + ": cannot load the page image of page " +
                            std::to_string(id) +
                            ": " + base + ".bmp (" + none + "), " + file + " (" + none + ")\n";
            } else if (id == 7) {
                dir.Write(name + ".bmp", SolidBmp(ColourOf(id)).substr(0, 54 + 6));
                messages += "glyphview: " + Descriptor() + ": cannot load the page image " + base +
                            ".bmp\n";
            } else if (id % 3 == 0) {
                dir.Write(name + ".bmp", SolidBmp(ColourOf(id)));
            } else if (id % 3 == 1) {
                dir.Write(name + ".png", SolidPng(ColourOf(id)));
            } else {
                dir.Write(name + ".tga", SolidTga(0xFF000000u | ColourOf(id)));
            }
        }
        descriptor = Descriptor();
        ReadDescriptorText(font, text);
    }

    std::string Descriptor() const { return (dir.path() / "many.fnt").string(); }
};

TEST(PageDecoding, SeveralPagesSideBySideComeAsOneAtATimeWouldMakeThem) {
    const ManyPages many;
    DecodedPages decoded;
    const std::string written =
        CaptureStandardError([&] { decoded = DecodePageImages(many.font, many.descriptor); });
    EXPECT_EQ(written, "") << "nothing is written while the pages decode";
    EXPECT_EQ(decoded.messages, many.messages);
    EXPECT_TRUE(decoded.anyPage);
    EXPECT_EQ(decoded.page, nullptr);
    ASSERT_EQ(decoded.pages.size(), 40u);
    for (size_t id = 0; id < 40; ++id) {
        SCOPED_TRACE(id);
        if (id % 5 == 4) {
            EXPECT_EQ(decoded.pages[id], nullptr);
            continue;
        }
        ASSERT_NE(decoded.pages[id], nullptr);
        const uint32_t colour = 0xFF000000u | ColourOf(id);
        // The cut BMP holds its bottom row, the first stored: the top row stays masked.
        const std::vector<uint32_t> expected =
            id == 7 ? std::vector<uint32_t>{kMaskColor, kMaskColor, colour, colour}
                    : std::vector<uint32_t>(4, colour);
        EXPECT_EQ(decoded.pages[id]->pixels, expected);
        EXPECT_EQ(decoded.pages[id]->rule,
                  id % 3 == 2 ? DrawRule::kAlphaBlend : DrawRule::kMaskColor);
    }
    EXPECT_EQ(many.font.pageImage, nullptr) << "the font itself is left as it was";
    EXPECT_TRUE(many.font.pageImages.empty());
}

// The pages past 2^28 pixels in all are not made, with their line in its place among the
// others; pages whose files do not load take no memory, so the size costs nothing here.
TEST(PageDecoding, PagesPastThePixelsOfOneImageHaveTheirLineInPlace) {
    BitmapFont font;
    ReadDescriptorText(font,
                       "common scaleW=8192 scaleH=8192 pages=6\n"
                       "page id=5 file=\"f.png\"\npage id=0 file=\"a.png\"\n"
                       "page id=2 file=\"c.png\"\npage id=1 file=\"b.png\"\n"
                       "page id=4 file=\"e.png\"\npage id=3 file=\"d.png\"\n");
    TempDir dir;
    const DecodedPages decoded = DecodePageImages(font, (dir.path() / "x.fnt").string());
    std::string expected;
    const std::string none = "No such file or directory";
    for (const char* name : {"a", "b", "c", "d"}) {
        const std::string id = std::to_string(name[0] - 'a');
        const std::string beside = (dir.path() / name).string();
        expected += "glyphview: " + (dir.path() / "x.fnt").string() +
                    ": cannot load the page image of page " + id + ": " + name + ".bmp (" +
                    none + "), " + beside + ".bmp (" + none + "), " + name + ".png (" + none +
                    "), " + beside + ".png (" + none + ")\n";
    }
    for (const char* id : {"4", "5"}) {
        expected += "glyphview: " + (dir.path() / "x.fnt").string() + ": page " + id +
                    " is not made: with it the pages would hold more than 2^28 pixels\n";
    }
    EXPECT_EQ(decoded.messages, expected);
    EXPECT_TRUE(decoded.anyPage);
}

// Sized by their pictures, pages of a font that claims more than 2^28 pixels for them all are
// made one after another, each only as large as its file; page lines that name one file share
// its image, which the font frees once.
TEST(PageDecoding, PagesSizedByTheirPicturesShareTheFilesThatPageLinesShare) {
    TempDir dir;
    dir.Write("a.bmp", SolidBmp(0x112233));
    dir.Write("b.bmp", SolidBmp(0x445566));
    BitmapFont font;
    ReadDescriptorText(font,
                       "common scaleW=16384 scaleH=16384 pages=4\n"
                       "page id=0 file=\"a.bmp\"\npage id=1 file=\"b.bmp\"\n"
                       "page id=2 file=\"a.bmp\"\npage id=3 file=\"none.bmp\"\n");
    const std::string descriptor = (dir.path() / "x.fnt").string();
    DecodedPages decoded = DecodePageImages(font, descriptor, nullptr, PageSizing::kPicture);
    ASSERT_EQ(decoded.pages.size(), 4u);
    ASSERT_NE(decoded.pages[0], nullptr);
    ASSERT_NE(decoded.pages[1], nullptr);
    EXPECT_EQ(decoded.pages[2], nullptr);  // Shares page 0's.
    EXPECT_EQ(decoded.sharedWith, (std::vector<size_t>{SIZE_MAX, SIZE_MAX, 0, SIZE_MAX}));
    EXPECT_EQ(decoded.pages[0]->width, 2);
    EXPECT_EQ(decoded.pages[0]->height, 2);
    EXPECT_EQ(decoded.pages[1]->pixels.front() & 0xFFFFFFu, 0x445566u);
    EXPECT_NE(decoded.messages.find("cannot load the page image of page 3"), std::string::npos)
        << decoded.messages;

    BitmapFont loaded;
    ReadDescriptorText(loaded,
                       "common scaleW=16384 scaleH=16384 pages=3\n"
                       "page id=0 file=\"a.bmp\"\npage id=1 file=\"b.bmp\"\n"
                       "page id=2 file=\"a.bmp\"\n");
    ASSERT_TRUE(LoadFontPages(loaded, descriptor));
    ASSERT_EQ(loaded.pageImages.size(), 3u);
    EXPECT_NE(loaded.pageImages[0], nullptr);
    EXPECT_EQ(loaded.pageImages[2], loaded.pageImages[0]);
    EXPECT_NE(loaded.pageImages[1], loaded.pageImages[0]);
    FreePageImage(loaded);  // Each image once: a second free would be caught by the sanitizers.
    EXPECT_TRUE(loaded.pageImages.empty());
}

// Given up before it starts, the decoding reads no page; a size no page can have makes none.
TEST(PageDecoding, NothingIsMadeOfPagesGivenUpOrOfNoSize) {
    const ManyPages many;
    const std::atomic<bool> stop{true};
    const DecodedPages givenUp = DecodePageImages(many.font, many.descriptor, &stop);
    ASSERT_EQ(givenUp.pages.size(), 40u);
    for (const auto& page : givenUp.pages) {
        EXPECT_EQ(page, nullptr);
    }
    BitmapFont flat = many.font;
    flat.scaleH = 0;
    const DecodedPages none = DecodePageImages(flat, many.descriptor);
    EXPECT_FALSE(none.anyPage);
    EXPECT_TRUE(none.pages.empty());
    EXPECT_EQ(none.messages, "");
}

// The font gets its pages as LoadPageImage would have loaded them, with their lines; without a
// window it gets none, and the fixed line says so.
TEST(PageDecoding, KeepPageImagesGivesTheFontItsPagesWhereAWindowIsOpen) {
    const ManyPages many;
    BitmapFont font = many.font;
    DecodedPages decoded = DecodePageImages(font, many.descriptor);
    bool kept = true;
    const std::string fixedLine =
        CaptureStandardOutput([&] { kept = KeepPageImages(font, decoded); });
    EXPECT_FALSE(kept);
    EXPECT_EQ(fixedLine, "Error: Can not ImageCreate()\r\n");
    EXPECT_TRUE(font.pageImages.empty());

    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!OpenScreen(640, 480, 32, 1, 0, 0)) {
        GTEST_SKIP() << "SDL's dummy video driver is not available";
    }
    decoded = DecodePageImages(font, many.descriptor);
    const std::string lines = CaptureStandardError([&] { kept = KeepPageImages(font, decoded); });
    EXPECT_TRUE(kept);
    EXPECT_EQ(lines, many.messages);
    ASSERT_EQ(font.pageImages.size(), 40u);
    EXPECT_EQ(font.pageImages[3]->pixels[0], 0xFF000000u | ColourOf(3));
    EXPECT_EQ(font.pageImages[4], nullptr);
    FreePageImage(font);
    CloseScreen();
}

}  // namespace
