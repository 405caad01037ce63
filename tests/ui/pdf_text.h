// The text lines of a PDF file that Qt's printer wrote, read back with Qt alone: the page
// contents inflated, the glyph codes of each text block turned into characters through the
// font's ToUnicode map, and the blocks of one baseline joined by a blank. Blanks and tabs come
// out as single blanks (the printer draws both with the one glyph).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <map>
#include <string>
#include <vector>

namespace vxtest {

// Returns the streams in file order: those whose dictionary names /FlateDecode inflated, the
// others as they stand. A stream without its closing keyword ends the scan, and one that cannot be
// inflated comes back empty.
inline std::vector<QByteArray> PdfStreams(const QByteArray& pdf) {
  std::vector<QByteArray> streams;
  for (qsizetype at = 0; (at = pdf.indexOf("stream", at)) >= 0;) {
    if (at >= 3 && pdf.mid(at - 3, 3) == "end") {
      at += 6;
      continue;
    }
    qsizetype data = at + 6;
    if (data < pdf.size() && pdf[data] == '\r') ++data;
    if (data < pdf.size() && pdf[data] == '\n') ++data;
    const qsizetype end = pdf.indexOf("endstream", data);
    if (end < 0) break;
    QByteArray raw = pdf.mid(data, end - data);
    const qsizetype dict = pdf.lastIndexOf("<<", at);
    if (dict >= 0 && pdf.mid(dict, at - dict).contains("/FlateDecode")) {
      // qUncompress wants the expected length as four big-endian bytes ahead of the zlib data, and
      // a PDF stream has none. 100 compressed bytes give 100 * 16 + 1024 = 2624, written as 00 00
      // 0A 40.
      const quint32 guess = quint32(raw.size()) * 16 + 1024;  // qUncompress grows it when short
      QByteArray z;
      for (int shift : {24, 16, 8, 0}) z.append(char((guess >> shift) & 0xFF));
      raw = qUncompress(z + raw);
    }
    streams.push_back(raw);
    at = end + 9;
  }
  return streams;
}

// Four hex digits make one UTF-16 unit: "00660069" becomes "fi". A rest of fewer than four digits
// is dropped, so a string that short gives an empty result.
inline QString PdfUnits(const QString& hex) {
  QString s;
  for (qsizetype i = 0; i + 4 <= hex.size(); i += 4) s += QChar(char16_t(hex.mid(i, 4).toUInt(nullptr, 16)));
  return s;
}

// The maps are gathered from all streams before any text is read, because a page's font may come
// later in the file than the page. A file that cannot be opened gives no lines.
inline std::vector<std::string> PdfTextLines(const std::string& file) {
  QFile f(QString::fromStdString(file));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const std::vector<QByteArray> streams = PdfStreams(f.readAll());
  std::map<unsigned, QString> glyphs;
  static const QRegularExpression range(R"(<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>\s*(\[[^\]]*\]|<[0-9A-Fa-f]+>))");
  static const QRegularExpression hexstr(R"(<([0-9A-Fa-f]+)>)");
  static const QRegularExpression chars(R"(beginbfchar(.*?)endbfchar)", QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression ranges(R"(beginbfrange(.*?)endbfrange)",
                                         QRegularExpression::DotMatchesEverythingOption);
  for (const QByteArray& s : streams) {
    const QString text = QString::fromLatin1(s);
    if (!text.contains("begincmap")) continue;
    for (auto m = ranges.globalMatch(text); m.hasNext();)
      for (auto r = range.globalMatch(m.next().captured(1)); r.hasNext();) {
        const auto e = r.next();
        const unsigned lo = e.captured(1).toUInt(nullptr, 16), hi = e.captured(2).toUInt(nullptr, 16);
        if (e.captured(3).startsWith('[')) {
          // A bracketed target lists one text per code, from lo upwards; the shorter of list and
          // range ends the loop.
          unsigned code = lo;
          for (auto d = hexstr.globalMatch(e.captured(3)); d.hasNext() && code <= hi; ++code)
            glyphs[code] = PdfUnits(d.next().captured(1));
        } else {
          // A single target belongs to the first code and its last unit counts up: <0003> <0005>
          // <0041> gives 3 = A, 4 = B, 5 = C. An empty target is left out, as it has no last unit
          // to raise.
          const QString first = PdfUnits(e.captured(3).mid(1, e.captured(3).size() - 2));
          for (unsigned code = lo; code <= hi && !first.isEmpty(); ++code)
            glyphs[code] = first.left(first.size() - 1) + QChar(char16_t(first.back().unicode() + (code - lo)));
        }
      }
    for (auto m = chars.globalMatch(text); m.hasNext();) {
      const QString body = m.next().captured(1);
      for (auto p = QRegularExpression(R"(<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>)").globalMatch(body); p.hasNext();) {
        const auto e = p.next();
        glyphs[e.captured(1).toUInt(nullptr, 16)] = PdfUnits(e.captured(2));
      }
    }
  }
  std::vector<std::string> lines;
  static const QRegularExpression block(R"(BT(.*?)ET)", QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression td(R"((-?[0-9.]+)\s+(-?[0-9.]+)\s+Td)");
  static const QRegularExpression tj(R"(<([0-9A-Fa-f]+)>\s*Tj)");
  QString line, baseline;
  auto end_line = [&] {
    if (!line.isEmpty()) lines.push_back(line.simplified().toStdString());
    line.clear();
  };
  for (const QByteArray& s : streams) {
    const QString text = QString::fromLatin1(s);
    for (auto b = block.globalMatch(text); b.hasNext();) {
      const QString body = b.next().captured(1);
      const auto first = td.match(body);
      // Only the block's first Td counts, and its second number, the height, is compared as
      // written. A block without Td has an empty height, so it starts a new line after a block
      // that has one.
      const QString y = first.hasMatch() ? first.captured(2) : QString();
      if (y != baseline) end_line();
      else line += ' ';
      baseline = y;
      for (auto g = tj.globalMatch(body); g.hasNext();) {
        const QString codes = g.next().captured(1);
        // A code takes four digits. One without an entry gets an empty string from the map and
        // adds nothing to the line.
        for (qsizetype i = 0; i + 4 <= codes.size(); i += 4) line += glyphs[codes.mid(i, 4).toUInt(nullptr, 16)];
      }
    }
    // The line ends with its stream, so text at the same height on the next page starts a line of
    // its own.
    end_line();
    baseline.clear();
  }
  return lines;
}

}  // namespace vxtest
