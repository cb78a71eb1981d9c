// The display adapter and the counted handle that keeps it alive.
#pragma once
#include <cstdint>

#include "core/Core_Object.h"

namespace Renderer {

// The display-adapter singleton.
class Adapter : public Core::Object {
 public:
  ~Adapter() override;
};

// A counted handle on the adapter singleton: the first live handle creates
// the adapter, the last one drops it. The rendering application holds one
// for its whole life, made before the renderer.
class AdapterReference {
 public:
  AdapterReference();
  ~AdapterReference();
  AdapterReference(const AdapterReference&) = delete;
  AdapterReference& operator=(const AdapterReference&) = delete;

  Adapter* Get() const { return adapter_.Get(); }

  static int32_t LiveCount();

 private:
  Core::SmartPointer<Adapter> adapter_;
};

// The adapter while any handle lives (a new reference), else none.
Core::SmartPointer<Adapter> GetAdapter();

}  // namespace Renderer
