// Feeds arbitrary bytes, cut at arbitrary points, to the stream reassembly
// the network thread runs on every TCP connection. Whatever the chunking,
// the frames delivered must be exactly the whole, well-formed frames at the
// head of the stream, in order, and a bad length must stop it for good;
// nothing may be read outside the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "network/Network_Engine.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  // The first byte seeds the cut points; the rest is the stream.
  uint32_t seed = data[0] * 2654435761u + 1;
  const uint8_t* stream = data + 1;
  const int32_t length = static_cast<int32_t>(size - 1);

  // The reference: walk the frames directly.
  std::vector<std::vector<uint8_t>> want;
  bool wantBroken = false;
  for (int32_t at = 0; length - at >= Network::kFrameHeaderSize;) {
    const int32_t l = Network::ReadFrameInt(stream + at + 4);
    if (l < Network::kFrameHeaderSize || l > Network::kMaxFrameLength) {
      wantBroken = true;
      break;
    }
    if (length - at < l) break;
    want.emplace_back(stream + at, stream + at + l);
    at += l;
  }

  Network::Kel_Stream_State state;
  std::vector<uint8_t*> got;
  bool ok = true;
  for (int32_t at = 0; at < length && ok;) {
    seed = seed * 1103515245u + 12345u;
    const int32_t step = std::min<int32_t>(length - at, 1 + static_cast<int32_t>((seed >> 8) % 97));
    ok = state.Append(stream + at, step, got);
    at += step;
  }
  Check(ok == !wantBroken);
  Check(got.size() == want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    Check(Network::ReadFrameInt(got[i] + 4) == static_cast<int32_t>(want[i].size()));
    Check(std::memcmp(got[i], want[i].data(), want[i].size()) == 0);
    Network::FreePacket(got[i]);
  }
  if (!wantBroken) Check(state.GetBufferedBytes() <= Network::kMaxFrameLength);
  return 0;
}
