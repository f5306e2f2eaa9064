// A bare XML parse that visits every element and attribute and does nothing else: the baseline
// that glyphview's reading of an XML descriptor is measured against, with expat fed the file in
// 1 MiB blocks as glyphview does. Where libxml2 and pugixml were found at build time the same
// walk through them is here too, for choosing between the libraries, and --faults shows which
// malformed documents each of them refuses.
//
//   xml_parse_baseline [expat|libxml2|pugixml] FILE
//   xml_parse_baseline --faults

#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(GLYPHVIEW_HAVE_LIBXML2)
#include <libxml/parser.h>
#endif
#if defined(GLYPHVIEW_HAVE_PUGIXML)
#include <pugixml.hpp>
#endif

namespace {

// Walks an XML document with a chosen library and counts elements, attributes and the bytes of
// attribute values. Each library sits behind a function of one shape, and a single table of these
// serves both the timed run on a file and the display of faults. Such a function takes either a
// document in memory with a negative descriptor, or an open descriptor that it reads from and the
// caller closes. The expat and libxml2 versions count in callbacks while blocks arrive, while the
// pugixml one builds a tree and then walks it.
constexpr size_t kBlockSize = 1 << 20;

// What the walk saw; printed, so that no part of it can be left out by the compiler.
struct Tally {
    unsigned long long elements = 0;
    unsigned long long attributes = 0;
    unsigned long long valueBytes = 0;
    // Stays true unless the library objects. The counts gathered up to a fault are kept, so main
    // prints them for a refused document as well.
    bool wellFormed = true;
};

void XMLCALL ExpatStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    static_cast<void>(name);
    Tally& tally = *static_cast<Tally*>(data);
    ++tally.elements;
    // The array alternates name and value and ends with a null pointer, so the step is 2 and the
    // value is at index + 1. Values are NUL-terminated here, unlike those libxml2 hands over.
    for (size_t index = 0; attributes[index] != nullptr; index += 2) {
        ++tally.attributes;
        tally.valueBytes += std::strlen(attributes[index + 1]);
    }
}

// Feeds expat the bytes already in memory, then the file's, as the reader does.
Tally ParseWithExpat(std::string_view bytes, int file) {
    Tally tally;
    // Naming the encoding here overrides the one the document declares, so the input is read as
    // UTF-8.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &tally);
    XML_SetStartElementHandler(parser, ExpatStart);
    // A negative descriptor means that the whole document is in bytes, and one final call parses
    // it. With a real descriptor, bytes is not looked at.
    if (file < 0) {
        tally.wellFormed =
            XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
    } else {
        for (;;) {
            // Reading straight into expat's own buffer spares a copy of each block. The buffer has
            // to be asked for again before every read.
            void* buffer = XML_GetBuffer(parser, static_cast<int>(kBlockSize));
            ssize_t got = buffer == nullptr ? -1 : read(file, buffer, kBlockSize);
            got = got < 0 ? 0 : got;
            // A read of 0 bytes makes this the final call. Only then can expat tell that a
            // document stopped too early, for example with its root still open, so the end of the
            // file must reach it before the loop is left.
            if (XML_ParseBuffer(parser, static_cast<int>(got), got == 0) != XML_STATUS_OK) {
                tally.wellFormed = false;
                break;
            }
            if (got == 0) {
                break;
            }
        }
    }
    XML_ParserFree(parser);
    return tally;
}

#if defined(GLYPHVIEW_HAVE_LIBXML2)
// Namespace declarations come in their own array and are not among the attributes, so a document
// with xmlns gives a lower attribute count here than with expat or pugixml, which treat it as an
// ordinary attribute.
void Libxml2Start(void* context, const xmlChar* localName, const xmlChar* prefix,
                  const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                  int attributeCount, int defaultedCount, const xmlChar** attributes) {
    static_cast<void>(localName);
    static_cast<void>(prefix);
    static_cast<void>(uri);
    static_cast<void>(namespaceCount);
    static_cast<void>(namespaces);
    static_cast<void>(defaultedCount);
    Tally& tally = *static_cast<Tally*>(context);
    ++tally.elements;
    // Five pointers per attribute: name, prefix, URI, and the value's start and end.
    for (int index = 0; index < attributeCount; ++index) {
        ++tally.attributes;
        // The value is a slice of the parser's buffer with no NUL at its end, so its length is the
        // distance between the two pointers.
        tally.valueBytes +=
            static_cast<size_t>(attributes[index * 5 + 4] - attributes[index * 5 + 3]);
    }
}

void Libxml2Error(void* context, const char* message, ...) {
    static_cast<void>(message);
    static_cast<Tally*>(context)->wellFormed = false;
}

Tally ParseWithLibxml2(std::string_view bytes, int file) {
    Tally tally;
    xmlSAXHandler handler;
    // Callbacks left null are skipped, so libxml2 builds no tree and the run measures parsing
    // alone. The magic number below is what makes it call startElementNs rather than the older
    // startElement.
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = Libxml2Start;
    handler.error = Libxml2Error;
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, &tally, nullptr, 0, nullptr);
    xmlCtxtUseOptions(context, XML_PARSE_NONET);
    if (file < 0) {
        xmlParseChunk(context, bytes.data(), static_cast<int>(bytes.size()), 1);
    } else {
        std::vector<char> block(kBlockSize);
        for (;;) {
            const ssize_t got = read(file, block.data(), block.size());
            if (got <= 0) {
                // An empty chunk with the terminate flag set ends the document, which lets libxml2
                // report elements that are still open.
                xmlParseChunk(context, nullptr, 0, 1);
                break;
            }
            xmlParseChunk(context, block.data(), static_cast<int>(got), 0);
        }
    }
    // Either source can refuse the document: the error callback through the tally, or the parser's
    // own flag. The flag has to be read before the context is freed.
    tally.wellFormed = tally.wellFormed && context->wellFormed != 0;
    xmlFreeParserCtxt(context);
    return tally;
}
#endif

#if defined(GLYPHVIEW_HAVE_PUGIXML)
// Counts the elements below node, not node itself, so starting at the document includes the root
// element. Text and other node kinds are passed over, and the recursion goes as deep as the
// elements are nested.
void PugixmlWalk(const pugi::xml_node& node, Tally& tally) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        ++tally.elements;
        for (pugi::xml_attribute attribute = child.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
            ++tally.attributes;
            tally.valueBytes += std::strlen(attribute.value());
        }
        PugixmlWalk(child, tally);
    }
}

// pugixml parses a whole buffer in place, so the file is read into memory first.
Tally ParseWithPugixml(std::string_view bytes, int file) {
    std::string whole(bytes);
    if (file >= 0) {
        std::vector<char> block(kBlockSize);
        ssize_t got;
        while ((got = read(file, block.data(), block.size())) > 0) {
            whole.append(block.data(), static_cast<size_t>(got));
        }
    }
    Tally tally;
    pugi::xml_document document;
    // The tree points into whole, which parsing modifies. That string is declared before document
    // and so outlives it, and it must not change until the walk is done.
    const pugi::xml_parse_result result = document.load_buffer_inplace(
        whole.data(), whole.size(), pugi::parse_default, pugi::encoding_utf8);
    tally.wellFormed = static_cast<bool>(result);
    PugixmlWalk(document, tally);
    return tally;
}
#endif

using Parse = Tally (*)(std::string_view, int);

struct Parser {
    const char* name;
    Parse parse;
};

constexpr Parser kParsers[] = {
    {"expat", ParseWithExpat},
#if defined(GLYPHVIEW_HAVE_LIBXML2)
    {"libxml2", ParseWithLibxml2},
#endif
#if defined(GLYPHVIEW_HAVE_PUGIXML)
    {"pugixml", ParseWithPugixml},
#endif
};

// Documents that XML 1.0 calls not well-formed, and two that must cost nothing.
struct Fault {
    const char* name;
    std::string_view document;
};

// The NUL document gives its length, 6 + 1 + 7 = 14, because a plain C string would end after the
// first tag. In the entity bomb, b to f each repeat the previous entity 16 times, so expanding f
// in full would make 16^5 = 1,048,576 copies of a.
const Fault kFaults[] = {
    {"duplicate attribute", "<font><char id=\"1\" id=\"2\"/></font>"},
    {"undefined entity", "<font><info face=\"&nope;\"/></font>"},
    {"< in an attribute value", "<font><info face=\"a<b\"/></font>"},
    {"element after the root", "<font/><font/>"},
    {"text after the root", "<font/>junk"},
    {"bytes that are not UTF-8", "<font><info face=\"\xE9\"/></font>"},
    {"mismatched end tag", "<font><chars></font></chars>"},
    {"unclosed root", "<font><chars>"},
    {"NUL byte", std::string_view("<font>\0</font>", 14)},
    {"entity bomb",
     "<!DOCTYPE font [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
     "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
     "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
     "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
     "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
     "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
     "<font><info face=\"&f;\"/></font>"},
    {"external entity",
     "<!DOCTYPE font [<!ENTITY x SYSTEM \"/etc/hostname\">]><font>&x;<info/></font>"},
};

int ShowFaults() {
    std::printf("%-26s", "document");
    for (const Parser& parser : kParsers) {
        std::printf(" %-9s", parser.name);
    }
    std::printf("\n");
    for (const Fault& fault : kFaults) {
        std::printf("%-26s", fault.name);
        for (const Parser& parser : kParsers) {
            // The -1 selects the in-memory path. Only the verdict is shown, and a refusal does not
            // change the exit status.
            const Tally tally = parser.parse(fault.document, -1);
            std::printf(" %-9s", tally.wellFormed ? "accepted" : "refused");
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
    // With one argument, that argument is the file and expat the parser; with two, the parser's
    // name comes first. Without arguments path is the program's own name, but the argc test in the
    // loop keeps it from being opened.
    const std::string_view name = argc == 3 ? argv[1] : "expat";
    const char* path = argv[argc - 1];
    for (const Parser& parser : kParsers) {
        if (argc >= 2 && argc <= 3 && name == parser.name) {
            const int file = open(path, O_RDONLY | O_CLOEXEC);
            if (file < 0) {
                std::fprintf(stderr, "xml_parse_baseline: cannot open %s\n", path);
                return 1;
            }
            const Tally tally = parser.parse({}, file);
            close(file);
            std::printf("%s: %llu elements, %llu attributes, %llu value bytes, %s\n", parser.name,
                        tally.elements, tally.attributes, tally.valueBytes,
                        tally.wellFormed ? "well-formed" : "not well-formed");
            // Status 1 stands for a malformed document as well as for a file that cannot be
            // opened. A wrong number of arguments, or a parser that was not built in, matches no
            // table entry and ends in the usage text with status 2.
            return tally.wellFormed ? 0 : 1;
        }
    }
    std::fputs("Usage: xml_parse_baseline [expat|libxml2|pugixml] FILE | --faults\n", stderr);
    return 2;
}
