#include "renderer/Renderer_State.h"

namespace Renderer {

State::State() {}
State::~State() {}

// The base addresses no setter: only the kinds know theirs.
void State::Apply(IRenderer*) {}
void State::Fetch(IRenderer*) {}

}  // namespace Renderer
