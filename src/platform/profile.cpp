// Settings files in the Windows initialization format, read and written by the
// rules of the Windows profile functions: "[section]" lines, "key=value" lines,
// names compared without regard to case, blanks around names and values not part
// of them, first match wins, ";" in the first column starts a comment. A write
// keeps every other line as it was, in order, and replaces the file through a
// temporary file, so a crash never leaves half. A name or value that the file
// could not give back as written (a line end in it, "=" in a key, "]" in a
// section) is refused, so one odd name cannot reshape the rest of the file.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korale {

namespace {

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && FoldCase(a) == FoldCase(b);
}

// One line of the file, classified once.
struct Line {
  std::string text;          // without its line end
  enum { Other, Section, Entry } kind = Other;
  std::string name;          // section or key name, trimmed
  std::string value;         // entry value, trimmed
};

struct Document {
  std::vector<Line> lines;
  std::string eol = "\n";
};

void Classify(Line& line) {
  std::string_view t = Trim(line.text);
  if (!t.empty() && t[0] == '[') {
    size_t close = t.find(']');
    line.kind = Line::Section;
    // A header without its bracket names the rest of the line.
    line.name = std::string(Trim(close == std::string_view::npos ? t.substr(1) : t.substr(1, close - 1)));
    return;
  }
  // Only a ";" in the first column is a comment: a key that begins with ";"
  // is written one column in and stays a key.
  if (t.empty() || line.text[0] == ';') return;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return;
  line.name = std::string(Trim(t.substr(0, eq)));
  if (line.name.empty()) return;
  line.kind = Line::Entry;
  line.value = std::string(Trim(t.substr(eq + 1)));
}

Line MakeLine(std::string text) {
  Line line;
  line.text = std::move(text);
  Classify(line);
  return line;
}

Line EntryLine(std::string_view key, std::string_view value) {
  std::string text = key.substr(0, 1) == ";" ? " " : "";
  text.append(key).append("=").append(value);
  return MakeLine(std::move(text));
}

bool HasLineEnd(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool StorableSection(std::string_view name) { return !HasLineEnd(name) && name.find(']') == std::string_view::npos; }

bool StorableEntry(std::string_view key, std::string_view value) {
  return !key.empty() && key[0] != '[' && key.find('=') == std::string_view::npos && !HasLineEnd(key) &&
         !HasLineEnd(value);
}

Document Load(const std::string& path) {
  Document doc;
  std::optional<std::string> contents = ReadWholeFile(path);
  if (!contents) return doc;
  std::string_view all = *contents;
  if (all.find("\r\n") != std::string_view::npos) doc.eol = "\r\n";
  size_t start = 0;
  while (start < all.size()) {
    size_t nl = all.find('\n', start);
    size_t end = nl == std::string_view::npos ? all.size() : nl;
    std::string_view text = all.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    doc.lines.push_back(MakeLine(std::string(text)));
    start = end + 1;
  }
  return doc;
}

bool Save(const std::string& path, const Document& doc) {
  std::string out;
  for (const Line& line : doc.lines) {
    out += line.text;
    out += doc.eol;
  }
  return WriteFileAtomically(path, out);
}

// Index of the first header of the section, or -1.
int FindSection(const Document& doc, std::string_view section) {
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    if (doc.lines[i].kind == Line::Section && SameName(doc.lines[i].name, section)) return static_cast<int>(i);
  }
  return -1;
}

// One past the last line that belongs to the section starting at `header`.
size_t SectionEnd(const Document& doc, int header) {
  size_t i = header + 1;
  while (i < doc.lines.size() && doc.lines[i].kind != Line::Section) ++i;
  return i;
}

int FindEntry(const Document& doc, int header, std::string_view key) {
  size_t end = SectionEnd(doc, header);
  for (size_t i = header + 1; i < end; ++i) {
    if (doc.lines[i].kind == Line::Entry && SameName(doc.lines[i].name, key)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return buffer.str();
}

bool WriteFileAtomically(const std::string& given, std::string_view contents) {
  // A symbolic link keeps pointing at the file: the file it names is replaced.
  std::string path = given;
  if (char* real = realpath(given.c_str(), nullptr)) {
    path = real;
    free(real);
  }
  size_t slash = path.rfind('/');
  std::string temp = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/.korale-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  struct stat st;
  // Keep the permissions of the file being replaced; a new file gets 0644.
  fchmod(fd, stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == contents.size() && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

std::optional<std::string> ProfileRead(const std::string& path, std::string_view section,
                                       std::string_view key) {
  Document doc = Load(path);
  int header = FindSection(doc, section);
  if (header < 0) return std::nullopt;
  int entry = FindEntry(doc, header, key);
  if (entry < 0) return std::nullopt;
  return doc.lines[entry].value;
}

std::vector<std::string> ProfileKeys(const std::string& path, std::string_view section) {
  std::vector<std::string> keys;
  Document doc = Load(path);
  int header = FindSection(doc, section);
  if (header < 0) return keys;
  size_t end = SectionEnd(doc, header);
  for (size_t i = header + 1; i < end; ++i) {
    if (doc.lines[i].kind != Line::Entry) continue;
    bool seen = false;
    for (const std::string& k : keys) seen = seen || SameName(k, doc.lines[i].name);
    if (!seen) keys.push_back(doc.lines[i].name);
  }
  return keys;
}

std::vector<std::string> ProfileSections(const std::string& path) {
  std::vector<std::string> sections;
  Document doc = Load(path);
  for (const Line& line : doc.lines) {
    if (line.kind != Line::Section) continue;
    bool seen = false;
    for (const std::string& s : sections) seen = seen || SameName(s, line.name);
    if (!seen) sections.push_back(line.name);
  }
  return sections;
}

bool ProfileWrite(const std::string& path, std::string_view section, std::string_view key,
                  std::string_view value) {
  std::string name(Trim(section)), k(Trim(key)), v(Trim(value));
  if (!StorableSection(name) || !StorableEntry(k, v)) return false;
  Document doc = Load(path);
  int header = FindSection(doc, name);
  if (header < 0) {
    if (!doc.lines.empty() && !Trim(doc.lines.back().text).empty()) doc.lines.push_back(MakeLine(""));
    doc.lines.push_back(MakeLine("[" + name + "]"));
    doc.lines.push_back(EntryLine(k, v));
    return Save(path, doc);
  }
  int entry = FindEntry(doc, header, k);
  if (entry >= 0) {
    // The entry keeps its place and the name as the file spells it.
    doc.lines[entry] = EntryLine(doc.lines[entry].name, v);
    return Save(path, doc);
  }
  // Append after the section's last non-blank line.
  size_t at = SectionEnd(doc, header);
  while (at > static_cast<size_t>(header) + 1 && Trim(doc.lines[at - 1].text).empty()) --at;
  doc.lines.insert(doc.lines.begin() + static_cast<long>(at), EntryLine(k, v));
  return Save(path, doc);
}

bool ProfileDeleteKey(const std::string& path, std::string_view section, std::string_view key) {
  Document doc = Load(path);
  int header = FindSection(doc, section);
  if (header < 0) return true;
  int entry = FindEntry(doc, header, key);
  if (entry < 0) return true;
  doc.lines.erase(doc.lines.begin() + entry);
  return Save(path, doc);
}

bool ProfileAddSection(const std::string& path, std::string_view section) {
  if (!StorableSection(Trim(section))) return false;
  Document doc = Load(path);
  if (FindSection(doc, section) >= 0) return true;
  if (!doc.lines.empty() && !Trim(doc.lines.back().text).empty()) doc.lines.push_back(MakeLine(""));
  doc.lines.push_back(MakeLine("[" + std::string(Trim(section)) + "]"));
  return Save(path, doc);
}

}  // namespace korale
