#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

#include "app/shell/common/base_controller.h"

namespace vosk {

// Base of the loadable list controllers: the load state and the error text of the first load.
class PagedListController : public BaseController {
  Q_OBJECT
  Q_PROPERTY(PageState status READ status NOTIFY statusChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)

 public:
  enum class PageState { idle, loading, loaded, error };
  Q_ENUM(PageState)

  explicit PagedListController(QObject* parent = nullptr) : BaseController(parent) {}

  PageState status() const { return status_; }
  QString error() const { return error_; }
  bool hasError() const { return !error_.isNull(); }

  // Runs a load: loading while it runs, loaded after. A failure after an earlier successful
  // load keeps the list and shows an error toast; a failure of the first load moves to the
  // error state with the failure's text. Never throws.
  QCoro::Task<void> runLoad(std::function<QCoro::Task<void>()> action);
  // The list's fetch and apply, run through runLoad.
  QCoro::Task<void> reload();

 signals:
  void statusChanged();
  void errorChanged();

 protected:
  // A list opened while neither loading nor loaded starts its first load.
  void onOpen() override;
  // The subclass's fetch and apply of its first page; a failure is handled by runLoad.
  virtual QCoro::Task<void> fetch() { co_return; }
  void setStatus(PageState status);
  void setError(const QString& error);

 private:
  PageState status_ = PageState::idle;
  QString error_;
};

using PageState = PagedListController::PageState;

}  // namespace vosk
