// URL handling: a feed address (from the index or from a redirect) split into
// scheme, host, port, request path and fragment, with the path percent-encoded
// so that blanks and accented letters travel as UTF-8 escapes. Addresses are
// neither validated nor normalised beyond these rules.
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
