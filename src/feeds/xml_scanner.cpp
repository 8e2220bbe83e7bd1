// SPDX-License-Identifier: GPL-3.0-or-later
// The XML scanner under the feed parsers. It holds the one copy of the
// document and walks it once, front to back. Names are views into that copy;
// only texts and attribute values are built, and each in a single pass that
// normalises white space, replaces references and converts UTF-8 to
// Windows-1252. A construct left open at the end of the text (a tag without
// ">", a comment without "-->") ends the scan there, so every reader's loop
// meets the end of the text.
#include "feeds/xml_scanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/text_encoding.h"
#include "platform/text_conversion.h"
#include "text/byte_words.h"
#include "text/numeric_reference.h"

namespace parlume {

namespace {

// What Windows-1252 lacks becomes the inverted question mark.
constexpr char kMissing = '\xBF';

enum : uint8_t { kSpace = 1, kAmpersand = 2, kHigh = 4 };

constexpr std::array<uint8_t, 256> kClass = [] {
  std::array<uint8_t, 256> table{};
  table['\t'] = table['\n'] = table['\r'] = table[' '] = kSpace;
  table['&'] = kAmpersand;
  for (int c = 0x80; c < 0x100; ++c) table[c] = kHigh;
  return table;
}();

bool IsSpace(char c) { return kClass[static_cast<uint8_t>(c)] & kSpace; }

// "<" opens markup only before a name, "/", "!" or "?"; elsewhere it is text.
bool BeginsMarkup(char c) {
  uint8_t b = static_cast<uint8_t>(c);
  uint8_t lower = b | 0x20;
  return (lower >= 'a' && lower <= 'z') || b == '_' || b == ':' || b == '/' || b == '!' ||
         b == '?' || b >= 0x80;
}

// The first ">" or quote from p, or nullptr: the bytes a walk through a tag
// stops at.
const char* FindTagStop(const char* p, const char* e) {
  for (; e - p >= 16; p += 16) {
    const Bytes16 bytes = Load16(p);
    if (unsigned found = BytesEqual(bytes, '>') | BytesEqual(bytes, '"') | BytesEqual(bytes, '\''))
      return p + std::countr_zero(found);
  }
  for (; p < e; ++p) {
    if (*p == '>' || *p == '"' || *p == '\'') return p;
  }
  return nullptr;
}

const char* Find(const char* p, const char* e, std::string_view what) {
  std::string_view rest(p, e - p);
  size_t at = rest.find(what);
  return at == std::string_view::npos ? nullptr : p + at;
}

// Every decoding below writes at most one byte for each byte it reads (a
// sequence or a reference gives one character), so a text is decoded in place
// into a buffer the size of its source.
char* PutCodePoint(char* out, uint32_t c) {
  // A zero is no character of a text; code points past Unicode are not either.
  int b = (c == 0 || c > 0x10FFFF) ? -1 : korale::UnicodeToCp1252(c);
  *out = b < 0 ? kMissing : static_cast<char>(b);
  return out + 1;
}

// One UTF-8 sequence whose lead byte is at p; advances p past it. A broken
// sequence gives one inverted question mark for its lead byte.
char* PutUtf8Sequence(const char*& p, const char* e, char* out) {
  uint8_t b = static_cast<uint8_t>(*p);
  // Accented Latin letters, most of the non-ASCII in Portuguese text, are
  // the same code in Windows-1252.
  if ((b == 0xC3 || b == 0xC2) && e - p >= 2 && (static_cast<uint8_t>(p[1]) & 0xC0) == 0x80 &&
      (b == 0xC3 || static_cast<uint8_t>(p[1]) >= 0xA0)) {
    *out = static_cast<char>(((b & 0x03) << 6) | (static_cast<uint8_t>(p[1]) & 0x3F));
    p += 2;
    return out + 1;
  }
  int length;
  uint32_t c, smallest;
  if (b >= 0xC2 && b < 0xE0) {
    length = 2, c = b & 0x1F, smallest = 0x80;
  } else if (b >= 0xE0 && b < 0xF0) {
    length = 3, c = b & 0x0F, smallest = 0x800;
  } else if (b >= 0xF0 && b < 0xF5) {
    length = 4, c = b & 0x07, smallest = 0x10000;
  } else {
    ++p;
    *out = kMissing;
    return out + 1;
  }
  if (e - p < length) {
    ++p;
    *out = kMissing;
    return out + 1;
  }
  for (int k = 1; k < length; ++k) {
    uint8_t next = static_cast<uint8_t>(p[k]);
    if ((next & 0xC0) != 0x80) {
      ++p;
      *out = kMissing;
      return out + 1;
    }
    c = (c << 6) | (next & 0x3F);
  }
  p += length;
  return PutCodePoint(out, c < smallest ? 0 : c);
}

// One of the five entities of XML at q (just past its "&"), with its ";":
// its character, and its length in `length`; 0 for anything else.
char XmlEntity(const char* q, const char* e, size_t& length) {
  size_t room = e - q;
  if (room >= 3 && q[1] == 't' && q[2] == ';' && (q[0] == 'l' || q[0] == 'g')) {
    length = 3;
    return q[0] == 'l' ? '<' : '>';
  }
  if (room >= 4 && q[0] == 'a' && q[1] == 'm' && q[2] == 'p' && q[3] == ';') {
    length = 4;
    return '&';
  }
  if (room >= 5 && q[4] == ';') {
    length = 5;
    if (q[0] == 'q' && q[1] == 'u' && q[2] == 'o' && q[3] == 't') return '"';
    if (q[0] == 'a' && q[1] == 'p' && q[2] == 'o' && q[3] == 's') return '\'';
  }
  return 0;
}

// A reference at p (on its "&"); advances p past it. Only the five XML
// entities and numeric references are replaced: anything else stays as
// written, ampersand included, for the HTML reader further on.
char* PutReference(const char*& p, const char* e, char* out) {
  const char* q = p + 1;
  if (q < e && *q == '#') {
    const char* end;
    int character = NumericReference(q + 1, e, end);
    if (character >= 0) {
      p = end;
      *out = static_cast<char>(character);
      return out + 1;
    }
  } else {
    size_t length;
    if (char character = XmlEntity(q, e, length)) {
      p = q + length;
      *out = character;
      return out + 1;
    }
  }
  ++p;
  *out = '&';
  return out + 1;
}

enum class Spaces { Collapse, Blank };

// The bytes among the sixteen at p that need work, bit i for p[i]. Most of
// a feed's text is words with one blank between them, copied sixteen bytes at
// a step. When blanks collapse, a blank is copied only when a character
// follows it, so p[16] is read too. Any control character stops the run; the
// caller copies one that is not white space on its own.
template <uint8_t kSpecial, Spaces kSpaces>
unsigned Stops(const char* p) {
  const Bytes16 bytes = Load16(p);
  // Each test leaves 0xFF (or, for high bytes, the top bit) in the bytes it
  // stops at, so one mask serves them all.
  Bytes16 stop = NoLanes();
  if (kSpecial & kHigh) stop = bytes;
  if (kSpecial & kAmpersand) stop = LanesOr(stop, LanesEqual(bytes, '&'));
  if (kSpecial & kSpace) {
    stop = LanesOr(stop, LanesUpTo(bytes, 0x1F));
    if (kSpaces == Spaces::Collapse) {
      const Bytes16 next = Load16(p + 1);
      Bytes16 next_space = LanesOr(LanesEqual(next, ' '), LanesUpTo(next, 0x1F));
      stop = LanesOr(stop, LanesAnd(LanesEqual(bytes, ' '), next_space));
    }
  }
  return LaneMask(stop);
}

// Decodes the reference or UTF-8 sequence at p, a byte of the kinds `stop`;
// false, with nothing done, for a byte of any other kind.
bool PutInRun(uint8_t stop, const char*& p, const char* e, char*& o) {
  if (stop & kAmpersand) {
    o = PutReference(p, e, o);
    return true;
  }
  if (stop & kHigh) {
    o = PutUtf8Sequence(p, e, o);
    return true;
  }
  return false;
}

// Decodes [p, e) onto the end of `out`. kSpecial says which kinds of byte
// need work: the others are copied as they are.
template <uint8_t kSpecial, Spaces kSpaces>
void DecodeAs(const char* p, const char* e, std::string& out) {
  size_t start = out.size();
  out.resize(start + (e - p));
  char* const first = out.data() + start;
  char* o = first;
  bool gap = false;  // white space seen since the last character delivered
  while (p < e) {
    uint8_t kind = kClass[static_cast<uint8_t>(*p)] & kSpecial;
    if (kind & kSpace) {
      if (kSpaces == Spaces::Collapse) gap = true;
      else *o++ = ' ';
      ++p;
      continue;
    }
    if (gap && o != first) *o++ = ' ';
    gap = false;
    if (PutInRun(kind, p, e, o)) continue;
    // A character that needs no work, then the run after it, single blanks
    // included. Sixteen bytes are stored at each step and the output keeps
    // up with the input, so the store stays inside the buffer. A reference
    // or an accented letter inside the run (several in every line of a
    // Portuguese feed) is decoded where it stands and the run goes on.
    *o++ = *p++;
    for (;;) {
      if (e - p >= 17) {
        unsigned stops = Stops<kSpecial, kSpaces>(p);
        unsigned n = stops ? static_cast<unsigned>(std::countr_zero(stops)) : 16;
        Store16(o, Load16(p));
        o += n;
        p += n;
        if (n == 16) continue;
        if (PutInRun(kClass[static_cast<uint8_t>(*p)] & kSpecial, p, e, o)) continue;
        break;
      }
      if (p >= e) break;
      uint8_t c = static_cast<uint8_t>(*p);
      uint8_t k = kClass[c] & kSpecial;
      if (k == 0 || (c == ' ' && kSpaces == Spaces::Collapse && p + 1 < e &&
                     !(kClass[static_cast<uint8_t>(p[1])] & kSpace))) {
        *o++ = static_cast<char>(c);
        ++p;
        continue;
      }
      break;
    }
  }
  out.resize(o - out.data());
}

// The same with the kinds chosen at run time: the text of an element or an
// attribute value (references, white space, and UTF-8 unless the document
// is in Windows-1252 already), or a CDATA section (UTF-8 alone).
void DecodeText(const char* p, const char* e, bool utf8, Spaces spaces, std::string& out) {
  constexpr uint8_t kAll = kSpace | kAmpersand | kHigh;
  constexpr uint8_t kSingleByte = kSpace | kAmpersand;
  if (spaces == Spaces::Collapse) {
    if (utf8) DecodeAs<kAll, Spaces::Collapse>(p, e, out);
    else DecodeAs<kSingleByte, Spaces::Collapse>(p, e, out);
  } else {
    if (utf8) DecodeAs<kAll, Spaces::Blank>(p, e, out);
    else DecodeAs<kSingleByte, Spaces::Blank>(p, e, out);
  }
}

void DecodeCData(const char* p, const char* e, bool utf8, std::string& out) {
  if (utf8) DecodeAs<kHigh, Spaces::Blank>(p, e, out);
  else out.append(p, e - p);
}

}  // namespace

void XmlScanner::Load(std::string text) {
  document_ = std::move(text);
  Hold(document_);
}

void XmlScanner::LoadView(std::string_view text) {
  document_ = std::string();
  Hold(text);
}

void XmlScanner::Hold(std::string_view text) {
  held_ = text.substr(0, text.find('\0'));
  Start();
}

void XmlScanner::Start() {
  pos_ = held_.data();
  end_ = pos_ + held_.size();
  ended_ = false;
  kind_ = XmlPart::None;
  name_ = {};
  attributes_ = {};
  text_.clear();
  utf8_ = true;
  if (held_.substr(0, 3) == "\xEF\xBB\xBF") pos_ += 3;
  // The declaration's encoding decides the conversion of the whole document.
  std::string_view head(pos_, end_ - pos_);
  if (head.substr(0, 5) == "<?xml" && head.size() > 5 && (IsSpace(head[5]) || head[5] == '?')) {
    if (const char* close = Find(pos_ + 5, end_, "?>")) {
      std::string encoding;
      if (FindAttribute("encoding", std::string_view(pos_ + 5, close - pos_ - 5), encoding)) {
        for (char& ch : encoding) {
          if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
        }
        utf8_ = encoding == "UTF-8";
      }
    }
  }
}

bool XmlScanner::Next() {
  while (pos_ < end_) {
    if (*pos_ == '<' && pos_ + 1 < end_ && BeginsMarkup(pos_[1])) {
      if (ScanMarkup()) return true;
      pos_ = end_;
      break;
    }
    // Between tags there is mostly white space alone, which is no text.
    const char* q = pos_;
    while (q < end_ && IsSpace(*q)) ++q;
    if (q + 1 < end_ && *q == '<' && BeginsMarkup(q[1])) {
      pos_ = q;
      continue;
    }
    // Text runs to the next "<" that opens markup.
    q = pos_ + 1;
    for (;;) {
      q = static_cast<const char*>(std::memchr(q, '<', end_ - q));
      if (!q) {
        q = end_;
        break;
      }
      if (q + 1 < end_ && BeginsMarkup(q[1])) break;
      ++q;
    }
    const char* begin = pos_;
    pos_ = q;
    if (!building_) {
      kind_ = XmlPart::Text;
      return true;
    }
    scratch_.clear();
    DecodeText(begin, q, utf8_, Spaces::Collapse, scratch_);
    if (!scratch_.empty()) {
      text_.swap(scratch_);
      kind_ = XmlPart::Text;
      return true;
    }
  }
  ended_ = true;
  return false;
}

bool XmlScanner::Pass() {
  building_ = false;
  bool moved = Next();
  building_ = true;
  return moved;
}

// Reads the markup at pos_ ("<" and a character that opens markup). False when
// the construct is not closed before the end of the text.
bool XmlScanner::ScanMarkup() {
  const char* p = pos_ + 1;
  if (*p == '/') {
    const char* close = FindByte(p, end_, '>');
    if (!close) return false;
    const char* name_end = p + 1;
    while (name_end < close && !IsSpace(*name_end)) ++name_end;
    name_ = std::string_view(p + 1, name_end - p - 1);
    attributes_ = {};
    kind_ = XmlPart::EndTag;
    pos_ = close + 1;
    return true;
  }
  if (*p == '?') {
    const char* close = Find(p + 1, end_, "?>");
    if (!close) return false;
    const char* name_end = p + 1;
    while (name_end < close && !IsSpace(*name_end)) ++name_end;
    name_ = std::string_view(p + 1, name_end - p - 1);
    attributes_ = std::string_view(name_end, close - name_end);
    kind_ = name_ == "xml" ? XmlPart::XmlDeclaration : XmlPart::ProcessingInstruction;
    pos_ = close + 2;
    return true;
  }
  if (*p == '!') {
    std::string_view rest(p, end_ - p);
    if (rest.substr(0, 3) == "!--") {
      const char* close = Find(p + 3, end_, "-->");
      if (!close) return false;
      kind_ = XmlPart::Comment;
      pos_ = close + 3;
      return true;
    }
    if (rest.substr(0, 8) == "![CDATA[") {
      const char* close = Find(p + 8, end_, "]]>");
      if (!close) return false;
      if (building_) {
        scratch_.clear();
        DecodeCData(p + 8, close, utf8_, scratch_);
        text_.swap(scratch_);
      }
      kind_ = XmlPart::CData;
      pos_ = close + 3;
      return true;
    }
    // A declaration such as <!DOCTYPE root [ ... ]>: its internal subset may
    // hold ">" inside brackets and quotes.
    const char* q = p + 1;
    int depth = 0;
    char quote = 0;
    for (; q < end_; ++q) {
      char c = *q;
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']') {
        if (depth > 0) --depth;
      } else if (c == '>' && depth == 0) {
        break;
      }
    }
    if (q >= end_) return false;
    const char* n = p + 1;
    while (n < q && !IsSpace(*n) && *n != '[') ++n;  // the keyword
    while (n < q && IsSpace(*n)) ++n;
    const char* name_end = n;
    while (name_end < q && !IsSpace(*name_end) && *name_end != '[') ++name_end;
    name_ = std::string_view(n, name_end - n);
    attributes_ = {};
    kind_ = XmlPart::DocumentType;
    pos_ = q + 1;
    return true;
  }
  const char* name_end = p;
  while (name_end < end_ && !IsSpace(*name_end) && *name_end != '/' && *name_end != '>') ++name_end;
  // The tag ends at the first ">" outside a quoted attribute value; a quote
  // opens a value only after "=", so a stray apostrophe cannot swallow the text.
  // Tags are short: one walk finds the ">" and the quotes on the way, and
  // only a quoted value is searched for its end.
  const char* q = name_end;
  for (;; ++q) {
    q = FindTagStop(q, end_);
    if (!q) return false;
    char c = *q;
    if (c == '>') break;
    const char* before = q;
    while (before > name_end && IsSpace(before[-1])) --before;
    if (before > name_end && before[-1] == '=') {
      q = FindByte(q + 1, end_, c);
      if (!q) return false;
    }
  }
  bool empty = q > name_end && q[-1] == '/';
  name_ = std::string_view(p, name_end - p);
  attributes_ = std::string_view(name_end, (empty ? q - 1 : q) - name_end);
  kind_ = empty ? XmlPart::EmptyTag : XmlPart::StartTag;
  pos_ = q + 1;
  return true;
}

size_t XmlScanner::CountAhead(std::string_view what, size_t limit, size_t within) const {
  size_t count = 0;
  if (what.empty() || !pos_) return 0;
  const char* p = pos_;
  const char* const stop = pos_ + std::min(within, Ahead());
  // Sixteen places at a step where the first four bytes match (so every end
  // tag is not a candidate for "</entry"); a match found is not counted again
  // in part.
  if (what.size() >= 4) {
    const char* free_from = p;
    for (; stop - p >= 19 && count < limit; p += 16) {
      unsigned candidates = BytesEqual(Load16(p), what[0]) & BytesEqual(Load16(p + 1), what[1]) &
                            BytesEqual(Load16(p + 2), what[2]) & BytesEqual(Load16(p + 3), what[3]);
      for (; candidates && count < limit; candidates &= candidates - 1) {
        const char* at = p + std::countr_zero(candidates);
        if (at >= free_from && static_cast<size_t>(stop - at) >= what.size() &&
            std::memcmp(at, what.data(), what.size()) == 0) {
          ++count;
          free_from = at + what.size();
        }
      }
    }
    p = std::max(p, free_from);
  }
  for (std::string_view rest(p, p < stop ? stop - p : 0); count < limit;) {
    size_t at = rest.find(what);
    if (at == std::string_view::npos) break;
    ++count;
    rest.remove_prefix(at + what.size());
  }
  return count;
}

bool XmlScanner::ReadAttribute(std::string_view name, std::string& value) const {
  value.clear();
  return FindAttribute(name, attributes_, value);
}

std::string XmlScanner::Attribute(std::string_view name) const {
  std::string value;
  FindAttribute(name, attributes_, value);
  return value;
}

bool XmlScanner::FindAttribute(std::string_view name, std::string_view region,
                               std::string& value) const {
  // Most questions are about an attribute the tag does not have (xml:base).
  if (region.find(name) == std::string_view::npos) return false;
  const char* p = region.data();
  const char* e = p + region.size();
  while (p < e) {
    while (p < e && IsSpace(*p)) ++p;
    if (p >= e) break;
    const char* n = p;
    while (p < e && !IsSpace(*p) && *p != '=') ++p;
    std::string_view attribute(n, p - n);
    while (p < e && IsSpace(*p)) ++p;
    const char* value_begin = p;
    const char* value_end = p;
    if (p < e && *p == '=') {
      ++p;
      while (p < e && IsSpace(*p)) ++p;
      if (p < e && (*p == '"' || *p == '\'')) {
        char quote = *p++;
        value_begin = p;
        p = FindByte(p, e, quote);
        if (!p) p = e;
        value_end = p;
        if (p < e) ++p;
      } else {
        value_begin = p;
        while (p < e && !IsSpace(*p)) ++p;
        value_end = p;
      }
    }
    if (attribute == name) {
      DecodeText(value_begin, value_end, utf8_, Spaces::Blank, value);
      return true;
    }
  }
  return false;
}


}  // namespace parlume
