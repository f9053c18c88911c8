// Arbitrary bytes from a WebSocket server: the reply-head check never crashes, and the frame
// reader gives the same messages and the same failure however the bytes are split (the first
// input byte picks the piece sizes), never hands on text that is not UTF-8, never a control
// payload over 125 bytes, never more payload than it was given, and nothing after a failure.
#include "app/foundation/checked_json.h"
#include "app/support/tv/web_socket_frames.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace vosk::websocket;

namespace {

constexpr qint64 kCap = 4096;  // small, so that the fuzzer reaches the cap

struct Outcome {
  std::vector<Incoming> items;
  quint16 failCode = 0;
};

bool same(const Incoming& a, const Incoming& b) {
  return a.opcode == b.opcode && a.payload == b.payload && a.closeCode == b.closeCode;
}

// piece 0: all at once; else pieces of varying sizes from 1 to piece bytes.
Outcome read(QByteArrayView bytes, int piece) {
  Outcome out;
  FrameReader reader(kCap);
  qsizetype pos = 0;
  int step = 0;
  while (pos < bytes.size()) {
    const qsizetype wanted = piece == 0 ? bytes.size() : 1 + (step++ * 7) % piece;
    const qsizetype size = std::min<qsizetype>(bytes.size() - pos, wanted);
    reader.append(bytes.sliced(pos, size));
    pos += size;
    while (std::optional<Incoming> item = reader.next()) out.items.push_back(std::move(*item));
  }
  if (reader.failed() && reader.next()) std::abort();
  out.failCode = reader.failCode();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  (void)checkOpeningReply(input, "dGhlIHNhbXBsZSBub25jZQ==");

  const QByteArrayView bytes = input.sliced(1);
  const Outcome whole = read(bytes, 0);
  const Outcome split = read(bytes, 1 + data[0] % 16);
  if (whole.failCode != split.failCode || whole.items.size() != split.items.size()) std::abort();
  qsizetype total = 0;
  for (std::size_t i = 0; i < whole.items.size(); ++i) {
    const Incoming& item = whole.items[i];
    if (!same(item, split.items[i])) std::abort();
    total += item.payload.size();
    if (item.opcode == Opcode::text && !vosk::CheckedJson::isValidUtf8(item.payload)) std::abort();
    if (item.opcode == Opcode::text || item.opcode == Opcode::binary) {
      if (item.payload.size() > kCap) std::abort();
    } else if (item.payload.size() > kMaxControlPayload) {
      std::abort();
    }
  }
  if (total > bytes.size()) std::abort();
  return 0;
}
