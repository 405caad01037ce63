/*
 * Reads a small user text file and hands its entries one by one to the subclass. LoadedFromFile
 * opens the file, and LoadedFromStream decodes it to UTF-16 by its first two bytes and chooses the
 * narrow or wide rules. Split then cuts the text, drops comments and blanks, and calls
 * AddIfFormatOK in file order. Nothing is stored here, so entries delivered before an error stay
 * with the subclass.
 */
#include "shell/simple_user_entry_fileU.h"

#include <filesystem>
#include <new>
#include <stdexcept>
#include <vector>

namespace vx {

char16_t Cp1252ToUtf16(unsigned char c) {
  static const char16_t k80[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // Only 0x80 to 0x9F need the table, since the other bytes equal their Unicode code points: 0x80
  // gives U+20AC, 0xE9 gives U+00E9.
  if (c >= 0x80 && c < 0xA0) return k80[c - 0x80];
  return char16_t(c);
}

bool TSimpleUserTextFileReader::LoadedFromFile(const std::string& filename) {
  std::error_code ec;
  if (filename.empty() || !std::filesystem::is_regular_file(filename, ec)) return false;
  TFileStream f(filename, fmOpenRead | fmShareDenyNone);
  return LoadedFromStream(f);
}

namespace {

bool IsBlank(char16_t c) { return c <= 32; }

std::u16string Trim(const std::u16string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Wide text has three more separators than narrow text: the vertical tab and both parentheses.
bool IsEntryEnd(char16_t c, bool wide) {
  switch (c) {
    case 0:
    case 10:
    case 12:
    case 13:
    case u',': return true;
    case 11:
    case u'(':
    case u')': return wide;
    default: return false;
  }
}

bool IsCommentEnd(char16_t c, bool wide) {
  switch (c) {
    case 0:
    case 10:
    case 12:
    case 13: return true;
    case 11:
    case u'(':
    case u')': return wide;
    default: return false;
  }
}

}  // namespace

void TSimpleUserTextFileReader::Split(const std::u16string& text, bool wide) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && text[i] != 0) {
    std::size_t j = i;
    while (j < n && !IsEntryEnd(text[j], wide)) ++j;
    std::u16string entry = Trim(text.substr(i, j - i));
    // A semicolon opens a comment only at the start of an entry: "a;b" is passed on whole, while
    // "; a, b" is skipped to the end of its line.
    if (!entry.empty() && entry[0] == u';') {
      // A comment runs to its own terminator: commas inside it start nothing.
      j = i;
      while (j < n && !IsCommentEnd(text[j], wide)) ++j;
    } else if (!entry.empty()) {
      AddIfFormatOK(entry);
    }
    // A zero character ends the whole text, not just the current entry.
    if (j >= n || text[j] == 0) break;
    const char16_t term = text[j];
    ++j;
    if (term == 13 && j < n && text[j] == 10) ++j;
    i = j;
  }
}

void TSimpleUserTextFileReader::SplitAnsi(const std::u16string& text) { Split(text, false); }
void TSimpleUserTextFileReader::SplitWide(const std::u16string& text) { Split(text, true); }

bool TSimpleUserTextFileReader::LoadedFromStream(TStream& stream) {
  try {
    // Counts from the current position, so a stream already partly read is handled from there.
    const std::int64_t size = stream.Size() - stream.Position();
    if (size < 2) return false;
    const std::int64_t start = stream.Position();
    const std::uint16_t mark = std::uint16_t(stream.ReadI16());
    if (mark == 0xFEFF || mark == 0xFFFE) {
      // An odd last byte is left unread: 7 bytes give (7 - 2) / 2 = 2 characters.
      const std::size_t chars = std::size_t((size - 2) / 2);
      std::u16string text(chars, u'\0');
      if (chars) stream.ReadBuffer(text.data(), chars * 2);
      if (mark == 0xFFFE)
        for (auto& c : text) c = char16_t((c >> 8) | (c << 8));
      SplitWide(text);
    } else {
      // Without a mark the two bytes already read are text, so reading starts again before them.
      stream.SetPosition(start);
      std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
      stream.ReadBuffer(bytes.data(), bytes.size());
      std::u16string text;
      text.reserve(bytes.size());
      for (unsigned char b : bytes) text.push_back(Cp1252ToUtf16(b));
      SplitAnsi(text);
    }
    return true;
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is itself a std::exception, so its handler must come first or it would be
    // converted below.
    throw;
  } catch (const std::exception&) {
    throw std::runtime_error("TSimpleUserTextFileReader.LoadedFromStream");
  }
}

}  // namespace vx
