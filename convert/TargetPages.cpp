// The pages of --convert --target: each read beside the input, kept or written again as PNG
// with alpha beside the output, or all merged into one for an engine that takes one.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "check/CheckOutput.h"
#include "convert/PageRewrite.h"
#include "convert/PngCheck.h"
#include "convert/TargetRun.h"
#include "render/PageDecoders.h"

namespace convert_internal {
namespace {

namespace fs = std::filesystem;

// The first bytes of a file, or none when it cannot be read.
std::string FirstBytes(const std::string& path, bool& opened) {
    std::ifstream file(path, std::ios::binary);
    opened = file.is_open();
    char bytes[32] = {};
    file.read(bytes, sizeof bytes);
    // A file shorter than the buffer ends the read early, and gcount still tells how many bytes
    // arrived. Building the string with that length keeps zero bytes, which are common in image
    // headers.
    return std::string(bytes, static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
}

// Opens the page and looks at its first bytes: its kind, and for a PNG with alpha its size.
std::string ProbeInputPage(InputPage& page) {
    const std::string first = FirstBytes(page.path, page.found);
    if (!page.found) {
        page.reason = "is not found";
        return first;
    }
    page.kind = PageKindOf(first, page.file);
    // For a PNG with alpha the size is taken from these bytes, so the size checks in PlanPages
    // also work for a page that is never decoded there.
    page.probed = IsPngWithAlpha(first, page.width, page.height);
    return first;
}

// Decodes the page at the size of its own picture.
void DecodeInputPage(InputPage& page, const BitmapFont& font) {
    // The decoder wants a size before the picture's own is known, so the font's scale is tried
    // first. If either side is not positive, both fall back to 1, so a scale of 256x0 asks for
    // 1x1.
    const int32_t width = font.scaleW > 0 && font.scaleH > 0 ? font.scaleW : 1;
    const int32_t height = font.scaleW > 0 && font.scaleH > 0 ? font.scaleH : 1;
    DecodedPage decoded = ReadPageFile(page.path, width, height);
    // A picture of another size than asked for is read a second time at its own. With a scale of
    // 256x256 and a picture of 512x256, the second read asks for 512x256.
    if (decoded.image != nullptr && decoded.pictureWidth > 0 && decoded.pictureHeight > 0 &&
        (decoded.pictureWidth != width || decoded.pictureHeight != height)) {
        // Released before the second read, so that two decoded copies of a large page are not in
        // memory together.
        decoded.image.reset();
        decoded = ReadPageFile(page.path, decoded.pictureWidth, decoded.pictureHeight);
    }
    // A picture that decoded in part counts as not loaded. The page's image then stays null, which
    // is what PlanPages tests, and the reason goes into its messages.
    if (decoded.image == nullptr || decoded.status != DecodeStatus::kComplete) {
        page.reason = "does not load" +
                      (decoded.reason.empty() ? std::string() : " (" + decoded.reason + ")");
        return;
    }
    page.image = std::move(decoded.image);
    page.width = page.image->width;
    page.height = page.image->height;
}
// Tells whether a page file's name must be replaced for the engines. A new name means the page is
// encoded again, so a yes here costs a full decode in PlanPages.
bool NeedsNewName(std::string_view name, const JointNeeds& joint) {
    const size_t longest = joint.longestPageFile;
    if (joint.pagesWithinFolder) {
        // The path is compared part by part: "a/../b.png" needs a new name, while "a..b.png" does
        // not, because its dots are no part of their own.
        const fs::path path(name);
        if (path.is_absolute() || std::any_of(path.begin(), path.end(),
                                              [](const fs::path& part) { return part == ".."; })) {
            return true;
        }
    }
    // A limit of 0 stands for no limit, and a name of exactly the longest length still passes.
    // Quotes, spaces and tabs are turned away whatever the engines are.
    return (longest != 0 && name.size() > longest) || name.find('"') != std::string_view::npos ||
           name.find(' ') != std::string_view::npos || name.find('\t') != std::string_view::npos;
}

// The page's name for a page line of the output: the path from the output's folder.
std::string NameFromOutput(const InputPage& page, const std::string& output) {
    if (fs::path(page.file).is_absolute()) {
        return page.file;
    }
    std::error_code error;
    // Both paths are made absolute and canonical first, since lexically_relative compares text
    // alone. weakly_canonical also accepts a path whose end does not exist yet. A page fonts/a.png
    // with the output out/x.fnt gives "../fonts/a.png".
    const fs::path target = fs::weakly_canonical(fs::absolute(page.path, error), error);
    const fs::path folder = fs::weakly_canonical(fs::absolute(FolderOf(output), error), error);
    const fs::path relative = target.lexically_relative(folder);
    // The relative path is empty when none can be formed, as between two drives on Windows; the
    // absolute path is named then. generic_string writes forward slashes on every platform.
    return relative.empty() ? target.string() : relative.generic_string();
}

std::string KindName(uint8_t kind) {
    switch (kind) {
        case kPagePng:
            return "PNG";
        case kPageBmp:
            return "BMP";
        case kPageTga:
            return "TGA";
        case kPageWebp:
            return "WebP";
        default:
            return "its kind of";
    }
}

// The wording of a note for a page whose picture had to be changed. PlanPages asks for it when the
// rule is not kAlphaBlend; rules without a wording give an empty text.
std::string RuleChange(DrawRule rule) {
    switch (rule) {
        case DrawRule::kMaskColor:
            return "the mask colour made transparent";
        case DrawRule::kGreyCoverage:
            return "its grey made the alpha of white";
        default:
            return std::string();
    }
}

}  // namespace

// Needs a plan that PlanPages has filled. It changes nothing in the plan and has no Run to refuse
// in, so the failures go back to the caller as pairs of an index into plan.pages (not a page id)
// and a reason.
std::vector<std::pair<size_t, std::string>> VerifyKeptPages(const PagePlan& plan) {
    std::vector<std::pair<size_t, std::string>> failed;
    for (const size_t index : plan.toVerify) {
        std::string reason;
        if (!PngReadsWhole(plan.pages[index].path, reason)) {
            failed.emplace_back(index, reason);
        }
    }
    return failed;
}

// Works in steps whose order matters: list the named pages, renumber the glyphs to match, keep,
// rewrite or copy each page, check the glyph rectangles, and last finish a merge. Refuse records a
// problem without stopping, so one run gathers all the refusals. Without a merge, plan.files gets
// one entry per page in the order of plan.pages. Of the font itself, only scaleW and scaleH
// change, and only for a merge.
void PlanPages(Run& run, BitmapFont& out, std::vector<GlyphInfo>& glyphs, PagePlan& plan) {
    const TargetRequest& request = run.request;
    const std::vector<Engine>& engines = request.engines;
    // Standard input has no folder of its own, so its pages are looked for in the current one.
    const fs::path inputFolder = request.input == "-" ? fs::path(".") : FolderOf(request.input);
    for (size_t id = 0; id < out.pageFiles.size(); ++id) {
        if (!out.pageFiles[id].named) {
            continue;
        }
        InputPage page;
        page.id = static_cast<int32_t>(id);
        page.file = out.pageFiles[id].file;
        page.path =
            fs::path(page.file).is_absolute() ? page.file : (inputFolder / page.file).string();
        plan.pages.push_back(std::move(page));
    }
    // Ids that no page line names leave gaps, and the output numbers its pages without them. With
    // pages 0 and 2 named, page 2 becomes index 1, and its glyphs must follow.
    std::map<int32_t, int32_t> indexOf;
    for (size_t index = 0; index < plan.pages.size(); ++index) {
        indexOf[plan.pages[index].id] = static_cast<int32_t>(index);
    }
    // Glyphs on a page of no page line: those of no pixels go to page 0, where nothing is drawn
    // of them; the others cannot be drawn by any engine.
    Tally pageless;
    // From here on a kept glyph's page is an index into plan.pages, no longer an id. The exception
    // is a glyph without pixels in a font without pages, which keeps its number.
    std::vector<GlyphInfo> kept;
    for (GlyphInfo glyph : glyphs) {
        const auto found = indexOf.find(glyph.page);
        if (found != indexOf.end()) {
            glyph.page = found->second;
        } else if ((glyph.width <= 0 || glyph.height <= 0) && !plan.pages.empty()) {
            glyph.page = 0;
        } else if (glyph.width > 0 && glyph.height > 0) {
            pageless.Add(CodePointName(glyph.id));
            continue;
        }
        kept.push_back(glyph);
    }
    glyphs = std::move(kept);
    if (pageless.count > 0) {
        Refuse(run, TallyText(pageless, "glyph", "glyphs", " on a page that no page line names"),
               "no engine draws them, and some refuse or crash on them", "left out");
    }
    const bool distance = HasDistanceFieldLine(out);
    // In a packed font the channels hold separate glyphs, and in a distance field the values are
    // distances. Neither may be turned into white with alpha or have its colours bled, so both
    // flags switch those steps off below.
    const bool packed = out.packed != 0;
    // A font of one page takes the ordinary path even for an engine that takes one page; there is
    // nothing to lay out.
    const bool merge = AnyNeeds(engines, &LoaderNeeds::onePage) && plan.pages.size() > 1;
    // A merge needs the pixels of every page, so it makes loading a must even where no engine asks
    // for it.
    const bool mustLoad = AnyNeeds(engines, &LoaderNeeds::pagesMustLoad) || merge;
    const std::string mergers =
        EnginesWhere(engines, [](const LoaderNeeds& needs) { return needs.onePage; });
    const bool insidePage = AnyNeeds(engines, &LoaderNeeds::glyphsInsidePage);
    // A merge lays the pages out in cells of scaleW x scaleH (or the first page's size).
    int32_t cellWidth = out.scaleW;
    int32_t cellHeight = out.scaleH;
    MergeLayout layout;
    // Stays without pixels until page 0 has been decoded and the layout fits. The end of the
    // function tests this to see whether there is a merged page to write.
    Canvas canvas;
    // One page larger than an engine that takes one page takes.
    const auto RefuseTooLarge = [&](const InputPage& page, const std::string& pageName) {
        const int32_t side = run.joint.largestPageSide;
        // Reached when nothing is merged, so for a one-page engine it concerns a font's single
        // page. A side equal to the limit passes: with 2048, a page of 2048x2048 is taken and one
        // of 2049x16 is refused.
        if (AnyNeeds(engines, &LoaderNeeds::onePage) && (page.width > side || page.height > side)) {
            Refuse(
                run,
                pageName + " of " + std::to_string(page.width) + "x" + std::to_string(page.height),
                Does(mergers, "takes", "take") + " pages of up to " + std::to_string(side) + "x" +
                    std::to_string(side),
                "written as it is");
        }
    };
    for (size_t index = 0; index < plan.pages.size(); ++index) {
        InputPage& page = plan.pages[index];
        ProbeInputPage(page);
        const std::string pageName =
            "page " + std::to_string(page.id) + " (" + ShownValue(page.file) + ")";
        // A PNG with alpha that stays as it is needs no decoding here: whether it loads is
        // shown beside the writing of the descriptor (VerifyKeptPages).
        const bool keptAsItIs = page.probed && !merge && (page.kind & run.joint.pageKinds) != 0 &&
                                !request.bleed &&
                                !NeedsNewName(NameFromOutput(page, request.output), run.joint);
        if (keptAsItIs) {
            plan.read.push_back(page.path);
            RefuseTooLarge(page, pageName);
            if (mustLoad) {
                plan.toVerify.push_back(index);
            }
            plan.files.push_back(NameFromOutput(page, request.output));
            continue;
        }
        if (page.found) {
            DecodeInputPage(page, out);
        }
        // The image is null for a page that was not found as well as for one that did not decode.
        // The cases go from strict to mild: a kind that some engine does not read, then a page
        // that must load, then a mere warning.
        if (page.image == nullptr) {
            const bool undecodedKind =
                page.found && page.kind != 0 && (page.kind & run.joint.pageKinds) == 0;
            if (undecodedKind) {
                // A page glyphview cannot decode cannot be written again for an engine that does
                // not decode its kind.
                Refuse(run, pageName + ", a " + KindName(page.kind) + " page that " + page.reason,
                       Does(EnginesWhere(engines,
                                         [&](const LoaderNeeds& needs) {
                                             return (needs.pageKinds & page.kind) == 0;
                                         }),
                            "decodes", "decode") +
                           " no " + KindName(page.kind) + ", and glyphview cannot write it again",
                       "its page line kept as it is");
            } else if (mustLoad) {
                Refuse(run, pageName + " " + page.reason,
                       merge
                           ? Does(mergers, "takes", "take") + " one page, which is made of them all"
                           : Does(EnginesWhere(
                                      engines,
                                      [](const LoaderNeeds& needs) { return needs.pagesMustLoad; }),
                                  "refuses", "refuse") +
                                 " a font whose page does not load",
                       "its page line kept as it is");
            } else {
                run.warnings.push_back(pageName + " " + page.reason + " at " +
                                       ShownValue(page.path) + ": its page line names it as it is");
            }
            // The entry is added even for a failed page, so that the page lines keep their
            // numbers. A merge discards these entries at its end.
            plan.files.push_back(NameFromOutput(page, request.output));
            continue;
        }
        plan.read.push_back(page.path);
        Image& image = *page.image;
        if (merge) {
            // The layout waits for the first page, because its size is the cell size when the font
            // gives no usable scale. It is planned once, so a layout that does not fit is refused
            // once and not for each page.
            if (index == 0) {
                if (cellWidth < 1 || cellHeight < 1) {
                    cellWidth = image.width;
                    cellHeight = image.height;
                }
                layout = PlanMerge(static_cast<int32_t>(plan.pages.size()), cellWidth, cellHeight,
                                   run.joint.largestPageSide);
                if (!layout.fits) {
                    Refuse(
                        run,
                        Counted(static_cast<int64_t>(plan.pages.size()), "page", "pages") + " of " +
                            std::to_string(cellWidth) + "x" + std::to_string(cellHeight),
                        Does(mergers, "takes", "take") + " one page, and these do not fit one of " +
                            std::to_string(run.joint.largestPageSide) + "x" +
                            std::to_string(run.joint.largestPageSide),
                        "their page lines kept as they are");
                } else {
                    canvas = MakeCanvas(layout.width, layout.height, 0);
                }
            }
            if (image.width > cellWidth || image.height > cellHeight) {
                Refuse(run,
                       pageName + " of " + std::to_string(image.width) + "x" +
                           std::to_string(image.height),
                       "a page larger than scaleW x scaleH cannot be merged with the others",
                       "its page line kept as it is");
            }
            if (!packed && !distance) {
                MakeAlphaPage(image);
            }
            if (layout.fits && !canvas.pixels.empty()) {
                // Cells are filled row by row. With 2 columns and cells of 256x256, page 3 lands
                // in column 1 and row 1, at 256,256. The glyphs are moved by the same sum at the
                // end, so the two must stay alike.
                const int32_t column = static_cast<int32_t>(index) % layout.columns;
                const int32_t row = static_cast<int32_t>(index) / layout.columns;
                CopyPageInto(canvas, image, column * cellWidth, row * cellHeight);
            }
            // The decoded page is freed once it is on the canvas. Its width and height stay in the
            // InputPage for the check of the glyph rectangles.
            page.image.reset();
            continue;
        }
        RefuseTooLarge(page, pageName);
        const bool ruleChange = !packed && !distance && image.rule != DrawRule::kAlphaBlend;
        const bool kindChange = (page.kind & run.joint.pageKinds) == 0;
        const bool nameChange = NeedsNewName(NameFromOutput(page, request.output), run.joint);
        const bool bleed = request.bleed && !distance && !packed;
        // A page that was decoded because its header did not settle the matter can end here, such
        // as a TGA that is drawn by its alpha and that all the engines read. The original file is
        // then named unchanged.
        if (!ruleChange && !kindChange && !nameChange && !bleed) {
            plan.files.push_back(NameFromOutput(page, request.output));
            page.image.reset();
            continue;
        }
        std::vector<std::string> why;
        if (ruleChange) {
            why.push_back(RuleChange(image.rule));
            // Comes before the bleeding below, which needs the final alpha to know which texels
            // are transparent.
            MakeAlphaPage(image);
        }
        if (kindChange) {
            why.push_back("as PNG: " +
                          Does(EnginesWhere(engines,
                                            [&](const LoaderNeeds& needs) {
                                                return (needs.pageKinds & page.kind) == 0;
                                            }),
                               "decodes", "decode") +
                          " no " + KindName(page.kind));
        }
        if (nameChange) {
            why.push_back("under a name every loader takes");
        }
        if (bleed) {
            if (!BleedTransparentTexels(image.pixels, image.width, image.height)) {
                Refuse(run, pageName, "memory ran out as its transparent texels were coloured",
                       "written without");
            }
            why.push_back("its transparent texels given the colour of their nearest glyph texel");
        }
        // The pixels are moved, not copied, so the image must not be used after this line.
        Canvas pixels{image.width, image.height, std::move(image.pixels)};
        page.image.reset();
        std::string error;
        std::string bytes = EncodeAlphaPage(pixels, error);
        // Checked before the page is added, so the total never passes the limit. With 900 MiB
        // held, a page of 200 MiB is turned away, but a smaller one after it can still be taken.
        if (!bytes.empty() && plan.heldBytes + bytes.size() > kHeldPageBytes) {
            bytes.clear();
            error = "the pages written again come to more than 1 GiB of PNG, which is not held";
        }
        // Empty bytes stand for both failures, the encoder's and the limit's, and error says
        // which. The page line then names the original file.
        if (bytes.empty()) {
            Refuse(run, pageName, "it cannot be written as PNG: " + error,
                   "its page line kept as it is");
            plan.files.push_back(NameFromOutput(page, request.output));
            continue;
        }
        plan.heldBytes += bytes.size();
        // Numbered by index and not by id, to agree with the renumbered glyphs: pages 0 and 2
        // become out_0.png and out_1.png.
        const std::string path = PageFileBeside(request.output, index);
        // The page line carries the bare name, because the file is written in the same folder as
        // the descriptor.
        plan.files.push_back(fs::path(path).filename().string());
        plan.written.push_back(ConvertedFile{path, std::move(bytes)});
        std::string because;
        for (size_t item = 0; item < why.size(); ++item) {
            because += (item == 0 ? "" : ", ") + why[item];
        }
        run.notes.push_back(pageName + " written again as " + plan.files.back() + ": " + because);
    }
    // The glyphs that reach outside their page, for the pages whose size is known (before a
    // merge moves them), in one pass.
    Tally outside;
    for (const GlyphInfo& glyph : glyphs) {
        if (!insidePage || glyph.width <= 0 || glyph.height <= 0 || glyph.page < 0 ||
            static_cast<size_t>(glyph.page) >= plan.pages.size()) {
            continue;
        }
        const InputPage& page = plan.pages[static_cast<size_t>(glyph.page)];
        // A width of 0 means the page's size was never learned, so nothing can be said of its
        // glyphs. The sums are made in 64 bits, as x plus width can overflow 32. On a page 256
        // wide, x 250 with width 6 fits and width 7 does not.
        if (page.width > 0 &&
            (glyph.x < 0 || glyph.y < 0 || int64_t{glyph.x} + glyph.width > page.width ||
             int64_t{glyph.y} + glyph.height > page.height)) {
            outside.Add(CodePointName(glyph.id));
        }
    }
    if (outside.count > 0) {
        Refuse(run, TallyText(outside, "glyph", "glyphs", " reaching outside its page"),
               Does(EnginesWhere(engines,
                                 [](const LoaderNeeds& needs) { return needs.glyphsInsidePage; }),
                    "refuses", "refuse") +
                   " such a font",
               "left as they are");
    }
    if (!merge) {
        return;
    }
    if (!layout.fits || canvas.pixels.empty()) {
        // Refused (or, with --lossy, the pages kept as they are).
        plan.files.clear();
        // The list may hold entries of just the pages that failed to load, so it is built anew
        // with one name for each page.
        for (const InputPage& page : plan.pages) {
            plan.files.push_back(NameFromOutput(page, request.output));
        }
        return;
    }
    // Done once on the whole canvas, since the loop above leaves merged pages before its own
    // bleeding step.
    if (request.bleed && !distance && !packed &&
        !BleedTransparentTexels(canvas.pixels, canvas.width, canvas.height)) {
        Refuse(run, "the merged page", "memory ran out as its transparent texels were coloured",
               "written without");
    }
    std::string error;
    const std::string bytes = EncodeAlphaPage(canvas, error);
    // Returns before any glyph is moved or the scale changed, so both still describe the separate
    // pages.
    if (bytes.empty()) {
        Refuse(run, "the merged page", "it cannot be written as PNG: " + error, "not written");
        return;
    }
    // The offsets must be added before the page is set to 0, as they are derived from it. With 2
    // columns and cells of 256x256, a glyph at 10,20 on page 3 moves to 266,276.
    for (GlyphInfo& glyph : glyphs) {
        glyph.x += glyph.page % layout.columns * cellWidth;
        glyph.y += glyph.page / layout.columns * cellHeight;
        glyph.page = 0;
    }
    const std::string path = PageFileBeside(request.output, 0);
    plan.files.assign(1, fs::path(path).filename().string());
    plan.written.push_back(ConvertedFile{path, bytes});
    plan.merged = true;
    // Loaders divide glyph positions by the scale to get texture coordinates, so it has to become
    // the size of the merged page.
    out.scaleW = layout.width;
    out.scaleH = layout.height;
    run.notes.push_back("the " + Counted(static_cast<int64_t>(plan.pages.size()), "page", "pages") +
                        " merged into " + plan.files.back() + " (" + std::to_string(layout.width) +
                        "x" + std::to_string(layout.height) +
                        "), the glyphs moved with them, for " + mergers);
}

}  // namespace convert_internal
