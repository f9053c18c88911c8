#pragma once
#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace vosk {

class NodesPageController;

// The nodes tab's accordion as one flat list, so that a view recycles its rows however many
// nodes a country holds: a header row per country and, under the one open country, its action
// card, one tile per node and a closing row. Each row carries every value its delegate shows;
// a change of the sources updates only the rows whose values changed, and inserts or removes
// only the rows that came or went (opening a country does not rebuild the others).
class NodesListModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(QString firstCdnCountry READ firstCdnCountry NOTIFY firstCdnCountryChanged)

 public:
  enum class Kind { header, actions, tile, footer };
  Q_ENUM(Kind)

  enum Role {
    KindRole = Qt::UserRole + 1,
    CodeRole,
    NodeCountRole,
    OpenRole,
    FirstGroupRole,
    LastGroupRole,
    PrevOpenRole,
    NextOpenRole,
    SelectedNameRole,
    GroupPingingRole,
    GroupBusyRole,
    OptimizableRole,
    OptimizingHereRole,
    HasResultRole,
    FirstOptimizableRole,
    NodeIdRole,
    NameRole,
    OptimizedRole,
    PremiumRole,
    SealedRole,
    LatencyRole,  // -1: none
    FailedRole,
    UnreachableRole,
    SelectedRole,
    PingingRole,
    SpeedTestingRole,
    SpeedRole,  // bytes per second as the speed service keeps it; 0: none
  };

  explicit NodesListModel(NodesPageController* controller);
  ~NodesListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(rows_.size()); }
  QString firstCdnCountry() const { return firstCdnCountry_; }

  // Recomputes the rows now (the sources' signals schedule it for the next turn of the event
  // loop, coalescing bursts such as a group ping's results).
  void rebuild();
  // A rebuild is waiting.
  bool pending() const { return pending_; }
  void schedule();

  // The row of a country's header, or -1.
  Q_INVOKABLE int headerRow(const QString& code) const;
  Kind kindAt(int row) const { return rows_[size_t(row)].kind; }
  qint64 nodeIdAt(int row) const { return rows_[size_t(row)].nodeId; }
  QString codeAt(int row) const;

 signals:
  void countChanged();
  void firstCdnCountryChanged();

 private:
  struct Group {
    QString code;
    int count = 0;
  };
  struct Row {
    Kind kind = Kind::header;
    int group = 0;
    qsizetype at = -1;  // tiles: position in the server list
    qint64 nodeId = 0;
    // Values shown, compared to find what changed.
    quint32 flags = 0;
    int latency = -1;
    qint64 speed = 0;
    QString selectedName;
    bool sameRow(const Row& o) const { return kind == o.kind && nodeId == o.nodeId && groupCode == o.groupCode; }
    bool sameValues(const Row& o) const {
      return flags == o.flags && latency == o.latency && speed == o.speed && selectedName == o.selectedName && at == o.at;
    }
    QString groupCode;
  };
  using Flag = quint32;
  static constexpr Flag open = 1u << 0;
  static constexpr Flag first = 1u << 1;
  static constexpr Flag last = 1u << 2;
  static constexpr Flag prevOpen = 1u << 3;
  static constexpr Flag nextOpen = 1u << 4;
  static constexpr Flag groupPinging = 1u << 5;
  static constexpr Flag groupBusy = 1u << 6;
  static constexpr Flag optimizable = 1u << 7;
  static constexpr Flag optimizingHere = 1u << 8;
  static constexpr Flag hasResult = 1u << 9;
  static constexpr Flag firstOptimizable = 1u << 10;
  static constexpr Flag optimized = 1u << 11;
  static constexpr Flag premium = 1u << 12;
  static constexpr Flag sealed = 1u << 13;
  static constexpr Flag failed = 1u << 14;
  static constexpr Flag unreachable = 1u << 15;
  static constexpr Flag selected = 1u << 16;
  static constexpr Flag pinging = 1u << 17;
  static constexpr Flag speedTesting = 1u << 18;
  bool flag(const Row& row, Flag f) const { return (row.flags & f) != 0; }

  void apply(std::vector<Row> next, QList<Group> groups);

  NodesPageController* controller_;
  std::vector<Row> rows_;
  QList<Group> groups_;
  QString firstCdnCountry_;
  bool pending_ = false;
};

}  // namespace vosk
