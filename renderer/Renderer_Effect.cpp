/*
 * Implements effects and the preset factories that assemble them. Build takes the new effect into
 * a smart pointer, puts the given states into one pass of one technique, and has the technique
 * build its restore set. It then sets the transparent flag. Copying an effect clones every
 * technique but shares the textures. A particle effect also points at an alpha blending state
 * inside its own pass, so Update can write sourceFactor and destinationFactor into that state.
 */
#include "renderer/Renderer_Effect.h"

#include "renderer/Renderer_AlphaTestingState.h"
#include "renderer/Renderer_CullingState.h"
#include "renderer/Renderer_CurrentColorState.h"
#include "renderer/Renderer_DepthBufferState.h"
#include "renderer/Renderer_LightingState.h"
#include "renderer/Renderer_TexturingState.h"

namespace Renderer {

// ---- Effect ----

Effect::Effect() {}

Effect::Effect(const Effect& other)
    : Core::Object(other), transparent_(other.transparent_), value_(other.value_) {
  // Texture slots are shared: each copied smart pointer refers to the same texture as the
  // original's slot.
  for (int32_t i = 0; i < kTextureSlots; ++i) textures_[i] = other.textures_[i];
  techniques_.reserve(other.techniques_.size());
  // Each non-null technique is replaced by its Clone, so the copy owns separate technique objects;
  // a null entry stays null.
  for (const auto& technique : other.techniques_)
    techniques_.emplace_back(technique ? technique->Clone() : nullptr);
}

Effect::~Effect() {
  for (auto& texture : textures_) texture.Reset();
  techniques_.clear();
}

Effect* Effect::Clone() { return new ("Renderer_Effect", __LINE__) Effect(*this); }

// A null technique is stored as an entry too, and GetTechnique and PeekTechnique return empty for
// it.
void Effect::AddTechnique(Technique* technique) { techniques_.emplace_back(technique); }

Core::SmartPointer<Technique> Effect::GetTechnique(int32_t index) const {
  // Built on PeekTechnique, so an out-of-range index yields an empty smart pointer rather than
  // failing.
  return Core::SmartPointer<Technique>(PeekTechnique(index));
}

void Effect::SetTexture(int32_t slot, ITexture* texture) {
  // Slots outside 0 to 31 are dropped silently; passing null clears a slot.
  if (slot >= 0 && slot < kTextureSlots) textures_[slot] = texture;
}

Core::SmartPointer<ITexture> Effect::GetTexture(int32_t slot) const {
  return Core::SmartPointer<ITexture>(PeekTexture(slot));
}

void Effect::Update() {}

// ---- Particle effect ----

ParticleEffect::ParticleEffect() {}

ParticleEffect::ParticleEffect(const ParticleEffect& other)
    : Effect(other), sourceFactor(other.sourceFactor), destinationFactor(other.destinationFactor) {
  // Effect's copy constructor has already cloned the techniques, so this searches the clone's own
  // pass 0 for its first kAlphaBlending state. With no technique, pass or such state, blending_
  // stays empty.
  Technique* technique = PeekTechnique(0);
  Core::SmartPointer<Pass> pass = technique ? technique->GetPass(0) : nullptr;
  for (int32_t i = 0; pass && i < pass->GetStateCount(); ++i) {
    Core::SmartPointer<State> state = pass->GetState(i);
    if (state->GetKind() == StateKind::kAlphaBlending) {
      // The kind check above is what makes this downcast correct.
      blending_ = static_cast<AlphaBlendingState*>(state.Get());
      break;
    }
  }
}

ParticleEffect::~ParticleEffect() { blending_.Reset(); }

ParticleEffect* ParticleEffect::Clone() {
  return new ("Renderer_Effect", __LINE__) ParticleEffect(*this);
}

void ParticleEffect::Update() {
  // A ParticleEffect made directly rather than by CreateParticleEffect has no blending state, so
  // its factors go nowhere.
  if (!blending_) return;
  blending_->source = sourceFactor;
  blending_->destination = destinationFactor;
}

// ---- Presets ----

namespace {

// One technique with one pass of the given states, restore set built.
template <class E>
Core::SmartPointer<E> Build(E* effect, std::initializer_list<State*> states, bool transparent) {
  Core::SmartPointer<E> result(effect);
  Core::SmartPointer<Technique> technique(new ("Renderer_Effect", __LINE__) Technique());
  Core::SmartPointer<Pass> pass(new ("Renderer_Effect", __LINE__) Pass());
  for (State* state : states) pass->AddState(state);
  technique->AddPass(pass.Get());
  // Runs after the pass is attached, once all its states are in place.
  technique->BuildRestoreSet();
  result->AddTechnique(technique.Get());
  result->SetTransparent(transparent);
  return result;
}

// Depth test stays on with less-than but writes are off, so geometry is still hidden behind nearer
// surfaces but does not occlude what is drawn after it.
State* DepthLessNoWrite() {
  auto* s = new ("Renderer_Effect", __LINE__) DepthBufferState();
  s->compare = kCompareLess;
  s->testEnabled = true;
  s->writeEnabled = false;
  return s;
}

// With OpenGL's default add equation, result = source * srcAlpha + destination * (1 - srcAlpha);
// for example, srcAlpha 0.25 keeps 75% of the background.
AlphaBlendingState* NormalBlending() {
  auto* s = new ("Renderer_Effect", __LINE__) AlphaBlendingState();
  s->source = kBlendSourceAlpha;
  s->destination = kBlendOneMinusSourceAlpha;
  s->enabled = true;
  return s;
}

State* CullingOff() {
  auto* s = new ("Renderer_Effect", __LINE__) CullingState();
  s->face = kCullBack;
  s->enabled = false;
  return s;
}

// Discards fully transparent fragments.
State* AlphaNotZero() {
  auto* s = new ("Renderer_Effect", __LINE__) AlphaTestingState();
  // With reference 0, not-equal passes any alpha above zero: 0.001 passes, exactly 0 is discarded.
  s->compare = kCompareNotEqual;
  s->reference = 0.0f;
  s->enabled = true;
  return s;
}

State* LightingOff() {
  auto* s = new ("Renderer_Effect", __LINE__) LightingState();
  s->globalAmbient = Math::Color(0.2f, 0.2f, 0.2f, 1.0f);
  s->localViewer = true;
  s->enabled = false;
  return s;
}

State* WhiteColor() {
  auto* s = new ("Renderer_Effect", __LINE__) CurrentColorState();
  s->color = Math::Color(1.0f, 1.0f, 1.0f, 1.0f);
  return s;
}

// Modulate multiplies the texture by the vertex colour, and replace uses the texture alone; wrap
// applies to both S and T, and filtering is always linear.
State* TextureUnit0(int32_t mode, int32_t wrap) {
  auto* s = new ("Renderer_Effect", __LINE__) TextureUnit0State();
  s->mode = mode;
  s->filter = kFilterLinear;
  s->wrapS = wrap;
  s->wrapT = wrap;
  s->enabled = true;
  return s;
}

}  // namespace

Core::SmartPointer<Effect> CreateDebugEffect() {
  return Build(new ("Renderer_Effect", __LINE__) Effect(),
               {DepthLessNoWrite(), NormalBlending(), CullingOff()}, true);
}

Core::SmartPointer<Effect> CreateGuiEffect() {
  return Build(new ("Renderer_Effect", __LINE__) Effect(),
               {TextureUnit0(kEnvironmentModulate, kWrapRepeat), DepthLessNoWrite(),
                NormalBlending(), AlphaNotZero(), LightingOff(), CullingOff()},
               false);
}

Core::SmartPointer<Effect> CreateBackgroundEffect() {
  return Build(new ("Renderer_Effect", __LINE__) Effect(),
               {TextureUnit0(kEnvironmentReplace, kWrapRepeat), DepthLessNoWrite()}, false);
}

Core::SmartPointer<Effect> CreateSpriteEffect() {
  return Build(new ("Renderer_Effect", __LINE__) Effect(),
               {WhiteColor(), TextureUnit0(kEnvironmentModulate, kWrapClampToEdge),
                DepthLessNoWrite(), NormalBlending(), AlphaNotZero(), LightingOff(), CullingOff()},
               true);
}

Core::SmartPointer<ParticleEffect> CreateParticleEffect() {
  // Created separately so the same object can be both a state in the pass and the effect's
  // blending_.
  AlphaBlendingState* blending = NormalBlending();
  Core::SmartPointer<ParticleEffect> effect =
      Build(new ("Renderer_Effect", __LINE__) ParticleEffect(),
            {WhiteColor(), TextureUnit0(kEnvironmentModulate, kWrapRepeat), DepthLessNoWrite(),
             blending, AlphaNotZero(), LightingOff(), CullingOff()},
            true);
  // From here Update rewrites the state the pass applies; for example, setting destinationFactor
  // to kBlendOne and calling Update makes particles add onto the background.
  effect->SetBlendingState(blending);
  return effect;
}

// The same states as the point preset, with no texture or culling state; culling has no effect on
// lines or points in OpenGL.
Core::SmartPointer<Effect> CreateLineEffect() {
  return Build(new ("Renderer_Effect", __LINE__) Effect(),
               {WhiteColor(), LightingOff(), DepthLessNoWrite(), NormalBlending(), AlphaNotZero()},
               false);
}

Core::SmartPointer<Effect> CreatePointEffect() {
  return Build(new ("Renderer_Effect", __LINE__) Effect(),
               {WhiteColor(), LightingOff(), DepthLessNoWrite(), NormalBlending(), AlphaNotZero()},
               false);
}

}  // namespace Renderer
