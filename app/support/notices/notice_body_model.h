#pragma once
#include <QColor>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>

#include "app/support/notices/notice_body_renderer.h"

namespace vosk {

// What the QML NoticeBody shows for a notice's content: the rendered rich text, or "empty"
// for a body of white space. It renders again when the content, the colours or the text scale
// change, when an image of the body arrives, and on a change of width only when the body has
// images (they take the body's width).
class NoticeBodyModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
  Q_PROPERTY(int bodyWidth READ bodyWidth WRITE setBodyWidth NOTIFY bodyWidthChanged)
  Q_PROPERTY(QColor textPrimary MEMBER textPrimary_ WRITE setTextPrimary NOTIFY styleChanged)
  Q_PROPERTY(QColor textSecondary MEMBER textSecondary_ WRITE setTextSecondary NOTIFY styleChanged)
  Q_PROPERTY(QColor primary MEMBER primary_ WRITE setPrimary NOTIFY styleChanged)
  Q_PROPERTY(QColor primarySoft MEMBER primarySoft_ WRITE setPrimarySoft NOTIFY styleChanged)
  Q_PROPERTY(QColor surfaceMuted MEMBER surfaceMuted_ WRITE setSurfaceMuted NOTIFY styleChanged)
  Q_PROPERTY(QColor surface MEMBER surface_ WRITE setSurface NOTIFY styleChanged)
  Q_PROPERTY(double textScale MEMBER textScale_ WRITE setTextScale NOTIFY styleChanged)
  Q_PROPERTY(QString html READ html NOTIFY htmlChanged)
  Q_PROPERTY(bool empty READ empty NOTIFY htmlChanged)

 public:
  explicit NoticeBodyModel(QObject* parent = nullptr);

  void classBegin() override {}
  // Makes sure the engine can load the body's images.
  void componentComplete() override;

  QString content() const { return content_; }
  void setContent(const QString& content);
  int bodyWidth() const { return width_; }
  void setBodyWidth(int width);
  void setTextPrimary(const QColor& c) { setColor(textPrimary_, c); }
  void setTextSecondary(const QColor& c) { setColor(textSecondary_, c); }
  void setPrimary(const QColor& c) { setColor(primary_, c); }
  void setPrimarySoft(const QColor& c) { setColor(primarySoft_, c); }
  void setSurfaceMuted(const QColor& c) { setColor(surfaceMuted_, c); }
  void setSurface(const QColor& c) { setColor(surface_, c); }
  void setTextScale(double scale);
  QString html() const { return html_; }
  bool empty() const { return NoticeBodyRenderer::isEmpty(content_); }

  // The link handler of the body (asks, then opens).
  Q_INVOKABLE void openLink(const QString& url);
  // Renders now instead of at the next turn of the event loop.
  Q_INVOKABLE void renderNow();

 signals:
  void contentChanged();
  void bodyWidthChanged();
  void styleChanged();
  void htmlChanged();

 private:
  void setColor(QColor& slot, const QColor& c);
  void schedule();
  NoticeStyle style() const;

  QString content_;
  int width_ = 0;
  QColor textPrimary_, textSecondary_, primary_, primarySoft_, surfaceMuted_, surface_;
  double textScale_ = 1.0;
  QString html_;
  QStringList waiting_;  // images of the body still on their way
  bool hasImages_ = false;
  bool scheduled_ = false;
};

}  // namespace vosk
