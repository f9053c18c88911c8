#pragma once
// Reading the core's JSON answers. The flat readers scan one key of a short flat text without
// building a tree; ParseCoreJson reads a whole answer, through nlohmann::json, where its
// structure matters.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runner/core/channel/encodable_value.h"

namespace vosk {

// The integer after the first "key": optional '-', then decimal digits up to the first other
// character (12.7 gives 12). No key, no colon or no digit gives 0; too many digits saturate.
int64_t ExtractJsonInt(std::string_view json, std::string_view key);
// The string after the first "key": (blanks and tabs skipped); empty unless it starts with a
// double quote. A backslash copies the next character literally.
std::string ExtractJsonString(std::string_view json, std::string_view key);

// One JSON value as channel values: objects become maps with string keys, arrays lists,
// integers int64 (doubles when they have a fraction or exponent or don't fit), strings
// UTF-8 text. Nullopt for text that is not exactly one well-formed value (nesting deeper than
// 64 levels included); never throws.
std::optional<EncodableValue> ParseCoreJson(std::string_view text);

}  // namespace vosk
