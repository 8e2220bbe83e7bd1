// SPDX-License-Identifier: GPL-3.0-or-later
// Settings files in the Windows initialization format, read and written by the
// rules of the Windows profile functions: "[section]" lines, "key=value" lines,
// names compared without regard to case, blanks around names and values not part
// of them, first match wins, ";" in the first column starts a comment.
//
// A file is read once into a document of classified lines, changed in memory
// and written once. The bytes may be Windows-1252 or UTF-8 (a Linux editor's),
// with or without a byte-order mark; names compare after decoding. A write keeps
// every other line byte for byte, in order, writes changed lines in the file's
// own encoding, and replaces the file through a temporary file, so a crash never
// leaves half. A file that exists but could not be read is never written: its
// empty document would replace everything it holds. A name or value that the
// file could not give back as written is refused, so one odd name cannot
// reshape the rest of the file.
#include "platform/profile.h"

#include "platform/files.h"
#include "platform/text_conversion.h"

#include <algorithm>
#include <unordered_set>

namespace korale {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

void Classify(ProfileLine& line) {
  line.kind = ProfileLine::Other;
  line.name.clear();
  line.folded.clear();
  line.value.clear();
  std::string_view t = Trim(line.text);
  if (!t.empty() && t[0] == '[') {
    size_t close = t.find(']');
    line.kind = ProfileLine::Section;
    // A header without its bracket names the rest of the line.
    line.name = std::string(Trim(close == std::string_view::npos ? t.substr(1) : t.substr(1, close - 1)));
    line.folded = FoldCase(line.name);
    return;
  }
  // Only a ";" in the first column is a comment: a key that begins with ";"
  // is written one column in and stays a key.
  if (t.empty() || line.text[0] == ';') return;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return;
  line.name = std::string(Trim(t.substr(0, eq)));
  if (line.name.empty()) return;
  line.kind = ProfileLine::Entry;
  line.folded = FoldCase(line.name);
  line.value = std::string(Trim(t.substr(eq + 1)));
}

ProfileLine NewLine(std::string text) {
  ProfileLine line;
  line.text = std::move(text);
  line.changed = true;
  Classify(line);
  return line;
}

ProfileLine EntryLine(std::string_view key, std::string_view value) {
  std::string text = key.substr(0, 1) == ";" ? " " : "";
  text.append(key).append("=").append(value);
  return NewLine(std::move(text));
}

bool HasLineEnd(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string Folded(std::string_view name) { return FoldCase(Trim(name)); }

std::string EntryName(const std::string& folded_section, const std::string& folded_key) {
  return folded_section + "\n" + folded_key;
}

// The first header of each section, and the first entry of each name in the
// block under that header: the lines that the Windows rules find.
void IndexNames(ProfileDocument& doc) {
  doc.sections.clear();
  doc.entries.clear();
  const std::string* section = nullptr;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    const ProfileLine& line = doc.lines[i];
    if (line.kind == ProfileLine::Section) {
      auto [at, first] = doc.sections.emplace(line.folded, i);
      section = first ? &at->first : nullptr;
    } else if (line.kind == ProfileLine::Entry && section) {
      doc.entries.emplace(EntryName(*section, line.folded), ProfileSpot{doc.sections[*section], i, false});
    }
  }
}

// Where the waiting entries go: after the last non-blank line of their
// section, as (line, header) pairs in the order of the file.
std::vector<std::pair<size_t, size_t>> AddedPlaces(const ProfileDocument& doc) {
  std::vector<std::pair<size_t, size_t>> places;
  for (const auto& [header, lines] : doc.added) {
    size_t at = header + 1;
    while (at < doc.lines.size() && doc.lines[at].kind != ProfileLine::Section) ++at;
    while (at > header + 1 && Trim(doc.lines[at - 1].text).empty()) --at;
    places.emplace_back(at, header);
  }
  std::sort(places.begin(), places.end());
  return places;
}

// Puts the waiting entries in their places, in one pass over the document.
void PlaceAdded(ProfileDocument& doc) {
  if (doc.added.empty()) return;
  std::vector<ProfileLine> merged;
  merged.reserve(doc.lines.size() + doc.added.size());
  size_t next = 0;
  for (auto& [at, header] : AddedPlaces(doc)) {
    for (; next < at; ++next) merged.push_back(std::move(doc.lines[next]));
    for (ProfileLine& line : doc.added[header]) merged.push_back(std::move(line));
  }
  for (; next < doc.lines.size(); ++next) merged.push_back(std::move(doc.lines[next]));
  doc.lines = std::move(merged);
  doc.added.clear();
  IndexNames(doc);
}

// The document with every line in place; `copy` holds it when entries wait.
const ProfileDocument& Placed(const ProfileDocument& doc, ProfileDocument& copy) {
  if (doc.added.empty()) return doc;
  copy = doc;
  PlaceAdded(copy);
  return copy;
}

// One past the last line that belongs to the section starting at `header`.
size_t SectionEnd(const ProfileDocument& doc, size_t header) {
  size_t i = header + 1;
  while (i < doc.lines.size() && doc.lines[i].kind != ProfileLine::Section) ++i;
  return i;
}

ProfileLine* FindEntry(ProfileDocument& doc, const std::string& folded_section, const std::string& folded_key) {
  auto found = doc.entries.find(EntryName(folded_section, folded_key));
  if (found == doc.entries.end()) return nullptr;
  const ProfileSpot& spot = found->second;
  return spot.added ? &doc.added[spot.header][spot.line] : &doc.lines[spot.line];
}

void AppendSection(ProfileDocument& doc, std::string_view name) {
  doc.changed = true;
  if (!doc.lines.empty() && !Trim(doc.lines.back().text).empty()) doc.lines.push_back(NewLine(""));
  doc.lines.push_back(NewLine("[" + std::string(name) + "]"));
  doc.sections.emplace(doc.lines.back().folded, doc.lines.size() - 1);
}

}  // namespace

ProfileDocument ProfileLoad(const std::string& path) {
  ProfileDocument doc;
  std::string bytes;
  doc.state = ReadFileBytes(path, bytes);
  if (doc.state != FileState::Read) return doc;
  std::string_view all = bytes;
  doc.encoding = DetectEncoding(all, &doc.byte_order_mark);
  if (doc.byte_order_mark) all.remove_prefix(kByteOrderMark.size());
  if (all.find("\r\n") != std::string_view::npos) doc.eol = "\r\n";
  size_t start = 0;
  while (start < all.size()) {
    size_t nl = all.find('\n', start);
    size_t end = nl == std::string_view::npos ? all.size() : nl;
    std::string_view text = all.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    ProfileLine line;
    line.bytes = std::string(text);
    line.text = doc.encoding == TextEncoding::Utf8 ? Utf8ToCp1252(text) : line.bytes;
    Classify(line);
    doc.lines.push_back(std::move(line));
    start = end + 1;
  }
  IndexNames(doc);
  return doc;
}

bool ProfileSave(const std::string& path, const ProfileDocument& doc) {
  if (doc.state == FileState::Unreadable) return false;
  if (!doc.changed) return true;
  // Replacing goes through the directory, which would let a read-only file be
  // changed; the file's own permission decides.
  if (FileReadOnly(path)) return false;
  std::string out;
  if (doc.byte_order_mark) out += kByteOrderMark;
  auto put = [&](const ProfileLine& line) {
    out += line.changed ? EncodeText(line.text, doc.encoding) : line.bytes;
    out += doc.eol;
  };
  // The waiting entries are written in their places without moving the lines.
  size_t next = 0;
  for (auto& [at, header] : AddedPlaces(doc)) {
    for (; next < at; ++next) put(doc.lines[next]);
    for (const ProfileLine& line : doc.added.at(header)) put(line);
  }
  for (; next < doc.lines.size(); ++next) put(doc.lines[next]);
  return WriteFileAtomically(path, out);
}

bool ProfileSectionStorable(std::string_view section) {
  return !HasLineEnd(section) && section.find(']') == std::string_view::npos;
}

bool ProfileKeyStorable(std::string_view key) {
  key = Trim(key);
  return !key.empty() && key[0] != '[' && key.find('=') == std::string_view::npos && !HasLineEnd(key);
}

std::optional<std::string> ProfileGet(const ProfileDocument& doc, std::string_view section, std::string_view key) {
  auto found = doc.entries.find(EntryName(Folded(section), Folded(key)));
  if (found == doc.entries.end()) return std::nullopt;
  const ProfileSpot& spot = found->second;
  return spot.added ? doc.added.at(spot.header)[spot.line].value : doc.lines[spot.line].value;
}

std::vector<std::pair<std::string, std::string>> ProfileEntries(const ProfileDocument& document,
                                                                std::string_view section) {
  std::vector<std::pair<std::string, std::string>> entries;
  ProfileDocument copy;
  const ProfileDocument& doc = Placed(document, copy);
  auto header = doc.sections.find(Folded(section));
  if (header == doc.sections.end()) return entries;
  std::unordered_set<std::string> seen;
  size_t end = SectionEnd(doc, header->second);
  for (size_t i = header->second + 1; i < end; ++i) {
    const ProfileLine& line = doc.lines[i];
    if (line.kind == ProfileLine::Entry && seen.insert(line.folded).second) entries.emplace_back(line.name, line.value);
  }
  return entries;
}

std::vector<std::string> ProfileSectionNames(const ProfileDocument& doc) {
  std::vector<std::string> sections;
  std::unordered_set<std::string> seen;
  for (const ProfileLine& line : doc.lines) {
    if (line.kind == ProfileLine::Section && seen.insert(line.folded).second) sections.push_back(line.name);
  }
  return sections;
}

bool ProfileSet(ProfileDocument& doc, std::string_view section, std::string_view key, std::string_view value) {
  std::string_view name = Trim(section), k = Trim(key), v = Trim(value);
  if (!ProfileSectionStorable(name) || !ProfileKeyStorable(k) || HasLineEnd(v)) return false;
  std::string folded_section = FoldCase(name), folded_key = FoldCase(k);
  if (ProfileLine* line = FindEntry(doc, folded_section, folded_key)) {
    // The entry keeps its place and the name as the file spells it.
    if (line->value != v) {
      *line = EntryLine(line->name, v);
      doc.changed = true;
    }
    return true;
  }
  if (!doc.sections.count(folded_section)) AppendSection(doc, name);
  size_t header = doc.sections.at(folded_section);
  std::vector<ProfileLine>& added = doc.added[header];
  added.push_back(EntryLine(k, v));
  doc.entries.emplace(EntryName(folded_section, folded_key), ProfileSpot{header, added.size() - 1, true});
  doc.changed = true;
  return true;
}

void ProfileDelete(ProfileDocument& doc, std::string_view section, std::string_view key) {
  PlaceAdded(doc);
  auto found = doc.entries.find(EntryName(Folded(section), Folded(key)));
  if (found == doc.entries.end()) return;
  doc.lines.erase(doc.lines.begin() + static_cast<long>(found->second.line));
  doc.changed = true;
  IndexNames(doc);
}

bool ProfileAddSectionTo(ProfileDocument& doc, std::string_view section) {
  std::string_view name = Trim(section);
  if (!ProfileSectionStorable(name)) return false;
  if (!doc.sections.count(FoldCase(name))) AppendSection(doc, name);
  return true;
}

std::optional<std::string> ProfileRead(const std::string& path, std::string_view section, std::string_view key) {
  return ProfileGet(ProfileLoad(path), section, key);
}

std::vector<std::string> ProfileKeys(const std::string& path, std::string_view section) {
  std::vector<std::string> keys;
  for (auto& entry : ProfileEntries(ProfileLoad(path), section)) keys.push_back(std::move(entry.first));
  return keys;
}

std::vector<std::string> ProfileSections(const std::string& path) { return ProfileSectionNames(ProfileLoad(path)); }

bool ProfileWrite(const std::string& path, std::string_view section, std::string_view key, std::string_view value) {
  ProfileDocument doc = ProfileLoad(path);
  return ProfileSet(doc, section, key, value) && ProfileSave(path, doc);
}

bool ProfileDeleteKey(const std::string& path, std::string_view section, std::string_view key) {
  ProfileDocument doc = ProfileLoad(path);
  ProfileDelete(doc, section, key);
  return ProfileSave(path, doc);
}

bool ProfileAddSection(const std::string& path, std::string_view section) {
  ProfileDocument doc = ProfileLoad(path);
  if (!ProfileAddSectionTo(doc, section)) return false;
  return ProfileSave(path, doc);
}

}  // namespace korale
