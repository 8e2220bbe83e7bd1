// SPDX-License-Identifier: GPL-3.0-or-later
// Reading one element whole, however deep its markup goes: what both feed
// parsers do with an element whose content they take as text, and with one
// they pass over. Also the base address that relative links are read against.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "feeds/feed_model.h"
#include "feeds/xml_scanner.h"

namespace parlume {

// The names of the elements around the one being read, innermost first. Met
// while reading, an end tag of one of them closes it, so the element being
// read was left open: the end of an item or entry is never read as part of
// what it holds.
using Enclosing = std::span<const std::string_view>;

enum class ElementEnd {
  Closed,     // at the element's own end tag
  Enclosing,  // at an end tag of an element around it, which is left current
  TextEnd,    // the text ended first
};

// Entered at the first part inside the element `name` (the part after its
// start tag). Reads on to the element's own end tag, counting nested elements
// of the same name and of the enclosing names, so that their end tags are not
// taken for the one awaited. When `text` is given, the texts and CDATA
// sections inside, at any depth, are appended there, one blank between pieces.
// `any_case` takes an end tag of the name in any capitals as the element's.
ElementEnd ConsumeElement(XmlScanner& scanner, std::string_view name, Enclosing enclosing,
                          std::string* text, bool any_case = false);

// Entered at the start tag of a child element, `known` when a rule of the
// parser reads it. Steps into it, building texts only when `kept` (what no
// field keeps is passed without them). True when the child holds something
// for its rule to read; false when its reading is over, with how it ended in
// `end`: at the end of the text, at its own end tag at once (a child with
// nothing inside leaves its field as it was), or, when unknown, passed whole.
// An unknown child costs a fault line unless it is an extension: its name
// has a namespace prefix, or so has its first child's.
bool EnterChild(XmlScanner& scanner, std::string_view element, bool known, bool kept,
                Enclosing level, ElementEnd& end);

// The current part is the end tag of `name`.
bool IsEndTag(const XmlScanner& scanner, std::string_view name);
// The current part is an end tag of one of the enclosing elements.
bool ClosesEnclosing(const XmlScanner& scanner, Enclosing enclosing);

// The base for the links inside an element: its xml:base read against the
// base around it. A relative xml:base with no base around it gives none.
std::string WithXmlBase(std::string_view base, std::string_view xml_base);
// The same into `out`, keeping its memory: done for every item. `out` must
// not hold `base`.
void SetWithXmlBase(std::string& out, std::string_view base, std::string_view xml_base);

// A link as the browser needs it: read against `base` when it is relative.
std::string ResolveLink(std::string_view base, std::string_view link);
// StoreShort of ResolveLink into an item's field, without a copy of a link
// that needs no base.
void StoreLink(std::string_view& field, std::string_view base, std::string_view link, TextStore& store);

// The type of a record's text fields: a channel's and its image's are its
// own strings, an item's are views into the channel's store.
template <typename Record>
using TextOf = std::conditional_t<std::is_same_v<Record, TItem>, std::string_view, std::string>;

}  // namespace parlume
