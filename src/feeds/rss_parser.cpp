// The RSS parser. It walks the scanner's parts with the element tables below
// and never stops early: a part it does not expect costs one fault line on the
// console and the walk goes on from where it stands. Each loop also ends at
// the end of the text, which a cut-off document reaches before its end tags;
// that end is reported once, as a missing end tag.
#include "feeds/rss_parser.h"

#include <charconv>
#include <span>

#include "catalogue/messages.h"
#include "console/console.h"
#include "text/html_to_text.h"

namespace parlume {

bool FeedFault = false;

namespace {

FaultLineSink faultLineSink = nullptr;

enum class Action {
  Value,        // the element's text into a short field, then one step on
  Number,       // the element's text read as a decimal whole number
  Description,  // every text up to </description>, through HTML to text
  Image,        // the channel's image element
  Item,         // one item element
  Skip,         // passed over whole, silently
  Accept,       // known, nothing stored, one step on
};

template <typename Record>
struct Rule {
  std::string_view name;
  Action action;
  std::string Record::*text = nullptr;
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
};

constexpr Rule<TItem> kItemRules[] = {
  {"title", Action::Value, &TItem::Title},
  {"link", Action::Value, &TItem::Link},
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
  // Story parts that some Brazilian news feeds put inside items: passed over whole.
  {"texto_materia", Action::Skip},
  {"editoria", Action::Skip},
  {"autor_materia", Action::Skip},
  {"img_materia", Action::Skip},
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

template <typename Record>
const Rule<Record>* FindRule(std::span<const Rule<Record>> rules, std::string_view name) {
  for (const Rule<Record>& rule : rules) {
    if (SameName(rule.name, name)) return &rule;
  }
  return nullptr;
}

bool IsEndTag(const XmlScanner& scanner, std::string_view name) {
  return scanner.Kind() == XmlPart::EndTag && SameName(scanner.Name(), name);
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

// Entered at the first part after <description>; returns at its end tag,
// however the tag's name is written in capitals or not.
std::string CollectDescription(XmlScanner& scanner) {
  auto is_end = [&] {
    if (scanner.Kind() != XmlPart::EndTag || scanner.Name().size() != 11) return false;
    constexpr std::string_view kEnd = "DESCRIPTION";
    for (size_t i = 0; i < kEnd.size(); ++i) {
      char c = scanner.Name()[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (c != kEnd[i]) return false;
    }
    return true;
  };
  // Most descriptions are one text or CDATA part: that part is taken over
  // from the scanner rather than copied, and handed back when done, so the
  // scanner's last text stays what it would have been.
  std::string collected;
  bool taken = false;  // the scanner's text is in `collected`
  while (!is_end()) {
    if (scanner.Kind() == XmlPart::Text || scanner.Kind() == XmlPart::CData) {
      if (collected.empty()) {
        scanner.SwapText(collected);
        taken = true;
      } else {
        collected += ' ';
        collected += scanner.Text();
        taken = false;
      }
    }
    if (!scanner.Next()) break;
    if (taken && (scanner.Kind() == XmlPart::Text || scanner.Kind() == XmlPart::CData)) taken = false;
  }
  std::string text = HtmlToText(collected);
  if (taken) scanner.SwapText(collected);
  return text;
}

void SkipElement(XmlScanner& scanner, std::string_view name) {
  do {
    if (!scanner.Next()) return;
  } while (!IsEndTag(scanner, name));
}

// The passes shared by "item" and "image": entered at the first part inside
// the element, returns true at its end tag, false at the end of the text.
template <typename Record>
bool ParseRssBlock(XmlScanner& scanner, Record& record, std::string_view end_name,
                   std::span<const Rule<Record>> rules, bool clean) {
  std::string cleaned;
  for (bool first = true;; first = false) {
    if (!first && !scanner.Next()) return false;
    while (scanner.Kind() == XmlPart::EmptyTag) {
      if (!scanner.Next()) return false;
    }
    if (IsEndTag(scanner, end_name)) return true;
    if (scanner.Kind() != XmlPart::StartTag) ReportFeedFault("PLFSTART", scanner.Name());
    std::string_view element = scanner.Name();
    if (!scanner.Next()) return false;
    if (scanner.Kind() == XmlPart::EndTag) continue;
    if (const Rule<Record>* rule = FindRule(rules, element)) {
      switch (rule->action) {
        case Action::Value:
          if (clean) StoreShort(record.*rule->text, CleanItemText(scanner.Text(), cleaned));
          else StoreShort(record.*rule->text, scanner.Text());
          scanner.Next();
          break;
        case Action::Number:
          record.*rule->number = ReadNumber(scanner.Text());
          scanner.Next();
          break;
        case Action::Description:
          record.*rule->text = CollectDescription(scanner);
          break;
        case Action::Skip:
          SkipElement(scanner, element);
          break;
        default:
          scanner.Next();
          break;
      }
    } else if (HasPrefix(scanner.Name())) {
      SkipElement(scanner, element);
    } else {
      ReportFeedFault("PLTAGINV", element);
      scanner.Next();
    }
    if (scanner.Ended()) return false;
    if (scanner.Kind() != XmlPart::EndTag) ReportFeedFault("PLFEND", scanner.Name());
  }
}

// The item is read in its place at the end of the list, so its texts are
// never moved; one left open at the end of the text is taken off again.
void ParseRssItem(XmlScanner& scanner, TRss& channel) {
  TItem& item = channel.Items.emplace_back();
  if (!ParseRssBlock<TItem>(scanner, item, "item", kItemRules, true)) channel.Items.pop_back();
}

void ParseRssImage(XmlScanner& scanner, TRss& channel) {
  ParseRssBlock<TRssImage>(scanner, channel.Image, "image", kImageRules, false);
}

}  // namespace

void ReserveItems(const XmlScanner& scanner, TRss& channel, std::string_view end_tag) {
  // Every item kept ends with this end tag; the count is a hint and is bounded
  // by what a small item takes, so a text of bare end tags cannot make it huge.
  constexpr size_t kSmallestItem = 32;
  channel.Items.reserve(scanner.CountAhead(end_tag, scanner.Size() / kSmallestItem));
}

void ReportFeedFault(std::string_view key, std::string_view name) {
  std::string line = MessageText(key);
  line += name;
  if (faultLineSink) faultLineSink(line);
  else korale::WriteLine(line);
  FeedFault = true;
}

void SetFaultLineSink(FaultLineSink sink) { faultLineSink = sink; }

FeedKind DetectFeedKind(XmlScanner& scanner) {
  if (!scanner.Next()) return FeedKind::None;
  while (scanner.Kind() == XmlPart::XmlDeclaration ||
         scanner.Kind() == XmlPart::ProcessingInstruction) {
    if (!scanner.Next()) return FeedKind::None;
  }
  if (scanner.Kind() != XmlPart::StartTag) return FeedKind::None;
  if (scanner.Name() == "feed") return FeedKind::Atom;
  if (scanner.Name() != "rss") return FeedKind::None;
  if (!scanner.Next()) return FeedKind::None;
  bool channel = scanner.Kind() == XmlPart::StartTag && scanner.Name() == "channel";
  return channel ? FeedKind::Rss : FeedKind::None;
}

bool ParseRssChannel(XmlScanner& scanner, TRss& channel) {
  ClearChannel(channel);
  FeedFault = false;
  ReserveItems(scanner, channel, "</item");
  while (scanner.Next()) {
    while (scanner.Kind() == XmlPart::Comment && scanner.Next()) {
    }
    // Empty elements at this level (a "cloud" with attributes, atom:link) leave nothing.
    while (scanner.Kind() == XmlPart::EmptyTag && scanner.Next()) {
    }
    if (scanner.Ended() || IsEndTag(scanner, "channel")) break;
    if (scanner.Kind() != XmlPart::StartTag) ReportFeedFault("PLFSTART", scanner.Name());
    std::string_view element = scanner.Name();
    if (!scanner.Next()) break;
    if (scanner.Kind() == XmlPart::EndTag) continue;
    if (const Rule<TRss>* rule = FindRule<TRss>(kChannelRules, element)) {
      switch (rule->action) {
        case Action::Value:
          StoreShort(channel.*rule->text, scanner.Text());
          scanner.Next();
          break;
        case Action::Number:
          channel.*rule->number = ReadNumber(scanner.Text());
          scanner.Next();
          break;
        case Action::Description:
          channel.*rule->text = CollectDescription(scanner);
          break;
        case Action::Image:
          ParseRssImage(scanner, channel);
          break;
        case Action::Item:
          ParseRssItem(scanner, channel);
          break;
        default:
          scanner.Next();
          break;
      }
    } else if (HasPrefix(scanner.Name())) {
      // The test is on the current name: the element's own when it begins
      // with text, its first child's when it begins with a tag.
      SkipElement(scanner, element);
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
