// The accent table of the naming rules: which characters fold to an ASCII
// letter and which combining marks vanish. Shared by both ways through the
// rules (on scalar values and on bytes) so that they cannot drift apart.
#pragma once

namespace clarimo::accent_fold {

inline bool is_combining_mark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

// The base letter of a folded character, or 0 when the table has none. No
// Unicode decomposition: a letter outside the table has no base letter.
inline char32_t folded_letter(char32_t c) {
  if ((c >= 0xC0 && c <= 0xC5) || c == 0x100) return U'A';
  if (c == 0xC7) return U'C';
  if ((c >= 0xC8 && c <= 0xCB) || c == 0x112) return U'E';
  if ((c >= 0xCC && c <= 0xCF) || c == 0x12A) return U'I';
  if (c == 0xD1) return U'N';
  if ((c >= 0xD2 && c <= 0xD6) || c == 0x14C) return U'O';
  if ((c >= 0xD9 && c <= 0xDC) || c == 0x16A) return U'U';
  if ((c >= 0xE0 && c <= 0xE5) || c == 0x101) return U'a';
  if (c == 0xE7) return U'c';
  if ((c >= 0xE8 && c <= 0xEB) || c == 0x113) return U'e';
  if ((c >= 0xEC && c <= 0xEF) || c == 0x12B) return U'i';
  if (c == 0xF1) return U'n';
  if ((c >= 0xF2 && c <= 0xF6) || c == 0x14D) return U'o';
  if ((c >= 0xF9 && c <= 0xFC) || c == 0x16B) return U'u';
  return 0;
}

}  // namespace clarimo::accent_fold
