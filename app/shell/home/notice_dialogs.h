#pragma once
#include <QCoro/QCoroTask>

#include "app/service/models/notice.h"

namespace vosk {

// One notice in its dialog (the notices screens'); screens that point at a notice open it here.
class NoticeDialogs {
 public:
  virtual ~NoticeDialogs() = default;
  // Completes when the dialog has closed.
  virtual QCoro::Task<void> show(Notice notice) = 0;
};

}  // namespace vosk
