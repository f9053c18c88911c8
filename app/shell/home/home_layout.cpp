/*
 * Turns sizes, connection states, latencies and counts into the dimensions, text keys and
 * positions of the home page. The functions keep no state and depend only on their arguments. The
 * grid functions share one capacity, columns times rows, so the tile count and the presence of a
 * "more" tile agree.
 */
#include "app/shell/home/home_layout.h"

#include <algorithm>
#include <cmath>

namespace vosk {

int HomeLayout::arrangement(double height) {
  if (height < 375) return Compact;
  if (height < 480) return Medium;
  return Tall;
}

bool HomeLayout::showsStatusLine(double height) { return height > 140; }

// The status line takes 30 from the height when shown: 200 gives 170, 130 has no line and stays
// 130, and 300 is capped at 240.
int HomeLayout::connectButtonSize(double height) {
  const double size = showsStatusLine(height) ? height - 30 : height;
  return int(std::floor(std::clamp(size, 80.0, 240.0)));
}

// 65 gives 01:05 and 3725 gives 01:02:05; anything below one second gives an empty text.
QString HomeLayout::elapsedText(int seconds) {
  if (seconds < 1) return {};
  const int h = seconds / 3600;
  const int m = (seconds % 3600) / 60;
  const int s = seconds % 60;
  auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  if (h == 0) return two(m) + QLatin1Char(':') + two(s);
  return two(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}

QString HomeLayout::shownStatus(const QString& status, bool preflightBusy) {
  return preflightBusy ? QStringLiteral("connecting") : status;
}

QString HomeLayout::statusTextKey(const QString& status, bool preflightBusy) {
  if (preflightBusy) return QStringLiteral("connect.preflight");
  if (status == QLatin1String("connecting")) return QStringLiteral("connect.status.connecting");
  if (status == QLatin1String("connected")) return QStringLiteral("connect.status.connected");
  if (status == QLatin1String("disconnecting")) return QStringLiteral("connect.status.disconnecting");
  if (status == QLatin1String("error")) return QStringLiteral("connect.status.error");
  return QStringLiteral("connect.status.disconnected");
}

QString HomeLayout::buttonLabelKey(const QString& status) {
  if (status == QLatin1String("connecting")) return QStringLiteral("connect.button.connecting");
  if (status == QLatin1String("connected")) return QStringLiteral("connect.button.connected");
  if (status == QLatin1String("disconnecting")) return QStringLiteral("connect.button.disconnecting");
  if (status == QLatin1String("error")) return QStringLiteral("connect.button.retry");
  return QStringLiteral("connect.status.idle");
}

QString HomeLayout::latencyLevel(double latencyMs) {
  // Written as a negation so that NaN is unknown too, like 0 and negative values.
  if (!(latencyMs >= 1)) return QStringLiteral("unknown");
  if (latencyMs > 400) return QStringLiteral("poor");
  if (latencyMs > 200) return QStringLiteral("medium");
  return QStringLiteral("good");
}

// The added 8 makes up for the gap missing after the last column: 352 wide gives 360 / 72 = 5.
int HomeLayout::gridColumns(double width) { return std::clamp(int(std::floor((width + 8) / 72)), 1, 6); }

int HomeLayout::gridRows(double height) { return std::clamp(int(std::floor((height - 28 + 8) / 74)), 1, 5); }

int HomeLayout::gridLinkTiles(int links, double width, double height) {
  const int capacity = gridColumns(width) * gridRows(height);
  // One cell is kept for the "more" tile: with a capacity of 15, 15 links all show, but 16 show
  // 14.
  return links > capacity ? capacity - 1 : links;
}

bool HomeLayout::gridHasMore(int links, double width, double height) {
  return links > gridColumns(width) * gridRows(height);
}

bool HomeLayout::stripShowsLabels(double availableHeight) { return availableHeight >= 560; }

int HomeLayout::stripIconSize(double availableHeight) { return availableHeight >= 500 ? 36 : 32; }

int HomeLayout::stripHeight(bool showLabels, int iconSize) { return showLabels ? 62 : iconSize; }

QString HomeLayout::badgeText(int count) {
  if (count <= 0) return {};
  return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

// The inner maximum keeps the upper bound from falling below the lower one in a narrow window,
// which std::clamp does not allow. In a window 800 wide, x = 700 gives 508.
double HomeLayout::menuLeft(double x, double windowWidth) { return std::clamp(x - 140, 12.0, std::max(12.0, windowWidth - 292)); }

double HomeLayout::menuTop(double y, double windowHeight, double safeTop) {
  return std::clamp(y, safeTop + 12, std::max(safeTop + 12, windowHeight - 260));
}

}  // namespace vosk
