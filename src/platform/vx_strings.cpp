#include "platform/vx_strings.h"

#include <cstdio>
#include <unordered_map>

#include <unicode/unistr.h>

namespace vx {

FormatArg::FormatArg(double v) : is_number(true) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  text = buf;
}

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(fmt.size() + 32);
  auto it = args.begin();
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%' || i + 1 >= fmt.size()) {
      out += c;
      continue;
    }
    if (fmt[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // %[-][width][.precision]type
    std::size_t j = i + 1;
    while (j < fmt.size() && (fmt[j] == '-' || fmt[j] == '.' || (fmt[j] >= '0' && fmt[j] <= '9'))) ++j;
    if (j >= fmt.size()) {
      out.append(fmt.substr(i));
      break;
    }
    std::string flags(fmt.substr(i + 1, j - i - 1));
    char type = fmt[j];
    if (type != 's' && type != 'd' && type != 'u' && type != 'n' && type != 'x' && type != 'f' && type != 'g') {
      out += c;
      continue;
    }
    i = j;
    if (it == args.end()) continue;
    const FormatArg& a = *it++;
    if ((type == 'f' || type == 'n' || type == 'g') && a.is_number) {
      char buf[128];
      double v = std::strtod(a.text.c_str(), nullptr);
      std::string f = "%" + flags + (type == 'g' ? "g" : "f");
      if (type == 'n' && flags.empty()) f = "%.2f";
      std::snprintf(buf, sizeof buf, f.c_str(), v);
      out += buf;
    } else if (type == 'x' && a.is_number) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%llX", std::strtoull(a.text.c_str(), nullptr, 10));
      out += buf;
    } else {
      out += a.text;
    }
  }
  return out;
}

namespace {
struct ResEntry {
  std::string_view name;
  std::string text;
};

const std::vector<ResEntry>& table() {
  static const std::vector<ResEntry> t = {
#define VXRES(name, text) {name, text},
#include "platform/vx_resource_strings.inc"
#undef VXRES
  };
  return t;
}

const std::unordered_map<std::string_view, const std::string*>& index() {
  static const auto m = [] {
    std::unordered_map<std::string_view, const std::string*> m;
    for (const auto& e : table()) m.emplace(e.name, &e.text);
    return m;
  }();
  return m;
}
}  // namespace

const std::string& ResStr(std::string_view name) {
  auto it = index().find(name);
  if (it != index().end()) return *it->second;
  static thread_local std::string missing;
  missing = std::string(name);
  return missing;
}

bool HasResStr(std::string_view name) { return index().count(name) != 0; }

std::vector<std::string_view> ResStrNames() {
  std::vector<std::string_view> v;
  for (const auto& e : table()) v.push_back(e.name);
  return v;
}

std::vector<std::pair<std::string_view, std::string_view>> ResStrEntries() {
  std::vector<std::pair<std::string_view, std::string_view>> v;
  for (const auto& e : table()) v.emplace_back(e.name, e.text);
  return v;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
  return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), std::size_t(u.length()));
}

std::string Utf16ToUtf8(std::u16string_view s) {
  icu::UnicodeString u(reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()));
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string TrimBlanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace vx
