// BoundedString: a string of 8-bit characters with a capacity fixed where it is
// declared (1 to 255), held as a length byte followed by the characters.
// Every assignment or append that would pass the capacity keeps only the first
// characters up to it: the cut is part of the programs' behaviour.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

template <std::size_t Capacity>
class BoundedString {
  static_assert(Capacity >= 1 && Capacity <= 255, "capacity must be 1..255");

 public:
  static constexpr std::size_t kCapacity = Capacity;

  BoundedString() = default;
  BoundedString(std::string_view text) { Assign(text); }    // NOLINT: implicit like a Pascal string
  BoundedString(const char* text) { Assign(text); }         // NOLINT
  BoundedString(const std::string& text) { Assign(text); }  // NOLINT
  template <std::size_t Other>
  BoundedString(const BoundedString<Other>& other) {  // NOLINT
    Assign(other.View());
  }

  BoundedString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  BoundedString& operator=(const char* text) {
    Assign(text);
    return *this;
  }
  BoundedString& operator=(const std::string& text) {
    Assign(text);
    return *this;
  }
  template <std::size_t Other>
  BoundedString& operator=(const BoundedString<Other>& other) {
    Assign(other.View());
    return *this;
  }

  // Replaces the content; a longer text keeps its first Capacity characters.
  void Assign(std::string_view text) {
    length_ = static_cast<unsigned char>(std::min(text.size(), Capacity));
    if (length_ > 0) std::memmove(chars_, text.data(), length_);
  }

  // Appends what still fits; the rest of the text is dropped.
  void Append(std::string_view text) {
    std::size_t room = Capacity - length_;
    std::size_t count = std::min(room, text.size());
    if (count > 0) std::memmove(chars_ + length_, text.data(), count);
    length_ = static_cast<unsigned char>(length_ + count);
  }
  void Append(char c) { Append(std::string_view(&c, 1)); }
  void Append(unsigned char c) { Append(static_cast<char>(c)); }

  // Removes `count` characters from position `index` (0-based); out of range is cut.
  void Erase(std::size_t index, std::size_t count) {
    if (index >= length_) return;
    count = std::min(count, length_ - index);
    std::memmove(chars_ + index, chars_ + index + count, length_ - index - count);
    length_ = static_cast<unsigned char>(length_ - count);
  }
  // Keeps the first `count` characters.
  void Truncate(std::size_t count) {
    if (count < length_) length_ = static_cast<unsigned char>(count);
  }
  void Clear() { length_ = 0; }
  // For a writer that fills the characters in place: their storage, and then
  // the length it filled (at most the capacity).
  char* Data() { return chars_; }
  void SetLength(std::size_t count) {
    length_ = static_cast<unsigned char>(std::min(count, Capacity));
  }

  std::size_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  // The character at 0-based `index`; the caller keeps it below Length().
  char operator[](std::size_t index) const { return chars_[index]; }
  char& operator[](std::size_t index) { return chars_[index]; }
  unsigned char ByteAt(std::size_t index) const {
    return static_cast<unsigned char>(chars_[index]);
  }

  std::string_view View() const { return std::string_view(chars_, length_); }
  std::string Str() const { return std::string(View()); }
  bool StartsWith(std::string_view text) const { return View().substr(0, text.size()) == text; }

  friend bool operator==(const BoundedString& a, std::string_view b) { return a.View() == b; }
  template <std::size_t Other>
  friend bool operator==(const BoundedString& a, const BoundedString<Other>& b) {
    return a.View() == b.View();
  }

 private:
  unsigned char length_ = 0;
  char chars_[Capacity] = {};
};
