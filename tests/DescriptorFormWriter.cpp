#include "DescriptorFormWriter.h"

#include <string>

#include "DescriptorWriter.h"

std::string XmlDescriptorOf(const BitmapFont& font) {
    return WriteDescriptor(font, DescriptorForm::kXml).bytes;
}

bool BinaryDescriptorOf(const BitmapFont& font, std::string& bytes) {
    DescriptorWriting writing = WriteDescriptor(font, DescriptorForm::kBinary);
    bytes = std::move(writing.bytes);
    return writing.written;
}
