/*
 * Turns the process arguments into UTF-8, searches them for the minimised flag or a link, and
 * registers the program as the handler of its URL scheme.
 */
#include "runner/core/host_entry.h"

#include "runner/platform/text_encoding.h"

namespace vosk {

std::string ArgumentToUtf8(std::u16string_view argument) {
  if (argument.empty()) return std::string();
  return platform::Utf16ToUtf8Strict(argument).value_or(std::string());
}

std::vector<std::string> ArgumentsAsUtf8(const std::vector<std::u16string>& arguments_after_program) {
  std::vector<std::string> out;
  out.reserve(arguments_after_program.size());
  for (const auto& argument : arguments_after_program) out.push_back(ArgumentToUtf8(argument));
  return out;
}

bool IsStartMinimized(const std::vector<std::string>& arguments) {
  for (const auto& argument : arguments) {
    if (argument == kStartMinimizedArgument) return true;
  }
  return false;
}

std::string FindLinkArgument(const std::vector<std::string>& arguments) {
  // The colon belongs to the prefix, so "qzbvoskapp2:x" doesn't match.
  const std::string prefix = std::string(kUrlScheme) + ":";
  for (const auto& argument : arguments) {
    if (argument.size() < prefix.size()) continue;
    bool same = true;
    for (size_t i = 0; i < prefix.size() && same; ++i) {
      const char c = argument[i];
      // Folds ASCII capitals on the argument's side only, so kUrlScheme must stay lower case.
      // "QZBVoskApp:x" matches and is returned in its own spelling.
      same = (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) == prefix[i];
    }
    if (same) return argument;
  }
  return {};
}

std::u16string UrlSchemeCommand(const std::filesystem::path& executable) {
  // Appended piece by piece: GCC 12 sees a false overlap (-Wrestrict) in `literal + string`.
  const std::u16string path = executable.u16string();
  std::u16string command;
  // The 7 extra units are the quote before the path and the six characters after it. The quotes
  // keep a path with blanks in one piece.
  command.reserve(path.size() + 7);
  command.append(u"\"").append(path).append(u"\" \"%1\"");
  return command;
}

void RegisterUrlScheme(platform::UserRegistry& registry, const std::filesystem::path& executable) {
  if (!registry.CreateKey(kUrlSchemeKey)) return;
  registry.WriteString(kUrlSchemeKey, "", kUrlSchemeDescription);
  // Windows recognises a URL scheme key by the presence of a value with this name.
  registry.WriteString(kUrlSchemeKey, "URL Protocol", u"");
  if (!registry.CreateKey(kUrlSchemeCommandKey)) return;
  registry.WriteString(kUrlSchemeCommandKey, "", UrlSchemeCommand(executable));
}

}  // namespace vosk
