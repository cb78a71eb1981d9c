#include "renderer/Renderer_AdapterInformation.h"

namespace Renderer {

namespace {
int32_t g_liveHandles = 0;
// Not a reference: the handles own the adapter; this only finds it.
Adapter* g_adapter = nullptr;
}  // namespace

Adapter::~Adapter() {
  if (g_adapter == this) g_adapter = nullptr;
}

AdapterReference::AdapterReference() {
  if (g_liveHandles++ == 0) g_adapter = new ("Renderer_AdapterInformation", 40) Adapter();
  adapter_ = g_adapter;
}

AdapterReference::~AdapterReference() {
  // The last handle forgets the adapter before letting go of it, so it
  // dies now unless someone else still holds it.
  if (--g_liveHandles == 0) g_adapter = nullptr;
  adapter_.Reset();
}

int32_t AdapterReference::LiveCount() { return g_liveHandles; }

Core::SmartPointer<Adapter> GetAdapter() { return Core::SmartPointer<Adapter>(g_adapter); }

}  // namespace Renderer
