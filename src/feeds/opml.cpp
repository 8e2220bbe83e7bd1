// SPDX-License-Identifier: GPL-3.0-or-later
// OPML reading and writing. Reading goes through the feed scanner, so an
// outline list gets the same decoding (UTF-8 or the declared code page to
// Windows-1252) and the same bounds on hostile documents as a feed. Folders
// nest as deep as a reader likes; a channel belongs to the innermost one.
#include "feeds/opml.h"

#include "feeds/xml_scanner.h"
#include "net/url.h"
#include "platform/profile.h"
#include "platform/text_conversion.h"

namespace parlume {

namespace {

constexpr const char* kTopCategory = "Importados";

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Writers differ in the case of "xmlUrl".
std::string FeedAddress(const XmlScanner& scanner) {
  for (const char* name : {"xmlUrl", "xmlurl", "xmlURL", "XMLURL"}) {
    std::string value = scanner.Attribute(name);
    if (!value.empty()) return value;
  }
  return {};
}

std::string OutlineName(const XmlScanner& scanner) {
  std::string name = scanner.Attribute("text");
  if (name.empty()) name = scanner.Attribute("title");
  return name;
}

OpmlCategory& CategoryNamed(std::vector<OpmlCategory>& categories, const std::string& name) {
  for (OpmlCategory& category : categories) {
    if (SameName(category.name, name)) return category;
  }
  categories.push_back({name, {}});
  return categories.back();
}

void AppendEscaped(std::string& out, std::string_view cp1252) {
  for (char c : korale::Cp1252ToUtf8(cp1252)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

}  // namespace

bool IsOpml(std::string_view document) {
  XmlScanner scanner;
  // The root comes within the first few kilobytes; a changes file has none.
  scanner.Load(std::string(document.substr(0, 65536)));
  while (scanner.Next()) {
    XmlPart kind = scanner.Kind();
    if (kind == XmlPart::StartTag || kind == XmlPart::EmptyTag) return SameName(scanner.Name(), "opml");
    if (kind == XmlPart::Text || kind == XmlPart::CData || kind == XmlPart::EndTag) return false;
  }
  return false;
}

std::vector<OpmlCategory> ReadOpml(std::string document) {
  std::vector<OpmlCategory> categories;
  XmlScanner scanner;
  scanner.Load(std::move(document));
  // The category each open outline gives its children.
  std::vector<std::string> open;
  while (scanner.Next()) {
    XmlPart kind = scanner.Kind();
    if (kind == XmlPart::EndTag) {
      if (SameName(scanner.Name(), "outline") && !open.empty()) open.pop_back();
      continue;
    }
    if ((kind != XmlPart::StartTag && kind != XmlPart::EmptyTag) || !SameName(scanner.Name(), "outline")) continue;
    std::string inherited = open.empty() ? std::string() : open.back();
    std::string name = OutlineName(scanner);
    std::string address = FeedAddress(scanner);
    std::string children = inherited;
    if (!address.empty()) {
      if (name.empty()) name = SplitUrl(address).host;
      CategoryNamed(categories, inherited.empty() ? kTopCategory : inherited).channels.push_back({name, address});
    } else if (!name.empty()) {
      CategoryNamed(categories, name);
      children = name;
    }
    if (kind == XmlPart::StartTag) open.push_back(children);
  }
  return categories;
}

std::string WriteOpml(const std::vector<OpmlCategory>& categories) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<opml version=\"2.0\">\n"
      "  <head>\n    <title>Parlume</title>\n  </head>\n"
      "  <body>\n";
  for (const OpmlCategory& category : categories) {
    out += "    <outline text=\"";
    AppendEscaped(out, category.name);
    out += "\">\n";
    for (const OpmlChannel& channel : category.channels) {
      out += "      <outline type=\"rss\" text=\"";
      AppendEscaped(out, channel.name);
      out += "\" xmlUrl=\"";
      AppendEscaped(out, channel.address);
      out += "\"/>\n";
    }
    out += "    </outline>\n";
  }
  out += "  </body>\n</opml>\n";
  return out;
}

}  // namespace parlume
