// SPDX-License-Identifier: GPL-3.0-or-later
// Numeric character references ("&#233;", "&#xE9;"), read alike by the XML
// scanner and by HTML to text.
#pragma once

namespace parlume {

// The reference whose digits begin at p (after its "&#"): the Windows-1252
// character it gives ("¿" where there is none), with `end` set past its ";";
// -1 when the text there is no numeric reference.
int NumericReference(const char* p, const char* e, const char*& end);

}  // namespace parlume
