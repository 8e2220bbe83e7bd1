// SPDX-License-Identifier: GPL-3.0-or-later
// The Atom parser: the same lenient walk as the RSS parser, with Atom's
// differences. Links are read from the attributes of "link" elements (empty
// or not), an entry's categories accumulate, comments are never passed over
// silently, and elements with a namespace prefix are passed without being
// reported. Every child element is read whole, so markup inside a text (XHTML
// content) or a nested entry part (its "source") never misleads the walk; an
// element holding XHTML gives its text with the markup removed.
#include "feeds/atom_parser.h"

#include <algorithm>
#include <span>
#include <type_traits>

#include "feeds/feed_elements.h"
#include "feeds/rss_parser.h"
#include "text/html_to_text.h"

namespace parlume {

namespace {

enum class Atom {
  Value,     // the element's text into a short field
  Whole,     // into a long field, whole and as delivered
  Content,   // a short field, and kept whole for an entry without a summary
  Title,     // a short field; a title of type "html" is read as HTML
  Subtitle,  // a long field; of type "html", read as HTML
  Author,    // name<email> into a short field
  Contributor,  // read like an author, stored nowhere
  Accept,    // known, nothing stored, passed over whole
  Link,      // the href attribute, also when written with an end tag
  Category,  // an entry's term attribute, also when written with an end tag
  Entry,
};

template <typename Record>
struct AtomRule {
  std::string_view name;
  Atom action;
  TextOf<Record>& (*field)(Record&) = nullptr;
};

#define FIELD(Record, path) [](Record& r) -> TextOf<Record>& { return r.path; }

constexpr AtomRule<TRss> kFeedRules[] = {
  {"title", Atom::Title, FIELD(TRss, Title)},
  {"subtitle", Atom::Subtitle, FIELD(TRss, Description)},
  {"rights", Atom::Value, FIELD(TRss, Copyright)},
  {"updated", Atom::Value, FIELD(TRss, LastBuildDate)},
  {"category", Atom::Value, FIELD(TRss, Category)},
  {"generator", Atom::Value, FIELD(TRss, Generator)},
  {"id", Atom::Value, FIELD(TRss, Cloud)},
  {"icon", Atom::Value, FIELD(TRss, Image.Link)},
  {"logo", Atom::Value, FIELD(TRss, Image.Url)},
  // The channel details show the feed's author as its managing editor.
  {"author", Atom::Author, FIELD(TRss, ManagingEditor)},
  {"contributor", Atom::Contributor},
  {"link", Atom::Link},
  {"entry", Atom::Entry},
};

constexpr AtomRule<TItem> kEntryRules[] = {
  {"title", Atom::Title, FIELD(TItem, Title)},
  {"summary", Atom::Whole, FIELD(TItem, Description)},  // read as HTML when shown
  {"author", Atom::Author, FIELD(TItem, Author)},
  {"contributor", Atom::Contributor},
  {"id", Atom::Value, FIELD(TItem, Guid)},
  {"published", Atom::Value, FIELD(TItem, PubDate)},
  {"updated", Atom::Value, FIELD(TItem, ModifiedDate)},
  {"content", Atom::Content, FIELD(TItem, Comments)},
  {"rights", Atom::Accept},  // an item has no copyright of its own
  {"source", Atom::Accept},  // the feed the entry came from, with its own title and links
  {"link", Atom::Link},
  {"category", Atom::Category},
};

#undef FIELD

// Each element's own name first, then the names around it.
constexpr std::string_view kFeedLevel[] = {"feed"};
constexpr std::string_view kEntryLevel[] = {"entry", "feed"};

template <typename Record>
const AtomRule<Record>* FindRule(std::span<const AtomRule<Record>> rules, std::string_view name) {
  for (const AtomRule<Record>& rule : rules) {
    if (SameName(rule.name, name)) return &rule;
  }
  return nullptr;
}

// A title read as HTML is heard on one line: its line breaks become blanks.
// Most titles hold no markup, no reference and no blank to drop, which HTML
// to text and the joining would give back unchanged: those come back as they
// are. Any other is built in `line`.
std::string_view TitleFromHtml(std::string_view html, std::string& line) {
  auto needs_work = [&](size_t i) {
    uint8_t c = static_cast<uint8_t>(html[i]);
    if (c > ' ') return c == '<' || c == '>' || c == '&';
    return c < ' ' || i == 0 || i + 1 == html.size() || html[i + 1] == ' ';
  };
  size_t i = 0;
  while (i < html.size() && !needs_work(i)) ++i;
  if (i == html.size()) return html;
  std::string_view text = html;
  if (text.find_first_of("<>&\r\n") != std::string_view::npos) text = HtmlToTextView(html);
  line.clear();
  bool gap = false;
  for (char c : text) {
    if (static_cast<uint8_t>(c) <= 32) {
      gap = !line.empty();
      continue;
    }
    if (gap) line += ' ';
    gap = false;
    line += c;
  }
  return line;
}

// The state of one Atom parse that the element readers share.
struct AtomWalk {
  XmlScanner& scanner;
  TRss& channel;
  std::string feed_base;   // what relative entry links are read against
  std::string entry_base;  // the same, with the current entry's xml:base
  std::string text;        // an element's text, built here
  std::string attribute;   // an attribute's value, read here
  std::string link_base;   // a link's own xml:base read against the entry's
  std::string name, email, author;  // an author's parts, and name<email>
  std::string line;                 // an HTML title made one line; an entry's categories joined
  std::string content;              // the entry's content, whole
};

// Entered at the first part inside "author" (or a contributor, whose name is
// level[0]); returns at its end tag, at an end tag around it, or at the end
// of the text, with name<email> in walk.author, also when either is empty.
ElementEnd ReadAtomAuthor(AtomWalk& walk, Enclosing level) {
  XmlScanner& scanner = walk.scanner;
  std::string& name = walk.name;
  std::string& email = walk.email;
  name.clear();
  email.clear();
  ElementEnd end = ElementEnd::TextEnd;
  for (bool look = true;; look = false) {
    if (!look && !scanner.Next()) break;
    if (IsEndTag(scanner, level[0])) {
      end = ElementEnd::Closed;
      break;
    }
    if (ClosesEnclosing(scanner, level.subspan(1))) {
      end = ElementEnd::Enclosing;
      break;
    }
    if (scanner.Kind() != XmlPart::StartTag) continue;
    std::string_view element = scanner.Name();
    bool wanted = element == "name" || element == "email";
    if (!scanner.Next()) break;
    walk.text.clear();
    ElementEnd inner = ConsumeElement(scanner, element, level, wanted ? &walk.text : nullptr);
    if (wanted && !walk.text.empty()) (element == "name" ? name : email).swap(walk.text);
    if (inner == ElementEnd::TextEnd) break;
    if (inner == ElementEnd::Enclosing) {
      // The part left open: look again at the end tag that closed it.
      if (IsEndTag(scanner, level[0])) {
        end = ElementEnd::Closed;
      } else {
        end = ElementEnd::Enclosing;
      }
      break;
    }
  }
  walk.author.assign(name).append("<").append(email).append(">");
  return end;
}

template <typename Record>
ElementEnd ReadAtomBlock(AtomWalk& walk, Record& record, std::span<const AtomRule<Record>> rules,
                         Enclosing level, bool look_first);

bool IsEmptyItem(const TItem& item) {
  return item.Title.empty() && item.Link.empty() && item.Description.empty() &&
         item.Author.empty() && item.Category.empty() && item.Comments.empty() &&
         item.Guid.empty() && item.PubDate.empty() && item.ModifiedDate.empty();
}

// The entry is read in its place at the end of the list, so its texts are
// never moved. One cut off by the end of the text stays when it holds anything.
// An entry whose article is only in its content has the content, like a
// summary read as HTML when shown, as its description.
ElementEnd ParseAtomEntry(AtomWalk& walk) {
  TItem& item = walk.channel.Items.emplace_back();
  walk.content.clear();
  ElementEnd end = ReadAtomBlock<TItem>(walk, item, kEntryRules, kEntryLevel, true);
  if (item.Description.empty() && !walk.content.empty())
    StoreWhole(item.Description, walk.content, walk.channel.ItemTexts);
  if (end == ElementEnd::TextEnd && IsEmptyItem(item)) walk.channel.Items.pop_back();
  return end;
}

// The attributes of a "link" or "category" element, written empty or not.
template <typename Record>
void ReadAttributes(AtomWalk& walk, Record& record, const AtomRule<Record>& rule) {
  XmlScanner& scanner = walk.scanner;
  if constexpr (std::is_same_v<Record, TRss>) {
    if (rule.action == Atom::Link) {
      std::string href = scanner.Attribute("href");
      StoreShort(scanner.Attribute("rel") == "self" ? record.SelfLink : record.Link, href);
    }
  } else {
    if (rule.action == Atom::Link) {
      // Whatever its rel: the entry's last link counts.
      std::string_view base = walk.entry_base;
      if (scanner.ReadAttribute("xml:base", walk.attribute)) {
        SetWithXmlBase(walk.link_base, walk.entry_base, walk.attribute);
        base = walk.link_base;
      }
      scanner.ReadAttribute("href", walk.attribute);
      StoreLink(record.Link, base, walk.attribute, walk.channel.ItemTexts);
    } else if (rule.action == Atom::Category) {
      // The terms so far and this one, kept anew as one text.
      std::string& categories = walk.line;
      categories.assign(record.Category);
      if (!categories.empty()) categories += "; ";
      scanner.ReadAttribute("term", walk.attribute);
      categories += walk.attribute;
      StoreShort(record.Category, categories, walk.channel.ItemTexts);
    }
  }
}

// Entered at a start tag inside the element named level[0]; reads the child
// whole by its rule and returns how its reading ended.
template <typename Record>
ElementEnd ReadAtomChild(AtomWalk& walk, Record& record, std::span<const AtomRule<Record>> rules,
                         Enclosing level) {
  XmlScanner& scanner = walk.scanner;
  std::string_view element = scanner.Name();
  const AtomRule<Record>* rule = FindRule(rules, element);
  std::string type;
  if (rule) {
    if (rule->action == Atom::Link || rule->action == Atom::Category) {
      ReadAttributes(walk, record, *rule);
    } else if (rule->action == Atom::Title || rule->action == Atom::Subtitle) {
      type = scanner.Attribute("type");
    } else if (rule->action == Atom::Entry) {
      SetWithXmlBase(walk.entry_base, walk.feed_base, scanner.Attribute("xml:base"));
    }
  }
  bool kept = rule && rule->action != Atom::Accept && rule->action != Atom::Link &&
              rule->action != Atom::Category;
  ElementEnd end;
  if (!EnterChild(scanner, element, rule != nullptr, kept, level, end)) return end;
  end = ElementEnd::Closed;
  switch (rule->action) {
    case Atom::Value:
    case Atom::Content:
    case Atom::Whole:
    case Atom::Title:
    case Atom::Subtitle: {
      // XHTML gives its text, markup removed; the parts are joined by blanks.
      walk.text.clear();
      end = ConsumeElement(scanner, element, level, &walk.text);
      TextOf<Record>& field = rule->field(record);
      TextStore& store = walk.channel.ItemTexts;
      if (rule->action == Atom::Value) {
        StoreShort(field, walk.text, store);
      } else if (rule->action == Atom::Content) {
        StoreShort(field, walk.text, store);
        walk.content = walk.text;
      } else if (rule->action == Atom::Title) {
        if (type == "html") {
          StoreShort(field, TitleFromHtml(walk.text, walk.line), store);
        } else {
          StoreShort(field, walk.text, store);
        }
      } else if (rule->action == Atom::Subtitle && type == "html") {
        StoreWhole(field, HtmlToTextView(walk.text), store);
      } else {
        StoreWhole(field, walk.text, store);
      }
      break;
    }
    case Atom::Author:
    case Atom::Contributor: {
      // Read with the names around it, so a part left open inside cannot
      // take the entry's or the feed's end tag.
      std::string_view names[4] = {element};
      size_t count = 1;
      for (std::string_view name : level.first(std::min<size_t>(level.size(), 3))) names[count++] = name;
      end = ReadAtomAuthor(walk, std::span<const std::string_view>(names, count));
      if (rule->action == Atom::Author) {
        StoreShort(rule->field(record), walk.author, walk.channel.ItemTexts);
      }
      break;
    }
    case Atom::Entry:
      if constexpr (std::is_same_v<Record, TRss>) end = ParseAtomEntry(walk);
      break;
    default:
      end = ConsumeElement(scanner, element, level, nullptr);
      break;
  }
  return end;
}

// The passes shared by "feed" and "entry", whose name is level[0]. Returns at
// the element's own end tag, at one around it (the element was left open),
// or at the end of the text.
template <typename Record>
ElementEnd ReadAtomBlock(AtomWalk& walk, Record& record, std::span<const AtomRule<Record>> rules,
                         Enclosing level, bool look_first) {
  XmlScanner& scanner = walk.scanner;
  bool look = look_first;
  for (;;) {
    if (!look && !scanner.Next()) return ElementEnd::TextEnd;
    look = false;
    switch (scanner.Kind()) {
      case XmlPart::EmptyTag:
        if (const AtomRule<Record>* rule = FindRule(rules, scanner.Name())) {
          ReadAttributes(walk, record, *rule);
        }
        break;
      case XmlPart::EndTag:
        if (SameName(scanner.Name(), level[0])) return ElementEnd::Closed;
        if (ClosesEnclosing(scanner, level.subspan(1))) return ElementEnd::Enclosing;
        ReportFeedFault("PLFSTART", scanner.Name());
        break;
      case XmlPart::StartTag: {
        ElementEnd end = ReadAtomChild(walk, record, rules, level);
        if (end == ElementEnd::TextEnd) return end;
        if (end == ElementEnd::Enclosing) {
          ReportFeedFault("PLFEND", scanner.Name());
          look = true;
        }
        break;
      }
      default:
        // Comments included: Atom passes none silently.
        ReportFeedFault("PLFSTART", scanner.Name());
        break;
    }
  }
}

}  // namespace

bool ParseAtomFeed(XmlScanner& scanner, TRss& channel, std::string_view base) {
  ClearChannel(channel);
  FeedFault = false;
  ReserveItems(scanner, channel, "</entry");
  AtomWalk walk{scanner, channel, WithXmlBase(base, scanner.Attribute("xml:base")),
                {}, {}, {}, {}, {}, {}, {}, {}, {}};
  ElementEnd end = ReadAtomBlock<TRss>(walk, channel, kFeedRules, kFeedLevel, false);
  if (end != ElementEnd::Closed) ReportFeedFault("PLFEND", scanner.Name());
  return !FeedFault;
}

}  // namespace parlume
