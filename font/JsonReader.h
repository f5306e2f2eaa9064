#pragma once

// The JSON form's reader, used by nothing outside font/: the document read in order, from a
// pipe, from memory or from a regular file, and the elements of one records array read from a
// place of the file, for the reader in slices (JsonSlices).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "BitmapFont.h"
#include "Descriptor.h"
#include "DescriptorInput.h"
#include "RecordPlaces.h"
#include "RecordStore.h"

namespace font_internal {

// The two arrays of records that the root object holds and that a large file is nearly all of.
enum class JsonRecordKind { kChar, kKerning };

// What the elements of a records array read on their own (a slice) hold, in file order.
struct JsonSliceRecords {
    std::vector<GlyphInfo> glyphs;
    std::vector<KerningPair> kernings;
    int32_t elements = 0;  // The elements read, records or not.
};

// Where reading the elements of a slice stopped.
struct JsonSliceEnd {
    enum class Kind {
        kHandOver,   // At the start of another slice's first element: that slice goes on.
        kArrayEnd,   // At the "]" that ends the array.
        kUncertain,  // At the start of an element the slice could not read on its own.
    };
    Kind kind = Kind::kUncertain;
    int64_t offset = 0;    // The element's start, or the "]".
    size_t nextSlice = 0;  // For kHandOver: the slice whose first element starts at offset.
};

// Called at the "[" of a records array of the root object, with the offset just after it: reads
// the elements from there (in slices), hands their records to the store and returns the offset
// where the reading in order goes on, the "]" or the start of an element that is left to it.
using JsonArrayReader =
    std::function<int64_t(JsonRecordKind kind, int64_t offset, RecordStore& store)>;

// Reads a JSON descriptor from the input in order (a pipe, with the bytes that told its form)
// into the font. A document that is not JSON keeps what was read before the fault. With places,
// the places of the records are kept there.
DescriptorFault ReadJsonInput(BitmapFont& font, const ByteInput& input,
                              RecordPlaces* places = nullptr);

// Reads a JSON descriptor from its start in memory or in an open regular file. readArray, when
// set, reads the records arrays of the root object.
DescriptorFault ReadJsonAt(BitmapFont& font, const PositionalInput& source,
                           const JsonArrayReader& readArray);

// What one thread reads slices with, kept from one slice to the next: the block the slices are
// read into.
struct JsonSliceBuffers {
    std::unique_ptr<char[]> block;
    size_t blockSize = 0;
};

// What the slices of one records array share while they are read side by side.
struct JsonSliceShared {
    // The bytes of records the slices may still keep, taken from as they keep them.
    std::atomic<int64_t> keptBudget = 0;
    // Where the slices that follow each other from the first one end, once that is known: at
    // the "]" or where the reading in order goes on. No slice that starts past it is used.
    std::atomic<int64_t> chainEnd = INT64_MAX;
};

// Reads the elements of a records array from start, which is just after its "[" (atArrayStart)
// or at the first byte of an element, into records, with the thread's buffers. It stops at the "]",
// at the start of an element that is one of starts (the first elements of the slices after
// this one, from starts[nextSlice] on), or before an element it cannot read on its own: one
// that is not JSON, that would take the records past the shared budget, or that holds the other
// kind's keys and none of its own (it lies past the end of the array, most likely); a slice
// that starts past the shared chain's end stops.
JsonSliceEnd ReadJsonSlice(const PositionalInput& source, JsonSliceBuffers& buffers,
                           JsonRecordKind kind, int64_t start, bool atArrayStart,
                           const std::vector<int64_t>& starts, size_t nextSlice,
                           JsonSliceShared& shared, JsonSliceRecords& records);

// Hands the records of a slice to the store in their order, as reading them in order would.
void StoreJsonSlice(RecordStore& store, JsonRecordKind kind, const JsonSliceRecords& records);

}  // namespace font_internal
