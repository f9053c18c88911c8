#include "app/service/models/plan_content.h"

#include <QRegularExpression>

namespace vosk {
namespace {

std::optional<QString> nonEmptyString(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return QString::fromStdString(it->get_ref<const std::string&>());
}

QString stringOrEmpty(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get_ref<const std::string&>()) : QString();
}

bool isTrue(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Reads a content object as it streams by, into what fromJson() would make of the parsed
// object, without building the object first: every card of a catalogue reads its content, and
// most of a content's cost was the object made only to be read once. The same rules hold: the
// last of repeated keys wins, values of the wrong type read as absent, and text nested deeper
// than the checked reading allows (or not JSON at all) is refused, so the caller reads lines.
class ContentReader : public nlohmann::json_sax<Json> {
 public:
  PlanContent content;

  bool null() override { return scalar(Kind::other); }
  bool boolean(bool value) override { return scalar(value ? Kind::yes : Kind::other); }
  bool number_integer(number_integer_t) override { return scalar(Kind::other); }
  bool number_unsigned(number_unsigned_t) override { return scalar(Kind::other); }
  bool number_float(number_float_t, const string_t&) override { return scalar(Kind::other); }
  bool string(string_t& value) override { return scalar(Kind::text, &value); }
  bool binary(binary_t&) override { return scalar(Kind::other); }

  bool start_object(std::size_t) override {
    if (depth_ == 2 && inFeatures_) {
      feature_ = PlanFeature{};
      inFeature_ = true;
    } else {
      scalar(Kind::other);
    }
    return ++depth_ <= JsonText::kMaxDepth;
  }
  bool end_object() override {
    if (depth_ == 3 && inFeature_) {
      content.features.append(feature_);
      inFeature_ = false;
    }
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 1 && topKey_ == Key::features) {
      content.features.clear();
      inFeatures_ = true;
    } else {
      scalar(Kind::other);
    }
    return ++depth_ <= JsonText::kMaxDepth;
  }
  bool end_array() override {
    if (depth_ == 2) inFeatures_ = false;
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1) topKey_ = keyOf(name);
    else if (depth_ == 3 && inFeature_) featureKey_ = keyOf(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Kind { text, yes, other };
  enum class Key { none, tagline, footnote, highlight, features, icon, text };

  static Key keyOf(const std::string& name) {
    if (name == "tagline") return Key::tagline;
    if (name == "footnote") return Key::footnote;
    if (name == "highlight") return Key::highlight;
    if (name == "features") return Key::features;
    if (name == "icon") return Key::icon;
    if (name == "text") return Key::text;
    return Key::none;
  }
  static QString textOf(Kind kind, const std::string* value) {
    return kind == Kind::text ? QString::fromStdString(*value) : QString();
  }

  // A value (or, for containers, the start of one) at the current depth.
  bool scalar(Kind kind, const std::string* value = nullptr) {
    if (depth_ == 1) {
      switch (topKey_) {
        case Key::tagline:
        case Key::footnote: {
          std::optional<QString>& field = topKey_ == Key::tagline ? content.tagline : content.footnote;
          field = kind == Kind::text && !value->empty() ? std::optional<QString>(QString::fromStdString(*value)) : std::nullopt;
          break;
        }
        case Key::highlight: content.highlight = kind == Kind::yes; break;
        case Key::features: content.features.clear(); break;
        default: break;
      }
    } else if (depth_ == 2 && inFeatures_) {
      if (kind == Kind::text) content.features.append(PlanFeature{QString(), QString::fromStdString(*value), false});
    } else if (depth_ == 3 && inFeature_) {
      switch (featureKey_) {
        case Key::icon: feature_.icon = textOf(kind, value); break;
        case Key::text: feature_.text = textOf(kind, value); break;
        case Key::highlight: feature_.highlight = kind == Kind::yes; break;
        default: break;
      }
    }
    return true;
  }

  int depth_ = 0;
  Key topKey_ = Key::none;
  Key featureKey_ = Key::none;
  bool inFeatures_ = false;
  bool inFeature_ = false;
  PlanFeature feature_;
};

}  // namespace

PlanContent PlanContent::parse(const std::optional<QString>& content) {
  if (!content) return {};
  const QString trimmed = content->trimmed();
  if (trimmed.isEmpty()) return {};
  if (trimmed.startsWith(QLatin1Char('{'))) {
    if (const auto decoded = JsonText::parse(trimmed.toUtf8()); decoded && decoded->is_object()) {
      try {
        return fromJson(*decoded);
      } catch (const std::exception&) {
        // falls back to the line form below
      }
    }
  }
  return fromLines(trimmed);
}

PlanContent PlanContent::parseUtf8(std::string_view content) {
  // The white space QString::trimmed() removes within ASCII; other leading or trailing space
  // makes the JSON reading fail below and takes the QString way, which trims it too.
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::string_view t = content;
  while (!t.empty() && space(t.front())) t.remove_prefix(1);
  while (!t.empty() && space(t.back())) t.remove_suffix(1);
  if (t.empty()) return {};
  // The reader checks UTF-8 as strictly as the checked reading (a string's bytes must be well
  // formed, any other byte outside ASCII is an error), so the text is not scanned first.
  if (t.front() == '{') {
    ContentReader reader;
    if (Json::sax_parse(t.begin(), t.end(), &reader)) return std::move(reader.content);
  }
  return parse(QString::fromUtf8(content.data(), qsizetype(content.size())));
}

PlanContent PlanContent::fromLines(const QString& trimmed) {
  static const QRegularExpression separators(QStringLiteral("[\\r\\n;\\x{FF1B}]+"));
  static const QRegularExpression leader(QStringLiteral("^[\\s\\-\\x{2022}\\x{00B7}*]+"));
  PlanContent c;
  for (QString piece : trimmed.split(separators)) {
    piece = piece.remove(leader).trimmed();
    if (piece.isEmpty()) continue;
    c.features.append(PlanFeature{QString(), piece, false});
  }
  return c;
}

PlanContent PlanContent::fromJson(const Json& object) {
  PlanContent c;
  if (const auto it = object.find("features"); it != object.end() && it->is_array()) {
    for (const Json& f : *it) {
      if (f.is_object()) c.features.append(PlanFeature{stringOrEmpty(f, "icon"), stringOrEmpty(f, "text"), isTrue(f, "highlight")});
      else if (f.is_string()) c.features.append(PlanFeature{QString(), QString::fromStdString(f.get<std::string>()), false});
    }
  }
  c.tagline = nonEmptyString(object, "tagline");
  c.footnote = nonEmptyString(object, "footnote");
  c.highlight = isTrue(object, "highlight");
  return c;
}

// Plans live on the thread that reads the replies and shows them, like the models built from
// them: the first reading needs no lock.
struct LazyPlanContent::State {
  std::string text;
  bool read = false;
  PlanContent content;
};

LazyPlanContent LazyPlanContent::ofUtf8(std::string text) {
  LazyPlanContent lazy;
  lazy.state_ = std::make_shared<State>();
  lazy.state_->text = std::move(text);
  return lazy;
}

LazyPlanContent LazyPlanContent::of(PlanContent content) {
  LazyPlanContent lazy;
  lazy.state_ = std::make_shared<State>();
  lazy.state_->content = std::move(content);
  lazy.state_->read = true;
  return lazy;
}

const PlanContent& LazyPlanContent::get() const {
  static const PlanContent none;
  if (!state_) return none;
  State& state = *state_;
  if (!state.read) {
    state.content = PlanContent::parseUtf8(state.text);
    state.read = true;
    std::string().swap(state.text);
  }
  return state.content;
}

}  // namespace vosk
