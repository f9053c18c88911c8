/*
 * Makes a fresh P-256 key and a self-signed certificate with OpenSSL, then carries both into Qt
 * types through PEM text in memory. make() sets the fields and extensions before it signs, and
 * serverConfiguration() hands the results to a TLS listener.
 */
#include "sim/provider/test_authority.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <QSslSocket>
#include <stdexcept>
#include <string>

namespace vosk::sim {
namespace {

// Copies the bytes, so the BIO can be freed afterwards.
QByteArray drain(BIO* bio) {
  BUF_MEM* mem = nullptr;
  BIO_get_mem_ptr(bio, &mem);
  return QByteArray(mem->data, static_cast<qsizetype>(mem->length));
}

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test authority: ") + what);
}

// Adding an extension copies it into the certificate, so the local one is freed here. The value
// text doubles as the error message.
void addExtension(X509* x509, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  check(ext != nullptr && X509_add_ext(x509, ext, -1) == 1, value);
  X509_EXTENSION_free(ext);
}

}  // namespace

TestAuthority TestAuthority::make() {
  EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  check(pkey != nullptr, "keygen");
  X509* x509 = X509_new();
  check(x509 != nullptr, "X509_new");
  // The field counts from zero: 2 means X.509 v3, which extensions require.
  check(X509_set_version(x509, 2) == 1, "version");
  unsigned char serial[8];
  check(RAND_bytes(serial, sizeof serial) == 1, "serial bytes");
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  check(bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x509)) != nullptr, "serial");
  BN_free(bn);
  // Starting an hour back lets a client with a slightly slow clock accept the certificate at once.
  check(X509_gmtime_adj(X509_getm_notBefore(x509), -3600) != nullptr, "notBefore");
  check(X509_gmtime_adj(X509_getm_notAfter(x509), 3600L * 24 * 365 * 5) != nullptr, "notAfter");
  check(X509_set_pubkey(x509, pkey) == 1, "pubkey");
  X509_NAME* name = X509_get_subject_name(x509);
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("vosk-provider test authority"), -1, -1, 0) == 1,
        "CN");
  check(X509_set_issuer_name(x509, name) == 1, "issuer");
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject are the same certificate because it signs itself.
  X509V3_set_ctx(&ctx, x509, x509, nullptr, nullptr, 0);
  addExtension(x509, &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  addExtension(x509, &ctx, NID_basic_constraints, "critical,CA:TRUE");
  // Signing comes last because the signature covers everything set above; X509_sign returns the
  // signature's size, hence > 0.
  check(X509_sign(x509, pkey, EVP_sha256()) > 0, "sign");

  BIO* certBio = BIO_new(BIO_s_mem());
  BIO* keyBio = BIO_new(BIO_s_mem());
  check(PEM_write_bio_X509(certBio, x509) == 1, "PEM cert");
  check(PEM_write_bio_PrivateKey(keyBio, pkey, nullptr, nullptr, 0, nullptr, nullptr) == 1, "PEM key");
  TestAuthority out;
  out.certificate = QSslCertificate(drain(certBio), QSsl::Pem);
  out.key = QSslKey(drain(keyBio), QSsl::Ec, QSsl::Pem);
  BIO_free(certBio);
  BIO_free(keyBio);
  X509_free(x509);
  EVP_PKEY_free(pkey);
  return out;
}

QSslConfiguration TestAuthority::serverConfiguration() const {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setLocalCertificate(certificate);
  config.setPrivateKey(key);
  // The listener asks clients for no certificate of their own.
  config.setPeerVerifyMode(QSslSocket::VerifyNone);
  return config;
}

}  // namespace vosk::sim
