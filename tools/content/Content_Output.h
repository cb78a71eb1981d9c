// Writing the generated files: PNG pictures, raw bytes, and the folder tree.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Content {

// Straight (not premultiplied) RGBA bytes of a Cairo ARGB32 surface, rows
// top to bottom.
std::vector<uint8_t> ToRgba(cairo_surface_t* surface);

// Writes an 8-bit RGBA PNG (no time stamp or other varying chunk, so the
// same pixels always give the same bytes). Creates missing folders.
bool WritePng(const std::string& path, cairo_surface_t* surface, std::string* error);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// Little-endian appenders for the binary formats.
void PutU16(std::vector<uint8_t>& out, uint16_t v);
void PutU32(std::vector<uint8_t>& out, uint32_t v);
void PutI32(std::vector<uint8_t>& out, int32_t v);
void PutF32(std::vector<uint8_t>& out, float v);

}  // namespace Content
