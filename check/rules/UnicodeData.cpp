/*
 * Loads ICU's common library at run time and answers questions about characters through function
 * pointers into it. The public functions reach the library through Icu(), which loads it on the
 * first call, and they look at the loaded flag before using a pointer. Without the library the
 * tests of a code point say false and BlocksOf gives no blocks, so a caller that must tell this
 * from a real answer asks UnicodeDataLoaded or UnicodeDataAtHand.
 */
#include "check/rules/UnicodeData.h"

#include <dlfcn.h>
#include <unicode/uchar.h>
#include <unicode/ucpmap.h>
#include <unicode/uversion.h>

#include <mutex>

#include "cli/Messages.h"

namespace {

// ICU's entry points carry its version in their names (u_charType is u_charType_72 in ICU 72):
// the headers' renaming gives the names to look up.
#define GLYPHVIEW_ICU_NAME(function) GLYPHVIEW_ICU_TEXT(function)
// A second macro is needed because # takes its argument unexpanded: passing through the first lets
// u_charType become u_charType_72 before it is turned into text.
#define GLYPHVIEW_ICU_TEXT(function) #function

constexpr const char* kIcuLibrary = "libicuuc.so." U_ICU_VERSION_SHORT;

struct IcuFunctions {
    decltype(&u_isUWhiteSpace) isUWhiteSpace = nullptr;
    decltype(&u_hasBinaryProperty) hasBinaryProperty = nullptr;
    decltype(&u_charType) charType = nullptr;
    decltype(&u_getIntPropertyMap) getIntPropertyMap = nullptr;
    decltype(&u_getPropertyValueName) getPropertyValueName = nullptr;
    decltype(&ucpmap_getRange) getRange = nullptr;
};

struct IcuState {
    std::once_flag loading;
    bool loaded = false;
    std::string reason;
    IcuFunctions icu;
};

// Keeps only the first missing name and lets the caller go on, so one test after the last lookup
// covers them all.
template <typename Function>
void LookUp(void* library, const char* name, Function& function, std::string& missing) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr && missing.empty()) {
        missing = name;
    }
}

// Loads ICU's library and its functions once per process; it stays loaded until the end.
IcuState& Icu() {
    static IcuState state;
    // Other threads wait here until the loading is done, and nothing writes the state afterwards,
    // so it is read without a lock. A failed load returns normally too, which uses up the flag: it
    // is not tried again.
    std::call_once(state.loading, [] {
        void* library = dlopen(kIcuLibrary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            state.reason = std::string("cannot load ") + kIcuLibrary + ": " +
                           (why != nullptr ? why : "unknown reason");
            return;
        }
        IcuFunctions& icu = state.icu;
        std::string missing;
        LookUp(library, GLYPHVIEW_ICU_NAME(u_isUWhiteSpace), icu.isUWhiteSpace, missing);
        LookUp(library, GLYPHVIEW_ICU_NAME(u_hasBinaryProperty), icu.hasBinaryProperty, missing);
        LookUp(library, GLYPHVIEW_ICU_NAME(u_charType), icu.charType, missing);
        LookUp(library, GLYPHVIEW_ICU_NAME(u_getIntPropertyMap), icu.getIntPropertyMap, missing);
        LookUp(library, GLYPHVIEW_ICU_NAME(u_getPropertyValueName), icu.getPropertyValueName,
               missing);
        LookUp(library, GLYPHVIEW_ICU_NAME(ucpmap_getRange), icu.getRange, missing);
        // Some pointers may be set by now, so the loaded flag, not a pointer, tells whether the
        // library can be used.
        if (!missing.empty()) {
            state.reason = std::string(kIcuLibrary) + " has no " + missing;
            return;
        }
        state.loaded = true;
    });
    return state;
}

// The map of an integer property over every code point, or null.
const UCPMap* PropertyMap(const IcuFunctions& icu, UProperty property) {
    // ICU functions do nothing when the code they are given already holds an error, so it has to
    // start as U_ZERO_ERROR. The map belongs to ICU and must not be closed.
    UErrorCode error = U_ZERO_ERROR;
    const UCPMap* map = icu.getIntPropertyMap(property, &error);
    return U_SUCCESS(error) ? map : nullptr;
}

}  // namespace

bool UnicodeDataLoaded(std::string& reason) {
    const IcuState& state = Icu();
    reason = state.reason;
    return state.loaded;
}

bool UnicodeDataAtHand() {
    static std::once_flag said;
    std::string reason;
    const bool loaded = UnicodeDataLoaded(reason);
    if (!loaded) {
        // This flag is apart from the one of the loading, as UnicodeDataLoaded may have failed
        // earlier without a message.
        std::call_once(said, [&] {
            PrintMessage("glyphview", {},
                         reason +
                             "; the checks that need Unicode's data "
                             "(glyph-empty, coverage) are left out");
        });
    }
    return loaded;
}

bool IsSpaceLike(int32_t codePoint) {
    const IcuState& state = Icu();
    if (!state.loaded) {
        return false;
    }
    const IcuFunctions& icu = state.icu;
    return icu.isUWhiteSpace(codePoint) ||
           icu.hasBinaryProperty(codePoint, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
           icu.charType(codePoint) == U_CONTROL_CHAR || icu.charType(codePoint) == U_FORMAT_CHAR;
}

namespace {

// The general categories of the graphic characters, as a mask of U_MASK(category).
constexpr uint32_t kGraphicCategories =
    U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK | U_GC_Z_MASK;

// The limit of 32 keeps the shift within the mask. An uppercase letter is category 1, mask 2,
// which is among the letters; unassigned is category 0, mask 1, which is in none of the groups.
bool IsGraphicCategory(uint32_t category) {
    return category < 32 && (U_MASK(category) & kGraphicCategories) != 0;
}

}  // namespace

bool IsGraphic(int32_t codePoint) {
    const IcuState& state = Icu();
    return state.loaded && IsGraphicCategory(static_cast<uint32_t>(state.icu.charType(codePoint)));
}

std::vector<UnicodeBlock> BlocksOf(const std::vector<int32_t>& codePoints,
                                   std::vector<int32_t>& blockOf) {
    std::vector<UnicodeBlock> blocks;
    blockOf.assign(codePoints.size(), -1);
    const IcuState& state = Icu();
    if (!state.loaded) {
        return blocks;
    }
    const IcuFunctions& icu = state.icu;
    const UCPMap* blockMap = PropertyMap(icu, UCHAR_BLOCK);
    const UCPMap* categoryMap = PropertyMap(icu, UCHAR_GENERAL_CATEGORY);
    if (blockMap == nullptr || categoryMap == nullptr) {
        return blocks;
    }
    size_t next = 0;  // The first code point not yet placed.
    // Ranges and code points advance together, which is why the code points must rise: U+0041
    // after U+03B1 would be counted to the Greek block.
    for (UChar32 start = 0; start <= UCHAR_MAX_VALUE && next < codePoints.size();) {
        uint32_t block = 0;
        const UChar32 end =
            icu.getRange(blockMap, start, UCPMAP_RANGE_NORMAL, 0, nullptr, nullptr, &block);
        // ucpmap_getRange gives -1 for a start it rejects; going on would set start back to 0 and
        // never end.
        if (end < start) {
            break;
        }
        const size_t first = next;
        while (next < codePoints.size() && codePoints[next] <= end) {
            ++next;
        }
        if (next > first && block != UBLOCK_NO_BLOCK) {
            UnicodeBlock found;
            const char* name = icu.getPropertyValueName(UCHAR_BLOCK, static_cast<int32_t>(block),
                                                        U_LONG_PROPERTY_NAME);
            found.name = name != nullptr ? name : "block " + std::to_string(block);
            for (char& byte : found.name) {
                byte = byte == '_' ? ' ' : byte;
            }
            found.first = start;
            found.last = end;
            // Categories come in runs, cut off at the block's end. In Basic Latin, U+0041 to
            // U+005A adds 26, while the run of controls from U+007F to U+009F is cut to U+007F and
            // adds nothing.
            for (UChar32 at = start; at <= end;) {
                uint32_t category = 0;
                const UChar32 to =
                    std::min<UChar32>(icu.getRange(categoryMap, at, UCPMAP_RANGE_NORMAL, 0, nullptr,
                                                   nullptr, &category),
                                      end);
                if (to < at) {
                    break;
                }
                if (IsGraphicCategory(category)) {
                    found.graphic += to - at + 1;
                }
                at = to + 1;
            }
            // The block is not in the list yet, so the list's size is the index it is about to
            // get.
            for (size_t index = first; index < next; ++index) {
                blockOf[index] = static_cast<int32_t>(blocks.size());
            }
            blocks.push_back(std::move(found));
        }
        start = end + 1;
    }
    return blocks;
}
