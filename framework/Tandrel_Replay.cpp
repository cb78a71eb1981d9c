/*
 * Writes and reads the replay file laid out in the header. ReadReplayFile builds frames in a local
 * vector and swaps it in only after every frame has been read and checked. A failed read therefore
 * leaves the caller's frames as they were. Both frame lists go through the same change-list
 * helpers.
 */
#include "framework/Tandrel_Replay.h"

#include <cmath>

#include "core/Core_File.h"

namespace Tandrel {

namespace {

// The smallest frame: two flags, the cursor and the elapsed time.
constexpr int32_t kMinFrameBytes = 1 + 1 + 4 + 4 + 4;

void WriteChanges(Core::File& file, const Input::KeyCodeList& codes, const Input::KeyStateList& states) {
  file.WriteCount(codes.size());
  if (!codes.empty()) file.Write(codes.data(), static_cast<int32_t>(codes.size()));
  file.WriteCount(states.size());
  for (const Input::KeyState& state : states) file.Write(&state, static_cast<int32_t>(sizeof state));
}

bool ReadChanges(Core::File& file, Input::KeyCodeList& codes, Input::KeyStateList& states) {
  int32_t n = 0;
  // The second argument is the fewest bytes one entry takes (one key byte here), so a count the
  // rest of the file cannot hold is refused before the resize below.
  if (!file.ReadCount(n, 1, ReplayFrame::kMaxChanges)) return false;
  codes.resize(static_cast<size_t>(n));
  if (n > 0 && !file.Read(codes.data(), n)) return false;
  int32_t m = 0;
  if (!file.ReadCount(m, static_cast<int32_t>(sizeof(Input::KeyState)), ReplayFrame::kMaxChanges)) return false;
  states.resize(static_cast<size_t>(m));
  for (Input::KeyState& state : states) {
    if (!file.Read(&state, static_cast<int32_t>(sizeof state))) return false;
  }
  return true;
}

}  // namespace

void WriteReplayFile(Core::File& file, const std::vector<ReplayFrame>& frames) {
  // A recording of k frames writes k - 1: five frames write four. Without the empty check, size()
  // - 1 would wrap around for no frames.
  const size_t written = frames.empty() ? 0 : frames.size() - 1;
  file.WriteCount(written);
  for (size_t i = 0; i < written; ++i) {
    const ReplayFrame& frame = frames[i];
    file.WriteBool(frame.keyboardPresent);
    if (frame.keyboardPresent) WriteChanges(file, frame.keyCodes, frame.keyStates);
    file.WriteBool(frame.mousePresent);
    if (frame.mousePresent) WriteChanges(file, frame.buttonCodes, frame.buttonStates);
    file.WriteInt32(frame.mouse.x);
    file.WriteInt32(frame.mouse.y);
    file.WriteFloat(frame.elapsed);
  }
}

bool ReadReplayFile(Core::File& file, std::vector<ReplayFrame>& frames) {
  int32_t count = 0;
  if (!file.ReadCount(count, kMinFrameBytes)) return false;
  std::vector<ReplayFrame> read;
  for (int32_t i = 0; i < count; ++i) {
    ReplayFrame frame;
    file.ReadBool(frame.keyboardPresent);
    if (frame.keyboardPresent && !ReadChanges(file, frame.keyCodes, frame.keyStates)) return false;
    file.ReadBool(frame.mousePresent);
    if (frame.mousePresent && !ReadChanges(file, frame.buttonCodes, frame.buttonStates)) return false;
    file.ReadInt32(frame.mouse.x);
    file.ReadInt32(frame.mouse.y);
    file.ReadFloat(frame.elapsed);
    // Checked once after the fixed fields: the unchecked ReadBool and ReadInt32 calls above leave
    // their failure on the stream.
    if (file.IsFailed()) return false;
    // Played back, the time steps the whole game: it must be a time.
    if (!std::isfinite(frame.elapsed) || frame.elapsed < 0.0f) {
      file.SetFailed();
      return false;
    }
    read.push_back(std::move(frame));
  }
  // Swapped only here, so every return false above leaves `frames` untouched.
  frames.swap(read);
  return true;
}

}  // namespace Tandrel
