/*
 * Linear probing over a power-of-two array: a slot counts only while its generation equals the
 * table's, so clear() bumps the generation, and grow() re-probes the live slots into a doubled
 * array.
 */
#include "core/text_index.hpp"

#include <functional>

namespace clarimo {

std::size_t TextIndex::position(std::string_view key) const {
  const std::size_t mask = slots_.size() - 1;
  // The probe always ends, because insert keeps at least half the slots unused by the current
  // generation.
  for (std::size_t i = std::hash<std::string_view>{}(key)&mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.generation != generation_ || slot.key == key) return i;
  }
}

const std::uint32_t* TextIndex::find(std::string_view key) const {
  // Guards the mask, which would underflow on an empty table.
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[position(key)];
  return slot.generation == generation_ ? &slot.value : nullptr;
}

std::uint32_t* TextIndex::find(std::string_view key) {
  return const_cast<std::uint32_t*>(std::as_const(*this).find(key));
}

std::pair<std::uint32_t*, bool> TextIndex::insert(std::string_view key, std::uint32_t value) {
  // At most half full, so that probes stay short.
  if ((size_ + 1) * 2 > slots_.size()) grow();
  // The check runs before the lookup, so a key already present can still trigger growth; 16 slots
  // hold 8 keys and the ninth grows them to 32.
  Slot& slot = slots_[position(key)];
  if (slot.generation == generation_) return {&slot.value, false};
  slot = {key, value, generation_};
  ++size_;
  return {&slot.value, true};
}

void TextIndex::clear() {
  size_ = 0;
  if (++generation_ != 0) return;
  // The generation wrapped: old marks could read as current.
  for (Slot& slot : slots_) slot.generation = 0;
  generation_ = 1;
}

void TextIndex::grow() {
  // New slots start at generation 0, which never matches because generation_ is at least 1.
  std::vector<Slot> old(slots_.size() < 16 ? 16 : slots_.size() * 2);
  old.swap(slots_);
  for (const Slot& slot : old)
    if (slot.generation == generation_) slots_[position(slot.key)] = slot;
}

}  // namespace clarimo
