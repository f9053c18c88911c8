#include "tls_fixture.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace vosk::test {
namespace {
QByteArray drain(BIO* bio) {
  BUF_MEM* mem = nullptr;
  BIO_get_mem_ptr(bio, &mem);
  return QByteArray(mem->data, static_cast<qsizetype>(mem->length));
}
// Serves TLS with the certificate on an ephemeral loopback port.
void listenWith(QSslServer& server, const SelfSigned& identity) {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setLocalCertificate(identity.certificate);
  config.setPrivateKey(identity.key);
  config.setPeerVerifyMode(QSslSocket::VerifyNone);
  server.setSslConfiguration(config);
  server.listen(QHostAddress::LocalHost, 0);
}
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("self-signed certificate: ") + what);
}
}  // namespace

SelfSigned SelfSigned::make() {
  EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  check(pkey != nullptr, "keygen");
  X509* x509 = X509_new();
  check(x509 != nullptr, "X509_new");
  check(X509_set_version(x509, 2) == 1, "version");
  check(ASN1_INTEGER_set(X509_get_serialNumber(x509), 1) == 1, "serial");
  check(X509_gmtime_adj(X509_getm_notBefore(x509), -3600) != nullptr, "notBefore");
  check(X509_gmtime_adj(X509_getm_notAfter(x509), 3600L * 24 * 365 * 20) != nullptr, "notAfter");
  check(X509_set_pubkey(x509, pkey) == 1, "pubkey");
  X509_NAME* name = X509_get_subject_name(x509);
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                                   0) == 1,
        "CN");
  check(X509_set_issuer_name(x509, name) == 1, "issuer");
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x509, x509, nullptr, nullptr, 0);
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
  check(san != nullptr && X509_add_ext(x509, san, -1) == 1, "SAN");
  X509_EXTENSION_free(san);
  X509_EXTENSION* basic = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:TRUE");
  check(basic != nullptr && X509_add_ext(x509, basic, -1) == 1, "basicConstraints");
  X509_EXTENSION_free(basic);
  check(X509_sign(x509, pkey, EVP_sha256()) > 0, "sign");

  BIO* certBio = BIO_new(BIO_s_mem());
  BIO* keyBio = BIO_new(BIO_s_mem());
  check(PEM_write_bio_X509(certBio, x509) == 1, "PEM cert");
  check(PEM_write_bio_PrivateKey(keyBio, pkey, nullptr, nullptr, 0, nullptr, nullptr) == 1, "PEM key");
  SelfSigned out;
  out.certificate = QSslCertificate(drain(certBio), QSsl::Pem);
  out.key = QSslKey(drain(keyBio), QSsl::Ec, QSsl::Pem);
  BIO_free(certBio);
  BIO_free(keyBio);
  X509_free(x509);
  EVP_PKEY_free(pkey);
  return out;
}

LocalTlsServer::LocalTlsServer(const SelfSigned& identity) {
  listenWith(server_, identity);
  connect(&server_, &QSslServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      socket->setParent(this);
      connect(socket, &QTcpSocket::readyRead, socket, [socket] {
        const QByteArray in = socket->readAll();
        if (!in.contains("\r\n\r\n")) return;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 12\r\n\r\n{\"tls\":true}");
      });
    }
  });
}

QString LocalTlsServer::baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(server_.serverPort()); }

TlsFront::TlsFront(const SelfSigned& identity, quint16 backendPort) : backendPort_(backendPort) {
  listenWith(server_, identity);
  connect(&server_, &QSslServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* front = server_.nextPendingConnection()) {
      front->setParent(this);
      auto* back = new QTcpSocket(front);
      back->connectToHost(QHostAddress::LocalHost, backendPort_);
      // Bytes that arrive before the relay stands wait in the front socket's buffer.
      connect(back, &QTcpSocket::connected, front, [front, back] {
        if (front->bytesAvailable() > 0) back->write(front->readAll());
      });
      connect(front, &QTcpSocket::readyRead, back, [front, back] {
        if (back->state() == QAbstractSocket::ConnectedState) back->write(front->readAll());
      });
      connect(back, &QTcpSocket::readyRead, front, [front, back] { front->write(back->readAll()); });
      connect(back, &QTcpSocket::disconnected, front, [front] { front->disconnectFromHost(); });
      connect(front, &QTcpSocket::disconnected, front, [front, back] {
        back->disconnectFromHost();
        front->deleteLater();
      });
    }
  });
}

QString TlsFront::baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(server_.serverPort()); }

QSslConfiguration trusting(const QSslCertificate& authority) {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setCaCertificates({authority});
  return config;
}

}  // namespace vosk::test
