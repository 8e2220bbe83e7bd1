// The Atom parser: the same lenient walk as the RSS parser, with Atom's
// differences. Links are read from the attributes of empty "link" elements,
// an entry's categories accumulate, comments are never passed over, and
// elements with a namespace prefix are stepped past without being reported.
#include "feeds/atom_parser.h"

#include <span>

#include "feeds/rss_parser.h"

namespace parlume {

namespace {

template <typename Record>
struct AtomRule {
  std::string_view name;
  std::string& (*field)(Record&);
  bool whole;  // a long text, stored uncut
};

constexpr AtomRule<TRss> kFeedRules[] = {
  {"title", [](TRss& c) -> std::string& { return c.Title; }, false},
  {"subtitle", [](TRss& c) -> std::string& { return c.Description; }, true},
  {"rights", [](TRss& c) -> std::string& { return c.Copyright; }, false},
  {"updated", [](TRss& c) -> std::string& { return c.LastBuildDate; }, false},
  {"category", [](TRss& c) -> std::string& { return c.Category; }, false},
  {"generator", [](TRss& c) -> std::string& { return c.Generator; }, false},
  {"id", [](TRss& c) -> std::string& { return c.Cloud; }, false},
  {"icon", [](TRss& c) -> std::string& { return c.Image.Link; }, false},
  {"logo", [](TRss& c) -> std::string& { return c.Image.Url; }, false},
};

constexpr AtomRule<TItem> kEntryRules[] = {
  {"title", [](TItem& i) -> std::string& { return i.Title; }, false},
  {"summary", [](TItem& i) -> std::string& { return i.Description; }, true},
  {"id", [](TItem& i) -> std::string& { return i.Guid; }, false},
  {"published", [](TItem& i) -> std::string& { return i.PubDate; }, false},
  {"updated", [](TItem& i) -> std::string& { return i.ModifiedDate; }, false},
  {"content", [](TItem& i) -> std::string& { return i.Comments; }, false},
};

template <typename Record>
const AtomRule<Record>* FindRule(std::span<const AtomRule<Record>> rules, std::string_view name) {
  for (const AtomRule<Record>& rule : rules) {
    if (SameName(rule.name, name)) return &rule;
  }
  return nullptr;
}

template <typename Record>
void Store(const AtomRule<Record>& rule, Record& record, const std::string& value) {
  if (rule.whole) rule.field(record) = value;
  else StoreShort(rule.field(record), value);
}

bool IsEndTag(const XmlScanner& scanner, std::string_view name) {
  return scanner.Kind() == XmlPart::EndTag && SameName(scanner.Name(), name);
}

// Entered at the first part inside "author"; returns at its end tag (or at the
// end of the text) with name<email>, also when either is empty.
std::string ReadAtomAuthor(XmlScanner& scanner) {
  std::string name, email;
  for (bool first = true;; first = false) {
    if (!first && !scanner.Next()) break;
    if (IsEndTag(scanner, "author")) break;
    if (scanner.Kind() == XmlPart::StartTag &&
        (scanner.Name() == "name" || scanner.Name() == "email")) {
      std::string& target = scanner.Name() == "name" ? name : email;
      if (!scanner.Next()) break;
      if (scanner.Kind() == XmlPart::Text) target = scanner.Text();
    }
  }
  return name + "<" + email + ">";
}

// Entered at the first part inside "entry"; true at its end tag, false at the
// end of the text.
bool ReadAtomEntry(XmlScanner& scanner, TItem& item) {
  for (bool first = true;; first = false) {
    if (!first && !scanner.Next()) return false;
    while (scanner.Kind() == XmlPart::EmptyTag) {
      if (scanner.Name() == "category") {
        std::string category = item.Category;
        if (!category.empty()) category += "; ";
        category += scanner.Attribute("term");
        StoreShort(item.Category, category);
      } else if (scanner.Name() == "link") {
        // Whatever its rel: the entry's last link counts.
        StoreShort(item.Link, scanner.Attribute("href"));
      }
      if (!scanner.Next()) return false;
    }
    if (IsEndTag(scanner, "entry")) return true;
    if (scanner.Kind() != XmlPart::StartTag) ReportFeedFault("PLFSTART", scanner.Name());
    std::string_view element = scanner.Name();
    if (!scanner.Next()) return false;
    if (scanner.Kind() == XmlPart::EndTag) continue;
    if (const AtomRule<TItem>* rule = FindRule<TItem>(kEntryRules, element)) {
      Store(*rule, item, scanner.Text());
      scanner.Next();
    } else if (element == "author") {
      StoreShort(item.Author, ReadAtomAuthor(scanner));
    } else if (HasPrefix(scanner.Name())) {
      scanner.Next();
    } else {
      ReportFeedFault("PLTAGINV", element);
      scanner.Next();
    }
    if (scanner.Ended()) return false;
    if (scanner.Kind() != XmlPart::EndTag) ReportFeedFault("PLFEND", scanner.Name());
  }
}

// The item is read in its place at the end of the list, so its texts are
// never moved; an entry left open at the end of the text is taken off again.
void ParseAtomEntry(XmlScanner& scanner, TRss& channel) {
  TItem& item = channel.Items.emplace_back();
  if (!ReadAtomEntry(scanner, item)) channel.Items.pop_back();
}

}  // namespace

bool ParseAtomFeed(XmlScanner& scanner, TRss& channel) {
  ClearChannel(channel);
  FeedFault = false;
  ReserveItems(scanner, channel, "</entry");
  while (scanner.Next()) {
    while (scanner.Kind() == XmlPart::EmptyTag) {
      if (scanner.Name() == "link") {
        std::string href = scanner.Attribute("href");
        StoreShort(scanner.Attribute("rel") == "self" ? channel.SelfLink : channel.Link, href);
      }
      if (!scanner.Next()) break;
    }
    if (scanner.Ended() || IsEndTag(scanner, "feed")) break;
    if (scanner.Kind() != XmlPart::StartTag) ReportFeedFault("PLFSTART", scanner.Name());
    std::string_view element = scanner.Name();
    if (!scanner.Next()) break;
    if (scanner.Kind() == XmlPart::EndTag) continue;
    if (const AtomRule<TRss>* rule = FindRule<TRss>(kFeedRules, element)) {
      Store(*rule, channel, scanner.Text());
      scanner.Next();
    } else if (element == "entry") {
      ParseAtomEntry(scanner, channel);
    } else if (HasPrefix(scanner.Name())) {
      scanner.Next();
    } else {
      ReportFeedFault("PLTAGINV", element);
      scanner.Next();
    }
    if (scanner.Ended()) break;
    if (scanner.Kind() != XmlPart::EndTag) ReportFeedFault("PLFEND", scanner.Name());
  }
  if (scanner.Ended()) ReportFeedFault("PLFEND", scanner.Name());
  return !FeedFault;
}

}  // namespace parlume
