// What the auto-join dialog makes of its controls: the typed affixes, separated by ";", each
// with a star on the side where the rest of the word follows, turned into the affix list that
// the caller joins a word list's entries by.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

enum TAffixType : std::uint8_t { af_suffix = 0, af_prefix = 1, af_infix = 2 };

struct TAffixRec {
  std::u16string affix;  // without its stars
  TAffixType affix_type = af_suffix;
  bool operator==(const TAffixRec&) const = default;
};
using TAffixArray = std::vector<TAffixRec>;

// The affixes of the text, in the order typed: the pieces between ";" without the blanks
// around them; an empty piece and a lone "*" are dropped. "ab*" is a prefix, "*ab" a suffix,
// "*ab*" an infix, and "ab" (no star) a suffix. A piece that comes out empty once its stars
// are taken off ("**") is dropped too: an empty affix would join every entry.
TAffixArray ParseAffixes(std::u16string_view text);

struct TAutoJoinControls {
  std::u16string text;   // the affix box
  bool confirm = false;  // "Confirm each"
};

class TAutoJoinLogic {
 public:
  // OK: affixes := the affixes of the text (replacing those of an earlier OK), the confirm
  // choice into autosearch_confirm. True when there is at least one affix (the dialog may
  // close); else the dialog stays open.
  bool Ok(const TAutoJoinControls& c);

  TAffixArray affixes;
};

}  // namespace vx
