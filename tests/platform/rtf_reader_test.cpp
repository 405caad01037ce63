// RTF text read back into the runs of a rich-edit document.
#include <gtest/gtest.h>

#include "platform/vx_rich_edit.h"

using namespace vx;

namespace {

// A failed read is only recorded, not fatal, so the runs are returned anyway and the caller's
// comparison still shows what was read.
std::vector<TRichEditDoc::Run> Runs(std::string_view rtf) {
  TRichEditDoc doc;
  EXPECT_TRUE(ReadRtfInto(rtf, doc)) << rtf;
  return doc.Runs();
}

}  // namespace

TEST(RtfReader, ReadsBackWhatTheDocumentWrites) {
  TRichEditDoc doc;
  doc.SelAttributes = {20, 0x0000FF};
  doc.SetSelText(u"Big {red} \\ caf\u00E9\r\n");
  doc.SelAttributes = {8, 0xFF0000};
  doc.SetSelText(u"small\tblue \u0434\u043E\u043C");
  // These are the attributes of the first piece again, but the blue piece lies between them, so
  // three runs are expected and not two.
  doc.SelAttributes = {20, 0x0000FF};
  doc.SetSelText(u" again");
  const auto back = Runs(doc.RtfText());
  // Fatal on a mismatch, because the loop indexes three runs without looking at the size again.
  ASSERT_EQ(back.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i].attr, doc.Runs()[i].attr) << i;
    EXPECT_EQ(back[i].text, doc.Runs()[i].text) << i;
  }
}

TEST(RtfReader, OtherWritersForms) {
  struct Case {
    const char* rtf;
    std::u16string text;
  };
  const std::vector<Case> cases = {
      {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\*\generator Writer 1.0;}{\info{\title T}}caf\'e9\line x})",
       u"caf\u00E9\r\nx"},
      {R"({\rtf1\uc2 a\u8364\'80\'80b\uc0\u8364 c})", u"a\u20ACb\u20ACc"},          // \ucN stand-ins passed over
      {R"({\rtf1 {\b bold} plain\par\pard end\~.})", u"bold plain\r\nend\u00A0."},  // unknown words pass
      {R"({\rtf1 x\'zzy})", u"xy"},                                                 // a broken \' gives nothing
      {R"({\rtf1 unclosed)", u"unclosed"},
  };
  for (const Case& c : cases) {
    std::u16string text;
    // The texts are joined, so a case does not depend on where the reader starts a new run, for
    // instance around the bold word.
    for (const auto& r : Runs(c.rtf)) text += r.text;
    EXPECT_EQ(text, c.text) << c.rtf;
  }
  TRichEditDoc doc;
  EXPECT_FALSE(ReadRtfInto("plain text", doc));
  EXPECT_TRUE(doc.Runs().empty());
}
