// The entries of the descriptor reader: each picks the reader for the descriptor's form.

#include "Descriptor.h"

#include <cerrno>
#include <string>
#include <string_view>

#include "BinaryReader.h"
#include "DescriptorInput.h"
#include "JsonReader.h"
#include "JsonSlices.h"
#include "ReadingFaults.h"
#include "RecordPlaces.h"
#include "TextReader.h"
#include "TextSlices.h"
#include "XmlReader.h"

namespace {

// A pipe is read in order as it comes; a regular file from its start at any offset, one larger
// than the plan's whole-file limit with its records arrays in slices on threads. The places of
// the records are kept by the reading in order.
DescriptorFault ReadJsonFile(BitmapFont& font, const font_internal::OpenedDescriptor& opened,
                             const TextReadPlan& plan, RecordPlaces* places) {
    if (!opened.regular || places != nullptr) {
        return font_internal::ReadJsonInput(font, font_internal::InputOf(opened), places);
    }
    const font_internal::PositionalInput source{{}, opened.file.value};
    const unsigned threads = font_internal::ReadThreads(plan);
    if (opened.size <= plan.wholeFileLimit || threads < 2) {
        return font_internal::ReadJsonAt(font, source, font_internal::JsonArrayReader{});
    }
    return font_internal::ReadJsonInSlices(font, source, opened.size, plan, threads);
}

// Reads a descriptor in memory by its form's reader, its lines numbered from lineOffset + 1
// (textLineOffset + 1 in the text form, which counts LFs alone).
DescriptorFault ReadBytes(BitmapFont& font, std::string_view bytes, RecordPlaces* places,
                          int64_t lineOffset, int64_t textLineOffset) {
    font_internal::ByteInput input = font_internal::MemoryInput(bytes);
    input.foldedLineEnds = lineOffset;
    switch (DetectDescriptorForm(bytes)) {
        case DescriptorForm::kXml:
            return font_internal::ReadXmlInput(font, input, places);
        case DescriptorForm::kBinary:
            return font_internal::ReadBinaryInput(font, input, places);
        case DescriptorForm::kJson:
            if (places != nullptr || lineOffset != 0) {
                return font_internal::ReadJsonInput(font, input, places);
            }
            return ReadDescriptorJson(font, bytes);
        case DescriptorForm::kText:
            break;
    }
    return font_internal::ReadTextInMemory(font, bytes, font_internal::kLongestLine, textLineOffset,
                                           places);
}

}  // namespace

DescriptorFault ReadDescriptorBytes(BitmapFont& font, std::string_view bytes) {
    return ReadBytes(font, bytes, nullptr, 0, 0);
}

DescriptorFault ReadDescriptorBytesWithPlaces(BitmapFont& font, std::string_view bytes,
                                              RecordPlaces* places, int64_t lineOffset,
                                              int64_t textLineOffset) {
    return ReadBytes(font, bytes, places, lineOffset, textLineOffset);
}

bool ReadDescriptorFile(BitmapFont& font, const std::string& path, DescriptorFault& fault) {
    return ReadDescriptorFile(font, path, fault, TextReadPlan{});
}

namespace {

// Reads the opened text descriptor by the reader that suits it: a pipe as it comes, a small
// file whole, a large one in slices or in order.
bool ReadTextFile(BitmapFont& font, font_internal::OpenedDescriptor& opened,
                  const TextReadPlan& plan, DescriptorFault& fault, RecordPlaces* places) {
    const int file = opened.file.value;
    if (!opened.regular) {
        // A pipe or device cannot be read twice: it is applied as it comes, starting with the
        // bytes that told its form.
        return font_internal::ReadTextStream(font, file, opened.start, plan.lineLimit, fault,
                                             places);
    }
    if (opened.size <= plan.wholeFileLimit) {
        // A file of ordinary size is read whole, in as few reads as it takes, and applied from
        // memory: no read blocks to fill and no second reading of the file.
        const int64_t foldedLineFeeds = opened.start.foldedLineFeeds;
        const std::string bytes = font_internal::ReadWholeFile(opened);
        fault =
            font_internal::ReadTextInMemory(font, bytes, plan.lineLimit, foldedLineFeeds, places);
        if (!fault.broken() && font_internal::EndedBeforeItsSize(opened)) {
            fault = font_internal::FaultOf(DescriptorForm::kText, font_internal::kChangedWhileRead,
                                           font_internal::kWholeFile);
        }
        return true;
    }
    const unsigned threads = font_internal::ReadThreads(plan);
    if (threads >= 2 &&
        font_internal::ReadTextInSlices(font, font_internal::PositionalInput{{}, file}, opened.size,
                                        plan, threads, fault, places)) {
        return true;
    }
    return font_internal::ReadTextFileInOrder(font, file, opened.size, plan.lineLimit, fault,
                                              places);
}

}  // namespace

bool ReadOpenedDescriptor(BitmapFont& font, font_internal::OpenedDescriptor& opened,
                          DescriptorFault& fault, const TextReadPlan& plan, RecordPlaces* places) {
    fault = DescriptorFault{};
    bool readable = true;
    // Every reader stops by itself when memory runs out; this is for what lies between them.
    const bool withinMemory = font_internal::WithinMemory([&] {
        switch (opened.start.form) {
            case DescriptorForm::kXml:
                fault = font_internal::ReadXmlInput(font, font_internal::InputOf(opened), places);
                return;
            case DescriptorForm::kBinary:
                fault =
                    font_internal::ReadBinaryInput(font, font_internal::InputOf(opened), places);
                return;
            case DescriptorForm::kJson:
                fault = ReadJsonFile(font, opened, plan, places);
                return;
            case DescriptorForm::kText:
                break;
        }
        readable = ReadTextFile(font, opened, plan, fault, places);
        if (!readable) {
            fault.systemError = errno;
        }
    });
    if (!withinMemory) {
        fault = font_internal::FaultOf(opened.start.form, font_internal::kOutOfMemory,
                                       font_internal::kWholeFile);
    }
    return readable;
}

bool ReadDescriptorFile(BitmapFont& font, const std::string& path, DescriptorFault& fault,
                        const TextReadPlan& plan) {
    fault = DescriptorFault{};
    font_internal::OpenedDescriptor opened;
    bool opens = true;
    if (!font_internal::WithinMemory(
            [&] { opens = font_internal::OpenDescriptor(path, opened); })) {
        fault = font_internal::FaultOf(opened.start.form, font_internal::kOutOfMemory,
                                       font_internal::kWholeFile);
        return true;
    }
    if (!opens) {
        fault.systemError = opened.error;
        return false;
    }
    return ReadOpenedDescriptor(font, opened, fault, plan, nullptr);
}

bool ReadDescriptorFile(BitmapFont& font, const std::string& path) {
    DescriptorFault fault;
    return ReadDescriptorFile(font, path, fault);
}

std::string DescribeDescriptorFault(const std::string& path, const DescriptorFault& fault) {
    if (fault.position < 0) {
        return path + ": " + fault.reason;
    }
    if (fault.form == DescriptorForm::kBinary) {
        // The byte counted from 1, as the JSON form's columns are.
        return path + ": byte " + std::to_string(fault.position + 1) + ": " + fault.reason;
    }
    if ((fault.form == DescriptorForm::kJson || fault.form == DescriptorForm::kXml) &&
        fault.column > 0) {
        return path + ":" + std::to_string(fault.position) + ":" + std::to_string(fault.column) +
               ": " + fault.reason;
    }
    return path + ":" + std::to_string(fault.position) + ": " + fault.reason;
}
