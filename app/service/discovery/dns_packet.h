#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vosk {

// Classic DNS over UDP: the A query we send and the reading of its answer.
class DnsPacket {
 public:
  // A recursion-desired query for the host's A records.
  static QByteArray buildQuery(quint16 id, const QString& host);
  // The A records of the answer section as dotted texts, in order; empty for a short packet,
  // another ID or no answers. Never reads outside the bytes.
  static QStringList parseAnswers(const QByteArray& bytes, quint16 expectedId);
};

}  // namespace vosk
