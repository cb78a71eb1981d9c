// The renderer interface: the engine's only door to the graphics device.
// One renderer exists, made by the rendering application through
// CreateRenderer and reached everywhere else through GetRenderer.
//
// Every state the renderer sends is also kept in its own copy, so a Get
// never asks the device (the viewport is the one exception). Enumerated
// state values are the engine's small integers (Renderer_State.h); the
// renderer maps them to OpenGL.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/Core_Object.h"
#include "math/Math_Color.h"
#include "math/Math_Matrix4x4.h"
#include "math/Math_Vector3D.h"
#include "math/Math_Vector4D.h"

namespace PAL {
class Window;
}

namespace Renderer {

class ITexture;
class Light;
class Surface;
class IVertexBuffer;
class IIndexBuffer;
class Material;
class NormalizeNormalsState;
class LightingState;
class TexturingState;
class LineState;
class PointState;
class DitheringState;
class TriangleOffsetState;
class StencilBufferState;
class DepthBufferState;
class ShadingState;
class FillingState;
class FogState;
class CullingState;
class AlphaTestingState;
class AlphaBlendingState;
class ScissorState;
class ColorMaskState;

struct RendererSettings {
  int32_t width = 0;        // client size in pixels, also the full-screen mode
  int32_t height = 0;       // and the rectangle ReadBackBuffer reads
  int32_t refreshRate = 0;  // Hz asked of the full-screen mode
  int32_t samples = 0;      // multisample count; 0 = none
  int32_t colorBits = 32;   // asked of the pixel format and the full-screen mode
  int32_t depthBits = 24;
  int32_t stencilBits = 8;
  PAL::Window* window = nullptr;  // not owned
  bool fullscreen = false;        // requested, then in force
  bool vsync = false;

  RendererSettings() = default;
  // Takes the refresh rate and colour depth of the current display mode.
  RendererSettings(int32_t width, int32_t height);
};

struct ViewportRecord {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  float minimumDepth = 0.0f;
  float maximumDepth = 1.0f;
};

// What GetInfo answers. Nothing reads it; the OpenGL renderer reports no
// hardware transform, one vertex stream and no programmable shading.
struct RenderInfo {
  bool hardwareTransform = false;
  int32_t vertexStreams = 1;
  bool programmableShading = false;
};

// Primitive types of the draw calls. 3 and values outside 0-6 draw nothing.
enum PrimitiveType : int32_t {
  kPrimitivePoints = 0,
  kPrimitiveLines = 1,
  kPrimitiveLineStrip = 2,
  kPrimitiveNone = 3,
  kPrimitiveTriangles = 4,
  kPrimitiveTriangleStrip = 5,
  kPrimitiveTriangleFan = 6,
};

// A whole CPU-side image drawn pixel for pixel at the next Present. Code
// that makes one includes renderer/Renderer_Surface.h.
struct SurfaceDrawRecord {
  Core::SmartPointer<Surface> surface;
  int32_t destinationX = 0;
  int32_t destinationY = 0;
  int32_t sourceX = 0;
  int32_t sourceY = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool flipHorizontal = false;
  bool flipVertical = false;
};

class IRenderer : public Core::Object {
 public:
  ~IRenderer() override;

  // State setters copy every field into the renderer's current object of
  // the kind and send it, whether or not it changed. The texture-unit
  // setters first select their unit.
  virtual void SetMaterial(const Material& state) = 0;
  virtual void SetNormalizeNormals(const NormalizeNormalsState& state) = 0;
  virtual void SetLighting(const LightingState& state) = 0;
  virtual void SetTextureUnit7(const TexturingState& state) = 0;
  virtual void SetTextureUnit6(const TexturingState& state) = 0;
  virtual void SetTextureUnit5(const TexturingState& state) = 0;
  virtual void SetTextureUnit4(const TexturingState& state) = 0;
  virtual void SetTextureUnit3(const TexturingState& state) = 0;
  virtual void SetTextureUnit2(const TexturingState& state) = 0;
  virtual void SetTextureUnit1(const TexturingState& state) = 0;
  virtual void SetTextureUnit0(const TexturingState& state) = 0;
  virtual void SetLine(const LineState& state) = 0;
  virtual void SetPoint(const PointState& state) = 0;
  virtual void SetDithering(const DitheringState& state) = 0;
  virtual void SetTriangleOffset(const TriangleOffsetState& state) = 0;
  virtual void SetStencilBuffer(const StencilBufferState& state) = 0;
  virtual void SetDepthBuffer(const DepthBufferState& state) = 0;
  virtual void SetShading(const ShadingState& state) = 0;
  virtual void SetFilling(const FillingState& state) = 0;
  virtual void SetFog(const FogState& state) = 0;
  virtual void SetCulling(const CullingState& state) = 0;
  virtual void SetAlphaTesting(const AlphaTestingState& state) = 0;
  virtual void SetAlphaBlending(const AlphaBlendingState& state) = 0;
  virtual void SetScissor(const ScissorState& state) = 0;
  virtual void SetColorMask(const ColorMaskState& state) = 0;

  // State getters copy the renderer's current fields into the caller's
  // object; OpenGL is not asked.
  virtual void GetMaterial(Material& state) const = 0;
  virtual void GetNormalizeNormals(NormalizeNormalsState& state) const = 0;
  virtual void GetLighting(LightingState& state) const = 0;
  virtual void GetTextureUnit7(TexturingState& state) const = 0;
  virtual void GetTextureUnit6(TexturingState& state) const = 0;
  virtual void GetTextureUnit5(TexturingState& state) const = 0;
  virtual void GetTextureUnit4(TexturingState& state) const = 0;
  virtual void GetTextureUnit3(TexturingState& state) const = 0;
  virtual void GetTextureUnit2(TexturingState& state) const = 0;
  virtual void GetTextureUnit1(TexturingState& state) const = 0;
  virtual void GetTextureUnit0(TexturingState& state) const = 0;
  virtual void GetLine(LineState& state) const = 0;
  virtual void GetPoint(PointState& state) const = 0;
  virtual void GetDithering(DitheringState& state) const = 0;
  virtual void GetTriangleOffset(TriangleOffsetState& state) const = 0;
  virtual void GetStencilBuffer(StencilBufferState& state) const = 0;
  virtual void GetDepthBuffer(DepthBufferState& state) const = 0;
  virtual void GetShading(ShadingState& state) const = 0;
  virtual void GetFilling(FillingState& state) const = 0;
  virtual void GetFog(FogState& state) const = 0;
  virtual void GetCulling(CullingState& state) const = 0;
  virtual void GetAlphaTesting(AlphaTestingState& state) const = 0;
  virtual void GetAlphaBlending(AlphaBlendingState& state) const = 0;
  virtual void GetScissor(ScissorState& state) const = 0;
  virtual void GetColorMask(ColorMaskState& state) const = 0;

  // Texture units 0-31; calls outside that range are ignored. A null
  // texture unbinds both the 1D and the 2D target of the unit.
  virtual void SetTexture(int32_t unit, ITexture* texture) = 0;
  virtual Core::SmartPointer<ITexture> GetTexture(int32_t unit) const = 0;
  // Lights 0-7; calls outside that range are ignored. A null light uploads
  // the disabled default light.
  virtual void SetLight(int32_t index, Light* light) = 0;
  virtual Core::SmartPointer<Light> GetLight(int32_t index) const = 0;
  // The object plane of one-dimensional texture generation: always zero.
  virtual Math::Vector4D GetTexGenPlane() const = 0;
  virtual void SetCurrentColor(const Math::Color& color) = 0;
  virtual Math::Color GetCurrentColor() const = 0;

  // Client arrays, tightly packed: vertices and normals 3 floats, colours
  // 4, secondary colours 3, texture coordinates 2. The memory stays the
  // caller's and must live until the draw. A null pointer disables the
  // array (index arrays are only stored).
  virtual void SetVertexArray(const float* vertices) = 0;
  virtual void SetNormalArray(const float* normals) = 0;
  virtual void SetColorArray(const float* colors) = 0;
  virtual void SetSecondaryColorArray(const float* colors) = 0;
  virtual void SetTexCoordArray(int32_t unit, const float* coordinates) = 0;
  virtual void SetIndexArray32(const uint32_t* indices) = 0;
  virtual void SetIndexArray16(const uint16_t* indices) = 0;

  virtual void SetPrimitiveType(int32_t type) = 0;
  virtual int32_t GetPrimitiveType() const = 0;
  // Element ranges of the arrays (through the index array when one is set)
  // with the stored primitive type: elements first to last inclusive, or
  // count elements from 0.
  virtual void DrawRange(int32_t first, int32_t last) = 0;
  virtual void Draw(int32_t count) = 0;
  // Primitive counts with an explicit type: from the vertex arrays, or
  // through the current index buffer.
  virtual void DrawArrays(int32_t type, int32_t firstVertex, int32_t primitiveCount) = 0;
  virtual void DrawIndexed(int32_t type, int32_t firstIndex, int32_t primitiveCount) = 0;
  // Streams 0-15; the old buffer is unbound, the new one bound.
  virtual void SetVertexBuffer(int32_t stream, IVertexBuffer* buffer) = 0;
  virtual void SetIndexBuffer(IIndexBuffer* buffer) = 0;
  // Queued; drawn over everything at the next Present.
  virtual void DrawSurface(const SurfaceDrawRecord& record) = 0;
  virtual void DrawRect(float x1, float y1, float x2, float y2) = 0;

  virtual void SetLineStipple(bool on) = 0;
  virtual bool GetLineStipple() const = 0;
  virtual void SetLineStipplePattern(uint16_t pattern) = 0;
  virtual uint16_t GetLineStipplePattern() const = 0;
  virtual void SetLineStippleFactor(int32_t factor) = 0;
  virtual int32_t GetLineStippleFactor() const = 0;

  // Draws the queued surfaces, then shows the frame.
  virtual void Present() = 0;

  virtual void SetViewport(const ViewportRecord& viewport) = 0;
  // Read from OpenGL, not from the stored copy.
  virtual ViewportRecord GetViewport() const = 0;
  // The modelview sent is always view x world.
  virtual void SetWorldMatrix(const Math::Matrix4x4& matrix) = 0;
  virtual Math::Matrix4x4 GetWorldMatrix() const = 0;
  virtual void SetViewMatrix(const Math::Matrix4x4& matrix) = 0;
  virtual Math::Matrix4x4 GetViewMatrix() const = 0;
  virtual void SetProjectionMatrix(const Math::Matrix4x4& matrix) = 0;
  virtual Math::Matrix4x4 GetProjectionMatrix() const = 0;
  // Units 0-7; calls outside that range are ignored.
  virtual void SetTextureMatrix(int32_t unit, const Math::Matrix4x4& matrix) = 0;
  virtual Math::Matrix4x4 GetTextureMatrix(int32_t unit) const = 0;
  // Object space to window space and back, with the stored matrices and
  // viewport. False (and `out` untouched) when GLU cannot.
  virtual bool Project(Math::Vector3D& out, const Math::Vector3D& objectPoint) const = 0;
  virtual bool UnProject(Math::Vector3D& out, const Math::Vector3D& windowPoint) const = 0;

  virtual void ClearColor(const Math::Color& color) = 0;
  virtual void ClearDepth(float depth) = 0;
  virtual void ClearStencil(int32_t stencil) = 0;
  virtual void Clear(const Math::Color& color, float depth, int32_t stencil) = 0;
  // The back buffer's settings-sized rectangle as RGB bytes, bottom row
  // first. Reads nothing unless `size` holds width x height x 3 bytes.
  virtual void ReadBackBuffer(uint8_t* buffer, size_t size) = 0;

  // Replaces the stored settings record; nothing else happens.
  virtual void SetSettings(const RendererSettings& settings) = 0;
  virtual RendererSettings GetSettings() const = 0;
  virtual RenderInfo GetInfo() const = 0;

  // Switches between windowed and full screen at the settings' size; a
  // display that refuses the mode keeps the window as it is.
  virtual void ToggleFullscreen() = 0;
  // Stores the flag and asks the display for it; a display that cannot
  // synchronise keeps the flag only.
  virtual void SetVSync(bool on) = 0;
  virtual bool GetVSync() const = 0;
};

// Builds the OpenGL renderer on settings.window and makes it current.
Core::SmartPointer<IRenderer> CreateRenderer(const RendererSettings& settings);
// The current renderer (a new reference), or none.
Core::SmartPointer<IRenderer> GetRenderer();
// Whether the current renderer's OpenGL extension list holds exactly `name`.
bool IsGLExtensionSupported(const char* name);
// Whether the current renderer's OpenGL driver keeps texture storage in this
// process's own heap, as Mesa's software rasterisers (llvmpipe, softpipe,
// swrast) do; decided from the driver's name when the context was made.
// False without a renderer.
bool DriverKeepsTexturesInProcessHeap();

}  // namespace Renderer
