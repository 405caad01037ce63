// The fuzzing targets: each reads one kind of stored file (or datagram) from the bytes it is
// given, over a small index and braidlet set made once per process, and must end in a result
// or an error it reports, never in a crash, a hang or undefined behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vxfuzz {

using Bytes = std::vector<std::uint8_t>;

struct TFuzzTarget {
  const char* name;
  // Sound inputs, made from the small index: the fuzzer starts from them.
  Bytes (*seed)();
  // Reads the input the way the program reads that file.
  void (*run)(const std::uint8_t* data, std::size_t size);
};

// The target of the name, or null.
const TFuzzTarget* FindTarget(const std::string& name);

}  // namespace vxfuzz
