/*
 * Converts between UTF-16 and UTF-8 by way of single code points. Both UTF-16 entry points share
 * one loop and differ only in whether an unpaired surrogate stops it or is replaced. The other
 * direction decodes one sequence per round and always moves on by at least one byte, so malformed
 * input can't stall it.
 */
#include "runner/platform/text_encoding.h"

namespace vosk::platform {

namespace {

// Expects a code point up to 0x10FFFF that is no surrogate; callers replace those first. Example:
// U+00E9 takes the two-byte form, 0xC0 | 3 and 0x80 | 0x29, giving C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Returns false on an unpaired surrogate when `strict`.
bool Convert16To8(std::u16string_view text, std::string& out, bool strict) {
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      AppendUtf8(out, cp);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      if (strict) return false;
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u);
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text) {
  std::string out;
  if (!Convert16To8(text, out, true)) return std::nullopt;
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  Convert16To8(text, out, false);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = byte(i);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    std::size_t need = 0;
    // Smallest code point that needs this length; anything below it is an overlong form and is
    // rejected.
    char32_t min = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      need = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      need = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      need = 3, cp = c & 0x07, min = 0x10000;
    }
    if (need > 0) {
      std::size_t k = 1;
      // Stops at the first byte that is no continuation byte, so k ends as the lead byte plus the
      // continuation bytes read.
      while (k <= need && i + k < n && (byte(i + k) & 0xC0) == 0x80) {
        cp = (cp << 6) | (byte(i + k) & 0x3F);
        ++k;
      }
      if (k <= need) {
        cp = 0xFFFD;  // truncated sequence: replace what was read
        // The byte that broke the sequence is not skipped: E5 B7 41 gives U+FFFD and then "A".
        len = k;
      } else {
        len = need + 1;
        // C0 80 decodes to 0, below the minimum of 0x80, and becomes a single U+FFFD for both
        // bytes.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
      }
    } else if (c >= 0x80) {
      cp = 0xFFFD;
    }
    // Example: 0x1F600 leaves v = 0xF600, split into D800 + 0x3D and DC00 + 0x200.
    if (cp >= 0x10000) {
      const char32_t v = cp - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

}  // namespace vosk::platform
