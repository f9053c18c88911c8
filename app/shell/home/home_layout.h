#pragma once
#include <QObject>
#include <QString>

namespace vosk {

// The home page's sizing and wording rules, kept out of QML so that they can be tested: the
// arrangement chosen by the body's height, the connect button's size, the elapsed-time text,
// the status line, the quick-link grid and the badge text. The QML singleton `HomeLayout`.
class HomeLayout : public QObject {
  Q_OBJECT
 public:
  enum Arrangement { Compact = 0, Medium = 1, Tall = 2 };
  Q_ENUM(Arrangement)

  using QObject::QObject;

  Q_INVOKABLE static int arrangement(double height);
  // The status line shows above 140 px; the button takes the rest, 80…240, whole pixels.
  Q_INVOKABLE static bool showsStatusLine(double height);
  Q_INVOKABLE static int connectButtonSize(double height);
  // "mm:ss" under an hour, "hh:mm:ss" from one hour on; empty below one second.
  Q_INVOKABLE static QString elapsedText(int seconds);
  // The shown status: connecting while the connect checks run.
  Q_INVOKABLE static QString shownStatus(const QString& status, bool preflightBusy);
  Q_INVOKABLE static QString statusTextKey(const QString& status, bool preflightBusy);
  Q_INVOKABLE static QString buttonLabelKey(const QString& status);
  // Latency level of a measured value: "unknown" (none or below 1), "good", "medium" (> 200),
  // "poor" (> 400).
  Q_INVOKABLE static QString latencyLevel(double latencyMs);
  Q_INVOKABLE static int gridColumns(double width);
  Q_INVOKABLE static int gridRows(double height);
  // How many link tiles a grid shows (the rest behind a "more" tile).
  Q_INVOKABLE static int gridLinkTiles(int links, double width, double height);
  Q_INVOKABLE static bool gridHasMore(int links, double width, double height);
  // The quick-links strip for the height the home layout has: labels from 560 px on, 36 px
  // icons from 500 px on (32 px below); a row 62 px high with labels, else as high as an icon.
  Q_INVOKABLE static bool stripShowsLabels(double availableHeight);
  Q_INVOKABLE static int stripIconSize(double availableHeight);
  Q_INVOKABLE static int stripHeight(bool showLabels, int iconSize);
  Q_INVOKABLE static QString badgeText(int count);
  // The mode menu's panel position (left, top) for a reference point below the pill.
  Q_INVOKABLE static double menuLeft(double x, double windowWidth);
  Q_INVOKABLE static double menuTop(double y, double windowHeight, double safeTop = 0);
};

}  // namespace vosk
