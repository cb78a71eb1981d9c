// Reads arbitrary payloads the way the network layer reads its peers'
// messages: the player record, the announcement and the field-by-field
// payloads, all through the one bounds-checked reader. Nothing may be read
// outside the payload, and a record that reads back must write the same
// bytes again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "network/Tandrel_Network.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A copy in its own allocation, so that any read past it is caught.
std::vector<uint8_t> Copy(const uint8_t* data, size_t size) { return std::vector<uint8_t>(data, data + size); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::vector<uint8_t> payload = Copy(data, size);
  const uint8_t* p = payload.empty() ? nullptr : payload.data();
  const int32_t n = static_cast<int32_t>(payload.size());

  // Player record: what reads must write back to the same bytes.
  {
    Tandrel::NetPayloadReader r(p, n);
    Tandrel::KelPlayer player;
    if (player.ReadRecord(r)) {
      const std::vector<uint8_t> again = player.MakeRecord();
      Check(static_cast<int32_t>(again.size()) == r.GetPosition());
      // The host flag reads any non-zero byte as set and writes it as 1.
      Check(std::memcmp(again.data(), p, 4) == 0 && (again[4] != 0) == (p[4] != 0));
      Check(std::memcmp(again.data() + 5, p + 5, again.size() - 5) == 0);
    }
  }
  // Announcement.
  {
    Tandrel::NetPayloadReader r(p, n);
    Tandrel::KelBroadcast heard;
    if (heard.ReadAnnouncement(r)) Check(r.GetPosition() <= n && r.GetPosition() >= 31);
  }
  // Join request: password, then a record.
  {
    Tandrel::NetPayloadReader r(p, n);
    std::string password;
    Tandrel::KelPlayer player;
    if (r.ReadText(password)) player.ReadRecord(r);
    Check(r.GetRemaining() >= 0);
  }
  // Group, text and data payloads: ints, a text, ints to the end, a sized
  // block.
  {
    Tandrel::NetPayloadReader r(p, n);
    int32_t a = 0, b = 0, c = 0, s = 0;
    std::string text;
    const uint8_t* block = nullptr;
    if (r.ReadInt32(a) && r.ReadInt32(b) && r.ReadText(text)) {
      Check(text.size() < payload.size());
      while (r.GetRemaining() >= 4) r.ReadInt32(c);
    }
    Tandrel::NetPayloadReader d(p, n);
    if (d.ReadInt32(a) && d.ReadInt32(b) && d.ReadInt32(c) && d.ReadInt32(s) && s >= 0 && d.ReadBytes(block, s))
      Check(block + s <= p + n);
    Tandrel::NetPayloadReader sized(p, n);
    if (sized.ReadInt32(s)) sized.ReadSizedText(text, s);
    Check(sized.GetRemaining() >= 0);
  }
  return 0;
}
