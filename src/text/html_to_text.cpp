// SPDX-License-Identifier: GPL-3.0-or-later
// HTML to text for descriptions. One pass over the text with a small state:
// inside a tag, inside a script, preformatted. Runs of ordinary characters are
// copied whole; a tag is judged by its text in capitals, at most 255
// characters of it. References are read from the entity table, where rows 31
// on match in any case, and from numbers; an ampersand that begins no
// reference stays as it is ("AT&T").
#include "text/html_to_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/byte_words.h"
#include "text/numeric_reference.h"

namespace parlume {

namespace {

constexpr size_t kTagLimit = 255;
// Past this many characters a tag's text can match no row of the tag table
// (the longest is "/SCRIPT") and only its beginning still counts ("SCRIPT"),
// so the rest of the tag is passed over without being read.
constexpr size_t kTagTextRead = 8;
constexpr size_t kKeptBuffer = 1 << 20;
constexpr std::string_view kLineBreak = "\r\n";

struct EntityRow {
  std::string_view name;         // first letter as usually written, then capitals
  std::string_view replacement;  // Windows-1252
};

constexpr EntityRow kHtmlEntityTable[] = {
  {"aACUTE", "\xE1"}, {"eACUTE", "\xE9"}, {"iACUTE", "\xED"}, {"oACUTE", "\xF3"},
  {"uACUTE", "\xFA"}, {"AACUTE", "\xC1"}, {"EACUTE", "\xC9"}, {"IACUTE", "\xCD"},
  {"OACUTE", "\xD3"}, {"UACUTE", "\xDA"}, {"aCIRC", "\xE2"},  {"eCIRC", "\xEA"},
  {"oCIRC", "\xF4"},  {"ACIRC", "\xC2"},  {"ECIRC", "\xCA"},  {"OCIRC", "\xD4"},
  {"aTILDE", "\xE3"}, {"oTILDE", "\xF5"}, {"ATILDE", "\xC3"}, {"OTILDE", "\xD5"},
  {"aGRAVE", "\xE0"}, {"AGRAVE", "\xC0"}, {"uTREMA", "\xFC"}, {"UTREMA", "\xDC"},
  {"uUML", "\xFC"},   {"UUML", "\xDC"},   {"cCEDIL", "\xE7"}, {"CCEDIL", "\xC7"},
  {"nTILDE", "\xF1"}, {"NTILDE", "\xD1"},
  // From here on a row matches whatever the case of the reference.
  {"QUOT", "\""},  {"APOS", "'"},   {"GT", ">"},     {"LT", "<"},     {"AMP", "&"},
  {"NBSP", " "},   {"ORDF", "a"},   {"ORDM", "o"},   {"COPY", "\xA9"}, {"LAQUO", "\""},
  {"RAQUO", "\""}, {"MIDDOT", "*"}, {"LDQUO", "\""}, {"RDQUO", "\""}, {"MDASH", "-"},
  {"NDASH", "-"},  {"RSQUO", "'"},  {"SHY", " "},    {"HELLIP", "..."},
};
constexpr size_t kCaseSensitiveRows = 30;

struct TagRow {
  std::string_view tag;
  std::string_view output;
};

constexpr TagRow kTagTable[] = {
  {"HR", "\r\n- - - - -"}, {"LI", "\r\n. "},  {"BR", "\r\n"},     {"P", "\r\n\r\n"},
  {"H1", "\r\n"},          {"H2", "\r\n"},    {"H3", "\r\n"},     {"H4", "\r\n"},
  {"H5", "\r\n"},          {"H6", "\r\n"},    {"/H1", "\r\n"},    {"/H2", "\r\n"},
  {"/H3", "\r\n"},         {"/H4", "\r\n"},   {"TABLE", "\r\n"},  {"/TABLE", "\r\n"},
  {"TR", "\r\n"},          {"IMG", " (imagem) "},
};

// Most names differ in length or first letter: check those before the rest.
bool Same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || a[0] == b[0]) && a == b;
}

char Capital(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool IsAlphanumeric(char c) {
  uint8_t lower = static_cast<uint8_t>(c) | 0x20;
  return (lower >= 'a' && lower <= 'z') || (c >= '0' && c <= '9');
}

// The reference at p (its "&"); returns the position after it. A reference is
// a name of letters and digits, or "#" and a decimal or "x" and a hexadecimal
// number, ended by ";". A named one not in the table vanishes; text that is
// no reference keeps its ampersand.
const char* AppendReference(const char* p, const char* e, std::string& out) {
  const char* q = p + 1;
  if (q < e && *q == '#') {
    const char* end;
    int character = NumericReference(q + 1, e, end);
    if (character >= 0) {
      out += static_cast<char>(character);
      return end;
    }
  } else {
    constexpr ptrdiff_t kLongestName = 32;
    const char* name = q;
    while (q < e && q - name <= kLongestName && IsAlphanumeric(*q)) ++q;
    if (q > name && q - name <= kLongestName && q < e && *q == ';') {
      // As written first, then capitals; and all capitals for the rows that
      // match in any case.
      std::array<char, kLongestName> read, capitals;
      size_t length = q - name;
      for (size_t i = 0; i < length; ++i) {
        capitals[i] = Capital(name[i]);
        read[i] = i == 0 ? name[i] : capitals[i];
      }
      std::string_view as_read(read.data(), length), in_capitals(capitals.data(), length);
      for (size_t row = 0; row < std::size(kHtmlEntityTable); ++row) {
        const EntityRow& entity = kHtmlEntityTable[row];
        if (Same(entity.name, row < kCaseSensitiveRows ? as_read : in_capitals)) {
          out += entity.replacement;
          break;
        }
      }
      return q + 1;
    }
  }
  out += '&';
  return p + 1;
}

// The characters that stop a run of plain text.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> table{};
  table['&'] = table['\n'] = table['\r'] = table['<'] = table['>'] = true;
  return table;
}();

// Sixteen bytes at a time: the mask of those that may be special. A control
// character other than line feed and carriage return may be in it too; the
// caller then steps over it one byte at a time.
unsigned MaySpecial(const char* p) {
  Bytes16 bytes = Load16(p);
  // "<" and ">" differ only in bit 1: one comparison finds both.
  return BytesUpTo(bytes, '\r') | BytesEqual(bytes, '&') | BytesEqual(LanesOrByte(bytes, 0x02), '>');
}

// The first "<" or ">" from p, or nullptr.
const char* FindAngle(const char* p, const char* e) {
  for (; e - p >= 16; p += 16) {
    // "<" and ">" differ only in bit 1: one comparison finds both.
    if (unsigned found = BytesEqual(LanesOrByte(Load16(p), 0x02), '>'))
      return p + std::countr_zero(found);
  }
  for (; p < e; ++p) {
    if (*p == '<' || *p == '>') return p;
  }
  return nullptr;
}

struct State {
  std::string out;
  std::array<char, kTagLimit> tag_text;
  size_t tag_length = 0;
  bool in_tag = false;
  bool in_script = false;
  bool preformatted = false;
};

void CloseTag(State& s) {
  s.in_tag = false;
  std::string_view tag(s.tag_text.data(), s.tag_length);
  if (tag.substr(0, 6) == "SCRIPT") {
    s.out += kLineBreak;
    s.in_script = true;
  } else if (tag == "/SCRIPT") {
    s.in_script = false;
  } else if (s.in_script) {
  } else if (tag == "PRE") {
    s.preformatted = true;
  } else if (tag == "/PRE") {
    s.preformatted = false;
  } else {
    for (const TagRow& row : kTagTable) {
      if (Same(row.tag, tag)) {
        s.out += row.output;
        break;
      }
    }
  }
}

}  // namespace

std::string_view HtmlToTextView(std::string_view text) {
  // The text is built in a buffer kept from call to call, so a feed's many
  // descriptions do not each allocate room for their source. A buffer grown
  // by one very long description is not kept for the next, shorter ones.
  thread_local State s;
  if (s.out.capacity() > std::max(kKeptBuffer, text.size())) std::string().swap(s.out);
  s.out.clear();
  s.tag_length = 0;
  s.in_tag = s.in_script = s.preformatted = false;
  s.out.reserve(text.size());
  const char* p = text.data();
  const char* e = p + text.size();
  while (p < e) {
    if (!s.in_tag && !s.in_script) {
      const char* run = p;
      for (;;) {
        while (e - p >= 16) {
          if (unsigned special = MaySpecial(p)) {
            p += std::countr_zero(special);
            break;
          }
          p += 16;
        }
        if (p >= e || kSpecial[static_cast<uint8_t>(*p)]) break;
        ++p;
      }
      s.out.append(run, p - run);
      if (p >= e) break;
    }
    if (s.in_tag ? s.tag_length >= kTagTextRead : s.in_script) {
      // Only the next "<" or ">" matters here.
      const char* stop = FindAngle(p, e);
      if (!stop) break;
      p = stop;
    }
    char c = *p;
    switch (c) {
      case '&':
        if (s.in_tag || s.in_script) ++p;
        else p = AppendReference(p, e, s.out);
        break;
      case '\n':
        ++p;
        if (s.in_tag || s.in_script) break;
        if (s.preformatted) s.out += kLineBreak;
        else s.out += ' ';
        while (p < e && *p == ' ') ++p;
        break;
      case '\r':
        ++p;
        break;
      case '<':
        s.in_tag = true;
        s.tag_length = 0;
        ++p;
        break;
      case '>':
        ++p;
        // A ">" that closes no tag is text, not a second run of the last tag.
        if (s.in_tag) CloseTag(s);
        else if (!s.in_script) s.out += '>';
        break;
      default:
        if (s.in_tag && s.tag_length < kTagLimit) s.tag_text[s.tag_length++] = Capital(c);
        ++p;
        break;
    }
  }
  return s.out;
}

std::string HtmlToText(std::string_view text) {
  // A copy of exactly the text's size: descriptions heavy with markup would
  // otherwise keep their source's size.
  return std::string(HtmlToTextView(text));
}

}  // namespace parlume
