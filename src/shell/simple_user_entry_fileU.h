// Small text files that users write by hand: entries separated by line breaks or commas,
// ";" comment lines, in ANSI or UTF-16. A subclass decides which entries it keeps.
#pragma once

#include <string>

#include "platform/vx_stream.h"

namespace vx {

class TSimpleUserTextFileReader {
 public:
  virtual ~TSimpleUserTextFileReader() = default;

  // False when the file does not exist; otherwise the stream reader's answer.
  bool LoadedFromFile(const std::string& filename);
  // False for a stream shorter than 2 bytes. A first word FEFF reads the rest as UTF-16LE,
  // FFFE as UTF-16BE; anything else reads the whole stream as ANSI (code page 1252).
  // Errors while reading or splitting come out as std::runtime_error
  // "TSimpleUserTextFileReader.LoadedFromStream"; out of memory goes on as it is.
  bool LoadedFromStream(TStream& stream);

  // Called once per trimmed, non-empty, non-comment entry.
  virtual void AddIfFormatOK(const std::u16string& s) = 0;

  // The two splitting rules, exposed for reuse.
  void SplitAnsi(const std::u16string& text);
  void SplitWide(const std::u16string& text);

 private:
  void Split(const std::u16string& text, bool wide);
};

// Windows-1252 byte to UTF-16 (undefined bytes map to themselves).
char16_t Cp1252ToUtf16(unsigned char c);

}  // namespace vx
