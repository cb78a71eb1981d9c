/*
 * Keeps one process-wide 32-bit state that Random advances and every other helper draws from, so a
 * SeedRandom with a saved state replays the same draws from that point.
 */
#include "core/Core_Random.h"

#include <cmath>
#include <cstdlib>

namespace Core {

namespace {
uint32_t g_randomState = 1;
}

void SeedRandom(uint32_t seed) { g_randomState = seed; }

uint32_t GetRandomState() { return g_randomState; }

int32_t Random() {
  g_randomState = g_randomState * 214013u + 2531011u;
  // Bits 16 to 30 of the new state become the result, which keeps it in 0..32767.
  return static_cast<int32_t>((g_randomState >> 16) & 0x7FFFu);
}

float RandomUnit() { return static_cast<float>(Random()) / static_cast<float>(kRandomMax); }

float RandomFloat(float a, float b) {
  const float f = RandomUnit();
  return a + f * (b - a);
}

int32_t RandomInt(int32_t n) {
  const float f = RandomUnit();
  const int64_t magnitude = std::llabs(static_cast<long long>(n));
  const float x = f * static_cast<float>(magnitude);
  // Example: n = 10 and f = 0.75 give x = 7.5, whole 7, and 7.5 − 7 is not above 0.5, so 7. n = −3
  // and f = 1 give −3.
  int64_t whole = static_cast<int64_t>(x);
  if (x - static_cast<float>(whole) > 0.5f) ++whole;
  // A float cannot hold every int32: keep the promise 0 <= |result| <= |n|.
  if (whole > magnitude) whole = magnitude;
  return static_cast<int32_t>(n < 0 ? -whole : whole);
}

}  // namespace Core
