#pragma once

namespace vosk {

// The animation curves of the design, as cubic Béziers from (0,0) to (1,1).
class Curves {
 public:
  static double easeOut(double t);         // cubic 0, 0, 0.58, 1
  static double easeIn(double t);          // cubic 0.42, 0, 1, 1
  static double easeInOut(double t);       // cubic 0.42, 0, 0.58, 1
  static double easeOutCubic(double t);    // cubic 0.215, 0.61, 0.355, 1
  static double easeInOutCubic(double t);  // cubic 0.645, 0.045, 0.355, 1
  static double easeOutBack(double t);     // cubic 0.175, 0.885, 0.32, 1.275
  // y of the Bézier (0,0) (x1,y1) (x2,y2) (1,1) at x = t.
  static double cubic(double x1, double y1, double x2, double y2, double t);
};

}  // namespace vosk
