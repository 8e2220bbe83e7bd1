// SPDX-License-Identifier: GPL-3.0-or-later
// Settings files under the Windows profile rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>
#include "platform/text_encoding.h"
#include "platform/files.h"

namespace korale {

// Section and key names compare without regard to case; blanks around names and
// values are not part of them; the first match wins. A missing file reads as
// empty. Writes keep the order of the file and replace it atomically.

// One line of a settings file, classified once.
struct ProfileLine {
  std::string bytes;  // as the file holds it, without its line end
  std::string text;   // the same in Windows-1252
  bool changed = false;
  enum Kind { Other, Section, Entry } kind = Other;
  std::string name;    // section or key name, trimmed
  std::string folded;  // the name as names compare
  std::string value;   // entry value, trimmed
};

// Where an entry stands: a line of the document, or one added to its section
// and not yet placed.
struct ProfileSpot {
  size_t header = 0;
  size_t line = 0;
  bool added = false;
};

// A settings file held in memory: read once, changed, written once.
struct ProfileDocument {
  FileState state = FileState::Missing;
  std::vector<ProfileLine> lines;
  std::string eol = "\n";
  TextEncoding encoding = TextEncoding::Cp1252;
  bool byte_order_mark = false;
  bool changed = false;  // since it was read
  // Kept by the functions below so that a name is found without reading every
  // line: an import of thousands of entries stays linear. Entries added to an
  // existing section wait by its header and take their place in one pass.
  std::unordered_map<std::string, size_t> sections;      // folded name -> first header
  std::unordered_map<std::string, ProfileSpot> entries;  // folded section "\n" folded key
  std::unordered_map<size_t, std::vector<ProfileLine>> added;
};

ProfileDocument ProfileLoad(const std::string& path);
// False, with the file untouched, when the document was not read whole, the
// file is read-only for this user, or the write failed; true without writing
// when nothing changed. Unchanged lines are
// written back byte for byte; changed ones in the encoding the file was read in.
bool ProfileSave(const std::string& path, const ProfileDocument& document);
// Whether the file could give the name back as written: no line end, no "]"
// in a section, no "=" in a key nor "[" at its start, not empty.
bool ProfileSectionStorable(std::string_view section);
bool ProfileKeyStorable(std::string_view key);
std::optional<std::string> ProfileGet(const ProfileDocument& document, std::string_view section,
                                      std::string_view key);
// The entries of a section in file order, each name once.
std::vector<std::pair<std::string, std::string>> ProfileEntries(const ProfileDocument& document,
                                                                std::string_view section);
std::vector<std::string> ProfileSectionNames(const ProfileDocument& document);
// The changes in memory; false when a name or value is not storable.
bool ProfileSet(ProfileDocument& document, std::string_view section, std::string_view key,
                std::string_view value);
void ProfileDelete(ProfileDocument& document, std::string_view section, std::string_view key);
bool ProfileAddSectionTo(ProfileDocument& document, std::string_view section);

std::optional<std::string> ProfileRead(const std::string& path, std::string_view section,
                                       std::string_view key);
std::vector<std::string> ProfileKeys(const std::string& path, std::string_view section);
std::vector<std::string> ProfileSections(const std::string& path);
bool ProfileWrite(const std::string& path, std::string_view section, std::string_view key,
                  std::string_view value);
bool ProfileDeleteKey(const std::string& path, std::string_view section, std::string_view key);
bool ProfileAddSection(const std::string& path, std::string_view section);

}  // namespace korale
