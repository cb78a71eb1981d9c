// The script value stream: tagged script values that a game object's
// script appends to its object's network records and reads back on the
// peer ("SaveNetworkData" / "LoadNetworkData" inside the network hooks).
//
// Design note. One save appends one block: an int32 count n, then n
// entries in argument order. An entry is its tag (a string: int32 length
// and bytes) and a payload:
//   "nil"     nothing            "tbool"  1 byte, 1 or 0
//   "tldata"  nothing            "tnum"   8-byte IEEE double
//   "string"  the string         "tfun"   nothing
//   "tuser"   nothing
//   "ttable"  its "className" string, then for "Point2D" and "Vector2D"
//             X and Y, for "Color" R, G, B and A (doubles; a missing field
//             counts as 0), for other classes nothing.
// A coroutine has no tag of its own and is written as "nil", so that the
// reader meets one entry per counted value. Numbers are little-endian.
// Reading rebuilds points, vectors and colours through "CreatePoint",
// "CreateVector" and "CreateColor"; what carries nothing back (functions,
// objects, light userdata, tables of other classes) reads as nil, which
// keeps every later value in its place. The stream has no block markers:
// a peer reads what was written only when it loads as many blocks, in the
// same order, as the sender saved. The network layer uses the same stream
// for its records.
#pragma once

struct lua_State;

namespace Core {
class File;
}

namespace Script {

// Appends the values at stack indices first .. last as one block; nothing
// at all (not even a count) when the range is empty.
void SaveValues(Core::File& file, lua_State* state, int first, int last);
// Reads one block and pushes its values; returns how many were pushed (the
// block's count unless the stream ran short).
int LoadValues(Core::File& file, lua_State* state);

}  // namespace Script
