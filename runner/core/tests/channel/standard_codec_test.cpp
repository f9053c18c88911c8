/*
 * Pins down the binary format of the standard codec by encoding values, decoding them again and
 * feeding in hand-written bytes. The message codec tests cover integer width, the value kinds,
 * alignment of typed lists and rejection of malformed input. The method codec tests build on the
 * same value encoding for calls and reply envelopes. Malformed input is expected to give an empty
 * result, while an empty reply has a meaning of its own.
 */
#include "runner/core/channel/standard_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vosk {
namespace {

// Encodes and decodes one value. A failed decode is recorded as a test failure and then replaced
// by a null value, so that callers can go on to their next case.
EncodableValue RoundTrip(const EncodableValue& value) {
  const auto& codec = StandardMessageCodec::GetInstance();
  std::vector<uint8_t> bytes = codec.EncodeMessage(value);
  auto decoded = codec.DecodeMessage(bytes);
  EXPECT_TRUE(decoded) << "value did not decode";
  return decoded ? *decoded : EncodableValue();
}

// `sent` and `received` differ where the writer narrows: an int64 of 2 comes back as an int32 of
// 2.
struct IntegerCase {
  const char* name;
  EncodableValue sent;
  EncodableValue received;
};

TEST(StandardCodecTest, IntegersTravelAs32BitWheneverTheyFit) {
  // Held as int64 so that the neighbours can be computed without overflow: max32 + 1 is
  // 2147483648, the first value that needs the wide kind.
  const int64_t max32 = std::numeric_limits<int32_t>::max();
  const int64_t min32 = std::numeric_limits<int32_t>::min();
  const IntegerCase cases[] = {
      {"int32 zero", EncodableValue(int32_t{0}), EncodableValue(int32_t{0})},
      {"int32 max", EncodableValue(int32_t{INT32_MAX}), EncodableValue(int32_t{INT32_MAX})},
      {"int32 min", EncodableValue(int32_t{INT32_MIN}), EncodableValue(int32_t{INT32_MIN})},
      {"small int64", EncodableValue(int64_t{2}), EncodableValue(int32_t{2})},
      {"int64 at int32 max", EncodableValue(int64_t{max32}), EncodableValue(int32_t{INT32_MAX})},
      {"int64 at int32 min", EncodableValue(int64_t{min32}), EncodableValue(int32_t{INT32_MIN})},
      {"int64 above int32 max", EncodableValue(int64_t{max32 + 1}), EncodableValue(int64_t{max32 + 1})},
      {"int64 below int32 min", EncodableValue(int64_t{min32 - 1}), EncodableValue(int64_t{min32 - 1})},
      {"int64 max", EncodableValue(std::numeric_limits<int64_t>::max()),
       EncodableValue(std::numeric_limits<int64_t>::max())},
      {"int64 min", EncodableValue(std::numeric_limits<int64_t>::min()),
       EncodableValue(std::numeric_limits<int64_t>::min())},
  };
  for (const auto& c : cases) {
    EncodableValue back = RoundTrip(c.sent);
    EXPECT_EQ(back, c.received) << c.name;
    // The index tells which variant alternative is held, so this separates int32 from int64
    // directly, whatever the equality operator makes of them.
    EXPECT_EQ(back.index(), c.received.index()) << c.name << ": integer kind changed";
  }
}

TEST(StandardCodecTest, RoundTripsEveryKind) {
  // A null and a bool inside a list inside a map; below, it is placed in a further list to test
  // recursion through both containers.
  EncodableMap nested{{EncodableValue("k"), EncodableValue(EncodableList{EncodableValue(), EncodableValue(true)})}};
  const EncodableValue values[] = {
      EncodableValue(),
      EncodableValue(true),
      EncodableValue(false),
      EncodableValue(3.25),
      EncodableValue(-0.0),
      EncodableValue(std::numeric_limits<double>::infinity()),
      EncodableValue(std::string()),
      EncodableValue("ascii"),
      EncodableValue("多字节 UTF-8 ✓"),
      EncodableValue(std::string(300, 'x')),     // two-byte size
      EncodableValue(std::string(70000, 'y')),   // four-byte size
      EncodableValue(std::vector<uint8_t>{0, 1, 255}),
      EncodableValue(std::vector<int32_t>{-1, 0, INT32_MAX}),
      EncodableValue(std::vector<int64_t>{INT64_MIN, 7}),
      EncodableValue(std::vector<double>{1.5, -2.25}),
      EncodableValue(EncodableList{EncodableValue(int32_t{1}), EncodableValue("two"), EncodableValue(nested)}),
      EncodableValue(EncodableMap{{EncodableValue(int32_t{1}), EncodableValue("int key")},
                                  {EncodableValue("s"), EncodableValue(std::vector<double>{0.5})}}),
  };
  for (const auto& value : values) {
    EncodableValue back = RoundTrip(value);
    EXPECT_EQ(back, value) << "kind " << value.index();
  }
}

TEST(StandardCodecTest, TypedListsAreAlignedAfterAnOddPrefix) {
  // A string of one byte puts the list's elements at an odd offset unless padded.
  EncodableValue value(EncodableList{EncodableValue("a"), EncodableValue(std::vector<double>{42.5})});
  std::vector<uint8_t> bytes = StandardMessageCodec::GetInstance().EncodeMessage(value);
  // list tag, size, string tag, size, 'a', f64list tag, size = 7 bytes, then one byte of padding.
  ASSERT_EQ(bytes.size(), 8u + 8u);
  // The reader has to skip the same padding byte as the writer added, otherwise the double would
  // be read from one byte too early.
  EXPECT_EQ(RoundTrip(value), value);
}

TEST(StandardCodecTest, MalformedBytesAreRejectedWithoutCrashing) {
  const auto& codec = StandardMessageCodec::GetInstance();
  // Several of these declare a size or count far larger than the bytes that follow, so a decoder
  // must hold the declared number against what is left of the message.
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      {99},                                  // unknown kind
      {3, 1, 2},                             // truncated int32
      {7, 10, 'a'},                          // string longer than the message
      {7, 255, 0xff, 0xff, 0xff, 0x7f},      // huge string size
      {12, 255, 0xff, 0xff, 0xff, 0xff},     // list of four billion elements
      {13, 200, 0, 0},                       // map longer than the message
      {11, 4, 0, 0, 0, 0, 0, 0, 0},          // float list without its elements
      {0, 0},                                // trailing byte
  };
  for (const auto& input : inputs) {
    EXPECT_EQ(codec.DecodeMessage(input.data(), input.size()), nullptr) << "input of " << input.size() << " bytes";
  }
  // Nesting far beyond any real message is refused instead of exhausting the stack.
  std::vector<uint8_t> deep(100000, 12);
  // Gives the bytes 12, 1, 12, 1 and so on: a list of one element which is again a list of one
  // element, 50000 levels deep. The innermost element is missing, so the null result alone does
  // not show where decoding stopped; surviving the call matters as much.
  for (size_t i = 1; i < deep.size(); i += 2) deep[i] = 1;
  EXPECT_EQ(codec.DecodeMessage(deep.data(), deep.size()), nullptr);
}

TEST(StandardMethodCodecTest, MethodCallsAndEnvelopesRoundTrip) {
  const auto& codec = StandardMethodCodec::GetInstance();
  MethodCall call("ping.run", std::make_unique<EncodableValue>(EncodableMap{
                                  {EncodableValue("rounds"), EncodableValue(int32_t{2})}}));
  std::vector<uint8_t> bytes = codec.EncodeMethodCall(call);
  auto decoded = codec.DecodeMethodCall(bytes.data(), bytes.size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->method_name(), "ping.run");
  // Compares the pointed-to values, since the decoded call owns arguments of its own.
  EXPECT_EQ(*decoded->arguments(), *call.arguments());

  EncodableValue value("id-1");
  auto success = codec.EncodeSuccessEnvelope(&value);
  auto reply = codec.DecodeReplyEnvelope(success.data(), success.size());
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, MethodReply::Kind::kSuccess);
  EXPECT_EQ(reply->value, value);

  // No details are passed, which is why the decoded value must be null further down.
  auto error = codec.EncodeErrorEnvelope("BAD_ARG", "expected map");
  reply = codec.DecodeReplyEnvelope(error.data(), error.size());
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, MethodReply::Kind::kError);
  EXPECT_EQ(reply->error_code, "BAD_ARG");
  EXPECT_EQ(reply->error_message, "expected map");
  EXPECT_TRUE(reply->value.IsNull());

  // Zero bytes are a valid reply meaning "not implemented", so a reply object comes back. Callers
  // can thereby tell it from a malformed envelope, which gives none.
  reply = codec.DecodeReplyEnvelope(nullptr, 0);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->kind, MethodReply::Kind::kNotImplemented);

  const uint8_t bad_envelope[] = {2, 0};
  EXPECT_FALSE(codec.DecodeReplyEnvelope(bad_envelope, sizeof bad_envelope));
  // The bytes form a complete int32 of value 1, so the value itself decodes and the refusal rests
  // on its type.
  const uint8_t bad_call[] = {3, 1, 0, 0, 0};  // name is not a string
  EXPECT_EQ(codec.DecodeMethodCall(bad_call, sizeof bad_call), nullptr);
}

// Narrowing belongs to the writer. The bytes hold a little-endian 2 after the kind, and decoding
// must give int64, whereas encoding that same value again would produce an int32, as the integer
// test shows.
TEST(StandardMethodCodecTest, A64BitIntegerOnTheWireStays64Bit) {
  // A peer may write a small number with the 64-bit kind; the reader keeps the kind it was sent.
  const uint8_t bytes[] = {4, 2, 0, 0, 0, 0, 0, 0, 0};
  auto value = StandardMessageCodec::GetInstance().DecodeMessage(bytes, sizeof bytes);
  ASSERT_TRUE(value);
  // Checked first because std::get throws when another alternative is held.
  ASSERT_TRUE(std::holds_alternative<int64_t>(*value));
  EXPECT_EQ(std::get<int64_t>(*value), 2);
}

}  // namespace
}  // namespace vosk
