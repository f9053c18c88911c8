#pragma once
#include <QVariantList>
#include <functional>

#include "app/referral/feed_controller.h"
#include "app/service/models/activity_grant.h"
#include "app/service/models/list_page.h"

namespace vosk {

// The activity centre's rewards tab: the user's grants, page by page (apart from the first
// page the activity service keeps for the reward notice).
class ActivityGrantsController : public FeedController {
  Q_OBJECT
  Q_PROPERTY(QVariantList rows READ rows NOTIFY itemsChanged)
 public:
  using Fetch = std::function<QCoro::Task<ListPage<ActivityGrant>>(int page)>;
  explicit ActivityGrantsController(Fetch fetch, QObject* parent = nullptr);

  const QList<ActivityGrant>& items() const { return items_; }
  int itemCount() const override { return int(items_.size()); }
  QVariantList rows() const;

 protected:
  QCoro::Task<Page> fetchPage(int page) override;

 private:
  Fetch fetch_;
  QList<ActivityGrant> items_;
};

}  // namespace vosk
