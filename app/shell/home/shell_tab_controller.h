#pragma once
#include <QObject>

namespace vosk {

// The tab shell's selected tab: 0 home, 1 nodes, 2 plans, 3 profile; 0 at start.
class ShellTabController : public QObject {
  Q_OBJECT
  Q_PROPERTY(int index READ index NOTIFY indexChanged)
 public:
  static constexpr int kHome = 0;
  static constexpr int kNodes = 1;
  static constexpr int kPlans = 2;
  static constexpr int kProfile = 3;
  static constexpr int kTabCount = 4;

  using QObject::QObject;
  int index() const { return index_; }
  // Sets the selected tab and returns it; an index outside the four tabs changes nothing.
  Q_INVOKABLE int changeTab(int index);

 signals:
  void indexChanged();

 private:
  int index_ = kHome;
};

}  // namespace vosk
