#pragma once
#include <QObject>
#include <QQmlIncubationController>

namespace vosk {

// Creates the objects that are built asynchronously (pages built ahead of their navigation) in
// slices of kSliceMs, one slice per turn of the event loop: the window's frames and input still
// come between two slices, and the build ends sooner than with a third of each frame.
class SlicedIncubationController : public QObject, public QQmlIncubationController {
  Q_OBJECT
 public:
  static constexpr int kSliceMs = 12;

  explicit SlicedIncubationController(QObject* parent = nullptr) : QObject(parent) {}

 protected:
  void incubatingObjectCountChanged(int count) override;

 private:
  void schedule();
  void slice();

  bool scheduled_ = false;
};

}  // namespace vosk
