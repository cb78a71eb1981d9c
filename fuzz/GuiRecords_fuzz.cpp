// Arbitrary bytes read as the HUD's part of a saved game: forms, controls,
// buttons, radio buttons, skin images and cursors made by class name, with
// their trees, tab orders and plain pointers. Whatever reads is stepped
// for a frame, every registered control is then destroyed, and the HUD is
// reset: nothing may crash, touch a freed control or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/Core_File.h"
#include "engine/Engine_BitmapFont.h"
#include "fuzz/FuzzInputFile.h"
#include "gui/Gui_HUD.h"
#include "renderer/Renderer_Texture.h"

namespace {

using ZvFuzz::Check;

// One HUD for the run, with the caches a game has (every control loads its
// cursor, a font and skins); released at exit before the pool goes.
GUI::HUD& Hud() {
  static GUI::HUD* hud = [] {
    Renderer::CreateTextureCache();
    static Engine::FontCache fonts;
    Engine::FontCache::SetInstance(&fonts);
    auto* made = new ("GuiRecords_fuzz", __LINE__) GUI::HUD();
    // Registered after the first pooled allocation, so run before the pool
    // lets its memory go.
    std::atexit([] {
      delete hud;
      Engine::FontCache::SetInstance(nullptr);
      fonts.Clear();
      Renderer::DestroyTextureCache();
    });
    return made;
  }();
  return *hud;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  GUI::HUD& hud = Hud();
  {
    Core::MemoryFile in(data, static_cast<int32_t>(size));
    hud.Load(in);
    Check(!hud.IsLoading());
  }
  hud.Update(0.016f);
  const GUI::ControlVector registered = hud.GetRegistry();
  for (const GUI::ControlPointer& control : registered) control->QueueDestroy();
  hud.Update(0.016f);
  hud.Update(0.016f);
  hud.Reset();
  Check(hud.GetForms().empty() && hud.GetRegistry().empty() && !hud.GetFocusedControl() &&
        !hud.GetHoveredControl() && !hud.GetModalForm());
  return 0;
}
