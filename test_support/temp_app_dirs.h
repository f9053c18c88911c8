#pragma once
#include <QString>
#include <QTemporaryDir>

namespace vosk::test {

// A fresh application support folder and Documents folder for one test; AppPaths points at
// them for the fixture's lifetime and back to the defaults afterwards.
class TempAppDirs {
 public:
  TempAppDirs();
  ~TempAppDirs();
  QString support() const;    // <tmp>/support (created)
  QString documents() const;  // <tmp>/documents (created)
  QString root() const { return dir_.path(); }
  QString file(const QString& name) const;  // path of a file in the support folder

 private:
  QTemporaryDir dir_;
};

}  // namespace vosk::test
