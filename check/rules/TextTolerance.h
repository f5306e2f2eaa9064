#pragma once

// The checks of how a descriptor was read: the fault that stopped its reader, what the text
// form's lenient reader tolerated line by line (a byte-order mark, CR LF, tabs, unknown lines
// and keys, keys given twice, numbers with a fraction or a suffix, a missing space between
// fields, an unclosed quote), and the numbers of XML and JSON descriptors that do not read
// wholly.

#include "check/Checks.h"
#include "check/TextLines.h"

// The fault of the form that stopped the reading, where it is, as an error.
void CheckFault(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics);

// For a text descriptor, every line through the line checks (kTextLineChecks, TextTolerance.cpp).
void CheckTextForm(FontSource& source, const CheckSettings& settings, Diagnostics& diagnostics);

// For an XML or JSON descriptor, the numbers its reader noted as not reading wholly.
void CheckLenientNumbers(FontSource& source, const CheckSettings& settings,
                         Diagnostics& diagnostics);

// The line check of what the text reader tolerates.
void CheckToleratedLine(const TextLine& line, LineFindings& findings);
