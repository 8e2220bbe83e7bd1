// SPDX-License-Identifier: GPL-3.0-or-later
// URL handling: a feed address (from the index or from a redirect) split into
// scheme, host, port, request path and fragment, with the path percent-encoded
// so that blanks and accented letters travel as UTF-8 escapes. Addresses are
// neither validated nor normalised beyond these rules. Relative references
// (links in a feed, a redirect's Location) are resolved here against the
// address of the document that holds them.
#include "net/url.h"

#include <cstdint>

namespace parlume {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendEscape(std::string& out, uint8_t byte) {
  out += '%';
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 15];
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The five parts of a reference; a part that is absent differs from one that
// is present and empty ("http://h/?" has an empty query).
struct Reference {
  std::string_view scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

size_t SchemeLength(std::string_view text) {
  if (text.empty() || !IsAsciiLetter(text[0])) return 0;
  size_t i = 1;
  while (i < text.size() && (IsAsciiLetter(text[i]) || (text[i] >= '0' && text[i] <= '9') ||
                             text[i] == '+' || text[i] == '-' || text[i] == '.'))
    ++i;
  return i < text.size() && text[i] == ':' ? i : 0;
}

Reference SplitReference(std::string_view text) {
  Reference r;
  if (size_t hash = text.find('#'); hash != std::string_view::npos) {
    r.fragment = text.substr(hash + 1);
    text = text.substr(0, hash);
  }
  if (size_t mark = text.find('?'); mark != std::string_view::npos) {
    r.query = text.substr(mark + 1);
    text = text.substr(0, mark);
  }
  if (size_t length = SchemeLength(text)) {
    r.scheme = text.substr(0, length);
    text.remove_prefix(length + 1);
  }
  if (text.substr(0, 2) == "//") {
    size_t slash = text.find('/', 2);
    r.authority = text.substr(2, slash == std::string_view::npos ? std::string_view::npos : slash - 2);
    text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
  }
  r.path = text;
  return r;
}

// "." and ".." steps taken out of a path; ".." never climbs above the root.
std::string RemoveDotSegments(std::string_view in) {
  std::string out;
  while (!in.empty()) {
    if (in.substr(0, 3) == "../") {
      in.remove_prefix(3);
    } else if (in.substr(0, 2) == "./") {
      in.remove_prefix(2);
    } else if (in.substr(0, 3) == "/./") {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.substr(0, 4) == "/../" || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      size_t last = out.rfind('/');
      out.erase(last == std::string::npos ? 0 : last);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      size_t next = in.find('/', 1);
      if (next == std::string_view::npos) next = in.size();
      out.append(in.substr(0, next));
      in.remove_prefix(next);
    }
  }
  return out;
}

}  // namespace

std::optional<int> ParseInteger(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int>(value);
}

std::string EncodeUrlPath(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    uint8_t byte = static_cast<uint8_t>(c);
    if (byte == 0x20) {
      out += "%20";
    } else if (byte >= 0xC0) {
      out += "%C3";
      AppendEscape(out, byte - 0x40);
    } else if (byte >= 0xA0) {
      out += "%C2";
      AppendEscape(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

bool HasUrlScheme(std::string_view text) { return SchemeLength(text) > 0; }

std::string ResolveUrl(std::string_view base_text, std::string_view reference) {
  Reference ref = SplitReference(reference);
  if (base_text.empty() || !ref.scheme.empty()) return std::string(reference);
  // The HTTP client reads an address without "scheme://" as HTTP.
  std::string held;
  size_t sep = base_text.find("://");
  if (sep == std::string_view::npos || sep >= 9) {
    held = "http://";
    held += base_text;
    base_text = held;
  }
  Reference base = SplitReference(base_text);

  std::optional<std::string_view> authority = base.authority;
  std::string path;
  std::optional<std::string_view> query = base.query;
  if (ref.authority) {
    authority = ref.authority;
    path = RemoveDotSegments(ref.path);
    query = ref.query;
  } else if (ref.path.empty()) {
    path = base.path;
    if (ref.query) query = ref.query;
  } else {
    if (ref.path[0] == '/') {
      path = RemoveDotSegments(ref.path);
    } else {
      std::string merged;
      if (base.authority && base.path.empty()) {
        merged = "/";
      } else {
        size_t slash = base.path.rfind('/');
        if (slash != std::string_view::npos) merged = base.path.substr(0, slash + 1);
      }
      merged += ref.path;
      path = RemoveDotSegments(merged);
    }
    query = ref.query;
  }

  std::string out(base.scheme);
  out += ':';
  if (authority) {
    out += "//";
    out += *authority;
  }
  out += path;
  if (query) {
    out += '?';
    out += *query;
  }
  if (ref.fragment) {
    out += '#';
    out += *ref.fragment;
  }
  return out;
}

UrlParts SplitUrl(const std::string& address) {
  UrlParts parts;
  std::string rest = address;

  if (size_t hash = rest.find('#'); hash != std::string::npos) {
    parts.fragment = rest.substr(hash + 1);
    rest.erase(hash);
  }

  // A scheme name has at most eight characters; a later "://" belongs to the
  // rest of the address.
  if (size_t sep = rest.find("://"); sep != std::string::npos && sep < 9) {
    parts.scheme = rest.substr(0, sep);
    for (char& c : parts.scheme) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    rest.erase(0, sep + 3);
  }

  // A query right after the host starts a path.
  if (rest.find('/') == std::string::npos) {
    size_t mark = rest.find('?');
    if (mark == std::string::npos) mark = rest.find(';');
    if (mark != std::string::npos) rest.insert(mark, 1, '/');
  }

  std::string host_part = rest;
  if (size_t slash = rest.find('/'); slash != std::string::npos) {
    host_part = rest.substr(0, slash);
    parts.path = rest.substr(slash);
  }

  parts.port = parts.scheme == "HTTPS" ? 443 : 80;
  parts.host = host_part;
  if (size_t colon = host_part.find(':'); colon != std::string::npos) {
    parts.host = host_part.substr(0, colon);
    parts.port = ParseInteger(std::string_view(host_part).substr(colon + 1)).value_or(80);
  }

  if (!host_part.empty() && parts.path.empty()) parts.path.push_back('/');
  parts.path = EncodeUrlPath(parts.path);
  return parts;
}

}  // namespace parlume
