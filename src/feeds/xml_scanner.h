// SPDX-License-Identifier: GPL-3.0-or-later
// A pull scanner over an XML document, as the feed parsers read it: one part
// at a time, with its kind, name and text, in Windows-1252.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace parlume {

enum class XmlPart {
  None,  // before the first part
  XmlDeclaration,
  Comment,
  ProcessingInstruction,
  DocumentType,
  StartTag,
  EmptyTag,
  EndTag,
  Text,
  CData,
};

// White space in text is always normalised: trimmed at both ends, each run
// inside made one blank, and text of white space alone not delivered.
class XmlScanner {
 public:
  // Keeps the document up to its first zero byte; pass an rvalue to hand the
  // text over without a copy. Start() must follow.
  void Load(std::string text);
  // The same for a document that the caller keeps while it is read: no copy.
  void LoadView(std::string_view text);
  // Back to the beginning: no current part yet.
  void Start();

  // Goes to the next part; false at the end of the text, and the current part
  // then stays as it was.
  bool Next();
  // The same without building texts: a text or CDATA part leaves Text() as it
  // was. For passing over what no reader keeps (an extension's whole article).
  bool Pass();
  // The last Next() met the end of the text.
  bool Ended() const { return ended_; }

  XmlPart Kind() const { return kind_; }
  // The name of the last tag (or processing instruction or document type), as
  // written in the document; text, CDATA and comments leave it unchanged.
  std::string_view Name() const { return name_; }
  // The text of the last text or CDATA part; tags leave it unchanged.
  const std::string& Text() const { return text_; }
  // Exchanges the text of the last part with `other`, so a reader can take a
  // text over without a copy (and give it back).
  void SwapText(std::string& other) { text_.swap(other); }
  // An attribute of the last tag, by exact name; empty when the tag has none.
  std::string Attribute(std::string_view name) const;
  // The same into `value`, keeping its memory; false when the tag has none.
  bool ReadAttribute(std::string_view name, std::string& value) const;

  // How many times `what` occurs in the text after the current part, at most
  // `limit`, looking no further than `within` bytes: a cheap count for sizing
  // a list before reading it.
  size_t CountAhead(std::string_view what, size_t limit, size_t within = SIZE_MAX) const;
  // The length of the text after the current part.
  size_t Ahead() const { return end_ - pos_; }
  // The length of the text held (up to its first zero byte).
  size_t Size() const { return held_.size(); }

 private:
  bool ScanMarkup();
  bool FindAttribute(std::string_view name, std::string_view region, std::string& value) const;

  void Hold(std::string_view text);

  std::string document_;    // the text, when handed over
  std::string_view held_;   // the text read: document_'s or the caller's
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  bool utf8_ = true;
  bool ended_ = false;
  bool building_ = true;  // texts are built (Next) or only passed (Pass)
  XmlPart kind_ = XmlPart::None;
  std::string_view name_;
  std::string_view attributes_;  // between the last tag's name and its ">"
  std::string text_;
  std::string scratch_;  // the next text is built here, so a text of blanks alone leaves text_ as it was
};

}  // namespace parlume
