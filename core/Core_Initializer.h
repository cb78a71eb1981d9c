// Brings the Core library up and down: the Core mutex and the clock.
// Nesting is allowed; only the outermost instance acts.
#pragma once

namespace Core {

class Initializer {
 public:
  Initializer();
  ~Initializer();
  Initializer(const Initializer&) = delete;
  Initializer& operator=(const Initializer&) = delete;

  static int NestingCount();
};

}  // namespace Core
