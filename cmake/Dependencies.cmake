# Libraries the engine calls (installed from Debian by `make`).
find_package(SDL2 REQUIRED CONFIG)
find_package(SDL2_image REQUIRED CONFIG)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(OpenAL REQUIRED)
find_package(PNG REQUIRED)
find_package(Threads REQUIRED)
find_package(X11 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUA51  REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbisfile vorbisenc vorbis ogg)

add_library(zv_deps INTERFACE)
target_link_libraries(zv_deps INTERFACE
  SDL2::SDL2 SDL2_image::SDL2_image PNG::PNG OpenGL::GL OpenGL::GLU OpenAL::OpenAL
  PkgConfig::LUA51 PkgConfig::VORBIS X11::X11 Threads::Threads ${CMAKE_DL_LIBS})
