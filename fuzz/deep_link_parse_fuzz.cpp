// Arbitrary bytes as a link of the application's scheme (as text, and behind the scheme's own
// prefix): the parser always names a form, a kept code is one the validator takes, and a
// channel tag passes the check only when it is short and plain.
#include "app/account/invite_code_validator.h"
#include "app/referral/links/deep_link_parser.h"

#include <cstdint>
#include <cstdlib>

using namespace vosk;

namespace {

void check(const QString& link) {
  const DeepLinkRequest r = DeepLinkParser::parse(link);
  const bool known = r.name == QLatin1String("open") || r.name == QLatin1String("invite") || r.name == QLatin1String("channel") ||
                     r.name == QLatin1String("register");
  if (known == (r.kind == DeepLinkRequest::Kind::unhandled)) std::abort();
  if (r.kind == DeepLinkRequest::Kind::unhandled && (r.code || r.channel)) std::abort();
  if (r.code && !InviteCodeValidator::validate(*r.code, true)) {
    // What the controller would store: only letters and digits, at most 64 of them.
    if (r.code->size() > 64) std::abort();
    for (const QChar c : *r.code)
      if (!(c.isDigit() || (c.unicode() < 128 && c.isLetter()))) std::abort();
  }
  if (r.channel && DeepLinkParser::isAcceptableChannel(*r.channel) && r.channel->size() > DeepLinkParser::kMaxChannelLength)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  check(text);
  check(QStringLiteral("qzbvoskapp://") + text);
  check(QStringLiteral("qzbvoskapp:") + text);
  // The link names are compared inside Qt, where the fuzzer sees no comparison to learn them
  // from: the first byte picks one, so that every form's query reading is reached.
  if (size > 0) {
    static const char* const kNames[] = {"open", "invite", "channel", "register", "INVITE", "invite/channel"};
    const QString name = QString::fromLatin1(kNames[data[0] % (sizeof kNames / sizeof *kNames)]);
    const QString rest = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    check(QStringLiteral("qzbvoskapp://") + name + QLatin1Char('?') + rest);
    check(QStringLiteral("qzbvoskapp:") + name + QLatin1Char('?') + rest);
  }
  return 0;
}
