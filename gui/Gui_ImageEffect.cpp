/*
 * Builds the GUI's render effect: one technique and one pass holding texture, depth, blending,
 * alpha-test and lighting states, after which the technique builds its restore set. Only the
 * texture state is kept as a member, so Update can copy filterMode into it at any later time.
 */
#include "gui/Gui_ImageEffect.h"

#include "renderer/Renderer_AlphaBlendingState.h"
#include "renderer/Renderer_AlphaTestingState.h"
#include "renderer/Renderer_DepthBufferState.h"
#include "renderer/Renderer_LightingState.h"
#include "renderer/Renderer_Pass.h"
#include "renderer/Renderer_Technique.h"

namespace GUI {

// The pass applies its states in the order added: texture unit, depth,
// blending, alpha test, lighting.
ImageEffect::ImageEffect() {
  Core::SmartPointer<Renderer::Technique> technique(new ("Gui_ImageEffect", __LINE__) Renderer::Technique());
  Core::SmartPointer<Renderer::Pass> pass(new ("Gui_ImageEffect", __LINE__) Renderer::Pass());

  textureState_ = new ("Gui_ImageEffect", __LINE__) Renderer::TextureUnit0State();
  textureState_->enabled = true;
  textureState_->mode = Renderer::kEnvironmentModulate;
  // filterMode is still 0 here, so the filter starts as nearest until Update copies a new value.
  textureState_->filter = filterMode;
  textureState_->wrapS = Renderer::kWrapClampToEdge;
  textureState_->wrapT = Renderer::kWrapClampToEdge;
  textureState_->textureGeneration = false;
  textureState_->oneDimensional = false;
  pass->AddState(textureState_.Get());

  auto* depth = new ("Gui_ImageEffect", __LINE__) Renderer::DepthBufferState();
  depth->compare = Renderer::kCompareLess;
  depth->testEnabled = true;
  // Depth is tested against what is below but never written, so GUI quads never hide one another
  // through depth; drawing order alone decides.
  depth->writeEnabled = false;
  pass->AddState(depth);

  auto* blending = new ("Gui_ImageEffect", __LINE__) Renderer::AlphaBlendingState();
  blending->source = Renderer::kBlendSourceAlpha;
  blending->destination = Renderer::kBlendOneMinusSourceAlpha;
  blending->enabled = true;
  pass->AddState(blending);

  auto* alphaTest = new ("Gui_ImageEffect", __LINE__) Renderer::AlphaTestingState();
  // Only texels whose alpha is not 0 pass, so fully transparent texels write nothing.
  alphaTest->compare = Renderer::kCompareNotEqual;
  alphaTest->reference = 0.0f;
  alphaTest->enabled = true;
  pass->AddState(alphaTest);

  auto* lighting = new ("Gui_ImageEffect", __LINE__) Renderer::LightingState();
  lighting->globalAmbient = Math::Color(0.2f, 0.2f, 0.2f, 1.0f);
  lighting->localViewer = true;
  lighting->enabled = false;
  pass->AddState(lighting);

  technique->AddPass(pass.Get());
  // Called once every state is in the pass, so the restore set covers all of them.
  technique->BuildRestoreSet();
  AddTechnique(technique.Get());
}

ImageEffect::~ImageEffect() { textureState_.Reset(); }

void ImageEffect::Update() {
  // Guarded because the destructor resets textureState_.
  if (textureState_) textureState_->filter = filterMode;
}

}  // namespace GUI
