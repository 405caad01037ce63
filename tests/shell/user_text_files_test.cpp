/*
 * Checks how user text files are split into entries, how entity lines are parsed, and how text is
 * escaped for XML and HTML. Bytes and Wide make the file contents, Read runs them through a
 * Collect reader, and the entries come back as UTF-8 for comparison. The entity tests call the
 * list directly with single lines, without a stream.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/vx_strings.h"
#include "shell/html_utils.h"
#include "shell/simple_user_entry_fileU.h"
#include "support/test_support.h"

namespace {

// Accepts every entry it is handed, so the results show the splitting alone.
class Collect : public vx::TSimpleUserTextFileReader {
 public:
  void AddIfFormatOK(const std::u16string& s) override { got.push_back(vx::Utf16ToUtf8(s)); }
  std::vector<std::string> got;
};

// Puts the byte order mark first, then each unit in that order: 'a' becomes 61 00, or 00 61 in
// big-endian form.
std::vector<std::uint8_t> Wide(const std::u16string& s, bool big_endian = false) {
  std::vector<std::uint8_t> b =
      big_endian ? std::vector<std::uint8_t>{0xFE, 0xFF} : std::vector<std::uint8_t>{0xFF, 0xFE};
  for (char16_t c : s) {
    if (big_endian) {
      b.push_back(c >> 8);
      b.push_back(c & 0xFF);
    } else {
      b.push_back(c & 0xFF);
      b.push_back(c >> 8);
    }
  }
  return b;
}

std::vector<std::string> Read(const std::vector<std::uint8_t>& bytes, bool* ok = nullptr) {
  Collect c;
  vx::TMemoryStream m(bytes);
  bool r = c.LoadedFromStream(m);
  if (ok) *ok = r;
  return c.got;
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

using V = std::vector<std::string>;

TEST(UserTextFile, AnsiSplitting) {
  // A semicolon starts a comment only at the start of an entry, so "two;x" stays whole. The
  // comment swallows its commas, the blank line gives nothing, and the form feed separates "f(x)"
  // from "four".
  EXPECT_EQ(Read(Bytes("one, two;x\r\nthree\n; a,b,c comment\r\n  \n f(x) \ffour")),
            (V{"one", "two;x", "three", "f(x)", "four"}));
  // The walk ends at the first NUL.
  EXPECT_EQ(Read(Bytes(std::string("a\nb\0c\n", 6))), (V{"a", "b"}));
  // Windows-1252 bytes become their characters.
  EXPECT_EQ(Read(Bytes("caf\xe9\n\x80")), (V{"caf\xc3\xa9", "\xe2\x82\xac"}));
}

TEST(UserTextFile, WideSplittingBothByteOrders) {
  const std::u16string text = u"f(x)\r\n;a,b\n;c(o)m,n\u000bnext\nlast";
  // In a UTF-16 file parentheses and vertical tabs end entries; a comment skips its commas
  // but ends at "(".
  const V want{"f", "x", "o", "m", "n", "next", "last"};
  EXPECT_EQ(Read(Wide(text)), want);
  EXPECT_EQ(Read(Wide(text, true)), want);
}

TEST(UserTextFile, ShortStreamsAndMissingFiles) {
  bool ok = true;
  // One byte is refused, while a bare byte order mark below is a valid file without entries.
  EXPECT_TRUE(Read({'a'}, &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Read({0xFF, 0xFE}, &ok).empty());
  EXPECT_TRUE(ok);
  Collect c;
  EXPECT_FALSE(c.LoadedFromFile("/nonexistent/folder/list.txt"));
  vxtest::TempDir dir;
  vxtest::WriteAll(dir.file("w.txt"), Wide(u"alpha,beta"));
  EXPECT_TRUE(c.LoadedFromFile(dir.file("w.txt")));
  EXPECT_EQ(c.got, (V{"alpha", "beta"}));
}

TEST(EntityList, DefaultsAndUserLines) {
  vx::TEntityRecList l;
  l.LoadUpDefaults();
  ASSERT_EQ(l.Count(), 3u);
  EXPECT_EQ(l.Get(0).human, u"&gt;");
  EXPECT_EQ(l.Get(0).char_num, 62);
  EXPECT_EQ(l.Get(2).char_num, 42);

  vx::TEntityRecList u;
  // A tab or a blank may separate name and number, and len counts the ampersand: 5 for "&amp;".
  u.AddIfFormatOK(u"&amp;\t38");
  u.AddIfFormatOK(u"&amp 38");
  u.AddIfFormatOK(u"amp 38");   // no leading ampersand
  u.AddIfFormatOK(u"&x\tyes");  // not a number: code of its first character
  u.AddIfFormatOK(u"&e ");
  ASSERT_EQ(u.Count(), 4u);
  EXPECT_EQ(u.Get(0).char_num, 38);
  EXPECT_EQ(u.Get(0).len, 5);
  EXPECT_EQ(u.Get(1).human, u"&amp");
  EXPECT_EQ(u.Get(1).len, 4);
  EXPECT_EQ(u.Get(2).char_num, int(u'y'));
  EXPECT_EQ(u.Get(3).char_num, 0);
}

TEST(HtmlUtils, EscapeForXml) {
  std::u16string out;
  // The apostrophe and U+0100 come through unchanged, while U+00E9 and U+00A0 become numbers.
  vx::EscapeForXml(u"a<b>&\"c\" it's \\ \u00e9\u00a0\u0100", out);
  EXPECT_EQ(out, u"a&lt;b&gt;&amp;&quot;c&quot; it's &#92; &#233;&#160;\u0100");
}

TEST(HtmlUtils, ColourTags) {
  std::u16string out;
  // The last "<" has no closing bracket and is copied as it stands.
  vx::ColourTagsAsHtml(u"x<p>y<b>z<", 255, out);
  EXPECT_EQ(out,
            u"x<font color = \"#0000FF\">&lt;p&gt;</font>y<font color = \"#0000FF\">"
            u"&lt;b&gt;</font>z<");
  // Reuses out on purpose: the earlier result must be replaced, not added to.
  vx::ColourTagsAsHtml(u"no tags", 1, out);
  EXPECT_EQ(out, u"no tags");
}

}  // namespace
