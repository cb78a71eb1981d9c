// Random helpers over the engine's own 15-bit generator, the linear
// congruential one of the C runtime the game was designed with
// (multiplier 214013, increment 2531011, values 0..32767). Using our own
// keeps the ranges the game's arithmetic expects on any platform and lets
// tests fix the sequence with a seed. One generator for the whole process,
// used from the main thread.
#pragma once
#include <cstdint>

namespace Core {

constexpr int32_t kRandomMax = 32767;

// Restarts the sequence (srand). Before any seeding the seed is 1.
void SeedRandom(uint32_t seed);
// The generator's whole state: seeding with it continues the same sequence
// (saved games keep it, so that a loaded game draws what the saved one would).
uint32_t GetRandomState();
// Next value, 0..32767 (rand).
int32_t Random();
// Random() / 32767 in single precision: 0 to 1, both included.
float RandomUnit();

// a + f × (b − a) with f = RandomUnit().
float RandomFloat(float a, float b);
// f × |n| rounded to the nearest integer (exactly .5 rounds down) with the
// sign of n; always between 0 and n inclusive.
int32_t RandomInt(int32_t n);

// a + (b − a) × f with one f for both coordinates (any type with x and y).
template <class Point>
Point RandomPointBetween(const Point& a, const Point& b) {
  const float f = RandomUnit();
  Point p = a;
  p.x = a.x + (b.x - a.x) * f;
  p.y = a.y + (b.y - a.y) * f;
  return p;
}

// Each channel a + (b − a) × f with one f for all four (any type with R, G,
// B and A).
template <class Colour>
Colour RandomColorBetween(const Colour& a, const Colour& b) {
  const float f = RandomUnit();
  Colour c = a;
  c.R = a.R + (b.R - a.R) * f;
  c.G = a.G + (b.G - a.G) * f;
  c.B = a.B + (b.B - a.B) * f;
  c.A = a.A + (b.A - a.A) * f;
  return c;
}

}  // namespace Core
