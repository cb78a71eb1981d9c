// What the content tool knows how to make, by resource path (relative to
// Resources/, with '/' separators). Each part of the tool adds its makers.
#pragma once

#include "tools/content/Content_Canvas.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Content {

// 16-bit PCM, interleaved.
struct Wave {
  int rate = 44100;
  int channels = 1;
  std::vector<int16_t> samples;
};

struct Registry {
  std::map<std::string, FramePainter> painters;                    // PNG strips
  std::map<std::string, std::function<Wave()>> waves;              // WAV files
  std::map<std::string, std::function<std::vector<uint8_t>()>> blobs;  // .fbf, .gui, .ico
  std::vector<std::string> errors;  // what a part could not make, and why
};

void AddHudMakers(Registry& r);      // play-level HUD and pause overlay
void AddFieldMakers(Registry& r);    // tunnel, figure, platforms, items
void AddScreenMakers(Registry& r);   // menus, level select, results, options, credits, splash, tutorial
void AddGuiMakers(Registry& r);      // skins, pictures, cursor, bitmap font, icon
void AddAudioMakers(Registry& r);    // effects, jingle and music

// Screen-space helpers shared by the screens: the game's layer coordinates
// have the origin at the window centre and y up; pictures have it top-left.
inline double ScreenX(double x, double width = 800) { return x + width / 2; }
inline double ScreenY(double y, double height = 600) { return height / 2 - y; }

}  // namespace Content
