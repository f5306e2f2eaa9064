// The JSON libraries glyphview could read the JSON form with, each walking every value of a
// document and doing nothing else: simdjson (On Demand, the whole file in memory), RapidJSON
// (SAX, the file streamed in 1 MiB blocks, numbers handed over as their text) and nlohmann-json
// (SAX, the whole file in memory). Timed by bench/forms-time.sh against glyphview's own reading
// of the same file; --faults shows which malformed documents each of them refuses.
//
//   json_parse_baseline simdjson|rapidjson|nlohmann FILE
//   json_parse_baseline --faults

#include <fcntl.h>
#include <unistd.h>

#include <rapidjson/error/en.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <simdjson.h>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What the walk saw; printed, so that no part of it can be left out by the compiler.
struct Tally {
    // Counts objects and arrays as well as scalars, but not keys. {"a": [1, 2]} holds four values
    // for the simdjson walk: the object, the array and the two numbers.
    unsigned long long values = 0;
    unsigned long long textBytes = 0;  // Of keys, strings and the numbers' own text.
    bool wellFormed = true;
};

// ---- simdjson On Demand ---------------------------------------------------------------------

// Visits the value and everything in it; every number is read as a number too, since On
// Demand checks a number's syntax only when it is read.
simdjson::error_code WalkSimdjson(simdjson::ondemand::value value, Tally& tally) {
    // Counted before the value is looked at, so on a malformed document the tally includes the
    // value at which the walk stopped.
    ++tally.values;
    simdjson::ondemand::json_type type;
    // get() returns an error code and fills its argument only on success; SUCCESS is zero, so a
    // set code enters the branch. The type is judged from the value's first character alone, which
    // is why each case below must still read the value to have it checked.
    if (auto error = value.type().get(type)) {
        return error;
    }
    switch (type) {
        case simdjson::ondemand::json_type::object: {
            simdjson::ondemand::object object;
            if (auto error = value.get_object().get(object)) {
                return error;
            }
            // The iterator reports trouble in the object's own punctuation, such as a missing
            // comma, as a field that carries the error. It surfaces at the first get() on that
            // field, so none of these results may be dropped.
            for (auto field : object) {
                std::string_view key;
                if (auto error = field.unescaped_key().get(key)) {
                    return error;
                }
                tally.textBytes += key.size();
                simdjson::ondemand::value inner;
                if (auto error = field.value().get(inner)) {
                    return error;
                }
                // The value must be walked to its end here, since On Demand moves forward through
                // the text and checks only what is read. Each level of nesting takes one more call
                // on the stack.
                if (auto error = WalkSimdjson(inner, tally)) {
                    return error;
                }
            }
            return simdjson::SUCCESS;
        }
        case simdjson::ondemand::json_type::array: {
            simdjson::ondemand::array array;
            if (auto error = value.get_array().get(array)) {
                return error;
            }
            for (auto element : array) {
                simdjson::ondemand::value inner;
                if (auto error = element.get(inner)) {
                    return error;
                }
                if (auto error = WalkSimdjson(inner, tally)) {
                    return error;
                }
            }
            return simdjson::SUCCESS;
        }
        case simdjson::ondemand::json_type::string: {
            std::string_view text;
            if (auto error = value.get_string().get(text)) {
                return error;
            }
            tally.textBytes += text.size();
            return simdjson::SUCCESS;
        }
        case simdjson::ondemand::json_type::number: {
            // The raw token runs on to the start of the next one, spaces included: the number in
            // {"a": 1 } adds 2 bytes, in {"a": 1} only 1.
            tally.textBytes += value.raw_json_token().size();
            simdjson::ondemand::number number;
            // Converts the number as well as checking its syntax, so one beyond the range of a
            // double, such as 1e400, is an error here although the grammar allows it.
            return value.get_number().get(number);
        }
        case simdjson::ondemand::json_type::boolean: {
            bool flag;
            return value.get_bool().get(flag);
        }
        case simdjson::ondemand::json_type::null:
            // Anything that starts like null arrives here; is_null() compares the whole word and
            // gives an error for a misspelt one.
            return value.is_null().error();
    }
    return simdjson::SUCCESS;
}

// Takes a padded string because simdjson reads in blocks that may run past the last byte. The
// document and its values point into both the parser and the bytes, so both must outlive the walk.
Tally ParseWithSimdjson(const simdjson::padded_string& bytes) {
    Tally tally;
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    simdjson::ondemand::value root;
    // The steps depend on each other and stop at the first error. iterate() indexes the whole
    // input and checks its UTF-8, then the root is walked. The last test asks that nothing follows
    // the root: after {}{} the location is still inside the input, so the document is refused.
    tally.wellFormed = !parser.iterate(bytes).get(document) && !document.get_value().get(root) &&
                       !WalkSimdjson(root, tally) &&
                       document.current_location().error() == simdjson::OUT_OF_BOUNDS;
    return tally;
}

// ---- RapidJSON SAX --------------------------------------------------------------------------

struct RapidjsonWalk : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RapidjsonWalk> {
    Tally& tally;
    explicit RapidjsonWalk(Tally& counts) : tally(counts) {}
    // The base class sends here the events that have no method of their own below: null, booleans,
    // and both the start and the end of objects and arrays. An empty object therefore adds 2 to
    // values in this walk. Returning true tells the reader to go on.
    bool Default() {
        ++tally.values;
        return true;
    }
    // Called for numbers because of kParseNumbersAsStringsFlag; the text is the number as written,
    // with its length, and is not turned into a double.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
        static_cast<void>(text);
        static_cast<void>(copy);
        tally.textBytes += length;
        return Default();
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return RawNumber(text, length, copy);
    }
    // Without this method the base class would pass keys to String and each would count as a
    // value.
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
        static_cast<void>(text);
        static_cast<void>(copy);
        tally.textBytes += length;
        return true;
    }
};

// Without the encoding flag the bytes of strings would go through unchecked. The iterative flag
// keeps nesting on the reader's own heap stack instead of the call stack. As
// kParseStopWhenDoneFlag is absent, content after the root is an error.
constexpr unsigned kRapidjsonFlags = rapidjson::kParseValidateEncodingFlag |
                                     rapidjson::kParseIterativeFlag |
                                     rapidjson::kParseNumbersAsStringsFlag;

// A template so that the file stream and the memory stream share one walk. The stream is used up
// by the parse.
template <typename Stream>
Tally ParseWithRapidjson(Stream& stream) {
    Tally tally;
    RapidjsonWalk walk(tally);
    rapidjson::Reader reader;
    // No method of the walk returns false, so an error here comes from the document and not from
    // the handler.
    tally.wellFormed = !reader.Parse<kRapidjsonFlags>(stream, walk).IsError();
    return tally;
}

// ---- nlohmann-json SAX ----------------------------------------------------------------------

struct NlohmannWalk : nlohmann::json_sax<nlohmann::json> {
    Tally& tally;
    explicit NlohmannWalk(Tally& counts) : tally(counts) {}
    // The parser stops when a handler method returns false, so every event that should let it
    // continue returns true.
    bool Count() {
        ++tally.values;
        return true;
    }
    bool null() override { return Count(); }
    bool boolean(bool) override { return Count(); }
    // Integers arrive converted, without their text, so they add nothing to textBytes: {"a": 12}
    // gives 1 byte here, for the key, and 3 in the RapidJSON walk.
    bool number_integer(number_integer_t) override { return Count(); }
    bool number_unsigned(number_unsigned_t) override { return Count(); }
    // Also receives integers too large for 64 bits. A number whose double would be infinite goes
    // to parse_error instead.
    bool number_float(number_float_t, const string_t& text) override {
        tally.textBytes += text.size();
        return Count();
    }
    bool string(string_t& text) override {
        tally.textBytes += text.size();
        return Count();
    }
    // The interface requires this method, but JSON text has no binary values.
    bool binary(binary_t&) override { return Count(); }
    bool start_object(std::size_t) override { return Count(); }
    bool key(string_t& text) override {
        tally.textBytes += text.size();
        return true;
    }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return Count(); }
    bool end_array() override { return true; }
    // Returning false makes sax_parse return false, so a malformed document is reported through
    // wellFormed and not by an exception.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

Tally ParseWithNlohmann(std::string_view bytes) {
    Tally tally;
    NlohmannWalk walk(tally);
    // The defaults of sax_parse apply: comments are refused, and so is content after the root.
    tally.wellFormed = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &walk);
    return tally;
}

// ---- The command line -----------------------------------------------------------------------

// The whole file, or false when it cannot be read.
bool ReadFile(const char* path, std::string& bytes) {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    std::vector<char> block(1 << 20);
    // Declared outside the loop because its last value tells the end of the file, 0, from a failed
    // read, -1.
    ssize_t got;
    while ((got = read(file, block.data(), block.size())) > 0) {
        // Appends, so the caller passes an empty string; after a failure it may hold the part read
        // so far.
        bytes.append(block.data(), static_cast<size_t>(got));
    }
    close(file);
    return got == 0;
}

// Any name other than the first two selects nlohmann; the names passed in come from kParsers.
Tally ParseBytes(std::string_view name, std::string_view bytes) {
    if (name == "simdjson") {
        // Copies the bytes to gain the padding. The temporary lives until the call returns, and
        // the Tally keeps no pointer into it.
        return ParseWithSimdjson(simdjson::padded_string(bytes));
    }
    if (name == "rapidjson") {
        rapidjson::MemoryStream stream(bytes.data(), bytes.size());
        return ParseWithRapidjson(stream);
    }
    return ParseWithNlohmann(bytes);
}

// The order sets the columns of the --faults table, and the names must match those ParseBytes
// compares with.
constexpr const char* kParsers[] = {"simdjson", "rapidjson", "nlohmann"};

// Documents that RFC 8259 calls not JSON, and some that it allows.
struct Case {
    const char* name;
    // A view rather than a C string, so that a document can contain a NUL byte. That case gives
    // its length, 9, explicitly: 8 characters and the NUL, where the literal alone would end at 8.
    std::string_view document;
};

const Case kCases[] = {
    {"trailing comma in object", "{\"a\": 1,}"},
    {"trailing comma in array", "{\"a\": [1, 2,]}"},
    {"line comment", "{\"a\": 1 // one\n}"},
    {"block comment", "{/* c */ \"a\": 1}"},
    {"NaN", "{\"a\": NaN}"},
    {"Infinity", "{\"a\": -Infinity}"},
    {"bad escape \\x", "{\"a\": \"\\x41\"}"},
    {"short \\u escape", "{\"a\": \"\\u12\"}"},
    {"lone high surrogate", "{\"a\": \"\\uD800\"}"},
    {"lone low surrogate", "{\"a\": \"\\uDC00\"}"},
    {"high surrogate, no low", "{\"a\": \"\\uD800\\u0041\"}"},
    {"not UTF-8 in a string", "{\"a\": \"\xE9t\xE9\"}"},
    {"overlong UTF-8", "{\"a\": \"\xC0\xAF\"}"},
    {"UTF-8 surrogate", "{\"a\": \"\xED\xA0\x80\"}"},
    {"past U+10FFFF", "{\"a\": \"\xF4\x90\x80\x80\"}"},
    {"raw tab in a string", "{\"a\": \"x\ty\"}"},
    {"raw LF in a string", "{\"a\": \"x\ny\"}"},
    {"trailing content", "{\"a\": 1} x"},
    {"two documents", "{}{}"},
    {"single quotes", "{'a': 1}"},
    {"unquoted key", "{a: 1}"},
    {"leading zero", "{\"a\": 01}"},
    {"leading plus", "{\"a\": +1}"},
    {"fraction without digits", "{\"a\": 1.}"},
    {"hexadecimal", "{\"a\": 0x10}"},
    {"cut off", "{\"a\": [1, 2"},
    {"NUL byte", std::string_view("{\"a\": 1}\0", 9)},
    {"leading BOM", "\xEF\xBB\xBF{\"a\": 1}"},
    {"(valid) 1e400", "{\"a\": 1e400}"},
    {"(valid) 400 digits",
     "{\"a\": "
     "1000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000000000000000000000}"},
    {"(valid) escapes", "{\"a\": \"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\uD83D\\uDE00\"}"},
    {"(valid) duplicate key", "{\"a\": 1, \"a\": 2}"},
};

// Only prints what each parser does with each case; the exit status stays 0 whatever the answers
// are.
int ShowFaults() {
    std::printf("%-26s", "document");
    for (const char* parser : kParsers) {
        std::printf(" %-9s", parser);
    }
    std::printf("\n");
    for (const Case& testCase : kCases) {
        std::printf("%-26s", testCase.name);
        for (const char* parser : kParsers) {
            std::printf(" %-9s",
                        ParseBytes(parser, testCase.document).wellFormed ? "accepted" : "refused");
        }
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--faults") {
        return ShowFaults();
    }
    if (argc != 3) {
        std::fputs("Usage: json_parse_baseline simdjson|rapidjson|nlohmann FILE | --faults\n",
                   stderr);
        return 2;
    }
    const std::string_view name = argv[1];
    Tally tally;
    if (name == "rapidjson") {
        FILE* file = std::fopen(argv[2], "rb");
        if (file == nullptr) {
            std::fprintf(stderr, "json_parse_baseline: cannot open %s\n", argv[2]);
            return 1;
        }
        // The stream reads through this block and does not own it, so the block and the open file
        // must last until the parse is done.
        std::vector<char> buffer(1 << 20);
        rapidjson::FileReadStream stream(file, buffer.data(), buffer.size());
        tally = ParseWithRapidjson(stream);
        std::fclose(file);
    } else if (name == "simdjson") {
        // Read straight into its padded buffer, as a reader of it would.
        simdjson::padded_string padded;
        // True on failure, as get() returns the error code.
        if (simdjson::padded_string::load(argv[2]).get(padded)) {
            std::fprintf(stderr, "json_parse_baseline: cannot read %s\n", argv[2]);
            return 1;
        }
        tally = ParseWithSimdjson(padded);
    } else if (name == "nlohmann") {
        std::string bytes;
        if (!ReadFile(argv[2], bytes)) {
            std::fprintf(stderr, "json_parse_baseline: cannot read %s\n", argv[2]);
            return 1;
        }
        tally = ParseWithNlohmann(bytes);
    } else {
        std::fputs("Usage: json_parse_baseline simdjson|rapidjson|nlohmann FILE | --faults\n",
                   stderr);
        return 2;
    }
    // Printed for malformed documents too, with the counts reached before the parser stopped.
    std::printf("%s: %llu values, %llu text bytes, %s\n", argv[1], tally.values, tally.textBytes,
                tally.wellFormed ? "well-formed" : "not well-formed");
    // Status 1 also stands for a file that could not be opened or read, but then nothing is
    // printed on stdout; 2 is wrong usage.
    return tally.wellFormed ? 0 : 1;
}
