// Vertex and index buffers as the renderer sees them: it only binds a
// buffer when it becomes current and unbinds it when it stops being
// current, and draws indexed primitives from an index buffer's data. No
// buffer class exists yet; the interfaces are what one must provide.
#pragma once

#include "core/Core_Object.h"

namespace Renderer {

class IVertexBuffer : public Core::Object {
 public:
  ~IVertexBuffer() override;
  virtual void Bind() = 0;
  virtual void Unbind() = 0;
};

class IIndexBuffer : public Core::Object {
 public:
  ~IIndexBuffer() override;
  virtual void Bind() = 0;
  virtual void Unbind() = 0;
  // 32-bit indices when true, else 16-bit.
  virtual bool Is32Bit() const = 0;
  virtual const void* GetData() const = 0;
};

}  // namespace Renderer
