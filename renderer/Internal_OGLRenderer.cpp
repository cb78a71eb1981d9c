// The OpenGL renderer: construction and teardown, states, textures,
// lights, matrices, viewport, clearing, presenting, full screen and
// vertical sync. The drawing half (arrays, draw calls, raster commands) is
// in Internal_OGLRendererDrawing.cpp.
#include "renderer/Internal_OGLRenderer.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/PAL_ErrorCheck.h"
#include "platform/PAL_Files.h"
#include "platform/PAL_Video.h"
#include "platform/PAL_Window.h"
#include "renderer/Internal_TextureOGL.h"
#include "renderer/Renderer_AdapterInformation.h"
#include "renderer/Renderer_EntryPoints.h"
#include "renderer/Renderer_GLMapping.h"

namespace Renderer {

namespace {

const char kSourceFile[] = "Internal_OGLRenderer";
// How long a switch to or from full screen waits for the window system to
// carry it out (a window manager answers when it gets to it; on a loaded
// machine that can take a while).
constexpr int32_t kFullscreenConfirmMs = 3000;

// The renderer made by CreateRenderer; it does not keep it alive.
OGLRenderer* g_current = nullptr;

void Enable(GLenum capability, bool on) {
  if (on) {
    glEnable(capability);
  } else {
    glDisable(capability);
  }
}

void ToFloats(const Math::Color& c, GLfloat out[4]) {
  out[0] = c.R;
  out[1] = c.G;
  out[2] = c.B;
  out[3] = c.A;
}

void ToDoubles(const Math::Matrix4x4& m, GLdouble out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = m.e[i];
}

std::string BesideExecutable(const char* name) {
  return std::string(PAL::GetExecutableDirectory()) + "/" + name;
}

// A diagnostic file beside the program, written afresh. Only a regular file
// (or none yet) is opened: a pipe of that name would hold the renderer's
// start for ever, and a device is not ours to write.
std::FILE* OpenDiagnosticFile(const char* name) { return PAL::OpenFileForWriting(BesideExecutable(name).c_str()); }

}  // namespace

// ---- Creation and access ----

Core::SmartPointer<IRenderer> CreateRenderer(const RendererSettings& settings) {
  OGLRenderer* renderer = new ("Internal_OGLRenderer", __LINE__) OGLRenderer(settings);
  g_current = renderer;
  return Core::SmartPointer<IRenderer>(renderer);
}

Core::SmartPointer<IRenderer> GetRenderer() { return Core::SmartPointer<IRenderer>(g_current); }

bool IsGLExtensionSupported(const char* name) {
  return g_current != nullptr && name != nullptr && g_current->HasGLExtension(name);
}

bool DriverKeepsTexturesInProcessHeap() { return g_current != nullptr && g_current->KeepsTexturesInProcessHeap(); }

// ---- Construction and destruction ----

OGLRenderer::OGLRenderer(const RendererSettings& settings) : settings_(settings) {
  viewport_.x = 0;
  viewport_.y = 0;
  viewport_.width = settings_.width;
  viewport_.height = settings_.height;
  viewport_.minimumDepth = 0.0f;
  viewport_.maximumDepth = 1.0f;
  // Nothing is ever written to the error log; it exists only for the
  // diagnostics switch.
  if (g_diagnostics) errorLog_ = OpenDiagnosticFile("OpenGLErrors.txt");

  // The current objects of every state kind start at their defaults (the
  // members' constructors) and are not sent: each reaches OpenGL the first
  // time its setter runs.

  if (settings_.fullscreen) {
    Core::SmartPointer<Adapter> adapter = GetAdapter();
    bool switched = false;
    if (adapter && settings_.window) {
      adapter->SetRequestedMode(DisplayModeRecord{settings_.width, settings_.height,
                                                  settings_.colorBits, settings_.refreshRate});
      settings_.window->GetClientPosition(&savedWindowX_, &savedWindowY_);
      switched = adapter->TestRequestedMode() && adapter->SetFullscreenMode(true, settings_.window);
      const DisplayModeRecord mode = adapter->GetFullscreenMode();
      if (switched && !settings_.window->ConfirmFullscreen(mode.width, mode.height, kFullscreenConfirmMs)) {
        adapter->SetFullscreenMode(false, settings_.window);
        switched = false;
      }
    }
    if (!switched) settings_.fullscreen = false;
    if (switched) ShowPicture(true);
  }

  ChoosePixelFormat();
  CreateContext();
  FillGLExtensions();
  FillGLUExtensions();
  FillWGLExtensions();
  WriteInformationFile();
  DetectExtensions();
  ApplyVSync();

  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  glHint(GL_FOG_HINT, GL_NICEST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_POINT_SMOOTH);

  SetWorldMatrix(Math::Matrix4x4());
  SetViewMatrix(Math::Matrix4x4());
  SetProjectionMatrix(Math::Matrix4x4());
  SetTextureMatrix(0, Math::Matrix4x4());
  SelectTextureUnit(0);

  ViewportRecord full;
  full.width = settings_.width;
  full.height = settings_.height;
  SetViewport(full);
  UpdatePictureMapping();

  CreateTextureCache();
}

OGLRenderer::~OGLRenderer() {
  if (g_current == this) g_current = nullptr;
  // Textures, buffers and queued surfaces let go of their OpenGL objects
  // while the context is still current; the cache is empty after that.
  for (auto& texture : textures_) texture.Reset();
  for (auto& buffer : vertexBuffers_) buffer.Reset();
  indexBuffer_.Reset();
  rasterCommands_.clear();
  DestroyTextureCache();
  context_.Reset();
  if (settings_.fullscreen) {
    Core::SmartPointer<Adapter> adapter = GetAdapter();
    if (adapter) adapter->SetFullscreenMode(false, settings_.window);
    ShowPicture(false);
  }
  if (errorLog_) std::fclose(errorLog_);
}

void OGLRenderer::ChoosePixelFormat() {
  PixelFormatRecord request;
  request.colorBits = settings_.colorBits;
  request.depthBits = settings_.depthBits;
  request.stencilBits = settings_.stencilBits;
  request.samples = settings_.samples;
  request.multisample = settings_.samples != 0;
  request.swapMethod = 1;
  Core::SmartPointer<Adapter> adapter = GetAdapter();
  int32_t number = adapter ? adapter->ChoosePixelFormat(request) : 0;
  if (settings_.window) settings_.window->SetPixelFormat(number);
}

void OGLRenderer::CreateContext() {
  context_ = new ("Internal_OGLRenderer", __LINE__) RenderingContext(settings_.window);
  context_->MakeCurrent(settings_.window);
}

void OGLRenderer::FillGLExtensions() {
  SplitExtensionString(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), glExtensions_);
}

void OGLRenderer::FillGLUExtensions() {
  SplitExtensionString(reinterpret_cast<const char*>(gluGetString(GLU_EXTENSIONS)), gluExtensions_);
}

void OGLRenderer::FillWGLExtensions() {
  const char* text = nullptr;
  if (g_entryPoints.wglGetExtensionsStringARB) {
    PAL::SetErrorContext("wglGetExtensionsStringARB", "Renderer::OGLRenderer::FillWGLExtensions",
                         __LINE__, kSourceFile);
    text = g_entryPoints.wglGetExtensionsStringARB(nullptr);
    PAL::ReportWin32Failure(text == nullptr);
  } else if (g_entryPoints.wglGetExtensionsStringEXT) {
    PAL::SetErrorContext("wglGetExtensionsStringEXT", "Renderer::OGLRenderer::FillWGLExtensions",
                         __LINE__, kSourceFile);
    text = g_entryPoints.wglGetExtensionsStringEXT();
    PAL::ReportWin32Failure(text == nullptr);
  }
  SplitExtensionString(text, wglExtensions_);
}

void OGLRenderer::WriteInformationFile() {
  if (!g_diagnostics) return;
  std::FILE* f = OpenDiagnosticFile("OpenGL Information.txt");
  if (!f) return;
  auto text = [](const GLubyte* s) { return s ? reinterpret_cast<const char*>(s) : ""; };
  std::fprintf(f, "Vendor\n");
  std::fprintf(f, "------\n");
  std::fprintf(f, "%s\n\n", text(glGetString(GL_VENDOR)));
  std::fprintf(f, "Renderer\n");
  std::fprintf(f, "--------\n");
  std::fprintf(f, "%s\n\n", text(glGetString(GL_RENDERER)));
  std::fprintf(f, "OpenGL Version\n");
  std::fprintf(f, "--------------\n");
  std::fprintf(f, "%s\n\n", text(glGetString(GL_VERSION)));
  std::fprintf(f, "GL Extensions\n");
  std::fprintf(f, "-------------\n");
  for (const std::string& name : glExtensions_) std::fprintf(f, "%s\n", name.c_str());
  std::fprintf(f, "\n");
  std::fprintf(f, "GLU Version\n");
  std::fprintf(f, "-----------\n");
  std::fprintf(f, "%s\n\n", text(gluGetString(GLU_VERSION)));
  std::fprintf(f, "GLU Extensions\n");
  std::fprintf(f, "--------------\n");
  for (const std::string& name : gluExtensions_) std::fprintf(f, "%s\n", name.c_str());
  std::fprintf(f, "\n");
  std::fprintf(f, "WGL Extensions\n");
  std::fprintf(f, "--------------\n");
  for (const std::string& name : wglExtensions_) std::fprintf(f, "%s\n", name.c_str());
  std::fprintf(f, "\n");
  std::fclose(f);
}

void OGLRenderer::DetectExtensions() {
  multitexture_ = HasGLExtension("GL_ARB_multitexture") && g_entryPoints.glActiveTextureARB &&
                  g_entryPoints.glClientActiveTextureARB;
  textureUnits_ = 1;
  if (multitexture_) {
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    textureUnits_ = std::clamp<GLint>(units, 1, kTextureSlots);
  }
  // Mesa's software rasterisers name themselves so; their textures' storage
  // is plain heap of this process, which is what a level's load can ready
  // ahead (the texture prefetch's reservation). Any other driver keeps it
  // where this process's heap does not reach.
  const GLubyte* rendererName = glGetString(GL_RENDERER);
  const std::string driver = rendererName ? reinterpret_cast<const char*>(rendererName) : "";
  texturesInProcessHeap_ = false;
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    texturesInProcessHeap_ = texturesInProcessHeap_ || driver.find(software) != std::string::npos;
  swapControl_ = g_entryPoints.wglSwapIntervalEXT != nullptr &&
                 std::find(wglExtensions_.begin(), wglExtensions_.end(), "WGL_EXT_swap_control") !=
                     wglExtensions_.end();
}

bool OGLRenderer::HasGLExtension(const char* name) const {
  return std::find(glExtensions_.begin(), glExtensions_.end(), name) != glExtensions_.end();
}

// ---- Vertical sync and full screen ----

void OGLRenderer::SetVSync(bool on) {
  settings_.vsync = on;
  ApplyVSync();
}

void OGLRenderer::ApplyVSync() {
  if (!swapControl_) return;
  PAL::SetErrorContext("wglSwapIntervalEXT", "Renderer::OGLRenderer::SetVSync", __LINE__,
                       kSourceFile);
  // A display that cannot synchronise (a virtual one, for instance) refuses
  // the interval without an error code: the flag stays stored and the
  // frame-rate lock paces the frames.
  bool ok = g_entryPoints.wglSwapIntervalEXT(settings_.vsync ? 1 : 0);
  PAL::ReportWin32Failure(!ok);
}

// Design: on a window system with a window manager (X11, Wayland) a switch
// is a request the manager carries out when it gets to it, or not at all.
// The window is therefore not hidden around the switch (hiding hands it
// back to the manager, which may place it anew), nor moved or sized while
// in full screen (the window system remembers those for its return); a
// switch counts only once the window really covers the screen, and a
// return only once the client area is back where and as large as it was.
// When the display cannot show the picture's own size, the desktop's full
// screen is used and the picture is scaled into it (PictureMapping).
void OGLRenderer::ToggleFullscreen() {
  PAL::Window* window = settings_.window;
  Core::SmartPointer<Adapter> adapter = GetAdapter();
  if (!window || !adapter) {
    ApplyVSync();
    return;
  }
  if (!settings_.fullscreen) {
    adapter->SetRequestedMode(DisplayModeRecord{settings_.width, settings_.height,
                                                settings_.colorBits, settings_.refreshRate});
    if (!adapter->TestRequestedMode()) {
      ApplyVSync();
      return;
    }
    glFinish();
    window->GetClientPosition(&savedWindowX_, &savedWindowY_);
    if (!adapter->SetFullscreenMode(true, window)) {
      // The display refused after all: stay windowed, as before.
      ApplyVSync();
      return;
    }
    const DisplayModeRecord mode = adapter->GetFullscreenMode();
    if (!window->ConfirmFullscreen(mode.width, mode.height, kFullscreenConfirmMs)) {
      // Nobody carried the switch out (X11 without a window manager):
      // still windowed, where it was.
      adapter->SetFullscreenMode(false, window);
      window->SetClientSize(settings_.width, settings_.height);
      window->ConfirmWindowed(savedWindowX_, savedWindowY_, settings_.width, settings_.height,
                              kFullscreenConfirmMs);
      ApplyVSync();
      return;
    }
    window->SetBorder(false);
    window->SetTopmost(true);
    ShowPicture(true);
    settings_.fullscreen = true;
  } else {
    glFinish();
    adapter->SetFullscreenMode(false, window);
    ShowPicture(false);
    window->SetTopmost(false);
    window->SetBorder(true);
    window->SetClientSize(settings_.width, settings_.height);
    window->ConfirmWindowed(savedWindowX_, savedWindowY_, settings_.width, settings_.height,
                            kFullscreenConfirmMs);
    window->SetVisible(true);
    settings_.fullscreen = false;
  }
  UpdatePictureMapping();
  // The window system repaints what the switch uncovered on its own.
  ApplyVSync();
}

void OGLRenderer::ShowPicture(bool fullscreen) {
  // An offscreen display shows nothing: its full screen is only a larger
  // buffer, and the picture stays one to one at its bottom left, pixel for
  // pixel what whoever reads it back expects.
  scalePicture_ = fullscreen && PAL::ShowsWindows();
  if (settings_.window) {
    settings_.window->SetPictureSize(scalePicture_ ? settings_.width : 0, scalePicture_ ? settings_.height : 0);
  }
}

void OGLRenderer::UpdatePictureMapping() {
  PictureMapping mapping;
  if (settings_.fullscreen && scalePicture_ && context_) {
    int32_t w = 0, h = 0;
    context_->GetDrawableSize(&w, &h);
    mapping = PictureMapping(settings_.width, settings_.height, w, h);
  }
  if (mapping == picture_) return;
  picture_ = mapping;
  SendViewport();
  SendScissor();
  glLineWidth(line_.width * PictureScale());
  glPointSize(point_.size * PictureScale());
}

void OGLRenderer::ClearBars() {
  PAL::PictureRect bars[4];
  const int32_t count = picture_.GetBars(bars);
  if (count == 0) return;
  glEnable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  for (int32_t i = 0; i < count; ++i) {
    glScissor(bars[i].x, bars[i].y, bars[i].width, bars[i].height);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glColorMask(colorMask_.red, colorMask_.green, colorMask_.blue, colorMask_.alpha);
  SendScissor();
}

// ---- Presenting ----

void OGLRenderer::Present() {
  FlushRasterCommands();
  ClearBars();
  if (settings_.window && settings_.window->GetHandle()) {
    SDL_GL_SwapWindow(settings_.window->GetHandle());
  }
  // The frame is submitted: the textures released while it was drawn go.
  DeleteReleasedTextures(false);
  // A window manager sizes a full-screen window when it gets to it: the
  // next frame is drawn for the size the window has by then.
  UpdatePictureMapping();
}

// ---- States ----

void OGLRenderer::SetMaterial(const Material& state) {
  material_ = state;
  GLfloat c[4];
  ToFloats(state.ambient, c);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
  ToFloats(state.diffuse, c);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
  ToFloats(state.specular, c);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c);
  ToFloats(state.emission, c);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, c);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, state.shininess);
}

void OGLRenderer::SetNormalizeNormals(const NormalizeNormalsState& state) {
  normalizeNormals_ = state;
  Enable(GL_NORMALIZE, state.enabled);
}

void OGLRenderer::SetLighting(const LightingState& state) {
  lighting_ = state;
  Enable(GL_LIGHTING, state.enabled);
  glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, state.localViewer ? 1.0f : 0.0f);
  GLfloat c[4];
  ToFloats(state.globalAmbient, c);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c);
}

void OGLRenderer::SetLine(const LineState& state) {
  line_ = state;
  glLineWidth(state.width * PictureScale());
}

void OGLRenderer::SetPoint(const PointState& state) {
  point_ = state;
  glPointSize(state.size * PictureScale());
}

void OGLRenderer::SetDithering(const DitheringState& state) {
  dithering_ = state;
  Enable(GL_DITHER, state.enabled);
}

void OGLRenderer::SetTriangleOffset(const TriangleOffsetState& state) {
  triangleOffset_ = state;
  Enable(GL_POLYGON_OFFSET_FILL, state.enabled);
  glPolygonOffset(state.factor, state.units);
}

void OGLRenderer::SetStencilBuffer(const StencilBufferState& state) {
  stencilBuffer_ = state;
  Enable(GL_STENCIL_TEST, state.enabled);
  glStencilMask(state.writeMask);
  glStencilFunc(CompareFunctionToGL(state.compare), state.reference, state.compareMask);
  glStencilOp(StencilOperationToGL(state.failOperation),
              StencilOperationToGL(state.depthFailOperation),
              StencilOperationToGL(state.passOperation));
}

void OGLRenderer::SetDepthBuffer(const DepthBufferState& state) {
  depthBuffer_ = state;
  Enable(GL_DEPTH_TEST, state.testEnabled);
  glDepthMask(state.writeEnabled ? GL_TRUE : GL_FALSE);
  glDepthFunc(CompareFunctionToGL(state.compare));
}

void OGLRenderer::SetShading(const ShadingState& state) {
  shading_ = state;
  glShadeModel(ShadingModelToGL(state.model));
}

void OGLRenderer::SetFilling(const FillingState& state) {
  filling_ = state;
  glPolygonMode(GL_FRONT_AND_BACK, FillModeToGL(state.mode));
}

void OGLRenderer::SetFog(const FogState& state) {
  fog_ = state;
  Enable(GL_FOG, state.enabled);
  glFogi(GL_FOG_MODE, static_cast<GLint>(FogModeToGL(state.mode)));
  GLfloat c[4];
  ToFloats(state.color, c);
  glFogfv(GL_FOG_COLOR, c);
  glFogf(GL_FOG_DENSITY, state.density);
  glFogf(GL_FOG_START, state.start);
  glFogf(GL_FOG_END, state.end);
}

void OGLRenderer::SetCulling(const CullingState& state) {
  culling_ = state;
  Enable(GL_CULL_FACE, state.enabled);
  glCullFace(CullFaceToGL(state.face));
}

void OGLRenderer::SetAlphaTesting(const AlphaTestingState& state) {
  alphaTesting_ = state;
  Enable(GL_ALPHA_TEST, state.enabled);
  glAlphaFunc(CompareFunctionToGL(state.compare), state.reference);
}

void OGLRenderer::SetAlphaBlending(const AlphaBlendingState& state) {
  alphaBlending_ = state;
  Enable(GL_BLEND, state.enabled);
  glBlendFunc(BlendFactorToGL(state.source), BlendFactorToGL(state.destination));
}

void OGLRenderer::SetScissor(const ScissorState& state) {
  scissor_ = state;
  SendScissor();
}

void OGLRenderer::SendScissor() {
  if (!picture_.IsScaled()) {
    Enable(GL_SCISSOR_TEST, scissor_.enabled);
    glScissor(scissor_.x, scissor_.y, scissor_.width, scissor_.height);
    return;
  }
  const PAL::PictureRect& r = picture_.GetRect();
  int32_t box[4] = {r.x, r.y, r.width, r.height};
  if (scissor_.enabled) {
    const int32_t in[4] = {scissor_.x, scissor_.y, scissor_.width, scissor_.height};
    int32_t mapped[4];
    picture_.MapRect(in, mapped);
    const int32_t left = std::max(mapped[0], r.x);
    const int32_t bottom = std::max(mapped[1], r.y);
    const int32_t right = std::min(mapped[0] + mapped[2], r.x + r.width);
    const int32_t top = std::min(mapped[1] + mapped[3], r.y + r.height);
    box[0] = left;
    box[1] = bottom;
    box[2] = std::max(right - left, 0);
    box[3] = std::max(top - bottom, 0);
  }
  glEnable(GL_SCISSOR_TEST);
  glScissor(box[0], box[1], box[2], box[3]);
}

void OGLRenderer::SetColorMask(const ColorMaskState& state) {
  colorMask_ = state;
  glColorMask(state.red, state.green, state.blue, state.alpha);
}

void OGLRenderer::GetMaterial(Material& state) const { state = material_; }
void OGLRenderer::GetNormalizeNormals(NormalizeNormalsState& state) const {
  state = normalizeNormals_;
}
void OGLRenderer::GetLighting(LightingState& state) const { state = lighting_; }
void OGLRenderer::GetLine(LineState& state) const { state = line_; }
void OGLRenderer::GetPoint(PointState& state) const { state = point_; }
void OGLRenderer::GetDithering(DitheringState& state) const { state = dithering_; }
void OGLRenderer::GetTriangleOffset(TriangleOffsetState& state) const { state = triangleOffset_; }
void OGLRenderer::GetStencilBuffer(StencilBufferState& state) const { state = stencilBuffer_; }
void OGLRenderer::GetDepthBuffer(DepthBufferState& state) const { state = depthBuffer_; }
void OGLRenderer::GetShading(ShadingState& state) const { state = shading_; }
void OGLRenderer::GetFilling(FillingState& state) const { state = filling_; }
void OGLRenderer::GetFog(FogState& state) const { state = fog_; }
void OGLRenderer::GetCulling(CullingState& state) const { state = culling_; }
void OGLRenderer::GetAlphaTesting(AlphaTestingState& state) const { state = alphaTesting_; }
void OGLRenderer::GetAlphaBlending(AlphaBlendingState& state) const { state = alphaBlending_; }
void OGLRenderer::GetScissor(ScissorState& state) const { state = scissor_; }
void OGLRenderer::GetColorMask(ColorMaskState& state) const { state = colorMask_; }

// ---- Texture units and textures ----

TexturingState& OGLRenderer::UnitState(int32_t unit) {
  switch (unit) {
    case 1: return textureUnit1_;
    case 2: return textureUnit2_;
    case 3: return textureUnit3_;
    case 4: return textureUnit4_;
    case 5: return textureUnit5_;
    case 6: return textureUnit6_;
    case 7: return textureUnit7_;
    default: return textureUnit0_;
  }
}

const TexturingState& OGLRenderer::UnitState(int32_t unit) const {
  return const_cast<OGLRenderer*>(this)->UnitState(unit);
}

void OGLRenderer::SelectTextureUnit(int32_t unit) {
  if (multitexture_ && unit >= 0 && unit < textureUnits_ && unit < kTextureSlots) {
    currentUnit_ = unit;
    g_entryPoints.glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
  } else {
    currentUnit_ = 0;
  }
}

void OGLRenderer::SetTextureUnit(int32_t unit, const TexturingState& state) {
  UnitState(unit) = state;
  SelectTextureUnit(unit);
  SendTextureUnit(state);
}

void OGLRenderer::GetTextureUnit(int32_t unit, TexturingState& state) const {
  state = UnitState(unit);
}

void OGLRenderer::SendTextureUnit(const TexturingState& state) {
  // Texture parameters belong to the bound texture: with none there is
  // nothing to set (the copy above is still updated).
  ITexture* texture = textures_[currentUnit_].Get();
  if (!texture) return;
  bool oneDimensional = state.oneDimensional;
  GLenum target = oneDimensional ? GL_TEXTURE_1D : GL_TEXTURE_2D;
  bool mipmaps = texture->HasMipmaps();

  Enable(target, state.enabled);
  // Only parameters that change are sent: setting a texture parameter, even
  // to its present value, makes some drivers (Mesa's software renderer)
  // flush and wait, which costs a frame dearly when many quads alternate
  // between a few textures (the GUI's skins and glyphs).
  auto parameter = [target](GLenum name, GLint value) {
    GLint current = 0;
    glGetTexParameteriv(target, name, &current);
    if (current != value) glTexParameteri(target, name, value);
  };
  parameter(GL_TEXTURE_MAG_FILTER, MagnificationFilterToGL(state.filter));
  parameter(GL_TEXTURE_MIN_FILTER, MinificationFilterToGL(state.filter, mipmaps));
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, TextureEnvironmentToGL(state.mode));
  parameter(GL_TEXTURE_WRAP_S, TextureWrapToGL(state.wrapS));
  if (!oneDimensional) parameter(GL_TEXTURE_WRAP_T, TextureWrapToGL(state.wrapT));

  static const GLenum kCoordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
  static const GLenum kGeneration[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R,
                                        GL_TEXTURE_GEN_Q};
  if (!state.textureGeneration) {
    int count = oneDimensional ? 1 : 4;
    for (int i = 0; i < count; ++i) glDisable(kGeneration[i]);
  } else if (!oneDimensional) {
    // Texture coordinates equal the eye-space position; the texture matrix
    // shapes them.
    static const GLfloat kPlanes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int i = 0; i < 4; ++i) {
      glEnable(kGeneration[i]);
      glTexGeni(kCoordinates[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
      glTexGenfv(kCoordinates[i], GL_EYE_PLANE, kPlanes[i]);
    }
  } else {
    GLfloat plane[4] = {texGenPlane_.x, texGenPlane_.y, texGenPlane_.z, texGenPlane_.w};
    glEnable(GL_TEXTURE_GEN_S);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
  }
}

void OGLRenderer::SetTexture(int32_t unit, ITexture* texture) {
  // There are 32 slots; a unit outside them is ignored rather than
  // written past the end.
  if (unit < 0 || unit >= kTextureSlots) return;
  SelectTextureUnit(unit);
  textures_[unit] = texture;
  if (texture) {
    glBindTexture(texture->GetKind() == 1 ? GL_TEXTURE_2D : GL_TEXTURE_1D, texture->GetName());
  } else {
    glBindTexture(GL_TEXTURE_1D, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

Core::SmartPointer<ITexture> OGLRenderer::GetTexture(int32_t unit) const {
  if (unit < 0 || unit >= kTextureSlots) return Core::SmartPointer<ITexture>();
  return textures_[unit];
}

// ---- Lights and the current colour ----

void OGLRenderer::SetLight(int32_t index, Light* light) {
  if (index < 0 || index >= kLights) return;
  lights_[index] = light;
  LightRecord record;
  if (MakeLightRecord(light, record)) UploadLight(index, record);
}

Core::SmartPointer<Light> OGLRenderer::GetLight(int32_t index) const {
  if (index < 0 || index >= kLights) return Core::SmartPointer<Light>();
  return lights_[index];
}

void OGLRenderer::UploadLight(int32_t index, const LightRecord& record) {
  GLenum id = GL_LIGHT0 + static_cast<GLenum>(index);
  Enable(id, record.enabled);
  GLfloat c[4];
  ToFloats(record.ambient, c);
  glLightfv(id, GL_AMBIENT, c);
  ToFloats(record.diffuse, c);
  glLightfv(id, GL_DIFFUSE, c);
  ToFloats(record.specular, c);
  glLightfv(id, GL_SPECULAR, c);
  // Positions and directions are taken in the current modelview space.
  if (record.kind == kLightDirectional) {
    GLfloat towards[4] = {-record.direction.x, -record.direction.y, -record.direction.z, 0.0f};
    glLightfv(id, GL_POSITION, towards);
    return;
  }
  GLfloat position[4] = {record.position.x, record.position.y, record.position.z, 1.0f};
  glLightfv(id, GL_POSITION, position);
  if (record.kind == kLightSpot) {
    GLfloat direction[3] = {record.direction.x, record.direction.y, record.direction.z};
    glLightf(id, GL_SPOT_CUTOFF, record.cutoff);
    glLightfv(id, GL_SPOT_DIRECTION, direction);
    glLightf(id, GL_SPOT_EXPONENT, record.exponent);
  } else {
    glLightf(id, GL_SPOT_CUTOFF, 180.0f);
  }
  glLightf(id, GL_CONSTANT_ATTENUATION, record.constantAttenuation);
  glLightf(id, GL_LINEAR_ATTENUATION, record.linearAttenuation);
  glLightf(id, GL_QUADRATIC_ATTENUATION, record.quadraticAttenuation);
}

void OGLRenderer::SetCurrentColor(const Math::Color& color) {
  currentColor_ = color;
  glColor4f(color.R, color.G, color.B, color.A);
}

// ---- Viewport and matrices ----

void OGLRenderer::SetViewport(const ViewportRecord& viewport) {
  viewport_ = viewport;
  SendViewport();
}

void OGLRenderer::SendViewport() {
  const int32_t in[4] = {viewport_.x, viewport_.y, viewport_.width, viewport_.height};
  int32_t box[4];
  picture_.MapRect(in, box);
  glViewport(box[0], box[1], box[2], box[3]);
  glDepthRange(viewport_.minimumDepth, viewport_.maximumDepth);
}

ViewportRecord OGLRenderer::GetViewport() const {
  GLint box[4] = {0, 0, 0, 0};
  GLfloat range[2] = {0.0f, 1.0f};
  glGetIntegerv(GL_VIEWPORT, box);
  glGetFloatv(GL_DEPTH_RANGE, range);
  // OpenGL's values, in picture pixels: the stored record when OpenGL
  // holds what it maps to (exact, whatever the rounding), else mapped back.
  const int32_t stored[4] = {viewport_.x, viewport_.y, viewport_.width, viewport_.height};
  int32_t mapped[4];
  picture_.MapRect(stored, mapped);
  const int32_t gl[4] = {box[0], box[1], box[2], box[3]};
  int32_t picture[4];
  if (std::equal(gl, gl + 4, mapped)) {
    std::copy(stored, stored + 4, picture);
  } else {
    picture_.UnmapRect(gl, picture);
  }
  ViewportRecord v;
  v.x = picture[0];
  v.y = picture[1];
  v.width = picture[2];
  v.height = picture[3];
  v.minimumDepth = range[0];
  v.maximumDepth = range[1];
  return v;
}

void OGLRenderer::LoadModelview() {
  modelview_ = view_ * world_;
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(modelview_.e);
}

void OGLRenderer::SetWorldMatrix(const Math::Matrix4x4& matrix) {
  world_ = matrix;
  LoadModelview();
}

void OGLRenderer::SetViewMatrix(const Math::Matrix4x4& matrix) {
  view_ = matrix;
  LoadModelview();
}

void OGLRenderer::SetProjectionMatrix(const Math::Matrix4x4& matrix) {
  projection_ = matrix;
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection_.e);
}

void OGLRenderer::SetTextureMatrix(int32_t unit, const Math::Matrix4x4& matrix) {
  // Eight texture matrices are kept; other units are ignored.
  if (unit < 0 || unit >= kTextureMatrices) return;
  SelectTextureUnit(unit);
  textureMatrices_[unit] = matrix;
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(matrix.e);
}

Math::Matrix4x4 OGLRenderer::GetTextureMatrix(int32_t unit) const {
  if (unit < 0 || unit >= kTextureMatrices) return Math::Matrix4x4();
  return textureMatrices_[unit];
}

bool OGLRenderer::Project(Math::Vector3D& out, const Math::Vector3D& objectPoint) const {
  GLdouble modelview[16], projection[16];
  ToDoubles(modelview_, modelview);
  ToDoubles(projection_, projection);
  GLint viewport[4] = {viewport_.x, viewport_.y, viewport_.width, viewport_.height};
  GLdouble x, y, z;
  if (gluProject(objectPoint.x, objectPoint.y, objectPoint.z, modelview, projection, viewport, &x,
                 &y, &z) != GL_TRUE) {
    return false;
  }
  out = Math::Vector3D(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  return true;
}

bool OGLRenderer::UnProject(Math::Vector3D& out, const Math::Vector3D& windowPoint) const {
  GLdouble modelview[16], projection[16];
  ToDoubles(modelview_, modelview);
  ToDoubles(projection_, projection);
  GLint viewport[4] = {viewport_.x, viewport_.y, viewport_.width, viewport_.height};
  GLdouble x, y, z;
  if (gluUnProject(windowPoint.x, windowPoint.y, windowPoint.z, modelview, projection, viewport, &x,
                   &y, &z) != GL_TRUE) {
    return false;
  }
  out = Math::Vector3D(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  return true;
}

// ---- Clearing and reading back ----

void OGLRenderer::ClearColor(const Math::Color& color) {
  glClearColor(color.R, color.G, color.B, color.A);
  glClear(GL_COLOR_BUFFER_BIT);
}

void OGLRenderer::ClearDepth(float depth) {
  glClearDepth(depth);
  glClear(GL_DEPTH_BUFFER_BIT);
}

void OGLRenderer::ClearStencil(int32_t stencil) {
  glClearStencil(stencil);
  glClear(GL_STENCIL_BUFFER_BIT);
}

void OGLRenderer::Clear(const Math::Color& color, float depth, int32_t stencil) {
  glClearColor(color.R, color.G, color.B, color.A);
  glClearDepth(depth);
  glClearStencil(stencil);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void OGLRenderer::ReadBackBuffer(uint8_t* buffer, size_t size) {
  if (!buffer || settings_.width <= 0 || settings_.height <= 0) return;
  size_t needed = static_cast<size_t>(settings_.width) * static_cast<size_t>(settings_.height) * 3u;
  if (size < needed) return;
  // Rows of width x 3 bytes, unpadded: OpenGL's default 4-byte row
  // alignment would write past a buffer of exactly that size.
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  if (!picture_.IsScaled()) {
    glReadPixels(0, 0, settings_.width, settings_.height, GL_RGB, GL_UNSIGNED_BYTE, buffer);
  } else {
    // The scaled picture, read whole and sampled back to the picture's
    // own size, each pixel from the drawable pixel that shows its centre.
    const PAL::PictureRect& r = picture_.GetRect();
    std::vector<uint8_t> shown(static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 3u);
    glReadPixels(r.x, r.y, r.width, r.height, GL_RGB, GL_UNSIGNED_BYTE, shown.data());
    uint8_t* out = buffer;
    for (int32_t row = 0; row < settings_.height; ++row) {
      const size_t from = static_cast<size_t>(picture_.SampleRow(row) - r.y) * static_cast<size_t>(r.width);
      for (int32_t column = 0; column < settings_.width; ++column, out += 3) {
        const uint8_t* p = &shown[(from + static_cast<size_t>(picture_.SampleColumn(column) - r.x)) * 3u];
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
      }
    }
  }
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
}

}  // namespace Renderer
