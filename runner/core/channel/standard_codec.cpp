/*
 * Converts values, method calls and reply envelopes to and from a tagged binary format. A value is
 * one tag byte followed by its payload, and lists and maps nest further values. Writing appends to
 * a single buffer, while reading moves a shared position through the bytes, so several values can
 * follow one another in a message. Padding is counted from the start of the whole message, so both
 * sides must keep the leading bytes in the same buffer. The public decoders accept a message only
 * when it is used up exactly.
 */
#include "runner/core/channel/standard_codec.h"

#include <cstring>
#include <limits>
#include <type_traits>

namespace vosk {
namespace {

// These numbers are the wire format, so both ends must agree on them. 5 has no entry and makes the
// decode fail like any other unknown tag.
enum Tag : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kFloat64 = 6,
  kString = 7,
  kUInt8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
};

// Appends the bytes without a tag or padding. For example, the int32_t 258 becomes 02 01 00 00.
template <typename T>
void WriteRaw(std::vector<uint8_t>& out, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  // The wire is little-endian; every target we build for is too, but keep the order explicit.
  if constexpr (sizeof(T) > 1) {
    const uint16_t probe = 1;
    if (*reinterpret_cast<const uint8_t*>(&probe) == 0) {
      for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    }
  }
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Small sizes take one byte; 254 and 255 announce a wider size. So 253 is written as FD, 254 as FE
// FE 00, and 65536 as FF 00 00 01 00.
void WriteSize(std::vector<uint8_t>& out, size_t size) {
  if (size < 254) {
    out.push_back(static_cast<uint8_t>(size));
  } else if (size <= 0xffff) {
    out.push_back(254);
    WriteRaw<uint16_t>(out, static_cast<uint16_t>(size));
  } else {
    out.push_back(255);
    WriteRaw<uint32_t>(out, static_cast<uint32_t>(size));
  }
}

// Pads with zeros relative to the start of `out`, so `out` has to begin where the message begins.
void WriteAlignment(std::vector<uint8_t>& out, size_t alignment) {
  while (out.size() % alignment != 0) out.push_back(0);
}

// The value decides the tag, not the kind it came from: 2147483647 takes tag 3 and four bytes,
// 2147483648 takes tag 4 and eight. Neither is aligned.
void WriteInteger(std::vector<uint8_t>& out, int64_t value) {
  if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
    out.push_back(kInt32);
    WriteRaw<int32_t>(out, static_cast<int32_t>(value));
  } else {
    out.push_back(kInt64);
    WriteRaw<int64_t>(out, value);
  }
}

// The padding comes after the size and before the first element. An int32_t list {1, 2} as a whole
// message has its tag at 0, its size at 1, two zero bytes, and elements from 4 to 11.
template <typename T>
void WriteTypedList(std::vector<uint8_t>& out, uint8_t tag, const std::vector<T>& list) {
  out.push_back(tag);
  WriteSize(out, list.size());
  WriteAlignment(out, sizeof(T));
  for (const T& element : list) WriteRaw<T>(out, element);
}

// A cursor that checks bounds before it moves. `pos_` refers to the caller's variable, so the next
// value continues where this one ended; after a failure it stays wherever reading stopped, and the
// message has to be given up. SkipAlignment and Remaining subtract it from `size_`, so it must
// never be larger than that.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size, size_t& pos) : data_(data), size_(size), pos_(pos) {}

  bool ReadByte(uint8_t& out) {
    if (pos_ >= size_) return false;
    out = data_[pos_++];
    return true;
  }

  template <typename T>
  bool Read(T& out) {
    // Comparing the bytes left, instead of adding to `pos_`, keeps the check free of overflow.
    if (pos_ > size_ || size_ - pos_ < sizeof(T)) return false;
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, data_ + pos_, sizeof(T));
    if constexpr (sizeof(T) > 1) {
      const uint16_t probe = 1;
      if (*reinterpret_cast<const uint8_t*>(&probe) == 0) {
        for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
      }
    }
    std::memcpy(&out, bytes, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }

  // Mirrors WriteSize but does not insist on the shortest form: FE 05 00 also reads as 5.
  bool ReadSize(size_t& out) {
    uint8_t first = 0;
    if (!ReadByte(first)) return false;
    if (first < 254) {
      out = first;
      return true;
    }
    if (first == 254) {
      uint16_t v = 0;
      if (!Read(v)) return false;
      out = v;
      return true;
    }
    uint32_t v = 0;
    if (!Read(v)) return false;
    out = v;
    return true;
  }

  // At position 2 an alignment of 8 skips 6 bytes. The skipped bytes are not required to be zero.
  bool SkipAlignment(size_t alignment) {
    const size_t mod = pos_ % alignment;
    if (mod == 0) return true;
    const size_t skip = alignment - mod;
    if (size_ - pos_ < skip) return false;
    pos_ += skip;
    return true;
  }

  size_t Remaining() const { return size_ - pos_; }

  template <typename T>
  bool ReadTypedList(std::vector<T>& out) {
    size_t count = 0;
    if (!ReadSize(count) || !SkipAlignment(sizeof(T))) return false;
    // Dividing avoids an overflow in count * sizeof(T), and checking before the resize keeps a
    // false count from allocating more than the message could fill.
    if (count > Remaining() / sizeof(T)) return false;
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
      if (!Read(out[i])) return false;
    }
    return true;
  }

  bool ReadValue(EncodableValue& out, int depth) {
    // Bounds the recursion, so deeply nested lists or maps fail the decode instead of exhausting
    // the stack. The outermost value has depth 0.
    if (depth > StandardMessageCodec::kMaxDepth) return false;
    uint8_t tag = 0;
    if (!ReadByte(tag)) return false;
    switch (tag) {
      case kNull:
        out = EncodableValue();
        return true;
      case kTrue:
        out = EncodableValue(true);
        return true;
      case kFalse:
        out = EncodableValue(false);
        return true;
      case kInt32: {
        int32_t v = 0;
        if (!Read(v)) return false;
        out = EncodableValue(v);
        return true;
      }
      case kInt64: {
        int64_t v = 0;
        if (!Read(v)) return false;
        out = EncodableValue(v);
        return true;
      }
      case kFloat64: {
        double v = 0;
        // Doubles are padded like typed list elements, unlike the single integers above.
        if (!SkipAlignment(8) || !Read(v)) return false;
        out = EncodableValue(v);
        return true;
      }
      case kString: {
        size_t length = 0;
        // The length counts bytes, and the text is not checked for valid UTF-8.
        if (!ReadSize(length) || length > Remaining()) return false;
        std::string s(reinterpret_cast<const char*>(data_ + pos_), length);
        pos_ += length;
        out = EncodableValue(std::move(s));
        return true;
      }
      case kUInt8List: {
        std::vector<uint8_t> v;
        if (!ReadTypedList(v)) return false;
        out = EncodableValue(std::move(v));
        return true;
      }
      case kInt32List: {
        std::vector<int32_t> v;
        if (!ReadTypedList(v)) return false;
        out = EncodableValue(std::move(v));
        return true;
      }
      case kInt64List: {
        std::vector<int64_t> v;
        if (!ReadTypedList(v)) return false;
        out = EncodableValue(std::move(v));
        return true;
      }
      case kFloat64List: {
        std::vector<double> v;
        if (!ReadTypedList(v)) return false;
        out = EncodableValue(std::move(v));
        return true;
      }
      case kList: {
        size_t count = 0;
        // Every element takes at least one byte, which bounds what a hostile size can reserve.
        if (!ReadSize(count) || count > Remaining()) return false;
        EncodableList list;
        list.reserve(count);
        for (size_t i = 0; i < count; ++i) {
          EncodableValue element;
          if (!ReadValue(element, depth + 1)) return false;
          list.push_back(std::move(element));
        }
        out = EncodableValue(std::move(list));
        return true;
      }
      case kMap: {
        size_t count = 0;
        // An entry takes at least two bytes, one tag each for key and value, so 10 remaining bytes
        // allow at most 5 entries.
        if (!ReadSize(count) || count > Remaining() / 2) return false;
        EncodableMap map;
        for (size_t i = 0; i < count; ++i) {
          EncodableValue key;
          EncodableValue value;
          if (!ReadValue(key, depth + 1) || !ReadValue(value, depth + 1)) return false;
          // When a key occurs twice, the later entry wins.
          map.insert_or_assign(std::move(key), std::move(value));
        }
        out = EncodableValue(std::move(map));
        return true;
      }
      default:
        return false;
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t& pos_;
};

}  // namespace

const StandardMessageCodec& StandardMessageCodec::GetInstance() {
  // Initialization of a local static is thread-safe, so the first call may come from any thread.
  static const StandardMessageCodec instance;
  return instance;
}

void StandardMessageCodec::WriteValue(const EncodableValue& value, std::vector<uint8_t>& out) {
  // std::visit picks the branch at compile time for each kind. Lists and maps call WriteValue
  // again on the same buffer, which keeps the padding of nested values counted from the message
  // start.
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, EncodableNull>) {
          out.push_back(kNull);
        } else if constexpr (std::is_same_v<T, bool>) {
          out.push_back(v ? kTrue : kFalse);
        } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
          WriteInteger(out, v);
        } else if constexpr (std::is_same_v<T, double>) {
          out.push_back(kFloat64);
          WriteAlignment(out, 8);
          WriteRaw<double>(out, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          out.push_back(kString);
          WriteSize(out, v.size());
          out.insert(out.end(), v.begin(), v.end());
        } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
          WriteTypedList(out, kUInt8List, v);
        } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
          WriteTypedList(out, kInt32List, v);
        } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
          WriteTypedList(out, kInt64List, v);
        } else if constexpr (std::is_same_v<T, std::vector<double>>) {
          WriteTypedList(out, kFloat64List, v);
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          out.push_back(kList);
          WriteSize(out, v.size());
          for (const auto& element : v) WriteValue(element, out);
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          out.push_back(kMap);
          WriteSize(out, v.size());
          for (const auto& [key, element] : v) {
            WriteValue(key, out);
            WriteValue(element, out);
          }
        }
      },
      static_cast<const EncodableValue::super&>(value));
}

bool StandardMessageCodec::ReadValue(const uint8_t* data, size_t size, size_t& pos, EncodableValue& out) {
  if (!data && size != 0) return false;
  Reader reader(data, size, pos);
  return reader.ReadValue(out, 0);
}

std::vector<uint8_t> StandardMessageCodec::EncodeMessage(const EncodableValue& value) const {
  std::vector<uint8_t> out;
  WriteValue(value, out);
  return out;
}

// A null pointer means an empty, malformed or overlong message. An encoded null is different: it
// gives a value of the null kind.
std::unique_ptr<EncodableValue> StandardMessageCodec::DecodeMessage(const uint8_t* data, size_t size) const {
  if (!data || size == 0) return nullptr;
  size_t pos = 0;
  auto value = std::make_unique<EncodableValue>();
  if (!ReadValue(data, size, pos, *value) || pos != size) return nullptr;
  return value;
}

const StandardMethodCodec& StandardMethodCodec::GetInstance() {
  static const StandardMethodCodec instance;
  return instance;
}

// Name and arguments are two values in a row with no envelope byte before them.
std::vector<uint8_t> StandardMethodCodec::EncodeMethodCall(const MethodCall& call) const {
  std::vector<uint8_t> out;
  StandardMessageCodec::WriteValue(EncodableValue(call.method_name()), out);
  StandardMessageCodec::WriteValue(call.arguments() ? *call.arguments() : EncodableValue(), out);
  return out;
}

std::unique_ptr<MethodCall> StandardMethodCodec::DecodeMethodCall(const uint8_t* data, size_t size) const {
  if (!data || size == 0) return nullptr;
  size_t pos = 0;
  EncodableValue name;
  if (!StandardMessageCodec::ReadValue(data, size, pos, name)) return nullptr;
  const auto* method = std::get_if<std::string>(&name);
  if (!method) return nullptr;
  auto arguments = std::make_unique<EncodableValue>();
  // The arguments may be missing altogether; a message that ends after the name gives the null
  // kind.
  if (pos < size && !StandardMessageCodec::ReadValue(data, size, pos, *arguments)) return nullptr;
  if (pos != size) return nullptr;
  return std::make_unique<MethodCall>(*method, std::move(arguments));
}

std::vector<uint8_t> StandardMethodCodec::EncodeSuccessEnvelope(const EncodableValue* result) const {
  // The leading 0 marks success and counts for alignment. With a double as result, the tag is at
  // 1, six zero bytes follow, and the number occupies 8 to 15.
  std::vector<uint8_t> out{0};
  StandardMessageCodec::WriteValue(result ? *result : EncodableValue(), out);
  return out;
}

std::vector<uint8_t> StandardMethodCodec::EncodeErrorEnvelope(const std::string& code, const std::string& message,
                                                              const EncodableValue* details) const {
  std::vector<uint8_t> out{1};
  StandardMessageCodec::WriteValue(EncodableValue(code), out);
  // An empty message travels as null; DecodeReplyEnvelope turns it back into an empty string.
  StandardMessageCodec::WriteValue(message.empty() ? EncodableValue() : EncodableValue(message), out);
  StandardMessageCodec::WriteValue(details ? *details : EncodableValue(), out);
  return out;
}

// Keeps two cases apart: no bytes at all is a valid "not implemented" reply, while nullopt means
// that the bytes could not be understood.
std::optional<MethodReply> StandardMethodCodec::DecodeReplyEnvelope(const uint8_t* data, size_t size) const {
  MethodReply reply;
  if (!data || size == 0) {
    reply.kind = MethodReply::Kind::kNotImplemented;
    return reply;
  }
  // Reading starts after the envelope byte but on the full buffer, so alignment matches what the
  // encoder wrote.
  size_t pos = 1;
  if (data[0] == 0) {
    reply.kind = MethodReply::Kind::kSuccess;
    if (!StandardMessageCodec::ReadValue(data, size, pos, reply.value) || pos != size) return std::nullopt;
    return reply;
  }
  if (data[0] != 1) return std::nullopt;
  reply.kind = MethodReply::Kind::kError;
  EncodableValue code, message;
  if (!StandardMessageCodec::ReadValue(data, size, pos, code)) return std::nullopt;
  if (!StandardMessageCodec::ReadValue(data, size, pos, message)) return std::nullopt;
  // Details may be left out, in which case the value stays the null kind.
  if (pos < size && !StandardMessageCodec::ReadValue(data, size, pos, reply.value)) return std::nullopt;
  if (pos != size) return std::nullopt;
  // The code has to be a string, whereas the message may be a string or null; other kinds make the
  // whole reply unreadable.
  const auto* code_text = std::get_if<std::string>(&code);
  if (!code_text) return std::nullopt;
  reply.error_code = *code_text;
  if (const auto* text = std::get_if<std::string>(&message)) reply.error_message = *text;
  else if (!message.IsNull()) return std::nullopt;
  return reply;
}

}  // namespace vosk
