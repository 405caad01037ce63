// Reads back an .xlsx file written by the tool: unzips it with libzip and parses the sheet XML
// just far enough to compare cells, merges and sheet names.
#pragma once

#include <zip.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace vxtest {

// Returns an empty string when the archive does not open, when it has no such entry and when the
// entry is empty; a caller cannot tell these apart.
inline std::string ZipEntry(const std::string& file, const std::string& name) {
  int err = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &err);
  if (!z) return {};
  std::string out;
  if (zip_file_t* f = zip_fopen(z, name.c_str(), 0)) {
    char buf[8192];
    zip_int64_t n;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
    zip_fclose(f);
  }
  zip_close(z);
  return out;
}

inline std::string XmlDecode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      // For "a&lt;b" the ampersand is at 1 and the semicolon at 4, so the name is "lt" and the
      // scan goes on at 5. Names outside the five below, such as "#10", are copied unchanged.
      const std::size_t semi = s.find(';', i);
      const std::string e = s.substr(i + 1, semi - i - 1);
      if (e == "lt") out += '<';
      else if (e == "gt") out += '>';
      else if (e == "amp") out += '&';
      else if (e == "quot") out += '"';
      else if (e == "apos") out += '\'';
      else out += "&" + e + ";";
      i = semi;
    } else {
      out += s[i];
    }
  }
  return out;
}

struct XlsxSheet {
  std::map<std::string, std::string> cells;  // "A1" -> text or number as written
  std::set<std::string> numbers;             // the cells that are number cells
  std::vector<std::string> merges;           // "A1:G3"
  std::string xml;
};

struct Xlsx {
  std::vector<std::string> sheet_names;
  std::vector<XlsxSheet> sheets;
  // Set as soon as the workbook part has been read; it says nothing about the single sheets.
  bool ok = false;
};

inline Xlsx ReadXlsx(const std::string& file) {
  Xlsx x;
  const std::string wb = ZipEntry(file, "xl/workbook.xml");
  if (wb.empty()) return x;
  x.ok = true;
  std::vector<std::string> shared;
  const std::string ss = ZipEntry(file, "xl/sharedStrings.xml");
  // [\s\S] also matches line breaks, which a dot does not. One shared string may hold several text
  // runs, which are joined below.
  const std::regex si("<si>([\\s\\S]*?)</si>"), t("<t[^>]*>([\\s\\S]*?)</t>");
  for (auto it = std::sregex_iterator(ss.begin(), ss.end(), si); it != std::sregex_iterator(); ++it) {
    std::string text;
    const std::string body = (*it)[1];
    for (auto jt = std::sregex_iterator(body.begin(), body.end(), t); jt != std::sregex_iterator(); ++jt)
      text += XmlDecode((*jt)[1]);
    // An entry without text is stored too, because cells refer to these strings by position.
    shared.push_back(text);
  }
  const std::regex sheet("<sheet name=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(wb.begin(), wb.end(), sheet); it != std::sregex_iterator(); ++it)
    x.sheet_names.push_back(XmlDecode((*it)[1]));
  // Groups: 1 is the cell reference, 2 the other attributes, 4 the body. The "/>" choice is tried
  // first; without it a self-closed cell would swallow the cell after it.
  const std::regex cell("<c r=\"([A-Z]+[0-9]+)\"([^>]*?)(/>|>([\\s\\S]*?)</c>)");
  const std::regex v("<v>([\\s\\S]*?)</v>"), merge("<mergeCell ref=\"([^\"]+)\"");
  for (std::size_t i = 0; i < x.sheet_names.size(); ++i) {
    XlsxSheet s;
    // Takes the sheet parts to be numbered in workbook order, so the first name goes with
    // sheet1.xml.
    s.xml = ZipEntry(file, "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml");
    for (auto it = std::sregex_iterator(s.xml.begin(), s.xml.end(), cell); it != std::sregex_iterator(); ++it) {
      const std::string attrs = (*it)[2], body = (*it)[4];
      std::smatch m;
      // Cells without a value element, such as cells that carry only a style, do not get into the
      // map.
      if (!std::regex_search(body, m, v)) continue;
      std::string value = XmlDecode(m[1]);
      // With t="s" the value is a position: 3 means the fourth shared string, and at() throws when
      // there is none. No type or t="n" marks a number; other types keep their text and stay out
      // of the number set.
      if (attrs.find("t=\"s\"") != std::string::npos) value = shared.at(std::size_t(std::atoi(value.c_str())));
      else if (attrs.find("t=\"") == std::string::npos || attrs.find("t=\"n\"") != std::string::npos)
        s.numbers.insert((*it)[1]);
      s.cells[(*it)[1]] = value;
    }
    for (auto it = std::sregex_iterator(s.xml.begin(), s.xml.end(), merge); it != std::sregex_iterator(); ++it)
      s.merges.push_back((*it)[1]);
    x.sheets.push_back(std::move(s));
  }
  return x;
}

}  // namespace vxtest
