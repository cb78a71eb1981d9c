// Input replays: what a recording keeps of each frame and the replay file.
//
// A frame holds the keyboard's and the mouse's change lists of that frame
// (every key or button whose record is not all zero, with the record),
// the cursor's change record and the frame's elapsed seconds. Played back
// over the saved game taken when the recording began, the frames rebuild
// the same input, frame by frame, so the game runs as it ran.
//
// The file (every value little-endian): int32 N, then N frames, each:
// uint8 keyboard present; when present int32 n, n key bytes, int32 m, m
// five-byte key records; uint8 mouse present; when present the same for
// the buttons; int32 cursor x, int32 cursor y; float32 elapsed seconds.
// A recording of k frames writes its first k - 1 (the frame that asked to
// stop is not written); one of no frames writes N = 0.
#pragma once
#include <cstdint>
#include <vector>

#include "input/Input_Keys.h"
#include "input/Internal_Mouse.h"

namespace Core {
class File;
}

namespace Tandrel {

struct ReplayFrame {
  // Longest change list a replay file may hold: one entry per key code.
  static constexpr int32_t kMaxChanges = 256;

  bool keyboardPresent = false;
  bool mousePresent = false;
  // The cursor of the frame; of its fields only x and y reach the file.
  Input::MouseChangeRecord mouse;
  // Present only with their flags.
  Input::KeyCodeList keyCodes;
  Input::KeyStateList keyStates;
  Input::KeyCodeList buttonCodes;
  Input::KeyStateList buttonStates;
  float elapsed = 0.0f;  // seconds
};

void WriteReplayFile(Core::File& file, const std::vector<ReplayFrame>& frames);
// Replaces `frames` only with a whole, good file: a negative or impossible
// count, a change list longer than kMaxChanges, an elapsed time that is
// negative or not finite, or a short file fails the stream and leaves
// `frames` as it was.
bool ReadReplayFile(Core::File& file, std::vector<ReplayFrame>& frames);

}  // namespace Tandrel
