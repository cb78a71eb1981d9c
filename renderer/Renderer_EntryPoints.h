// The process-wide table of extension entry points, loaded every time a
// context is made current; a missing one stays null and is never called.
//
// The OpenGL half comes from the driver (SDL_GL_GetProcAddress). The
// window-system half keeps the WGL names the renderer tests, but its
// functions are the platform layer's own over SDL: the extension strings
// list the services SDL provides ("WGL_ARB_extensions_string",
// "WGL_EXT_extensions_string", "WGL_ARB_pixel_format",
// "WGL_ARB_multisample", "WGL_EXT_swap_control"), and the swap interval
// goes to SDL_GL_SetSwapInterval. Pixel formats are chosen through SDL's
// framebuffer attributes, so the two pixel-format entry points stay null.
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

namespace Renderer {

struct ExtensionEntryPoints {
  PFNGLACTIVETEXTUREARBPROC glActiveTextureARB = nullptr;
  PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB = nullptr;
  PFNGLSECONDARYCOLORPOINTERPROC glSecondaryColorPointer = nullptr;
  PFNGLFOGCOORDPOINTERPROC glFogCoordPointer = nullptr;
  PFNGLSECONDARYCOLORPOINTEREXTPROC glSecondaryColorPointerEXT = nullptr;
  PFNGLBINDBUFFERARBPROC glBindBufferARB = nullptr;
  PFNGLBUFFERDATAARBPROC glBufferDataARB = nullptr;
  PFNGLBUFFERSUBDATAARBPROC glBufferSubDataARB = nullptr;
  PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB = nullptr;
  PFNGLGENBUFFERSARBPROC glGenBuffersARB = nullptr;
  PFNGLMAPBUFFERARBPROC glMapBufferARB = nullptr;
  PFNGLUNMAPBUFFERARBPROC glUnmapBufferARB = nullptr;
  const char* (*wglGetExtensionsStringEXT)() = nullptr;
  // The argument stands for the device context and is not used.
  const char* (*wglGetExtensionsStringARB)(void* deviceContext) = nullptr;
  // True when the window system took the interval.
  bool (*wglSwapIntervalEXT)(int interval) = nullptr;
  void* wglChoosePixelFormatARB = nullptr;
  void* wglGetPixelFormatAttribivARB = nullptr;
};

extern ExtensionEntryPoints g_entryPoints;

// Fills the table for the current context.
void LoadExtensionEntryPoints();

}  // namespace Renderer
