// Root of the engine's class tree. Core::Base carries no data; it gives
// every derived class the pooled allocation operators, so that engine
// objects come from exact-size free lists instead of the general heap.
#pragma once
#include <cstddef>
#include <new>

namespace Core {

class Base {
 public:
  // Pooled allocation. Engine code uses the form with its own source file
  // name and line: new ("Core_Object", __LINE__) Core::Object().
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const char* file, int line);
  static void* operator new(std::size_t, void* where) noexcept { return where; }

  // Sized release: every deleting destructor passes its own class's size,
  // which selects the size class the block came from.
  static void operator delete(void* p, std::size_t size);
  // Runs only when a constructor called through the pooled new throws: the
  // block is deliberately not returned to the pool.
  static void operator delete(void* p, const char* file, int line);
  static void operator delete(void*, void*) noexcept {}
};

}  // namespace Core
