/*
 * Runs bitmap fonts through outside engines in child processes and compares what they loaded with
 * glyphview's own reading of the font and with its --check output. RunLove and RunEngine build the
 * command for an engine; RunInBatches runs it, pairs the JSON lines it prints with the fonts by
 * position and starts again after a font that got no report. The results then go to EngineLosses,
 * which words what the engine dropped or changed, and to VerdictDisagreement, which weighs that
 * against the diagnostics from CheckForEngine. The text-returning comparisons give an empty string
 * when there is nothing to tell. The runners do not test that their program is installed, so
 * EngineMissing has to be asked first.
 */
#include "EngineRunners.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "font/BitmapFont.h"
#include "font/Descriptor.h"
#include "ProcessRunner.h"
#include "render/TextLayout.h"

namespace {

// A JSON number of a runner's glyph as an integer: JavaScript's NaN comes out as null, which
// is told apart from a field the engine does not show.
constexpr int64_t kNotANumber = INT64_MIN + 1;

std::filesystem::path RunnerFolder() {
    return std::filesystem::path(GLYPHVIEW_SOURCE_DIR) / "tests" / "engines";
}

// The program's path when it is on PATH; empty otherwise.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    // With PATH unset the search falls back to the two usual system folders.
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry means the current folder by POSIX custom: "/bin::/usr/bin" looks in
        // /bin, then ".", then /usr/bin.
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// Keeps three outcomes apart in one integer: an absent key gives kUnknown, which
// GlyphTableDifference skips; a number gives its value; anything else, null included, gives
// kNotANumber, which is reported as a difference.
int64_t NumberField(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return EngineGlyph::kUnknown;
    }
    if (found->is_number_integer()) {
        return found->get<int64_t>();
    }
    if (found->is_number()) {
        // The cast cuts toward zero, so an engine's 3.7 is compared as 3 and -3.7 as -3.
        return static_cast<int64_t>(found->get<double>());
    }
    return kNotANumber;
}

// Turns one report into a result. Expects a JSON object, which ReportLines ensures by taking only
// lines that open with '{'; value() throws on other kinds. Glyph or kerning lists that are missing
// or are no arrays leave the matching vector empty.
EngineFontResult ResultOf(const std::filesystem::path& font, const nlohmann::json& report) {
    EngineFontResult result;
    result.font = font;
    // The whole report is kept because EngineLosses later reads fields that are not unpacked here,
    // such as "pages" and "strayPages".
    result.report = report;
    result.status = report.value("status", "");
    if (report.contains("error") && report["error"].is_string()) {
        result.error = report["error"].get<std::string>();
    }
    if (report.contains("glyphs") && report["glyphs"].is_array()) {
        for (const nlohmann::json& glyph : report["glyphs"]) {
            EngineGlyph entry;
            entry.id = NumberField(glyph, "id");
            entry.x = NumberField(glyph, "x");
            entry.y = NumberField(glyph, "y");
            entry.width = NumberField(glyph, "width");
            entry.height = NumberField(glyph, "height");
            entry.xoffset = NumberField(glyph, "xoffset");
            entry.yoffset = NumberField(glyph, "yoffset");
            entry.xadvance = NumberField(glyph, "xadvance");
            entry.page = NumberField(glyph, "page");
            result.glyphs.push_back(entry);
        }
    }
    if (report.contains("kernings") && report["kernings"].is_array()) {
        for (const nlohmann::json& pair : report["kernings"]) {
            result.kernings.push_back(EngineKerning{NumberField(pair, "first"),
                                                    NumberField(pair, "second"),
                                                    NumberField(pair, "amount")});
        }
    }
    return result;
}

// The JSON documents a runner printed, one a line; other lines (Godot's banner) are skipped.
std::vector<nlohmann::json> ReportLines(const std::string& output) {
    std::vector<nlohmann::json> reports;
    std::stringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] != '{') {
            continue;
        }
        // The false turns exceptions off: a line cut short by a dying process comes back as a
        // discarded value and is dropped, so its font counts as one without a report.
        nlohmann::json report = nlohmann::json::parse(line, nullptr, false);
        if (!report.is_discarded()) {
            reports.push_back(std::move(report));
        }
    }
    return reports;
}

// Runs batches of the fonts from `first` on: each batch gives the reports of a prefix of them;
// a batch that dies before the end marks the font it died on as crashed and goes on after it.
template <typename RunBatch>
std::vector<EngineFontResult> RunInBatches(size_t count,
                                           const std::vector<std::filesystem::path>& fonts,
                                           const RunBatch& runBatch) {
    // The size of results is also the index of the next font to run, so results[i] belongs to
    // fonts[i] throughout. With 5 fonts and a first batch that reports 2, fonts 0 and 1 are filled
    // in, font 2 is marked crashed and the next batch starts at 3.
    std::vector<EngineFontResult> results;
    while (results.size() < count) {
        const size_t first = results.size();
        const ProcessResult run = runBatch(first);
        const std::vector<nlohmann::json> reports = ReportLines(run.standardOutput);
        // Matching is by position alone: a runner must print one object for each font, in the
        // order given, and must print it even when the font fails to load. Reports beyond the last
        // font are ignored.
        for (size_t index = 0; index < reports.size() && first + index < count; ++index) {
            results.push_back(ResultOf(fonts[first + index], reports[index]));
        }
        // Adding this entry also makes the loop end: each pass gains at least one result, even
        // when the program cannot start or prints nothing. A run that exits with status 0 but
        // stops short of the last font is marked crashed too.
        if (results.size() < count) {
            EngineFontResult crashed;
            crashed.font = fonts[results.size()];
            crashed.status = "crashed";
            // The signal is looked at before the timeout, so a run with both set is worded as
            // killed by that signal.
            crashed.error = run.signal != 0 ? "killed by signal " + std::to_string(run.signal)
                            : run.timedOut  ? std::string("timed out")
                                           : "ended with status " + std::to_string(run.exitStatus) +
                                                 ": " + run.standardError.substr(0, 400);
            results.push_back(crashed);
        }
    }
    return results;
}

}  // namespace

std::string EngineName(Engine engine) {
    switch (engine) {
        case Engine::kLove:
            return "love";
        case Engine::kGodot3:
            return "godot3";
        case Engine::kLoadBmfont:
            return "load-bmfont";
        case Engine::kPixi:
            return "pixi";
    }
    return {};
}

// Gives the reason the engine cannot run here, or an empty string when what is looked for is
// present.
std::string EngineMissing(Engine engine) {
    switch (engine) {
        case Engine::kLove:
            if (FindProgram("love").empty()) {
                return "LÖVE is not installed (apt-get install love)";
            }
            // Xvfb is looked for at this fixed path and not through PATH, unlike the engines' own
            // programs.
            if (access("/usr/bin/Xvfb", X_OK) != 0) {
                return "Xvfb, which LÖVE draws on, is not installed (apt-get install xvfb)";
            }
            return {};
        case Engine::kGodot3:
            return FindProgram("godot3-server").empty()
                       ? "Godot 3's headless build is not installed (apt-get install godot3-server)"
                       : "";
        case Engine::kLoadBmfont:
        case Engine::kPixi: {
            if (FindProgram("node").empty()) {
                return "Node.js is not installed (apt-get install nodejs npm)";
            }
            // Both packages share the Node.js check above; just the package folder differs. The
            // presence of its package.json is taken as proof of the install.
            const char* package = engine == Engine::kPixi ? "pixi.js" : "load-bmfont";
            const std::filesystem::path installed =
                RunnerFolder() / "node_modules" / package / "package.json";
            if (!std::filesystem::exists(installed)) {
                return std::string("the npm package ") + package + " is not installed in " +
                       (RunnerFolder() / "node_modules").string() +
                       " (scripts/setup.sh runs npm ci there; it needs the npm registry)";
            }
            return {};
        }
    }
    return "unknown engine";
}

// Runs the jobs in one LÖVE process per batch. The vectors fonts and fontLines run parallel to
// jobs, since RunInBatches hands back an index that has to mean the same entry in all three.
std::vector<EngineFontResult> RunLove(const std::vector<LoveJob>& jobs,
                                      const std::string& display) {
    // love.filesystem reads only inside the game folder: the folder holds the runner and a
    // link to each font's folder.
    TempDir game;
    std::filesystem::copy_file(RunnerFolder() / "love" / "main.lua", game.path() / "main.lua");
    std::filesystem::copy_file(RunnerFolder() / "love" / "conf.lua", game.path() / "conf.lua");
    std::vector<std::filesystem::path> fonts;
    std::vector<std::string> fontLines;
    std::map<std::filesystem::path, std::string> links;
    for (const LoveJob& job : jobs) {
        // The path is made absolute because a relative symlink target would be resolved against
        // the folder that holds the link, not the caller's working folder.
        const std::filesystem::path folder = std::filesystem::absolute(job.font).parent_path();
        auto link = links.find(folder);
        if (link == links.end()) {
            // Fonts in one folder share a link, and the name comes from the map's size before the
            // insertion: a/x.fnt, a/y.fnt and b/z.fnt become f0/x.fnt, f0/y.fnt and f1/z.fnt.
            const std::string name = "f" + std::to_string(links.size());
            std::filesystem::create_directory_symlink(folder, game.path() / name);
            link = links.emplace(folder, name).first;
        }
        fonts.push_back(job.font);
        fontLines.push_back("font " + link->second + "/" + job.font.filename().string());
    }
    const std::string love = FindProgram("love");
    return RunInBatches(jobs.size(), fonts, [&](size_t first) {
        std::string jobFile;
        // The job file is built anew from `first` for each batch, so a font that already has a
        // result, crashed ones included, is not loaded again. A job's own lines follow its font
        // line directly.
        for (size_t index = first; index < jobs.size(); ++index) {
            jobFile += fontLines[index] + "\n";
            for (const std::string& line : jobs[index].lines) {
                jobFile += line + "\n";
            }
        }
        const std::filesystem::path jobPath = game.Write("jobs.txt", jobFile);
        RunOptions options;
        options.setEnvironment = {"DISPLAY=" + display, "HOME=" + game.path().string(),
                                  "XDG_DATA_HOME=" + game.path().string()};
        // The limit covers the whole batch and not a single font; when it runs out, the first font
        // without a report takes the blame.
        options.timeoutSeconds = 120;
        return RunProcess({love, game.path().string(), jobPath.string()}, options);
    });
}

// Reports come back in the order of fonts. LÖVE is passed on to RunLove with jobs that carry no
// extra lines; `display` matters to that engine alone.
std::vector<EngineFontResult> RunEngine(Engine engine,
                                        const std::vector<std::filesystem::path>& fonts,
                                        const std::string& display) {
    if (engine == Engine::kLove) {
        std::vector<LoveJob> jobs;
        for (const std::filesystem::path& font : fonts) {
            jobs.push_back(LoveJob{font, {}});
        }
        return RunLove(jobs, display);
    }
    // Godot takes the script's folder as its project and writes its logs there: the script runs
    // from a folder of its own.
    TempDir work;
    if (engine == Engine::kGodot3) {
        std::filesystem::copy_file(RunnerFolder() / "godot3.gd", work.path() / "godot3.gd");
    }
    return RunInBatches(fonts.size(), fonts, [&](size_t first) {
        std::vector<std::string> argv;
        if (engine == Engine::kGodot3) {
            // Arguments after "--" are left for the script by Godot, so the font paths appended
            // below are not read as engine options.
            argv = {FindProgram("godot3-server"),         "--path", work.path().string(), "-s",
                    (work.path() / "godot3.gd").string(), "--"};
        } else {
            // The Node scripts stay in the runner folder instead of being copied: Node looks for
            // node_modules from the script's own folder upward, not from the working folder.
            argv = {FindProgram("node"),
                    (RunnerFolder() / (engine == Engine::kPixi ? "pixi.js" : "load-bmfont.js"))
                        .string()};
        }
        for (size_t index = first; index < fonts.size(); ++index) {
            // The child runs in another working folder, where a relative font path would no longer
            // point at the font.
            argv.push_back(std::filesystem::absolute(fonts[index]).string());
        }
        RunOptions options;
        // Godot writes its logs and settings under the working folder and HOME.
        options.workingDirectory = work.path();
        options.setEnvironment = {"HOME=" + work.path().string(),
                                  "XDG_DATA_HOME=" + work.path().string()};
        options.timeoutSeconds = 120;
        return RunProcess(argv, options);
    });
}

// Lists glyphview's own glyphs in the shape the engines' glyphs have. A descriptor that cannot be
// read gives an empty list, the same as a font without glyphs.
std::vector<EngineGlyph> GlyphviewGlyphs(const std::filesystem::path& font) {
    BitmapFont read;
    if (!ReadDescriptorFile(read, font.string())) {
        return {};
    }
    std::vector<EngineGlyph> glyphs;
    for (size_t id = 0; id < read.glyphs.size(); ++id) {
        // The glyph table is indexed by character id and may have gaps, which would otherwise be
        // listed as glyphs.
        if (!HasGlyph(read, static_cast<char32_t>(id))) {
            continue;
        }
        const GlyphInfo& glyph = read.glyphs[id];
        // The values are placed by position, so they must stay in the order in which EngineGlyph
        // declares its fields.
        glyphs.push_back(EngineGlyph{glyph.id, glyph.x, glyph.y, glyph.width, glyph.height,
                                     glyph.xoffset, glyph.yoffset, glyph.xadvance, glyph.page});
    }
    return glyphs;
}

// With a repeated id the later glyph replaces the earlier one. Glyphs without an id all share the
// key kUnknown, so just the last of them remains.
std::map<int64_t, EngineGlyph> GlyphsById(const std::vector<EngineGlyph>& glyphs) {
    std::map<int64_t, EngineGlyph> byId;
    for (const EngineGlyph& glyph : glyphs) {
        byId[glyph.id] = glyph;
    }
    return byId;
}

// Words the differences between the two tables, glyphview's glyphs first and then ids that only
// the engine has, each in id order. Empty when they agree.
std::string GlyphTableDifference(const std::vector<EngineGlyph>& engine,
                                 const std::vector<EngineGlyph>& glyphview) {
    const std::map<int64_t, EngineGlyph> held = GlyphsById(engine);
    const std::map<int64_t, EngineGlyph> read = GlyphsById(glyphview);
    std::vector<std::string> differences;
    for (const auto& [id, glyph] : read) {
        const auto found = held.find(id);
        if (found == held.end()) {
            differences.push_back("lacks id " + std::to_string(id));
            continue;
        }
        const EngineGlyph& other = found->second;
        const struct {
            const char* name;
            int64_t engineValue;
            int64_t readValue;
        } fields[] = {
            {"x", other.x, glyph.x},
            {"y", other.y, glyph.y},
            {"width", other.width, glyph.width},
            {"height", other.height, glyph.height},
            {"xoffset", other.xoffset, glyph.xoffset},
            {"yoffset", other.yoffset, glyph.yoffset},
            {"xadvance", other.xadvance, glyph.xadvance},
            {"page", other.page, glyph.page},
        };
        for (const auto& field : fields) {
            // A field the engine does not show cannot count as a difference. kNotANumber passes
            // this test on purpose and is printed as NaN.
            if (field.engineValue != EngineGlyph::kUnknown &&
                field.engineValue != field.readValue) {
                differences.push_back("id " + std::to_string(id) + " " + field.name + " " +
                                      (field.engineValue == kNotANumber
                                           ? std::string("NaN")
                                           : std::to_string(field.engineValue)) +
                                      " (glyphview " + std::to_string(field.readValue) + ")");
            }
        }
    }
    for (const auto& [id, glyph] : held) {
        if (read.count(id) == 0) {
            differences.push_back("holds id " + std::to_string(id) + " that glyphview lacks");
        }
    }
    std::string text;
    // The text is capped at six entries: nine differences give the first six and "; and 3 more".
    for (size_t index = 0; index < differences.size() && index < 6; ++index) {
        text += (index == 0 ? "" : "; ") + differences[index];
    }
    if (differences.size() > 6) {
        text += "; and " + std::to_string(differences.size() - 6) + " more";
    }
    return text;
}

// Runs glyphview's check on one font for one target and sorts the diagnostic ids by level. Success
// is judged by the JSON printed, not by the exit status.
CheckVerdict CheckForEngine(const std::string& glyphview, const std::string& target,
                            const std::filesystem::path& font) {
    CheckVerdict verdict;
    const ProcessResult run =
        RunProcess({glyphview, "--check", "--json", "--target", target, font.string()});
    const nlohmann::json document = nlohmann::json::parse(run.standardOutput, nullptr, false);
    if (document.is_discarded() || !document.contains("fonts") || document["fonts"].empty()) {
        verdict.problem = "no JSON document: " + run.standardError.substr(0, 300);
        // Line breaks in the error output become spaces so that the problem stays on one line.
        std::replace(verdict.problem.begin(), verdict.problem.end(), '\n', ' ');
        return verdict;
    }
    verdict.ran = true;
    for (const nlohmann::json& diagnostic : document["fonts"][0]["diagnostics"]) {
        if (diagnostic.value("engine", "") != target) {
            continue;
        }
        // The nested conditional below yields a reference to one of the verdict's own vectors, so
        // the id lands in the member itself. A level other than "error" or "warning" is filed as a
        // note.
        const std::string level = diagnostic.value("level", "");
        const std::string id = diagnostic.value("id", "");
        (level == "error"     ? verdict.errors
         : level == "warning" ? verdict.warnings
                              : verdict.notes)
            .push_back(id);
        verdict.texts.push_back(id + ": " + diagnostic.value("text", ""));
    }
    return verdict;
}

// Gives -1 when the descriptor cannot be read. EngineLosses then finds no page missing, since no
// count lies below -1.
int64_t GlyphviewPageCount(const std::filesystem::path& font) {
    BitmapFont read;
    if (!ReadDescriptorFile(read, font.string())) {
        return -1;
    }
    return read.pagesCountReal;
}

// Joins glyph differences and page losses into one text, empty when nothing is lost. Needs a
// result with a real report object: the crashed entries from RunInBatches carry none, which is why
// VerdictDisagreement checks the status first.
std::string EngineLosses(const EngineFontResult& engine, const std::vector<EngineGlyph>& glyphview,
                         int64_t glyphviewPages) {
    std::string losses = GlyphTableDifference(engine.glyphs, glyphview);
    const auto add = [&losses](const std::string& loss) {
        losses += (losses.empty() ? "" : "; ") + loss;
    };
    const nlohmann::json pages = engine.report.value("pages", nlohmann::json::array());
    const std::string name = engine.report.value("engine", "");
    if (name == "godot3") {
        for (const nlohmann::json& page : pages) {
            // A page that lacks the field counts as loaded; only an explicit false is a loss.
            if (!page.value("imageLoads", true)) {
                add("page " + std::to_string(page.value("id", 0)) + " is no image it loads");
            }
        }
    } else if (name == "load-bmfont" || name == "pixi") {
        int64_t held = 0;
        for (const nlohmann::json& page : pages) {
            // A null entry is a slot without a page: with three pages in glyphview's reading,
            // ["a.png", null, "b.png"] gives "holds 2 of the 3 pages".
            held += page.is_null() ? 0 : 1;
        }
        if (held < glyphviewPages) {
            add("holds " + std::to_string(held) + " of the " + std::to_string(glyphviewPages) +
                " pages");
        }
        if (!engine.report.value("strayPages", nlohmann::json::array()).empty()) {
            add("keeps a page under a key that is no page number");
        }
    }
    return losses;
}

// Compares what --check says with what the engine did and gives an empty string when the two
// agree. Ids in drawingFindings count for neither side: they do not accuse a font that loads
// whole, nor do they explain a loss.
std::string VerdictDisagreement(const CheckVerdict& verdict, const EngineFontResult& engine,
                                const std::filesystem::path& font,
                                const std::set<std::string>& drawingFindings) {
    if (!verdict.ran) {
        return "glyphview --check did not run: " + verdict.problem;
    }
    // Stays empty when the engine loaded the font and lost nothing; both tests below turn on that.
    std::string trouble;
    if (engine.status != "loaded") {
        trouble = engine.status + " (" + engine.error.substr(0, 160) + ")";
    } else {
        const std::string losses =
            EngineLosses(engine, GlyphviewGlyphs(font), GlyphviewPageCount(font));
        if (!losses.empty()) {
            trouble = "loses data: " + losses;
        }
    }
    std::string named;
    for (const std::string& id : verdict.errors) {
        if (drawingFindings.count(id) == 0) {
            named += (named.empty() ? "" : ", ") + id + " (error)";
        }
    }
    // A warning says how the engine draws a font it holds: beside a font it loads whole it is
    // no disagreement, and where it loses something it names the engine.
    if (trouble.empty() && !named.empty()) {
        return "names " + named + " where the engine loads the font whole";
    }
    for (const std::string& id : verdict.warnings) {
        if (drawingFindings.count(id) == 0) {
            named += (named.empty() ? "" : ", ") + id + " (warning)";
        }
    }
    // By now an error or a warning is enough to account for the trouble. A font that loses a page
    // agrees with a lone warning, but not with a verdict that has only notes.
    if (!trouble.empty() && named.empty()) {
        return "names nothing where the engine " + trouble;
    }
    return {};
}
