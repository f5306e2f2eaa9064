/*
 * Ordinary functions over the inline piece splitter and integer reader.
 */
#include "TextFields.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Descriptor.h"

// Appends owned copies, keeping what pieces already holds.
void SplitFields(std::string_view line, char separator, std::vector<std::string>& pieces) {
    font_internal::ForEachPiece(line, separator, [&](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
    });
}

// Text without digits gives 0; "&H1F" gives 31.
int32_t ParseInteger(std::string_view text) {
    return font_internal::ReadInteger(text);
}
