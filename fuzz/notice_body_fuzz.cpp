// Arbitrary notice bodies (as UTF-8) through the list's plain-text preview and the body renderer:
// every input ends in text, never a crash or a hang (run with -timeout=2 to catch slow inputs).
// The rendered text never carries a script, a style or a data: image of the input. The raw
// parse (no size cap, no depth bound) gives a consistent tree of valid UTF-8.
#include "app/support/notices/html_depth_guard.h"
#include "app/support/notices/html_document.h"
#include "app/support/notices/notice_body_renderer.h"
#include "app/support/notices/notice_html.h"

#include <QByteArrayView>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace vosk;

namespace {

void checkTree(const HtmlDocument& doc) {
  if (!doc.root() || !doc.body()) std::abort();
  std::vector<const HtmlNode*> pending{&doc.document()};
  while (!pending.empty()) {
    const HtmlNode* node = pending.back();
    pending.pop_back();
    if (!QByteArrayView(node->data.data(), qsizetype(node->data.size())).isValidUtf8()) std::abort();
    for (const auto& [name, value] : node->attributes)
      if (!QByteArrayView(value.data(), qsizetype(value.size())).isValidUtf8()) std::abort();
    for (const HtmlNode* child : node->children) {
      if (child->parent != node) std::abort();
      pending.push_back(child);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  (void)NoticeHtml::toPlainText(body);
  NoticeImageLookup images;
  images.size = [](const QString& url) -> std::optional<QSize> {
    if (url.size() % 2) return QSize(int(url.size()) + 1, 7);
    return std::nullopt;
  };
  images.source = [](const QString&) { return QStringLiteral("image://notice/1"); };
  const RenderedNotice rendered = NoticeBodyRenderer::render(body, NoticeStyle{}, 480, images);
  const QString html = rendered.html.toLower();
  // Only the renderer's own style sheet, never a script or a data: picture.
  if (html.count(QLatin1String("<style>")) > 1 || html.contains(QLatin1String("<script")) ||
      html.contains(QLatin1String("src=\"data:")))
    std::abort();
  for (const QString& url : rendered.images)
    if (!url.startsWith(QLatin1String("https://"))) std::abort();
  checkTree(HtmlDocument::parseBytes(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))));
  (void)HtmlDepthGuard::bound(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), 8);
  return 0;
}
