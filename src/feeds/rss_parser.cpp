// SPDX-License-Identifier: GPL-3.0-or-later
// The RSS parser. It walks the scanner's parts with the element tables below
// and never stops early: a part it does not expect costs one fault line on the
// console and the walk goes on from where it stands. Every child element is
// read whole, to its own end tag, whatever markup it holds; an end tag of an
// element around it ends it early, so an item's end tag always ends the item.
// Each loop also ends at the end of the text, which a cut-off document
// reaches before its end tags; that end is reported once, as a missing end tag.
// RSS 1.0 (rdf:RDF) is read by the same walk: its items and image stand
// beside the channel, not inside it, and Dublin Core gives dates and authors.
#include "feeds/rss_parser.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <type_traits>

#include "catalogue/messages.h"
#include "console/console.h"
#include "feeds/feed_elements.h"
#include "text/html_to_text.h"

namespace parlume {

bool FeedFault = false;

namespace {

FaultLineSink faultLineSink = nullptr;

enum class Action {
  Value,        // the element's text into a short field
  Link,         // the item's address: its text, read against the base when relative
  Fallback,     // the element's text into a short field that is still empty
  Number,       // the element's text read as a decimal whole number
  Description,  // every text up to </description>, through HTML to text (an item's when shown)
  Content,      // content:encoded, kept for an item without a description
  Image,        // the channel's image element
  Item,         // one item element
  Skip,         // passed over whole, silently
  Accept,       // known, nothing stored, passed over whole
};

template <typename Record>
struct Rule {
  std::string_view name;
  Action action;
  TextOf<Record> Record::*text = nullptr;
  int32_t Record::*number = nullptr;
};

constexpr Rule<TRss> kChannelRules[] = {
  {"title", Action::Value, &TRss::Title},
  {"link", Action::Value, &TRss::Link},
  {"description", Action::Description, &TRss::Description},
  {"language", Action::Value, &TRss::Language},
  {"copyright", Action::Value, &TRss::Copyright},
  {"managingEditor", Action::Value, &TRss::ManagingEditor},
  {"webMaster", Action::Value, &TRss::WebMaster},
  {"pubDate", Action::Value, &TRss::PubDate},
  {"lastBuildDate", Action::Value, &TRss::LastBuildDate},
  {"category", Action::Value, &TRss::Category},
  {"generator", Action::Value, &TRss::Generator},
  {"docs", Action::Value, &TRss::Docs},
  {"cloud", Action::Value, &TRss::Cloud},
  {"ttl", Action::Number, nullptr, &TRss::Ttl},
  {"image", Action::Image},
  {"rating", Action::Value, &TRss::Rating},
  {"textInput", Action::Value, &TRss::TextInput},
  {"skipHours", Action::Value, &TRss::SkipHours},
  {"skipDays", Action::Value, &TRss::SkipDays},
  {"item", Action::Item},
  // Some channels name their author so; managingEditor, when given, counts.
  {"author", Action::Fallback, &TRss::ManagingEditor},
};

// RSS 1.0 beside the tables above: Dublin Core stands for what RSS 2.0 has
// elements of its own (in RSS 2.0 it stays passed over, as it always was).
constexpr Rule<TRss> kRdfChannelRules[] = {
  {"dc:date", Action::Fallback, &TRss::PubDate},
  {"dc:creator", Action::Fallback, &TRss::ManagingEditor},
  {"dc:language", Action::Fallback, &TRss::Language},
  {"dc:rights", Action::Fallback, &TRss::Copyright},
  // RSS 1.0's table of contents: the addresses of the items that follow.
  {"items", Action::Accept},
};

// The elements of an RSS 1.0 document that stand beside its channel.
constexpr Rule<TRss> kRdfRules[] = {
  {"item", Action::Item},
  {"image", Action::Image},
  {"textinput", Action::Accept},
};

constexpr Rule<TItem> kItemRules[] = {
  {"title", Action::Value, &TItem::Title},
  {"link", Action::Link, &TItem::Link},
  {"description", Action::Description, &TItem::Description},
  {"author", Action::Value, &TItem::Author},
  {"category", Action::Value, &TItem::Category},
  {"comments", Action::Value, &TItem::Comments},
  {"enclosure", Action::Value, &TItem::Enclosure},
  {"guid", Action::Value, &TItem::Guid},
  {"pubDate", Action::Value, &TItem::PubDate},
  {"modifiedDate", Action::Value, &TItem::ModifiedDate},
  {"source", Action::Value, &TItem::Source},
  {"section", Action::Value, &TItem::Section},
  {"content", Action::Accept},
  {"content:encoded", Action::Content},
  // Story parts that some Brazilian news feeds put inside items: passed over whole.
  {"texto_materia", Action::Skip},
  {"editoria", Action::Skip},
  {"autor_materia", Action::Skip},
  {"img_materia", Action::Skip},
};

constexpr Rule<TItem> kRdfItemRules[] = {
  {"dc:date", Action::Fallback, &TItem::PubDate},
  {"dc:creator", Action::Fallback, &TItem::Author},
  {"dc:subject", Action::Fallback, &TItem::Category},
};

constexpr Rule<TRssImage> kImageRules[] = {
  {"url", Action::Value, &TRssImage::Url},
  {"title", Action::Value, &TRssImage::Title},
  {"link", Action::Value, &TRssImage::Link},
  {"width", Action::Number, nullptr, &TRssImage::Width},
  {"height", Action::Number, nullptr, &TRssImage::Height},
  {"description", Action::Description, &TRssImage::Description},
  {"content", Action::Accept},
};

// Each element's own name first, then the names around it.
constexpr std::string_view kChannelLevel[] = {"channel", "rss"};
constexpr std::string_view kItemLevel[] = {"item", "channel", "rss"};
constexpr std::string_view kImageLevel[] = {"image", "channel", "rss"};
constexpr std::string_view kRdfChannelLevel[] = {"channel", "rdf:RDF"};
constexpr std::string_view kRdfLevel[] = {"rdf:RDF"};
constexpr std::string_view kRdfItemLevel[] = {"item", "rdf:RDF"};
constexpr std::string_view kRdfImageLevel[] = {"image", "rdf:RDF"};

template <typename Record>
const Rule<Record>* FindRule(std::span<const Rule<Record>> rules, std::string_view name) {
  for (const Rule<Record>& rule : rules) {
    if (SameName(rule.name, name)) return &rule;
  }
  return nullptr;
}

// A decimal whole number; anything else reads as 0.
int32_t ReadNumber(std::string_view text) {
  while (!text.empty() && static_cast<uint8_t>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<uint8_t>(text.back()) <= 32) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return (error == std::errc() && end == text.data() + text.size()) ? value : 0;
}

// An item's value: line feeds removed, then control characters and blanks at
// both ends. The result is a view into the text or into `buffer`.
std::string_view CleanItemText(std::string_view text, std::string& buffer) {
  if (text.find('\n') != std::string_view::npos) {
    buffer.clear();
    for (char c : text) {
      if (c != '\n') buffer += c;
    }
    text = buffer;
  }
  while (!text.empty() && static_cast<uint8_t>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<uint8_t>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

// The state of one RSS parse that the element readers share.
struct RssWalk {
  XmlScanner& scanner;
  TRss& channel;
  std::string channel_base;  // what relative item links are read against
  std::string item_base;     // the same, with the current item's xml:base
  std::string text;          // an element's text, built here
  std::string cleaned;
  std::string content;       // the item's content:encoded, whole
  bool rdf = false;           // RSS 1.0: its own levels and Dublin Core
};

template <typename Record>
ElementEnd ReadBlock(RssWalk& walk, Record& record, std::span<const Rule<Record>> rules,
                     Enclosing level, bool clean, bool look_first, bool skip_comments);

void ParseRssItem(RssWalk& walk, ElementEnd& end);

// Entered at a start tag inside the element named level[0]; reads the child
// whole by its rule and returns how its reading ended.
template <typename Record>
ElementEnd ReadChild(RssWalk& walk, Record& record, std::span<const Rule<Record>> rules,
                     Enclosing level, bool clean) {
  XmlScanner& scanner = walk.scanner;
  std::string_view element = scanner.Name();
  if (std::is_same_v<Record, TRss> && SameName(element, "item"))
    SetWithXmlBase(walk.item_base, walk.channel_base, scanner.Attribute("xml:base"));
  const Rule<Record>* rule = FindRule(rules, element);
  if (!rule && walk.rdf) {
    if constexpr (std::is_same_v<Record, TRss>) rule = FindRule<TRss>(kRdfChannelRules, element);
    if constexpr (std::is_same_v<Record, TItem>) rule = FindRule<TItem>(kRdfItemRules, element);
  }
  bool kept = rule && rule->action != Action::Skip && rule->action != Action::Accept;
  ElementEnd end;
  if (!EnterChild(scanner, element, rule != nullptr, kept, level, end)) return end;
  end = ElementEnd::Closed;
  switch (rule->action) {
    case Action::Value:
    case Action::Link:
    case Action::Fallback:
    case Action::Number: {
      // An element holding markup gives the text of its markup, and is read
      // whole, so what it holds is never taken for a field of the record.
      walk.text.clear();
      end = ConsumeElement(scanner, element, level, &walk.text);
      std::string_view value = walk.text;
      if (clean) value = CleanItemText(value, walk.cleaned);
      if (rule->action == Action::Number) {
        record.*rule->number = ReadNumber(value);
      } else if (rule->action == Action::Link) {
        if constexpr (std::is_same_v<Record, TItem>) {
          StoreLink(record.*rule->text, walk.item_base, value, walk.channel.ItemTexts);
        }
      } else if (rule->action == Action::Value || (record.*rule->text).empty()) {
        StoreShort(record.*rule->text, value, walk.channel.ItemTexts);
      }
      break;
    }
    case Action::Description: {
      // Built in the walk's buffer, which circulates with the scanner's.
      walk.text.clear();
      end = ConsumeElement(scanner, element, level, &walk.text, true);
      if constexpr (std::is_same_v<Record, TItem>) {
        StoreWhole(record.*rule->text, walk.text, walk.channel.ItemTexts);
        record.DescriptionIsHtml = true;
      } else {
        StoreWhole(record.*rule->text, HtmlToTextView(walk.text), walk.channel.ItemTexts);
      }
      break;
    }
    case Action::Content:
      walk.content.clear();
      end = ConsumeElement(scanner, element, level, &walk.content);
      break;
    case Action::Image:
      if constexpr (std::is_same_v<Record, TRss>) {
        end = ReadBlock<TRssImage>(walk, record.Image, kImageRules,
                                  walk.rdf ? Enclosing(kRdfImageLevel) : Enclosing(kImageLevel),
                                  false, true, false);
      }
      break;
    case Action::Item:
      if constexpr (std::is_same_v<Record, TRss>) ParseRssItem(walk, end);
      break;
    case Action::Skip:
    case Action::Accept:
      end = ConsumeElement(scanner, element, level, nullptr);
      break;
  }
  return end;
}

// The passes shared by "channel", "item" and "image", whose name is level[0]:
// every child element is read whole, and a part that is no element costs a
// fault line and is passed. Returns at the element's own end tag, at one of
// the elements around it (the element was left open), or at the end of the text.
template <typename Record>
ElementEnd ReadBlock(RssWalk& walk, Record& record, std::span<const Rule<Record>> rules,
                     Enclosing level, bool clean, bool look_first, bool skip_comments) {
  XmlScanner& scanner = walk.scanner;
  bool look = look_first;
  for (;;) {
    if (!look && !scanner.Next()) return ElementEnd::TextEnd;
    look = false;
    switch (scanner.Kind()) {
      case XmlPart::EmptyTag:
        // Empty elements (an enclosure with attributes, atom:link) leave nothing.
        break;
      case XmlPart::EndTag:
        if (SameName(scanner.Name(), level[0])) return ElementEnd::Closed;
        if (ClosesEnclosing(scanner, level.subspan(1))) return ElementEnd::Enclosing;
        ReportFeedFault("PLFSTART", scanner.Name());
        break;
      case XmlPart::StartTag: {
        ElementEnd end = ReadChild(walk, record, rules, level, clean);
        if (end == ElementEnd::TextEnd) return end;
        if (end == ElementEnd::Enclosing) {
          // The child was left open; the end tag met is this element's or
          // one around it, and is looked at again.
          ReportFeedFault("PLFEND", scanner.Name());
          look = true;
        }
        break;
      }
      case XmlPart::Comment:
        if (skip_comments) break;
        [[fallthrough]];
      default:
        ReportFeedFault("PLFSTART", scanner.Name());
        break;
    }
  }
}

// Only ever asked of the one item that the end of the text cuts off.
bool IsEmptyItem(const TItem& item) {
  return item.Title.empty() && item.Link.empty() && DescriptionText(item).empty() &&
         item.Author.empty() && item.Category.empty() && item.Comments.empty() &&
         item.Enclosure.empty() && item.Guid.empty() && item.PubDate.empty() &&
         item.ModifiedDate.empty() && item.Source.empty() && item.Section.empty();
}

// The item is read in its place at the end of the list, so its texts are
// never moved. One cut off by the end of the text stays when it holds
// anything: the user hears the fault and may still want what came.
// An item whose article is only in content:encoded has it, read as HTML like
// a description, as its description.
void ParseRssItem(RssWalk& walk, ElementEnd& end) {
  TItem& item = walk.channel.Items.emplace_back();
  walk.content.clear();
  Enclosing level = walk.rdf ? Enclosing(kRdfItemLevel) : Enclosing(kItemLevel);
  end = ReadBlock<TItem>(walk, item, kItemRules, level, true, true, false);
  if (!walk.content.empty()) {
    StoreWhole(item.Description.empty() ? item.Description : item.Content, walk.content, walk.channel.ItemTexts);
    item.DescriptionIsHtml = true;
  }
  if (end == ElementEnd::TextEnd && IsEmptyItem(item)) walk.channel.Items.pop_back();
}

}  // namespace

void ReserveItems(const XmlScanner& scanner, TRss& channel, std::string_view end_tag) {
  // Every item kept ends with this end tag. A long text is counted in its
  // first stretch alone, and the count scaled to the whole with an eighth to
  // spare: a feed's items are much alike, and a list that outgrows the guess
  // moves once, a copy of its views. The guess is bounded by what a small
  // item takes, so a text of bare end tags cannot make it huge.
  constexpr size_t kSmallestItem = 32;
  constexpr size_t kCounted = 1 << 20;
  const size_t ahead = scanner.Ahead();
  const size_t most = scanner.Size() / kSmallestItem;
  size_t items = scanner.CountAhead(end_tag, most, kCounted);
  if (ahead > kCounted) items = std::min(most, items * (ahead / 8) / (kCounted / 8) * 9 / 8 + 1);
  channel.Items.reserve(items);
  // The items' texts are taken from the text: about its size in all.
  ReserveTexts(channel.ItemTexts, scanner.Size());
}

void ReportFeedFault(std::string_view key, std::string_view name) {
  std::string line = MessageText(key);
  line += name;
  if (faultLineSink) faultLineSink(line);
  else korale::WriteLine(line);
  FeedFault = true;
}

void SetFaultLineSink(FaultLineSink sink) { faultLineSink = sink; }

FeedKind DetectFeedKind(XmlScanner& scanner, std::string* root_base) {
  // Declarations, instructions, comments and a document type may stand
  // before the root; entities a document type declares are never expanded.
  auto passed_before_root = [&] {
    switch (scanner.Kind()) {
      case XmlPart::XmlDeclaration:
      case XmlPart::ProcessingInstruction:
      case XmlPart::Comment:
      case XmlPart::DocumentType:
        return true;
      default:
        return false;
    }
  };
  if (!scanner.Next()) return FeedKind::None;
  while (passed_before_root()) {
    if (!scanner.Next()) return FeedKind::None;
  }
  if (scanner.Kind() != XmlPart::StartTag) return FeedKind::None;
  if (scanner.Name() == "feed") return FeedKind::Atom;
  FeedKind kind;
  if (scanner.Name() == "rss") kind = FeedKind::Rss;
  else if (scanner.Name() == "rdf:RDF") kind = FeedKind::Rdf;
  else return FeedKind::None;
  if (root_base) *root_base = scanner.Attribute("xml:base");
  do {
    if (!scanner.Next()) return FeedKind::None;
  } while (scanner.Kind() == XmlPart::Comment);
  bool channel = scanner.Kind() == XmlPart::StartTag && scanner.Name() == "channel";
  return channel ? kind : FeedKind::None;
}

bool ParseRssChannel(XmlScanner& scanner, TRss& channel, std::string_view base) {
  ClearChannel(channel);
  FeedFault = false;
  ReserveItems(scanner, channel, "</item");
  RssWalk walk{scanner, channel, WithXmlBase(base, scanner.Attribute("xml:base")), {}, {}, {}, {}};
  ElementEnd end = ReadBlock<TRss>(walk, channel, kChannelRules, kChannelLevel, false, false, true);
  // A channel left open: at the end of the text, or closed by the end of rss.
  if (end != ElementEnd::Closed) ReportFeedFault("PLFEND", scanner.Name());
  return !FeedFault;
}

bool ParseRdfChannel(XmlScanner& scanner, TRss& channel, std::string_view base) {
  ClearChannel(channel);
  FeedFault = false;
  ReserveItems(scanner, channel, "</item");
  RssWalk walk{scanner, channel, WithXmlBase(base, scanner.Attribute("xml:base")), {}, {}, {}, {}, true};
  ElementEnd end = ReadBlock<TRss>(walk, channel, kChannelRules, kRdfChannelLevel, false, false, true);
  // The items and the image follow the channel, up to the end of rdf:RDF.
  if (end == ElementEnd::Closed)
    end = ReadBlock<TRss>(walk, channel, kRdfRules, kRdfLevel, false, false, true);
  if (end != ElementEnd::Closed) ReportFeedFault("PLFEND", scanner.Name());
  return !FeedFault;
}

}  // namespace parlume
