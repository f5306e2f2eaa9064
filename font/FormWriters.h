#pragma once

// The writer of each descriptor form, used by nothing outside font/: each appends the whole
// descriptor to out and notes in the log every value its form cannot hold, writing what the
// form holds instead (WriteDescriptor throws the bytes away when a strict writing has problems).

#include <string>

#include "BitmapFont.h"
#include "WriterCommon.h"

namespace font_internal {

void WriteTextForm(const BitmapFont& font, ProblemLog& log, std::string& out);
void WriteXmlForm(const BitmapFont& font, ProblemLog& log, std::string& out);
void WriteBinaryForm(const BitmapFont& font, ProblemLog& log, std::string& out);
void WriteJsonForm(const BitmapFont& font, ProblemLog& log, std::string& out);

}  // namespace font_internal
