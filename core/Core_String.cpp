/*
 * Implements the string helpers on top of the inherited std::basic_string operations. The
 * range-taking helpers check their int32 arguments in 64-bit arithmetic and return an empty or
 * unchanged string instead of throwing.
 */
#include "core/Core_String.h"

#include <cctype>
#include <cstdio>

namespace Core {

bool String::EndsWith(const String& other) const {
  if (other.size() > size()) return false;
  return compare(size() - other.size(), other.size(), other) == 0;
}

String& String::ToUpper() {
  for (char& c : *this) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return *this;
}

String& String::RemoveRange(int32_t position, int32_t count) {
  const int64_t s = static_cast<int64_t>(size());
  // Example: on a 5-byte string, position 3 with count 3 reaches byte 6, so nothing is removed.
  if (s == 0 || count <= 0 || position < 0 || position >= s || static_cast<int64_t>(position) + count > s) return *this;
  erase(static_cast<size_type>(position), static_cast<size_type>(count));
  return *this;
}

String String::Tail(int32_t position) const {
  if (empty() || position < 0 || static_cast<size_type>(position) >= size()) return String();
  return String(substr(static_cast<size_type>(position)));
}

std::u16string String::ToWide() const {
  std::u16string wide;
  wide.reserve(size());
  for (char c : *this) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return wide;
}

String String::FromInt(int32_t value) {
  char text[16];
  // Sixteen bytes fit the longest int32 text, "-2147483648" (11 characters plus the terminator).
  const int n = std::snprintf(text, sizeof text, "%i", static_cast<int>(value));
  return String(text, static_cast<size_type>(n > 0 ? n : 0));
}

String String::StripDirectory(const String& path) {
  // Paths are written with '/' on this platform; data may still carry '\'.
  const size_type cut = path.find_last_of("/\\");
  if (cut == npos) return path;
  // A trailing separator leaves nothing after it: "a/b/" gives an empty string.
  return String(path.substr(cut + 1));
}

}  // namespace Core
