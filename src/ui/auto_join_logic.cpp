/*
 * Splits the typed text at semicolons and reads each piece's stars to tell prefix, suffix and
 * infix apart.
 */
#include "ui/auto_join_logic.h"

#include "platform/vx_defs.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

void AddPiece(std::u16string piece, TAffixArray& out) {
  if (piece.empty() || piece == u"*") return;
  TAffixRec r;
  const bool leading = piece.front() == u'*';
  if (leading) piece.erase(0, 1);
  // "*ab*" has lost its first star by now, so the last one makes it an infix "ab". Without a
  // closing star the type stays at its default, suffix.
  if (!piece.empty() && piece.back() == u'*') {
    r.affix_type = leading ? af_infix : af_prefix;
    piece.pop_back();
  }
  if (piece.empty()) return;
  r.affix = std::move(piece);
  out.push_back(std::move(r));
}

}  // namespace

TAffixArray ParseAffixes(std::u16string_view text) {
  TAffixArray out;
  std::u16string s = TrimBlanksW(text);
  // "ab*; *c" yields "ab*" here and leaves "*c" for the call after the loop.
  for (std::size_t semi; (semi = s.find(u';')) != std::u16string::npos;) {
    AddPiece(TrimBlanksW(std::u16string_view(s).substr(0, semi)), out);
    s = TrimBlanksW(std::u16string_view(s).substr(semi + 1));
  }
  AddPiece(std::move(s), out);
  return out;
}

bool TAutoJoinLogic::Ok(const TAutoJoinControls& c) {
  affixes = ParseAffixes(c.text);
  autosearch_confirm = c.confirm;
  return !affixes.empty();
}

}  // namespace vx
