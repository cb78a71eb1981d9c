// The OpenGL renderer: fixed-function OpenGL 1.x on one window, its
// context current on the main thread from construction to destruction.
//
// Design: the renderer keeps its own copy of every state, matrix, colour
// and light it sends, and answers every Get from that copy (the viewport is
// the one value read back from OpenGL). Nothing is sent at construction
// beyond a few fixed hints and the matrices: the copies describe what the
// engine expects, and each state reaches OpenGL the first time its setter
// runs. OpenGL errors are never queried; a value the driver rejects stays
// in the copy as given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <list>
#include <string>
#include <vector>

#include "renderer/Renderer_AlphaBlendingState.h"
#include "renderer/Renderer_AlphaTestingState.h"
#include "renderer/Renderer_Buffers.h"
#include "renderer/Renderer_ColorMaskState.h"
#include "renderer/Renderer_CullingState.h"
#include "renderer/Renderer_DepthBufferState.h"
#include "renderer/Renderer_DitheringState.h"
#include "renderer/Renderer_FillingState.h"
#include "renderer/Renderer_FogState.h"
#include "renderer/Renderer_IRenderer.h"
#include "renderer/Renderer_ITexture.h"
#include "renderer/Renderer_Light.h"
#include "renderer/Renderer_LightingState.h"
#include "renderer/Renderer_LineState.h"
#include "renderer/Renderer_MaterialState.h"
#include "renderer/Renderer_NormalizeNormalsState.h"
#include "renderer/Renderer_PointState.h"
#include "renderer/Renderer_RasterCommand.h"
#include "renderer/Renderer_RenderingContext.h"
#include "renderer/Renderer_ScissorState.h"
#include "renderer/Renderer_ShadingState.h"
#include "renderer/Renderer_StencilBufferState.h"
#include "renderer/Renderer_TexturingState.h"
#include "renderer/Renderer_TriangleOffsetState.h"

namespace Renderer {

class OGLRenderer : public IRenderer {
 public:
  static constexpr int32_t kTextureSlots = 32;
  static constexpr int32_t kTextureMatrices = 8;
  static constexpr int32_t kLights = 8;
  static constexpr int32_t kVertexStreams = 16;

  explicit OGLRenderer(const RendererSettings& settings);
  ~OGLRenderer() override;

  void SetMaterial(const Material& state) override;
  void SetNormalizeNormals(const NormalizeNormalsState& state) override;
  void SetLighting(const LightingState& state) override;
  void SetTextureUnit7(const TexturingState& state) override { SetTextureUnit(7, state); }
  void SetTextureUnit6(const TexturingState& state) override { SetTextureUnit(6, state); }
  void SetTextureUnit5(const TexturingState& state) override { SetTextureUnit(5, state); }
  void SetTextureUnit4(const TexturingState& state) override { SetTextureUnit(4, state); }
  void SetTextureUnit3(const TexturingState& state) override { SetTextureUnit(3, state); }
  void SetTextureUnit2(const TexturingState& state) override { SetTextureUnit(2, state); }
  void SetTextureUnit1(const TexturingState& state) override { SetTextureUnit(1, state); }
  void SetTextureUnit0(const TexturingState& state) override { SetTextureUnit(0, state); }
  void SetLine(const LineState& state) override;
  void SetPoint(const PointState& state) override;
  void SetDithering(const DitheringState& state) override;
  void SetTriangleOffset(const TriangleOffsetState& state) override;
  void SetStencilBuffer(const StencilBufferState& state) override;
  void SetDepthBuffer(const DepthBufferState& state) override;
  void SetShading(const ShadingState& state) override;
  void SetFilling(const FillingState& state) override;
  void SetFog(const FogState& state) override;
  void SetCulling(const CullingState& state) override;
  void SetAlphaTesting(const AlphaTestingState& state) override;
  void SetAlphaBlending(const AlphaBlendingState& state) override;
  void SetScissor(const ScissorState& state) override;
  void SetColorMask(const ColorMaskState& state) override;

  void GetMaterial(Material& state) const override;
  void GetNormalizeNormals(NormalizeNormalsState& state) const override;
  void GetLighting(LightingState& state) const override;
  void GetTextureUnit7(TexturingState& state) const override { GetTextureUnit(7, state); }
  void GetTextureUnit6(TexturingState& state) const override { GetTextureUnit(6, state); }
  void GetTextureUnit5(TexturingState& state) const override { GetTextureUnit(5, state); }
  void GetTextureUnit4(TexturingState& state) const override { GetTextureUnit(4, state); }
  void GetTextureUnit3(TexturingState& state) const override { GetTextureUnit(3, state); }
  void GetTextureUnit2(TexturingState& state) const override { GetTextureUnit(2, state); }
  void GetTextureUnit1(TexturingState& state) const override { GetTextureUnit(1, state); }
  void GetTextureUnit0(TexturingState& state) const override { GetTextureUnit(0, state); }
  void GetLine(LineState& state) const override;
  void GetPoint(PointState& state) const override;
  void GetDithering(DitheringState& state) const override;
  void GetTriangleOffset(TriangleOffsetState& state) const override;
  void GetStencilBuffer(StencilBufferState& state) const override;
  void GetDepthBuffer(DepthBufferState& state) const override;
  void GetShading(ShadingState& state) const override;
  void GetFilling(FillingState& state) const override;
  void GetFog(FogState& state) const override;
  void GetCulling(CullingState& state) const override;
  void GetAlphaTesting(AlphaTestingState& state) const override;
  void GetAlphaBlending(AlphaBlendingState& state) const override;
  void GetScissor(ScissorState& state) const override;
  void GetColorMask(ColorMaskState& state) const override;

  void SetTexture(int32_t unit, ITexture* texture) override;
  Core::SmartPointer<ITexture> GetTexture(int32_t unit) const override;
  void SetLight(int32_t index, Light* light) override;
  Core::SmartPointer<Light> GetLight(int32_t index) const override;
  Math::Vector4D GetTexGenPlane() const override { return texGenPlane_; }
  void SetCurrentColor(const Math::Color& color) override;
  Math::Color GetCurrentColor() const override { return currentColor_; }

  void SetVertexArray(const float* vertices) override;
  void SetNormalArray(const float* normals) override;
  void SetColorArray(const float* colors) override;
  void SetSecondaryColorArray(const float* colors) override;
  void SetTexCoordArray(int32_t unit, const float* coordinates) override;
  void SetIndexArray32(const uint32_t* indices) override;
  void SetIndexArray16(const uint16_t* indices) override;
  void SetPrimitiveType(int32_t type) override { primitiveType_ = type; }
  int32_t GetPrimitiveType() const override { return primitiveType_; }
  void DrawRange(int32_t first, int32_t last) override;
  void Draw(int32_t count) override;
  void DrawArrays(int32_t type, int32_t firstVertex, int32_t primitiveCount) override;
  void DrawIndexed(int32_t type, int32_t firstIndex, int32_t primitiveCount) override;
  void SetVertexBuffer(int32_t stream, IVertexBuffer* buffer) override;
  void SetIndexBuffer(IIndexBuffer* buffer) override;
  void DrawSurface(const SurfaceDrawRecord& record) override;
  void DrawRect(float x1, float y1, float x2, float y2) override;

  void SetLineStipple(bool on) override;
  bool GetLineStipple() const override { return lineStipple_; }
  void SetLineStipplePattern(uint16_t pattern) override;
  uint16_t GetLineStipplePattern() const override { return lineStipplePattern_; }
  void SetLineStippleFactor(int32_t factor) override;
  int32_t GetLineStippleFactor() const override { return lineStippleFactor_; }

  void Present() override;

  void SetViewport(const ViewportRecord& viewport) override;
  ViewportRecord GetViewport() const override;
  void SetWorldMatrix(const Math::Matrix4x4& matrix) override;
  Math::Matrix4x4 GetWorldMatrix() const override { return world_; }
  void SetViewMatrix(const Math::Matrix4x4& matrix) override;
  Math::Matrix4x4 GetViewMatrix() const override { return view_; }
  void SetProjectionMatrix(const Math::Matrix4x4& matrix) override;
  Math::Matrix4x4 GetProjectionMatrix() const override { return projection_; }
  void SetTextureMatrix(int32_t unit, const Math::Matrix4x4& matrix) override;
  Math::Matrix4x4 GetTextureMatrix(int32_t unit) const override;
  bool Project(Math::Vector3D& out, const Math::Vector3D& objectPoint) const override;
  bool UnProject(Math::Vector3D& out, const Math::Vector3D& windowPoint) const override;

  void ClearColor(const Math::Color& color) override;
  void ClearDepth(float depth) override;
  void ClearStencil(int32_t stencil) override;
  void Clear(const Math::Color& color, float depth, int32_t stencil) override;
  void ReadBackBuffer(uint8_t* buffer, size_t size) override;

  void SetSettings(const RendererSettings& settings) override { settings_ = settings; }
  RendererSettings GetSettings() const override { return settings_; }
  RenderInfo GetInfo() const override { return RenderInfo(); }

  void ToggleFullscreen() override;
  void SetVSync(bool on) override;
  bool GetVSync() const override { return settings_.vsync; }

  // Runs the queued raster commands in a one-pixel-per-unit space, with
  // depth test and depth writes off, then empties the queue.
  void FlushRasterCommands();
  // Draws a rectangle of `surface` with its bottom-left corner at
  // (x, y), cut to the surface and to the viewport; flips mirror it about
  // the drawn rectangle. Run by the queued surface commands.
  void DrawPixels(Surface* surface, int32_t x, int32_t y, int32_t sourceX, int32_t sourceY,
                  int32_t width, int32_t height, bool flipX, bool flipY);

  // Extension lists as the driver reported them.
  bool HasGLExtension(const char* name) const;
  const std::vector<std::string>& GetGLExtensions() const { return glExtensions_; }
  const std::vector<std::string>& GetGLUExtensions() const { return gluExtensions_; }
  const std::vector<std::string>& GetWGLExtensions() const { return wglExtensions_; }
  bool HasMultitexture() const { return multitexture_; }
  int32_t GetTextureUnitCount() const { return textureUnits_; }
  bool HasSwapControl() const { return swapControl_; }
  bool KeepsTexturesInProcessHeap() const { return texturesInProcessHeap_; }
  int32_t GetCurrentTextureUnit() const { return currentUnit_; }

 private:
  void ChoosePixelFormat();
  void CreateContext();
  void FillGLExtensions();
  void FillGLUExtensions();
  void FillWGLExtensions();
  void WriteInformationFile();
  void DetectExtensions();
  void ApplyVSync();

  // Full screen on a screen of another size shows the picture scaled (see
  // PictureMapping). Refreshes the mapping from the drawable's size and,
  // when it changed, sends the viewport, scissor, line and point states
  // again through it.
  void UpdatePictureMapping();
  // Full screen on (true) or off: tells the window the picture's size.
  void ShowPicture(bool fullscreen);
  void SendViewport();
  // While the picture is scaled the scissor test stays on, cut to the
  // picture at least, so that nothing (clears included) reaches the bars.
  void SendScissor();
  float PictureScale() const { return picture_.GetScale(); }
  // Paints the bars black; before each swap, as a double buffer's back
  // buffer holds nothing certain.
  void ClearBars();

  // Selects `unit` when multitexturing has it, else falls back to unit 0
  // without an OpenGL call (the rule every unit-taking operation shares).
  void SelectTextureUnit(int32_t unit);
  // The current object of texture unit `unit` (0-7).
  TexturingState& UnitState(int32_t unit);
  const TexturingState& UnitState(int32_t unit) const;
  void SetTextureUnit(int32_t unit, const TexturingState& state);
  void GetTextureUnit(int32_t unit, TexturingState& state) const;
  void SendTextureUnit(const TexturingState& state);
  void UploadLight(int32_t index, const LightRecord& record);
  void LoadModelview();
  // One glDrawElements or glDrawArrays of the stored arrays.
  void DrawElements(uint32_t mode, int32_t first, int32_t count);

  RendererSettings settings_;

  bool multitexture_ = false;
  int32_t textureUnits_ = 1;
  bool swapControl_ = false;
  bool texturesInProcessHeap_ = false;

  Core::SmartPointer<ITexture> textures_[kTextureSlots];

  Math::Matrix4x4 world_;
  Math::Matrix4x4 view_;
  Math::Matrix4x4 modelview_;
  Math::Matrix4x4 projection_;
  Math::Matrix4x4 textureMatrices_[kTextureMatrices];

  ViewportRecord viewport_;
  int32_t currentUnit_ = 0;

  Core::SmartPointer<IVertexBuffer> vertexBuffers_[kVertexStreams];
  Core::SmartPointer<IIndexBuffer> indexBuffer_;

  const float* vertexArray_ = nullptr;
  const float* colorArray_ = nullptr;
  const float* secondaryColorArray_ = nullptr;
  const float* texCoordArray_ = nullptr;
  const float* normalArray_ = nullptr;
  const void* indexArray_ = nullptr;
  bool indices16_ = false;
  int32_t drawCount_ = 0;
  int32_t drawFirst_ = 0;
  int32_t drawLast_ = 0;
  int32_t primitiveType_ = kPrimitiveTriangles;

  Math::Color currentColor_{0.0f, 0.0f, 0.0f, 1.0f};
  Material material_;
  Core::SmartPointer<Light> lights_[kLights];
  std::list<Core::SmartPointer<RasterCommand>> rasterCommands_;
  Math::Vector4D texGenPlane_;

  ColorMaskState colorMask_;
  ScissorState scissor_;
  AlphaBlendingState alphaBlending_;
  AlphaTestingState alphaTesting_;
  CullingState culling_;
  FogState fog_;
  FillingState filling_;
  ShadingState shading_;
  DepthBufferState depthBuffer_;
  StencilBufferState stencilBuffer_;
  TriangleOffsetState triangleOffset_;
  DitheringState dithering_;
  PointState point_;
  LineState line_;
  TextureUnit0State textureUnit0_;
  TextureUnit1State textureUnit1_;
  TextureUnit2State textureUnit2_;
  TextureUnit3State textureUnit3_;
  TextureUnit4State textureUnit4_;
  TextureUnit5State textureUnit5_;
  TextureUnit6State textureUnit6_;
  TextureUnit7State textureUnit7_;
  LightingState lighting_;
  NormalizeNormalsState normalizeNormals_;

  // The client area's screen position saved when entering full screen.
  int32_t savedWindowX_ = 0;
  int32_t savedWindowY_ = 0;
  PictureMapping picture_;
  bool scalePicture_ = false;

  bool lineStipple_ = false;
  uint16_t lineStipplePattern_ = 0xAAAA;
  int32_t lineStippleFactor_ = 1;

  std::vector<std::string> glExtensions_;
  std::vector<std::string> gluExtensions_;
  std::vector<std::string> wglExtensions_;

  Core::SmartPointer<RenderingContext> context_;
  std::FILE* errorLog_ = nullptr;
};

}  // namespace Renderer
