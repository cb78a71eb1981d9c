// Arbitrary bytes read as an input replay file. A read either succeeds,
// and then every frame keeps within the file's limits (change lists of at
// most 256 entries, a finite elapsed time not below 0) and the frames write
// out and read back to the same frames; or it fails the stream and leaves
// the frames it was given as they were.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Core_File.h"
#include "framework/Tandrel_Replay.h"
#include "fuzz/FuzzInputFile.h"

using Tandrel::ReplayFrame;
using ZvFuzz::Check;

namespace {

bool SameStates(const Input::KeyStateList& a, const Input::KeyStateList& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

bool SameFrame(const ReplayFrame& a, const ReplayFrame& b) {
  // The elapsed time is compared by its bits: -0 and 0 are both times.
  return a.keyboardPresent == b.keyboardPresent && a.mousePresent == b.mousePresent && a.mouse.x == b.mouse.x &&
         a.mouse.y == b.mouse.y && a.keyCodes == b.keyCodes && SameStates(a.keyStates, b.keyStates) &&
         a.buttonCodes == b.buttonCodes && SameStates(a.buttonStates, b.buttonStates) &&
         std::memcmp(&a.elapsed, &b.elapsed, sizeof a.elapsed) == 0;
}

void CheckFrame(const ReplayFrame& f) {
  Check(std::isfinite(f.elapsed) && f.elapsed >= 0.0f);
  for (size_t n : {f.keyCodes.size(), f.keyStates.size(), f.buttonCodes.size(), f.buttonStates.size()}) {
    Check(n <= static_cast<size_t>(ReplayFrame::kMaxChanges));
  }
  if (!f.keyboardPresent) Check(f.keyCodes.empty() && f.keyStates.empty());
  if (!f.mousePresent) Check(f.buttonCodes.empty() && f.buttonStates.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // Frames the read must leave alone when it fails.
  std::vector<ReplayFrame> frames(2);
  frames[0].keyboardPresent = true;
  frames[0].keyCodes = {7};
  frames[0].keyStates.resize(1);
  frames[0].keyStates[0].pressed = 1;
  frames[1].elapsed = 0.25f;
  const std::vector<ReplayFrame> before = frames;

  Core::MemoryFile in(data, static_cast<int32_t>(size));
  if (!Tandrel::ReadReplayFile(in, frames)) {
    Check(in.IsFailed());
    Check(frames.size() == before.size());
    for (size_t i = 0; i < frames.size(); ++i) Check(SameFrame(frames[i], before[i]));
    return 0;
  }
  for (const ReplayFrame& f : frames) CheckFrame(f);

  // A recording writes all but its last frame, so one more goes along.
  std::vector<ReplayFrame> recorded = frames;
  recorded.emplace_back();
  Core::MemoryFile out;
  Tandrel::WriteReplayFile(out, recorded);
  Core::MemoryFile back(out.GetData(), out.GetSize());
  std::vector<ReplayFrame> again;
  Check(Tandrel::ReadReplayFile(back, again));
  Check(again.size() == frames.size());
  for (size_t i = 0; i < frames.size(); ++i) Check(SameFrame(again[i], frames[i]));
  return 0;
}
