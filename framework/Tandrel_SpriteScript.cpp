// Script methods of Tandrel::Sprite and Tandrel::Camera: the game-object
// list (less the entries their tables leave out) and their own.
#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_ScriptWrappers.h"
#include "framework/Tandrel_Sprite.h"
#include "framework/Tandrel_Viewport.h"

namespace Tandrel {

namespace {

namespace Args = ScriptArgs;
namespace Results = ScriptResults;

// An index and an optional force flag (default false).
template <void (Sprite::*Setter)(int32_t, bool)>
int IndexWithForce(Sprite& o, lua_State* L) {
  // Without a readable integer first argument, the setter is not called and the method returns no
  // results.
  int32_t index = 0;
  if (!Args::Int(L, 1, index)) return 0;
  bool force = false;
  // A second argument, when present, is read as the force flag. Otherwise false is passed.
  if (Args::Present(L, 2)) Args::Bool(L, 2, force);
  (o.*Setter)(index, force);
  return 0;
}

int SetCurrentAnimationName(Sprite& o, lua_State* L) {
  Core::String name;
  // A missing or unreadable name leaves the current animation untouched.
  if (!Args::String(L, 1, name)) return 0;
  bool force = false;
  if (Args::Present(L, 2)) Args::Bool(L, 2, force);
  o.SetCurrentAnimationName(name, force);
  return 0;
}

// Wraps GoToFirstFrame and GoToLastFrame, whose only argument is the optional force flag at
// position 1.
template <void (Sprite::*Go)(bool)>
int GoToFrame(Sprite& o, lua_State* L) {
  bool force = false;
  if (Args::Present(L, 1)) Args::Bool(L, 1, force);
  (o.*Go)(force);
  return 0;
}

// Per animation index.
template <int32_t (Sprite::*Query)(int32_t) const>
int AnimationQuery(Sprite& o, lua_State* L) {
  int32_t index = 0;
  if (!Args::Int(L, 1, index)) return 0;
  // The queried value goes back as one number. A missing index gives no result at all.
  return Results::Number(L, (o.*Query)(index));
}

int GetFrameDelay(Sprite& o, lua_State* L) {
  int32_t animation = 0;
  int32_t frame = 0;
  // Both the animation index and the frame index are required. If either fails to read, nothing is
  // pushed.
  if (!Args::Int(L, 1, animation) || !Args::Int(L, 2, frame)) return 0;
  return Results::Number(L, o.GetFrameDelay(animation, frame));
}

// Play (true when no flag is given).
int Play(Sprite& o, lua_State* L) {
  bool play = true;
  // With no argument, Play starts playback. Play(false) from a script has the same effect as Stop.
  if (Args::Present(L, 1)) Args::Bool(L, 1, play);
  o.Play(play);
  return 0;
}

int IsInViewport(Sprite& o, lua_State* L) {
  Viewport* viewport = nullptr;
  // A first argument that does not read as a viewport returns no result, rather than false.
  if (!ViewportArgument(L, 1, viewport)) return 0;
  return Results::Bool(L, o.IsInViewport(viewport));
}

}  // namespace

std::vector<ScriptMethod> GetSpriteScriptMethods() {
  using S = Sprite;
  // Starts from the game-object list without ChangeNetworkOwner. The sprite's own entries are then
  // appended after it.
  std::vector<ScriptMethod> methods = GetGameObjectScriptMethodsWithout({"ChangeNetworkOwner"});
  const std::vector<ScriptMethod> own = {
      {"SaveNetworkData", &SaveNetworkDataMethod},
      {"LoadNetworkData", &LoadNetworkDataMethod},
      {"SetFlipHorizontal", &Set<&S::SetFlipHorizontal>},
      {"GetFlipHorizontal", &Get<&S::GetFlipHorizontal>},
      {"SetFlipVertical", &Set<&S::SetFlipVertical>},
      {"GetFlipVertical", &Get<&S::GetFlipVertical>},
      {"GetCurrentFrameDelay", &Get<&S::GetCurrentFrameDelay>},
      {"GetFrameDelay", &Bind<S, &GetFrameDelay>},
      {"GetFramesCount", &Bind<S, &AnimationQuery<&S::GetFramesCount>>},
      {"GetFrameWidth", &Bind<S, &AnimationQuery<&S::GetFrameWidth>>},
      {"GetFrameHeight", &Bind<S, &AnimationQuery<&S::GetFrameHeight>>},
      {"SetCurrentFrameIndex", &Bind<S, &IndexWithForce<&S::SetCurrentFrameIndex>>},
      {"GetCurrentFrameIndex", &Get<&S::GetCurrentFrameIndex>},
      {"IsEndOfAnimation", &Get<&S::IsEndOfAnimation>},
      {"SetLoop", &Set<&S::SetLoop>},
      {"GetLoop", &Get<&S::GetLoop>},
      {"GoToFirstFrame", &Bind<S, &GoToFrame<&S::GoToFirstFrame>>},
      {"GoToLastFrame", &Bind<S, &GoToFrame<&S::GoToLastFrame>>},
      {"SetAnimationSpeed", &Set<&S::SetAnimationSpeed>},
      {"GetAnimationSpeed", &Get<&S::GetAnimationSpeed>},
      {"Play", &Bind<S, &Play>},
      {"Stop", &Call<&S::Stop>},
      {"IsPlaying", &Get<&S::IsPlaying>},
      {"Pause", &Call<&S::Pause>},
      {"IsPaused", &Get<&S::IsPaused>},
      {"GetAnimationsCount", &Get<&S::GetAnimationsCount>},
      {"SetCurrentAnimationIndex", &Bind<S, &IndexWithForce<&S::SetCurrentAnimationIndex>>},
      {"GetCurrentAnimationIndex", &Get<&S::GetCurrentAnimationIndex>},
      {"SetCurrentAnimationName", &Bind<S, &SetCurrentAnimationName>},
      {"GetCurrentAnimationName", &Get<&S::GetCurrentAnimationName>},
      {"IsInViewport", &Bind<S, &IsInViewport>},
      {"SetHUDObject", &Set<&S::SetHUDObject>},
      {"IsHUDObject", &Get<&S::IsHUDObject>},
      {"SetCollisionActorIndex", &Set<&S::SetCollisionActorIndex>},
      {"SetVisibleCollisionData", &Set<&S::SetVisibleCollisionData>},
      {"GetVisibleCollisionData", &Get<&S::GetVisibleCollisionData>},
      {"SetCollisionDataColor", &Set<&S::SetCollisionDataColor>},
      {"GetCollisionDataColor", &Get<&S::GetCollisionDataColor>},
      {"SetVisibleBoundingRectangle", &Set<&S::SetVisibleBoundingRectangle>},
      {"GetVisibleBoundingRectangle", &Get<&S::GetVisibleBoundingRectangle>},
      {"SetBoundingRectangleColor", &Set<&S::SetBoundingRectangleColor>},
      {"GetBoundingRectangleColor", &Get<&S::GetBoundingRectangleColor>},
      {"Clone", &CloneMethod},
  };
  // The sprite's entries go after the inherited ones, in the order listed above.
  methods.insert(methods.end(), own.begin(), own.end());
  return methods;
}

// The reduced game-object list that cameras and particle systems share.
std::vector<ScriptMethod> GetReducedGameObjectScriptMethods() {
  // Besides ChangeNetworkOwner, this drops the four collided-data queries. Objects using this list
  // therefore expose no collision results to scripts.
  return GetGameObjectScriptMethodsWithout({"ChangeNetworkOwner", "GetCollidedCircleData",
                                            "GetCollidedLineSegmentData", "GetCollidedTileMapData",
                                            "GetCollidedSpriteData"});
}

std::vector<ScriptMethod> GetCameraScriptMethods() {
  using C = Camera;
  // Cameras start from the reduced list, so scripts cannot query a camera's collision results.
  std::vector<ScriptMethod> methods = GetReducedGameObjectScriptMethods();
  const std::vector<ScriptMethod> own = {
      {"SaveNetworkData", &SaveNetworkDataMethod},
      {"LoadNetworkData", &LoadNetworkDataMethod},
      {"SetFOV", &Set<&C::SetFOV>},
      {"GetFOV", &Get<&C::GetFOV>},
      {"UpdateFromKeyboard", &Call<&C::UpdateFromKeyboard>},
      {"MakeActiveListener", &Call<&C::MakeActiveListener>},
      {"IsActiveListener", &Get<&C::IsActiveListener>},
      {"Clone", &CloneMethod},
  };
  // The camera's own entries follow the reduced game-object entries.
  methods.insert(methods.end(), own.begin(), own.end());
  return methods;
}

}  // namespace Tandrel
