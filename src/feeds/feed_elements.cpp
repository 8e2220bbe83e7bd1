// SPDX-License-Identifier: GPL-3.0-or-later
// Whole elements for the feed parsers. An element is read to its own end tag
// by counting: a nested element of the same name opens one more level, and so
// does a nested element named like one of those around it, so only an end tag
// that really closes an enclosing element stops the read early. The counts are
// a few integers, whatever the document, so a hostile nesting costs nothing
// beyond the walk itself.
#include "feeds/feed_elements.h"

#include "feeds/rss_parser.h"
#include "net/url.h"

namespace parlume {

namespace {

// More enclosing names than any parser passes (rss, channel, item, and one).
constexpr size_t kMostEnclosing = 6;

// A base is copied for every item and read for every relative link; one
// longer than any real address is no base, so a hostile one cannot make the
// parse slow. Links are stored cut to 255 characters anyway.
constexpr size_t kLongestBase = 2048;

bool SameNameAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<uint8_t>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<uint8_t>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

// A link is read against the base only when it is relative and both are there.
bool NeedsBase(std::string_view base, std::string_view trimmed) {
  return !base.empty() && base.size() <= kLongestBase && !trimmed.empty() && !HasUrlScheme(trimmed);
}

}  // namespace

ElementEnd ConsumeElement(XmlScanner& scanner, std::string_view name, Enclosing enclosing,
                          std::string* text, bool any_case) {
  auto is_name = [&](std::string_view n) {
    return any_case ? SameNameAnyCase(n, name) : SameName(n, name);
  };
  if (enclosing.size() > kMostEnclosing) enclosing = enclosing.first(kMostEnclosing);
  size_t same = 0;
  size_t around[kMostEnclosing] = {};
  for (bool first = true;; first = false) {
    if (!first && !(text ? scanner.Next() : scanner.Pass())) return ElementEnd::TextEnd;
    switch (scanner.Kind()) {
      case XmlPart::StartTag:
        if (is_name(scanner.Name())) {
          ++same;
        } else {
          for (size_t k = 0; k < enclosing.size(); ++k) {
            if (SameName(scanner.Name(), enclosing[k])) ++around[k];
          }
        }
        break;
      case XmlPart::EndTag:
        if (is_name(scanner.Name())) {
          if (same == 0) return ElementEnd::Closed;
          --same;
          break;
        }
        for (size_t k = 0; k < enclosing.size(); ++k) {
          if (!SameName(scanner.Name(), enclosing[k])) continue;
          if (around[k] == 0) return ElementEnd::Enclosing;
          --around[k];
          break;
        }
        break;
      case XmlPart::Text:
      case XmlPart::CData:
        if (!text) break;
        // The first piece is taken over from the scanner, not copied: most
        // elements hold one text alone.
        if (text->empty()) {
          scanner.SwapText(*text);
        } else if (!scanner.Text().empty()) {
          *text += ' ';
          *text += scanner.Text();
        }
        break;
      default:
        break;
    }
  }
}

bool EnterChild(XmlScanner& scanner, std::string_view element, bool known, bool kept,
                Enclosing level, ElementEnd& end) {
  if (!(kept ? scanner.Next() : scanner.Pass())) {
    end = ElementEnd::TextEnd;
    return false;
  }
  if (IsEndTag(scanner, element)) {
    end = ElementEnd::Closed;
    return false;
  }
  if (known) return true;
  if (!HasPrefix(element) && !HasPrefix(scanner.Name())) ReportFeedFault("PLTAGINV", element);
  end = ConsumeElement(scanner, element, level, nullptr);
  return false;
}

bool IsEndTag(const XmlScanner& scanner, std::string_view name) {
  return scanner.Kind() == XmlPart::EndTag && SameName(scanner.Name(), name);
}

bool ClosesEnclosing(const XmlScanner& scanner, Enclosing enclosing) {
  if (scanner.Kind() != XmlPart::EndTag) return false;
  for (std::string_view name : enclosing) {
    if (SameName(scanner.Name(), name)) return true;
  }
  return false;
}

std::string WithXmlBase(std::string_view base, std::string_view xml_base) {
  xml_base = Trimmed(xml_base);
  if (base.size() > kLongestBase) base = {};
  if (xml_base.empty()) return std::string(base);
  if (xml_base.size() > kLongestBase) return {};
  if (base.empty()) return HasUrlScheme(xml_base) ? std::string(xml_base) : std::string();
  std::string resolved = ResolveUrl(base, xml_base);
  if (resolved.size() > kLongestBase) return {};
  return resolved;
}

void SetWithXmlBase(std::string& out, std::string_view base, std::string_view xml_base) {
  if (!Trimmed(xml_base).empty()) {
    out = WithXmlBase(base, xml_base);
  } else if (base.size() > kLongestBase) {
    out.clear();
  } else {
    out.assign(base);
  }
}

void StoreLink(std::string_view& field, std::string_view base, std::string_view link, TextStore& store) {
  std::string_view trimmed = Trimmed(link);
  if (NeedsBase(base, trimmed)) StoreShort(field, ResolveUrl(base, trimmed), store);
  else StoreShort(field, link, store);
}

std::string ResolveLink(std::string_view base, std::string_view link) {
  std::string_view trimmed = Trimmed(link);
  return NeedsBase(base, trimmed) ? ResolveUrl(base, trimmed) : std::string(link);
}

}  // namespace parlume
