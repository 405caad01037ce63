/*
 * Reads tag and character-entity lists written by a user, keeps them in binary swap files, and
 * stores the lists that tools hand to each other. ReadFromUserSpecifiedFile decodes a file,
 * SplitIntoItems cuts it into items, and the ParseUserFileItem of the list class turns an item
 * into a record. The counts of quotes, bad lines and messages shown are members shared by these
 * steps, reset at the start of each read. Swap files hold a count, a version and records;
 * inter-tool files hold preliminaries, a count and items. Both kinds are built whole in memory and
 * then written atomically.
 */
#include "framework/my_TagSwapLists.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>

#include "platform/vx_paths.h"
#include "platform/vx_stream.h"
#include "platform/vx_streamforms.h"
#include "platform/vx_strings.h"

namespace vx {

// An empty result means there is no private folder. The TempFilename methods pass the empty name
// on, so that saving throws and loading returns false instead of using some other folder.
std::string my_temp_path() {
  std::string p = PrivateTempFolder();
  if (p.empty()) return p;
  if (p.back() != '/') p.push_back('/');
  return p;
}

namespace {

std::string u8(const std::u16string& s) { return Utf16ToUtf8(s); }
std::u16string u16(const std::string& s) { return Utf8ToUtf16(s); }

char16_t ascii_upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

std::u16string upper_ascii(std::u16string s) {
  for (auto& c : s) c = ascii_upper(c);
  return s;
}

// Position of needle in hay from `from` on, ignoring ASCII case; npos when absent.
std::size_t ifind(const std::u16string& hay, const std::u16string& needle, std::size_t from = 0) {
  // An empty needle counts as absent rather than as found at `from`.
  if (needle.empty() || hay.size() < needle.size()) return std::u16string::npos;
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && ascii_upper(hay[i + k]) == ascii_upper(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::u16string::npos;
}

bool is_blank16(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string trim16(const std::u16string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && is_blank16(s[a])) ++a;
  while (b > a && is_blank16(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Red sits in the lowest byte: orange, 255, 165, 0, gives 0x00A5FF.
constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | (g << 8) | (b << 16); }

struct WebColour {
  const char16_t* name;
  std::uint32_t value;
};

// Web colours by their names in upper case, without blanks.
constexpr WebColour kWebColours[] = {
    {u"BLACK", rgb(0, 0, 0)},
    {u"WHITE", rgb(255, 255, 255)},
    {u"RED", rgb(255, 0, 0)},
    {u"LIME", rgb(0, 255, 0)},
    {u"GREEN", rgb(0, 128, 0)},
    {u"BLUE", rgb(0, 0, 255)},
    {u"YELLOW", rgb(255, 255, 0)},
    {u"CYAN", rgb(0, 255, 255)},
    {u"AQUA", rgb(0, 255, 255)},
    {u"MAGENTA", rgb(255, 0, 255)},
    {u"FUCHSIA", rgb(255, 0, 255)},
    {u"SILVER", rgb(192, 192, 192)},
    {u"GRAY", rgb(128, 128, 128)},
    {u"DARKGRAY", rgb(169, 169, 169)},
    {u"MEDIUMGRAY", rgb(160, 160, 164)},
    {u"LIGHTGRAY", rgb(211, 211, 211)},
    {u"MAROON", rgb(128, 0, 0)},
    {u"OLIVE", rgb(128, 128, 0)},
    {u"NAVY", rgb(0, 0, 128)},
    {u"PURPLE", rgb(128, 0, 128)},
    {u"TEAL", rgb(0, 128, 128)},
    {u"ORANGE", rgb(255, 165, 0)},
    {u"PINK", rgb(255, 192, 203)},
    {u"BROWN", rgb(165, 42, 42)},
    {u"GOLD", rgb(255, 215, 0)},
    {u"IVORY", rgb(255, 255, 240)},
    {u"LIGHTBLUE", rgb(173, 216, 230)},
    {u"SKYBLUE", rgb(135, 206, 235)},
    {u"DARKSEAGREEN", rgb(143, 188, 143)},
    {u"ORCHID", rgb(218, 112, 214)},
    {u"VIOLET", rgb(238, 130, 238)},
    {u"INDIGO", rgb(75, 0, 130)},
    {u"BEIGE", rgb(245, 245, 220)},
    {u"KHAKI", rgb(240, 230, 140)},
    {u"CORAL", rgb(255, 127, 80)},
    {u"SALMON", rgb(250, 128, 114)},
    {u"TURQUOISE", rgb(64, 224, 208)},
    {u"DARKBLUE", rgb(0, 0, 139)},
    {u"DARKGREEN", rgb(0, 100, 0)},
    {u"DARKRED", rgb(139, 0, 0)},
    {u"LIGHTGREEN", rgb(144, 238, 144)},
    {u"LIGHTYELLOW", rgb(255, 255, 224)},
    {u"TAN", rgb(210, 180, 140)},
    {u"CRIMSON", rgb(220, 20, 60)},
    {u"TOMATO", rgb(255, 99, 71)},
    {u"PLUM", rgb(221, 160, 221)},
    {u"LAVENDER", rgb(230, 230, 250)},
    {u"SEAGREEN", rgb(46, 139, 87)},
    {u"STEELBLUE", rgb(70, 130, 180)},
    {u"ROYALBLUE", rgb(65, 105, 225)},
    {u"CHOCOLATE", rgb(210, 105, 30)},
    {u"WHEAT", rgb(245, 222, 179)},
    {u"SIENNA", rgb(160, 82, 45)},
    {u"LIGHTPINK", rgb(255, 182, 193)},
};

// The match is exact, so callers pass upper case without blanks. The result is signed and 64 bits
// wide so that -1 cannot be mistaken for a colour.
std::int64_t NameToWebColour(const std::u16string& name) {
  for (const auto& c : kWebColours)
    if (name == c.name) return c.value;
  return -1;
}

std::u16string without_blanks(const std::u16string& s) {
  std::u16string r;
  for (char16_t c : s)
    if (c != u' ') r.push_back(c);
  return r;
}

// A number written from a "#" or "{" on: decimal ("#169"), or hexadecimal after "x" or "$"
// ("#x00A9"); a closing "}" or ";" may follow. -1 when it does not read.
std::int64_t MyFormatValidNumberStr(const std::u16string& s) {
  // Position 0 holds the "#" or "{" and is skipped. "#x00A9;" is read from position 2 up to the
  // semicolon and gives 169; "#" or "#x" alone has no digits left and gives -1.
  std::size_t i = 1;
  int base = 10;
  if (i < s.size() && (s[i] == u'x' || s[i] == u'X' || s[i] == u'$')) {
    base = 16;
    ++i;
  }
  std::size_t end = s.size();
  if (end > i && (s[end - 1] == u'}' || s[end - 1] == u';')) --end;
  if (i >= end) return -1;
  std::int64_t v = 0;
  for (; i < end; ++i) {
    char16_t c = s[i];
    int d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else return -1;
    v = v * base + d;
    // Checked after every digit, so a long number cannot overflow and the result fits one
    // char16_t.
    if (v > 0xFFFF) return -1;
  }
  return v;
}

// A double quote and a comma stop the scan without always ending the item; SplitIntoItems decides
// that.
bool is_item_stop(char16_t c, bool wide) {
  return c == 0 || c == 10 || c == 12 || c == 13 || c == u'"' || c == u',' || (wide && (c == 11 || c == 0x2029));
}
bool is_line_end(char16_t c, bool wide) {
  return c == 0 || c == 10 || c == 12 || c == 13 || (wide && (c == 11 || c == 0x2028 || c == 0x2029));
}

}  // namespace

// The bits are those of the Windows C1 character types, filled from ICU properties. "A" gets upper
// 0x001, hexadecimal digit 0x080, letter 0x100 and defined 0x200, together 0x381.
std::uint16_t CharTypeC1(char16_t ch) {
  UChar32 c = ch;
  std::uint16_t f = 0;
  if (u_isupper(c)) f |= 0x001;
  if (u_islower(c)) f |= 0x002;
  if (u_isdigit(c)) f |= 0x004;
  if (u_isspace(c)) f |= 0x008;
  if (u_ispunct(c)) f |= 0x010;
  if (u_iscntrl(c)) f |= 0x020;
  if (u_isblank(c)) f |= 0x040;
  if (u_isxdigit(c)) f |= 0x080;
  if (u_isalpha(c)) f |= 0x100;
  if (u_isdefined(c)) f |= 0x200;
  return f;
}

// Case and outer blanks do not matter. A few names are mapped to others first, the rest are looked
// up without their blanks, so "light blue" finds LIGHTBLUE; an unknown name gives -1.
std::int64_t ColourFromName(const std::u16string& name) {
  std::u16string n = upper_ascii(trim16(name));
  if (n == u"CREAM") return NameToWebColour(u"IVORY");
  if (n == u"DOLLAR GREEN") return 0xC0DCC0;
  if (n == u"GREY-GREEN") return NameToWebColour(u"DARKSEAGREEN");
  if (n == u"LIGHT PURPLE") return NameToWebColour(u"ORCHID");
  if (n == u"GREY" || n == u"DARK GREY" || n == u"MEDIUM GREY") {
    std::u16string g = without_blanks(n);
    // The three names tested above all contain GREY, so the position is valid. "Dark Grey" becomes
    // DARKGRAY.
    std::size_t p = g.find(u"GREY");
    g.replace(p, 4, u"GRAY");
    return NameToWebColour(g);
  }
  return NameToWebColour(without_blanks(n));
}

// ---- TBaseSwapList ---------------------------------------------------------------------------

TBaseSwapList::TBaseSwapList(TLCID anLCID, std::uint16_t aCodepage, std::string aCurrentTagType)
    : fLCID(anLCID), fCodepage(aCodepage), CurrentTagType(std::move(aCurrentTagType)) {}

// A missing file returns false before BeginLoad, so the list is untouched. Later failures,
// exceptions included, go through EndLoad(false), which brings back the former items, and the
// former version is restored as well.
bool TBaseSwapList::LoadFromSwapFile(const std::string& filename) {
  std::error_code ec;
  if (filename.empty() || !std::filesystem::is_regular_file(filename, ec)) return false;
  std::int32_t old_version = fVersion;
  BeginLoad();
  bool ok = false;
  try {
    TFileStream f(filename, fmOpenRead | fmShareDenyNone);
    std::int32_t count = 0;
    ok = f.Read(&count, 4) == 4;
    // A negative count announces that a version number follows; a count of zero or more belongs to
    // the older layout without one. The version has to be known before the items, as
    // TTagStringList::ReadSwapItem chooses its record size by it.
    if (ok && count < 0) ok = f.Read(&fVersion, 4) == 4;
    else fVersion = 0;
    // Widened before the sign is changed, because the lowest 32-bit value has no positive
    // counterpart.
    const std::int64_t n = count < 0 ? -std::int64_t(count) : std::int64_t(count);
    for (std::int64_t i = 0; ok && i < n; ++i) {
      AppendBlank();
      ok = ReadSwapItem(f, Count() - 1);
    }
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) fVersion = old_version;
  EndLoad(ok);
  return ok;
}

// Three items are stored as -3, then the version, then the records, which is what LoadFromSwapFile
// expects.
bool TBaseSwapList::SaveToSwapFile(const std::string& filename) {
  if (filename.empty()) throw EStreamError("No safe temporary folder for the tag lists");
  TMemoryStream m;
  m.WriteI32(-Count());
  // The version written is at least 1, so a list loaded from an older file is stored in the newer
  // layout.
  fVersion = std::max<std::int32_t>(1, fVersion);
  m.WriteI32(fVersion);
  bool ok = true;
  for (int i = 0; ok && i < Count(); ++i) ok = SaveSwapItem(m, i);
  if (!ok) return false;
  // Reached only when every item was written to memory, so a failed save leaves an existing file
  // as it was. Mode 0600 lets only the owner read and write it.
  WriteFileAtomically(filename, m.Data().data(), m.Data().size(), 0600);
  return true;
}

// Each bad item is counted, but at most five messages are shown per file, since
// ReadFromUserSpecifiedFile resets the message count.
void TBaseSwapList::TryToFuss(const std::u16string& s) {
  ++bad_lines;
  if (fWrong_Format_strs < 5) {
    ShowSuiteMessage(TMessageKind::Warning, ResStr("_VXWarning"),
                     Format(ResStr("_VXTagFormatWrong"), {u8(s), CurrentTagType}));
    ++fWrong_Format_strs;
  }
}

// Commas and line ends separate items, and a comma inside double quotes belongs to the item. In
// "one, /description "x, y", two" the comma after x is met with one quote counted and is kept; the
// one after y comes with two and ends the item.
void TBaseSwapList::SplitIntoItems(const std::u16string& text, bool wide) {
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (pos < n) {
    std::size_t end = pos;
    while (end < n) {
      char16_t c = text[end];
      if (!is_item_stop(c, wide)) {
        ++end;
        continue;
      }
      if (c == u'"') {
        ++quotes;
        ++end;
        continue;
      }
      // An odd count means a quote is open. The count is a member and runs on from item to item.
      if (c == u',' && (quotes % 2) == 1) {
        ++end;
        continue;
      }
      break;
    }
    std::u16string item = trim16(text.substr(pos, end - pos));
    if (!item.empty()) {
      // A leading semicolon makes a comment: the rest of the line is passed over, with its commas
      // and quotes.
      if (item[0] == u';') {
        while (end < n && !is_line_end(text[end], wide)) ++end;
      } else {
        ParseUserFileItem(item);
      }
    }
    // Stepping over the stop moves the position on even when the item is empty, so the loop ends.
    pos = end;
    if (pos < n) {
      char16_t stop = text[pos];
      ++pos;
      if (stop == 13 && pos < n && text[pos] == 10) ++pos;
    }
  }
}

// False means only that there is no regular file of that name. Unreadable items still give true
// and show up in bad_lines, so callers wanting to know must look there. Stream errors are not
// caught here.
bool TBaseSwapList::ReadFromUserSpecifiedFile(const std::string& filename) {
  bad_lines = 0;
  quotes = 0;
  fWrong_Format_strs = 0;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(filename, ec)) return false;
  std::vector<std::uint8_t> bytes;
  {
    TFileStream f(filename, fmOpenRead | fmShareDenyNone);
    bytes.resize(std::size_t(f.Size()));
    if (!bytes.empty()) f.ReadBuffer(bytes.data(), bytes.size());
  }
  // Fewer than two bytes cannot hold a byte-order mark; the file counts as read, with no items.
  if (bytes.size() < 2) return true;
  // The bytes FF FE make 0xFEFF, low byte first, and FE FF make 0xFFFE, high byte first; the loop
  // below joins the pairs accordingly. An odd last byte is dropped by the division.
  std::uint16_t bom = std::uint16_t(bytes[0] | (bytes[1] << 8));
  if (bom == 0xFEFF || bom == 0xFFFE) {
    std::u16string text((bytes.size() - 2) / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::uint8_t lo = bytes[2 + 2 * i], hi = bytes[3 + 2 * i];
      text[i] = bom == 0xFEFF ? char16_t(lo | (hi << 8)) : char16_t(hi | (lo << 8));
    }
    SplitIntoItems(text, true);
    return true;
  }
  // A zero byte in a file without a mark may mean damage or a file that is no text. If the user
  // agrees, the part before the zero is read; otherwise nothing is, and the result is still true.
  auto zero = std::find(bytes.begin(), bytes.end(), std::uint8_t(0));
  if (zero != bytes.end()) {
    std::string q = filename + " " + Format(ResStr("_VXHasaHoleAtBytes"), {int(zero - bytes.begin())}) + ": " +
                    ResStr("_VXContinue");
    if (AskSuiteQuestion(TMessageKind::Warning, ResStr("_VXWarning"), q, TQuestionButtons::YesNo) != mrYes) return true;
  }
  std::string narrow(bytes.begin(), zero);
  // Texts of this system are UTF-8; a file that is not valid UTF-8 is read in code page 1252.
  std::u16string text = Utf8ToUtf16(narrow);
  // U+FFFD in the result while its own UTF-8 bytes are absent from the file shows that the
  // conversion replaced something invalid. A file that really contains that character stays UTF-8.
  if (text.find(char16_t(0xFFFD)) != std::u16string::npos && narrow.find("\xEF\xBF\xBD") == std::string::npos)
    text = AnsiToUtf16(narrow, 1252);
  SplitIntoItems(text, false);
  return true;
}

// ---- keep and exclude lists --------------------------------------------------------------------

bool TTagStringList::ReadSwapItem(TStream& s, int index) {
  // at() throws for a bad index, where GetTagRec would return a blank record.
  TStoredTagRec& r = items.at(std::size_t(index));
  // Reset first, because the older, shorter record fills only the front of the structure and the
  // remaining fields must hold their defaults.
  r = TStoredTagRec();
  std::size_t want = fVersion > 0 ? kStoredTagBytes : kOldStoredTagBytes;
  if (s.Read(static_cast<TStoredTagBytes*>(&r), want) != want) return false;
  r.tag = u16(ReadAString(s));
  r.description = u16(ReadAString(s));
  return true;
}

bool TTagStringList::SaveSwapItem(TStream& s, int index) {
  const TStoredTagRec& r = items.at(std::size_t(index));
  // The fixed part is written as raw memory, so the layout of TStoredTagBytes is the file format:
  // a change to its fields needs a new version and a matching size in ReadSwapItem.
  s.WriteBuffer(static_cast<const TStoredTagBytes*>(&r), kStoredTagBytes);
  WriteAString(s, u8(r.tag));
  WriteAString(s, u8(r.description));
  return true;
}

// An index out of range gives a default record, and PutTagRec ignores one, so callers get no sign
// of the mistake.
TStoredTagRec TTagStringList::GetTagRec(int index) const {
  if (index >= 0 && index < Count()) return items[std::size_t(index)];
  return TStoredTagRec();
}

void TTagStringList::PutTagRec(int index, const TStoredTagRec& rec) {
  if (index >= 0 && index < Count()) items[std::size_t(index)] = rec;
}

// After a failed load the former items are swapped back in; either way the spare copy is emptied.
void TTagStringList::EndLoad(bool ok) {
  if (!ok) items.swap(backup_);
  backup_.clear();
}

TTagsToKeepList::TTagsToKeepList(TLCID anLCID, std::uint16_t aCodepage)
    : TTagStringList(anLCID, aCodepage, ResStr("_VXTags")) {}

std::string TTagsToKeepList::TempFilename() const {
  std::string t = my_temp_path();
  return t.empty() ? t : t + "tags_to_keep.dat";
}

namespace {

// Finds an option, deletes it, and gives its quoted value (to the next double quote), which is
// deleted too. 0 option absent, 1 value found, -1 no closing quote.
int take_quoted_option(std::u16string& s, const std::u16string& option, std::u16string& value) {
  // The option text includes its opening quote, so once it is erased the value starts at p. From x
  // /colour="red" y this takes red and leaves x y. On -1 the option is already gone from s, so the
  // caller should give the item up.
  std::size_t p = ifind(s, option);
  if (p == std::u16string::npos) return 0;
  s.erase(p, option.size());
  std::size_t q = s.find(u'"', p);
  if (q == std::u16string::npos) return -1;
  value = s.substr(p, q - p);
  s.erase(p, q - p + 1);
  return 1;
}

}  // namespace

// Options are taken out one by one, in any order in the item, and what remains is the tag. They
// must go first, as the check for angle brackets looks at the first and last characters.
void TTagsToKeepList::ParseUserFileItem(const std::u16string& item) {
  std::u16string s = item;
  fTagHolder = TStoredTagRec();
  fTagHolder.tag_type = unique_tag;
  fTagHolder.partner = -1;
  fTagHolder.isMediaTag = 0;
  fTagHolder.foreground_colour = kStyleTagTextColour;
  fTagHolder.background_colour = kStyleTagBackgroundColour;

  // Both spellings are accepted; if an item has both, the second in this list wins.
  for (const char16_t* opt : {u" /colour=\"", u" /color=\""}) {
    std::u16string value;
    int r = take_quoted_option(s, opt, value);
    if (r < 0) {
      ++bad_lines;
      return;
    }
    if (r == 0) continue;
    value = upper_ascii(value);
    std::int64_t fg, bg;
    // "red on yellow" gives red text on yellow; a single colour is the text colour on the base
    // background. The blanks around ON are part of the search, so the second name starts 4
    // characters on.
    std::size_t on = value.find(u" ON ");
    if (on != std::u16string::npos) {
      fg = ColourFromName(trim16(value.substr(0, on)));
      bg = ColourFromName(trim16(value.substr(on + 4)));
    } else {
      fg = ColourFromName(trim16(value));
      bg = kStyleBaseBackgroundColour;
    }
    if (fg < 0) fg = kStyleTagTextColour;
    if (bg < 0) bg = kStyleBaseBackgroundColour;
    // Equal colours would make the tag unreadable, so it becomes black on white.
    if (fg == bg) {
      fg = 0;
      bg = 0xFFFFFF;
    }
    fTagHolder.foreground_colour = std::uint32_t(fg);
    fTagHolder.background_colour = std::uint32_t(bg);
  }
  {
    std::u16string value;
    int r = take_quoted_option(s, u" /description \"", value);
    if (r < 0) {
      ++bad_lines;
      return;
    }
    if (r > 0) fTagHolder.description = value;
  }
  if (std::size_t p = ifind(s, u" /play media"); p != std::u16string::npos) {
    // 12 is the length of the option with its leading blank, as is 16 for the next one; a changed
    // option text needs a changed length.
    s.erase(p, 12);
    fTagHolder.isMediaTag = 1;
  }
  if (std::size_t p = ifind(s, u" /tagstring_only"); p != std::u16string::npos) {
    s.erase(p, 16);
    fTagHolder.added.isTagForTagStringOnlyDisplay = 1;
  }
  s = trim16(s);
  // What is too short to be a tag is dropped without being counted as bad.
  if (s.size() <= 2) return;
  // A tag without angle brackets is counted as bad even if the user then agrees to include it; in
  // a run without messages nobody is asked and it is left out.
  if (!(s.front() == u'<' && s.back() == u'>')) {
    ++bad_lines;
    if (Global_run_without_error_messages) return;
    if (!OKToDoX(Format(ResStr("_VXIncludeXQ"), {u8(s)}), 1850)) return;
  }
  fTagHolder.tag = s;
  items.push_back(fTagHolder);
}

bool TTagsToKeepList::ReadFromUserSpecifiedFile(const std::string& filename) {
  bool r = TBaseSwapList::ReadFromUserSpecifiedFile(filename);
  // Partners are matched across the whole list, so this waits until every item has been parsed.
  if (r) CheckTagPartners();
  return r;
}

// Returns the first record equal in the compared fields, or -1; the fields under `added` are not
// compared.
int TTagsToKeepList::IndexOf(const TStoredTagRec& t) const {
  for (int i = 0; i < Count(); ++i) {
    const TStoredTagRec& r = items[std::size_t(i)];
    if (r.tag_type == t.tag_type && r.partner == t.partner && r.isMediaTag == t.isMediaTag && r.tag == t.tag &&
        r.description == t.description && r.background_colour == t.background_colour &&
        r.foreground_colour == t.foreground_colour)
      return i;
  }
  return -1;
}

// Pairs tags whose texts agree once blanks, asterisks and slashes are removed, which makes an
// opening tag equal to its closing one. With two equal opening tags at 0 and 1 and the closing tag
// at 2, both point to 2, and 2 points to 0. A tag without a match stays unique_tag with partner
// -1.
void TTagsToKeepList::CheckTagPartners() {
  const int n = Count();
  std::vector<std::u16string> bare(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    for (char16_t c : items[std::size_t(i)].tag)
      if (c != u' ' && c != u'*' && c != u'/') bare[std::size_t(i)].push_back(c);
  auto mark = [this](int k) {
    TStoredTagRec& r = items[std::size_t(k)];
    r.tag_type = r.tag.find(u'/') != std::u16string::npos ? off_tag : on_tag;
  };
  for (int i = 0; i < n; ++i) {
    MyYieldProcess();
    int found = -1;
    for (int j = 0; j < n; ++j) {
      if (j == i || bare[std::size_t(j)] != bare[std::size_t(i)]) continue;
      mark(i);
      mark(j);
      found = j;
      // A tag of the opposite type ends the search; failing that, the last match of the same type
      // is kept.
      if (items[std::size_t(j)].tag_type != items[std::size_t(i)].tag_type) break;
    }
    if (found >= 0) {
      // A partner already set is not replaced, so the earliest pairing holds.
      if (items[std::size_t(i)].partner == -1) items[std::size_t(i)].partner = std::int16_t(found);
      if (items[std::size_t(found)].partner == -1) items[std::size_t(found)].partner = std::int16_t(i);
    }
  }
}

TTagsToDeleteList::TTagsToDeleteList(TLCID anLCID, std::uint16_t aCodepage)
    : TTagStringList(anLCID, aCodepage, ResStr("_VXTags")) {}

std::string TTagsToDeleteList::TempFilename() const {
  std::string t = my_temp_path();
  return t.empty() ? t : t + "tags_to_exclude.dat";
}

void TTagsToDeleteList::ParseUserFileItem(const std::u16string& item) {
  std::u16string s = item;
  fTagHolder = TStoredTagRec();
  fTagHolder.tag_type = on_middle_and_off_again_tag;
  fTagHolder.partner = -1;
  fTagHolder.tag = s;
  // An item without a slash is counted as bad and dropped, and so is one whose description lacks
  // its closing quote.
  if (s.find(u'/') == std::u16string::npos) {
    ++bad_lines;
    return;
  }
  std::u16string value;
  int r = take_quoted_option(s, u" /description \"", value);
  if (r < 0) {
    ++bad_lines;
    return;
  }
  if (r > 0) {
    s = trim16(s);
    fTagHolder.description = value;
  }
  fTagHolder.tag = s;
  items.push_back(fTagHolder);
}

// ---- entity list ---------------------------------------------------------------------------------

TTagsToTranslateList::TTagsToTranslateList(TLCID anLCID, std::uint16_t aCodepage)
    : TBaseSwapList(anLCID, aCodepage, ResStr("_VXCharacterEntities")) {}

std::string TTagsToTranslateList::TempFilename() const {
  std::string t = my_temp_path();
  return t.empty() ? t : t + "entity_tags.dat";
}

bool TTagsToTranslateList::ReadSwapItem(TStream& s, int index) {
  TTranslateTagRec& r = items.at(std::size_t(index));
  r = TTranslateTagRec();
  std::uint16_t two[2];
  // The fixed part is two 16-bit values in every version, character first and then its type bits;
  // SaveSwapItem writes them in the same order.
  if (s.Read(two, 4) != 4) return false;
  r.short_form = char16_t(two[0]);
  r.short_C1 = two[1];
  r.long_form = u16(ReadAString(s));
  return true;
}

bool TTagsToTranslateList::SaveSwapItem(TStream& s, int index) {
  const TTranslateTagRec& r = items.at(std::size_t(index));
  std::uint16_t two[2] = {std::uint16_t(r.short_form), r.short_C1};
  if (s.Write(two, 4) != 4) return false;
  WriteAString(s, u8(r.long_form));
  return true;
}

void TTagsToTranslateList::EndLoad(bool ok) {
  if (!ok) items.swap(backup_);
  backup_.clear();
}

int TTagsToTranslateList::IndexOf(const TTranslateTagRec& t) const {
  for (int i = 0; i < Count(); ++i) {
    const auto& r = items[std::size_t(i)];
    if (r.short_form == t.short_form && r.short_C1 == t.short_C1 && r.long_form == t.long_form) return i;
  }
  return -1;
}

TTranslateTagRec TTagsToTranslateList::GetTranslateRec(int index) const {
  if (index >= 0 && index < Count()) return items[std::size_t(index)];
  return TTranslateTagRec();
}

// An item is a long form, a blank and then the character, either literal or as a number: "copy
// #169" stores "copy" with U+00A9. Only the first character after the blank counts when it is
// literal. Bad items go to TryToFuss and add no record.
void TTagsToTranslateList::ParseUserFileItem(const std::u16string& item) {
  fbasedata = TTranslateTagRec();
  std::size_t blank = item.find(u' ');
  const std::size_t b = blank == std::u16string::npos ? 0 : blank + 1;  // 1-based position
  auto hash_or_brace = [](char16_t c) { return c == u'#' || c == u'{'; };
  if (b <= 1 && item.size() > b) {
    if (item.size() == b + 1 || hash_or_brace(item[b])) {
      TryToFuss(item);
      return;
    }
  }
  if (item.size() <= b) {
    TryToFuss(item);
    return;
  }
  const char16_t c = item[b];
  const std::u16string before = blank == std::u16string::npos ? std::u16string() : item.substr(0, blank);
  // A "#" or "{" that is the last character is meant literally, so the number is read only when
  // more follows.
  if (hash_or_brace(c) && item.size() > b + 1) {
    std::int64_t v = MyFormatValidNumberStr(item.substr(b));
    if (v < 0) {
      TryToFuss(item);
      return;
    }
    fbasedata.long_form = before;
    fbasedata.short_form = char16_t(v);
  } else {
    fbasedata.long_form = before;
    fbasedata.short_form = c;
  }
  // Worked out from the final character, so the stored type bits agree with it whichever way it
  // was written.
  fbasedata.short_C1 = CharTypeC1(fbasedata.short_form);
  items.push_back(fbasedata);
}

// ---- inter-tool lists ------------------------------------------------------------------------------

bool TBaseInterToolList::SaveToFile(const std::string& filename) {
  if (filename.empty()) throw EStreamError("No safe temporary folder for the request file");
  TMemoryStream m;
  bool ok = false;
  try {
    ok = SavedPreliminaries(m);
    if (ok) {
      m.WriteI32(Count());
      for (int i = 0; ok && i < Count(); ++i) ok = SavedAnItem(m, i);
    }
  } catch (const EStreamError&) {
    ok = false;
  }
  if (!ok) return false;
  WriteFileAtomically(filename, m.Data().data(), m.Data().size(), 0600);
  return true;
}

// The order must match SaveToFile: preliminaries, count, items. Unlike LoadFromSwapFile there is
// no way back: entries added before a failure stay in the list.
bool TBaseInterToolList::ReadFromFile(const std::string& filename) {
  std::error_code ec;
  if (filename.empty() || !std::filesystem::is_regular_file(filename, ec)) return false;
  try {
    TFileStream f(filename, fmOpenRead | fmShareDenyNone);
    if (!ReadPreliminaries(f)) return false;
    std::int32_t n = 0;
    if (f.Read(&n, 4) != 4 || n < 0) return false;
    for (std::int32_t i = 0; i < n; ++i) {
      // Without a function to create entries no item can be read; a file with count 0 never gets
      // here and succeeds.
      if (!fEntriesClass) return false;
      // The entry is added empty first, because ReadAnItem fills it by its index.
      Add(fEntriesClass(this));
      if (!ReadAnItem(f, Count() - 1)) return false;
    }
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

// With no private folder the name is empty, so this throws, whereas ReadFromTempfile just returns
// false.
bool TBaseInterToolList::SavedToTempfile() { return SaveToFile(TempFilename()); }

bool TBaseInterToolList::ReadFromTempfile() { return ReadFromFile(TempFilename()); }

}  // namespace vx
