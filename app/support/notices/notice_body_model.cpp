/*
 * Keeps the rendered text of a notice in step with its content, style, width and images. The
 * setters store a value, signal it and queue a render through schedule(), which merges requests
 * until renderNow() runs. That render reports the images it lacked; they are requested and kept in
 * waiting_, and the arrival of one of them queues another render.
 */
#include "app/support/notices/notice_body_model.h"

#include "app/foundation/detached_task.h"
#include "app/support/notices/notice_images.h"
#include "app/support/notices/notice_links.h"

#include "app/support/support_screens.h"

#include <QMetaObject>
#include <QQmlEngine>

namespace vosk {

NoticeBodyModel::NoticeBodyModel(QObject* parent) : QObject(parent) {
  const NoticeStyle defaults;
  textPrimary_ = defaults.textPrimary;
  textSecondary_ = defaults.textSecondary;
  primary_ = defaults.primary;
  primarySoft_ = defaults.primarySoft;
  surfaceMuted_ = defaults.surfaceMuted;
  surface_ = defaults.surface;
  NoticeImages& images = NoticeImages::instance();
  // The image store is shared, so an arrival matters only when this body waits for that address.
  connect(&images, &NoticeImages::arrived, this, [this](const QString& url) {
    if (waiting_.contains(url)) schedule();
  });
  connect(&images, &NoticeImages::failedUrl, this, [this](const QString& url) { waiting_.removeAll(url); });
}

void NoticeBodyModel::componentComplete() { SupportScreens::installImageProvider(qmlEngine(this)); }

void NoticeBodyModel::setContent(const QString& content) {
  if (content == content_) return;
  content_ = content;
  emit contentChanged();
  schedule();
}

void NoticeBodyModel::setBodyWidth(int width) {
  if (width == width_) return;
  width_ = width;
  emit bodyWidthChanged();
  // hasImages_ describes the last render. If new content is already queued, that render reads the
  // new width anyway.
  if (hasImages_) schedule();
}

void NoticeBodyModel::setColor(QColor& slot, const QColor& c) {
  if (slot == c) return;
  slot = c;
  emit styleChanged();
  schedule();
}

void NoticeBodyModel::setTextScale(double scale) {
  if (qFuzzyCompare(scale, textScale_)) return;
  textScale_ = scale;
  emit styleChanged();
  schedule();
}

NoticeStyle NoticeBodyModel::style() const {
  NoticeStyle s;
  s.textPrimary = textPrimary_;
  s.textSecondary = textSecondary_;
  s.primary = primary_;
  s.primarySoft = primarySoft_;
  s.surfaceMuted = surfaceMuted_;
  s.surface = surface_;
  s.textScale = textScale_;
  return s;
}

void NoticeBodyModel::schedule() {
  // Bindings set the content, the colours and the width one after another: one render for all.
  if (scheduled_) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(this, &NoticeBodyModel::renderNow, Qt::QueuedConnection);
}

void NoticeBodyModel::renderNow() {
  // Cleared first, so that a change made by a handler of htmlChanged can queue another render.
  scheduled_ = false;
  NoticeImages& images = NoticeImages::instance();
  NoticeImageLookup lookup;
  lookup.size = [&images](const QString& url) { return images.size(url); };
  lookup.source = [&images](const QString& url) { return images.source(url); };
  RenderedNotice rendered = NoticeBodyRenderer::render(content_, style(), width_, lookup);
  // Missing images count too, since they will take the body's width once they are there.
  hasImages_ = rendered.html.contains(QLatin1String("<img ")) || !rendered.images.isEmpty();
  waiting_.clear();
  for (const QString& url : rendered.images) {
    if (images.failed(url)) continue;
    waiting_.append(url);
    images.request(url);
  }
  // An unchanged result signals nothing, which spares the view a new layout.
  if (rendered.html != html_) {
    html_ = std::move(rendered.html);
    emit htmlChanged();
  }
}

void NoticeBodyModel::openLink(const QString& url) { detachTask(NoticeLinks::onLinkTap(url), QStringLiteral("notice link")); }

}  // namespace vosk
