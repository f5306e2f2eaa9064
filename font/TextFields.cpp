#include "TextFields.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Descriptor.h"

void SplitFields(std::string_view line, char separator, std::vector<std::string>& pieces) {
    font_internal::ForEachPiece(line, separator, [&](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
    });
}

namespace font_internal {

std::string LongLineReason(int64_t limit) {
    constexpr int64_t kMebibyte = int64_t{1} << 20;
    const std::string size = limit > 0 && limit % kMebibyte == 0
                                 ? std::to_string(limit / kMebibyte) + " MiB"
                                 : std::to_string(limit) + " bytes";
    return "line longer than " + size + "; reading stopped";
}

}  // namespace font_internal

int32_t ParseInteger(std::string_view text) {
    return font_internal::ReadInteger(text);
}
