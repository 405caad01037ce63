// Little-endian builders for the hand-written bytes a test expects or feeds to a reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxtest {

struct Bytes {
  std::vector<std::uint8_t> b;
  Bytes& u8(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& i16(std::int16_t v) { return u8(std::uint8_t(v)).u8(std::uint8_t(std::uint16_t(v) >> 8)); }
  Bytes& i32(std::int64_t v) {
    for (int k = 0; k < 4; ++k) u8(std::uint8_t(std::uint64_t(v) >> (8 * k)));
    return *this;
  }
  Bytes& zeros(int n) {
    b.insert(b.end(), std::size_t(n), 0);
    return *this;
  }
  // A string in the stream form: i32 length, then the bytes.
  Bytes& str(const std::string& s) {
    i32(std::int64_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& raw(const std::vector<std::uint8_t>& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  Bytes& raw(const void* p, std::size_t n) {
    b.insert(b.end(), static_cast<const std::uint8_t*>(p), static_cast<const std::uint8_t*>(p) + n);
    return *this;
  }
};

}  // namespace vxtest
