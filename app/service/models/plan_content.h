#pragma once
#include "app/service/transport/json_text.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vosk {

struct PlanFeature {
  QString icon;
  QString text;
  bool highlight = false;
  bool operator==(const PlanFeature&) const = default;
};

// The selling points of a plan, from its `content` text: a JSON object, or plain lines.
struct PlanContent {
  std::optional<QString> tagline;
  QList<PlanFeature> features;
  std::optional<QString> footnote;
  bool highlight = false;

  // Never fails: content that is not a usable JSON object is read as lines.
  static PlanContent parse(const std::optional<QString>& content);
  // The same reading straight from the reply's UTF-8 text: a JSON object is read without a
  // round trip through QString; anything else goes the way of parse().
  static PlanContent parseUtf8(std::string_view content);
  static PlanContent fromLines(const QString& trimmed);
  static PlanContent fromJson(const Json& object);
};

// A plan's content kept as the reply's text and read the first time it is asked for: a
// catalogue arrives as one reply, and its screen reads the content of the plans it shows, not
// of every plan. Copies share the text and the reading; the result is parseUtf8()'s.
class LazyPlanContent {
 public:
  LazyPlanContent() = default;
  static LazyPlanContent ofUtf8(std::string text);
  static LazyPlanContent of(PlanContent content);

  const PlanContent& get() const;
  const PlanContent* operator->() const { return &get(); }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vosk
