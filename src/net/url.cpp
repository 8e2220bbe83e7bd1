// URL handling: a feed address (from the index or from a redirect) split into
// scheme, host, port, request path and fragment, with the path percent-encoded
// so that blanks and accented letters travel as UTF-8 escapes. Addresses are
// neither validated nor normalised beyond these rules.
#include "net/url.h"

#include <cstdint>
#include <vector>

namespace parlume {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendEscape(std::string& out, uint8_t byte) {
  out += '%';
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 15];
}

// The five parts of an address; `has_*` tell an empty part from a missing one.
struct Reference {
  std::string_view scheme, authority, path, query, fragment;
  bool has_authority = false, has_query = false, has_fragment = false;
};

bool IsSchemeCharacter(char c, bool first) {
  uint8_t lower = static_cast<uint8_t>(c) | 0x20;
  if (lower >= 'a' && lower <= 'z') return true;
  return !first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

Reference SplitReference(std::string_view text) {
  Reference r;
  if (size_t hash = text.find('#'); hash != std::string_view::npos) {
    r.fragment = text.substr(hash + 1);
    r.has_fragment = true;
    text = text.substr(0, hash);
  }
  if (size_t mark = text.find('?'); mark != std::string_view::npos) {
    r.query = text.substr(mark + 1);
    r.has_query = true;
    text = text.substr(0, mark);
  }
  size_t colon = text.find(':');
  if (colon != std::string_view::npos && colon > 0 && text.substr(0, colon).find('/') == std::string_view::npos) {
    bool scheme = true;
    for (size_t i = 0; i < colon; ++i) scheme = scheme && IsSchemeCharacter(text[i], i == 0);
    if (scheme) {
      r.scheme = text.substr(0, colon);
      text = text.substr(colon + 1);
    }
  }
  if (text.substr(0, 2) == "//") {
    text = text.substr(2);
    size_t slash = text.find('/');
    r.authority = text.substr(0, slash);
    r.has_authority = true;
    text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
  }
  r.path = text;
  return r;
}

// "." and ".." steps taken out of an absolute path.
std::string RemoveDotSegments(std::string_view path) {
  std::vector<std::string_view> kept;
  bool trailing = false;
  size_t start = path.empty() || path[0] != '/' ? 0 : 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    bool last = end == path.size();
    trailing = false;
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
      trailing = true;
    } else if (segment == ".") {
      trailing = true;
    } else if (!(last && segment.empty())) {
      kept.push_back(segment);
    } else {
      trailing = true;
    }
    start = end + 1;
  }
  std::string out;
  for (std::string_view segment : kept) {
    out += '/';
    out += segment;
  }
  if (trailing || out.empty()) out += '/';
  return out;
}

}  // namespace

std::string ResolveUrl(std::string_view base_text, std::string_view reference_text) {
  Reference base = SplitReference(base_text);
  Reference ref = SplitReference(reference_text);
  if (!ref.scheme.empty()) return std::string(reference_text);
  std::string out(base.scheme);
  if (!out.empty()) out += ':';
  std::string path;
  bool has_query = ref.has_query;
  std::string_view query = ref.query;
  if (ref.has_authority) {
    out += "//";
    out += ref.authority;
    path = ref.path.empty() ? std::string() : RemoveDotSegments(ref.path);
  } else {
    if (base.has_authority) {
      out += "//";
      out += base.authority;
    }
    if (ref.path.empty()) {
      path = base.path.empty() ? std::string("/") : std::string(base.path);
      if (!ref.has_query) has_query = base.has_query, query = base.query;
    } else if (ref.path[0] == '/') {
      path = RemoveDotSegments(ref.path);
    } else {
      std::string_view directory = base.path.substr(0, base.path.rfind('/') + 1);
      std::string merged = directory.empty() ? "/" : std::string(directory);
      merged += ref.path;
      path = RemoveDotSegments(merged);
    }
  }
  out += path;
  if (has_query) {
    out += '?';
    out += query;
  }
  if (ref.has_fragment) {
    out += '#';
    out += ref.fragment;
  }
  return out;
}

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
