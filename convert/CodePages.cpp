/*
 * Looks up a charset name in a table to get an ICU converter name, and takes a font's id through
 * that converter to a Unicode code point. The first conversion loads ICU with dlopen, and the
 * outcome, function pointers or the reason of a failure, stays in one state for the whole process.
 * Each conversion that gets past its first tests takes the state's lock, finds or opens the
 * converter and decodes one or two bytes.
 */
#include "convert/CodePages.h"

#include <dlfcn.h>
#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/uversion.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

// ICU's entry points carry its version in their names (ucnv_open is ucnv_open_72 in ICU 72):
// the headers' renaming gives the names to look up.
#define GLYPHVIEW_ICU_NAME(function) GLYPHVIEW_ICU_TEXT(function)
// A second macro is needed because # does not expand its operand: the outer one first turns
// ucnv_open into its versioned name, which is then quoted here.
#define GLYPHVIEW_ICU_TEXT(function) #function

constexpr const char* kIcuLibrary = "libicuuc.so." U_ICU_VERSION_SHORT;

struct Converters {
    std::once_flag loading;
    // Guards the map and the conversions: an ICU converter carries state, so two threads may not
    // use one at once.
    std::mutex lock;
    std::string reason;  // Why ICU cannot be had; empty once loaded.
    decltype(&ucnv_open) open = nullptr;
    decltype(&ucnv_close) close = nullptr;
    decltype(&ucnv_toUChars) toUChars = nullptr;
    std::map<std::string, UConverter*, std::less<>> opened;  // Kept until the process ends.

    Converters() = default;
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    // Entries exist only after a successful load, so close is set whenever the loop runs, and the
    // library is never unloaded.
    ~Converters() {
        for (const auto& entry : opened) {
            close(entry.second);
        }
    }
};

Converters& Icu() {
    static Converters state;
    // A failed load also returns normally, which completes the flag: it is not tried again, and
    // later calls find the same reason.
    std::call_once(state.loading, [] {
        void* library = dlopen(kIcuLibrary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            state.reason = std::string("cannot load ") + kIcuLibrary + ": " +
                           (why != nullptr ? why : "unknown reason");
            return;
        }
        state.open =
            reinterpret_cast<decltype(&ucnv_open)>(dlsym(library, GLYPHVIEW_ICU_NAME(ucnv_open)));
        state.close =
            reinterpret_cast<decltype(&ucnv_close)>(dlsym(library, GLYPHVIEW_ICU_NAME(ucnv_close)));
        state.toUChars = reinterpret_cast<decltype(&ucnv_toUChars)>(
            dlsym(library, GLYPHVIEW_ICU_NAME(ucnv_toUChars)));
        if (state.open == nullptr || state.close == nullptr || state.toUChars == nullptr) {
            state.reason = std::string(kIcuLibrary) + " has no converter functions";
        }
    });
    return state;
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& byte : upper) {
        if (byte >= 'a' && byte <= 'z') {
            byte = static_cast<char>(byte - 'a' + 'A');
        }
    }
    return upper;
}

// BMFont's charset names and the Windows code pages they stand for.
constexpr struct {
    std::string_view charset;
    std::string_view converter;
} kCodePages[] = {
    {"", "windows-1252"},           {"ANSI", "windows-1252"},       {"DEFAULT", "windows-1252"},
    {"EASTEUROPE", "windows-1250"}, {"RUSSIAN", "windows-1251"},    {"GREEK", "windows-1253"},
    {"TURKISH", "windows-1254"},    {"HEBREW", "windows-1255"},     {"ARABIC", "windows-1256"},
    {"BALTIC", "windows-1257"},     {"VIETNAMESE", "windows-1258"}, {"THAI", "windows-874"},
    {"SHIFTJIS", "windows-932"},    {"GB2312", "windows-936"},      {"HANGUL", "windows-949"},
    {"CHINESEBIG5", "windows-950"}, {"JOHAB", "windows-1361"},      {"OEM", "ibm-437"},
    {"MAC", "macintosh"},
};

}  // namespace

// The size test keeps a lone quote mark from counting as both ends. A quoted russian becomes
// RUSSIAN and gives windows-1251.
std::string ConverterOfCharset(std::string_view charset) {
    if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"') {
        charset = charset.substr(1, charset.size() - 2);
    }
    const std::string upper = UpperCase(charset);
    for (const auto& page : kCodePages) {
        if (page.charset == upper) {
            return std::string(page.converter);
        }
    }
    return std::string();
}

bool IsDoubleByteConverter(std::string_view converter) {
    return converter == "windows-932" || converter == "windows-936" || converter == "windows-949" ||
           converter == "windows-950" || converter == "windows-1361";
}

int32_t CodePageToUnicode(std::string_view converter, int32_t id, std::string& error) {
    Converters& icu = Icu();
    // Tested before the id, so without ICU even an id out of range gives -2, not -1.
    if (!icu.reason.empty()) {
        error = icu.reason;
        return -2;
    }
    if (id < 0 || id > 0xFFFF || (id > 0xFF && !IsDoubleByteConverter(converter))) {
        return -1;
    }
    const std::lock_guard<std::mutex> guard(icu.lock);
    auto found = icu.opened.find(converter);
    if (found == icu.opened.end()) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* opened = icu.open(std::string(converter).c_str(), &status);
        // A converter that cannot be opened is not stored, so the next call for it tries again.
        if (U_FAILURE(status) || opened == nullptr) {
            error = "ICU has no converter " + std::string(converter);
            return -2;
        }
        found = icu.opened.emplace(std::string(converter), opened).first;
    }
    char bytes[2];
    int32_t length = 0;
    // In windows-932, 0x82A0 goes in as 0x82, 0xA0 and gives U+3042.
    if (id > 0xFF) {
        bytes[length++] = static_cast<char>(id >> 8);
    }
    bytes[length++] = static_cast<char>(id & 0xFF);
    UChar units[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t got = icu.toUChars(found->second, units, 8, bytes, length, &status);
    // One code point takes at most two UTF-16 units, the second for a surrogate pair.
    if (U_FAILURE(status) || got <= 0 || got > 2) {
        return -1;
    }
    int32_t at = 0;
    UChar32 codePoint = 0;
    // Joins a surrogate pair; if at stops short of got, the bytes gave two characters, which one
    // id cannot stand for.
    U16_NEXT(units, at, got, codePoint);
    // ICU puts U+FFFD or U+001A (SUB) where the bytes are no character: no byte above 127 stands
    // for either.
    if (at != got || codePoint == 0xFFFD || codePoint == 0x1A || codePoint < 0) {
        return -1;
    }
    return codePoint;
}
