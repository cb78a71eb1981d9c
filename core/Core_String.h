// Core::String: the engine's narrow string. It is the standard string with
// its storage taken from the pool, plus the few helpers the engine needs
// for names and paths. Platform code uses std::string; the two convert by
// copying the text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/Core_Memory.h"

namespace Core {

using StringBase = std::basic_string<char, std::char_traits<char>, PoolAllocator<char>>;

class String : public StringBase {
 public:
  using StringBase::StringBase;
  String() = default;
  String(const String&) = default;
  String(String&&) noexcept = default;
  String& operator=(const String&) = default;
  String& operator=(String&&) noexcept = default;

  // Results of the inherited operations (operator+, substr) are StringBase.
  String(const StringBase& s) : StringBase(s) {}          // NOLINT: implicit on purpose
  String(StringBase&& s) noexcept : StringBase(std::move(s)) {}  // NOLINT
  String(const std::string& s) : StringBase(s.data(), s.size()) {}  // NOLINT

  std::string ToStdString() const { return std::string(data(), size()); }

  // Byte-wise, case-sensitive suffix test; every string ends with "".
  bool EndsWith(const String& other) const;
  // Upper-cases every byte in place with the C runtime's toupper.
  String& ToUpper();
  // Removes [position, position + count) only when the whole range lies
  // inside the string; otherwise leaves it unchanged.
  String& RemoveRange(int32_t position, int32_t count);
  // The characters from position to the end; empty at or past the end.
  String Tail(int32_t position) const;
  // One 16-bit character per byte; bytes above 127 keep their unsigned
  // value (Latin-1).
  std::u16string ToWide() const;

  // Decimal text as "%i" prints it.
  static String FromInt(int32_t value);
  // The text after the last directory separator ('/' or '\'), or the whole
  // path when it has none.
  static String StripDirectory(const String& path);
};

}  // namespace Core

namespace std {
template <>
struct hash<Core::String> {
  std::size_t operator()(const Core::String& s) const noexcept {
    return std::hash<std::string_view>()(std::string_view(s.data(), s.size()));
  }
};
}  // namespace std
