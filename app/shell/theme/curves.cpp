/*
 * Finds the Bézier parameter m whose x equals the time t, then returns y at that m; the named
 * curves only supply control points.
 */
#include "app/shell/theme/curves.h"

#include <algorithm>
#include <cmath>

namespace vosk {

double Curves::cubic(double x1, double y1, double x2, double y2, double t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  auto bez = [](double a, double b, double m) {
    return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m;
  };
  // Bisection on x(m) = t: monotonic for control x in [0, 1].
  double lo = 0, hi = 1, m = t;
  // Each round halves the interval, so 40 rounds narrow it to about 1e-12.
  for (int i = 0; i < 40; ++i) {
    m = (lo + hi) / 2;
    const double x = bez(x1, x2, m);
    if (std::abs(x - t) < 1e-7) break;
    (x < t ? lo : hi) = m;
  }
  return bez(y1, y2, m);
}

double Curves::easeOut(double t) { return cubic(0, 0, 0.58, 1, t); }
double Curves::easeIn(double t) { return cubic(0.42, 0, 1, 1, t); }
double Curves::easeInOut(double t) { return cubic(0.42, 0, 0.58, 1, t); }
double Curves::easeOutCubic(double t) { return cubic(0.215, 0.61, 0.355, 1, t); }
double Curves::easeInOutCubic(double t) { return cubic(0.645, 0.045, 0.355, 1, t); }
// The second control y lies above 1, so the result passes 1 before it settles there.
double Curves::easeOutBack(double t) { return cubic(0.175, 0.885, 0.32, 1.275, t); }

}  // namespace vosk
