// The pieces of endpoint discovery that need no server: address filtering, the DNS packet
// code, the DNS-over-HTTPS reply reader, rescue URL forms and failure classes.
#include "app/service/discovery/dns_packet.h"
#include "app/service/discovery/dns_resolver.h"
#include "app/service/discovery/endpoint_failure.h"
#include "app/service/discovery/endpoint_race_report.h"
#include "app/service/discovery/ipv4.h"
#include "app/service/discovery/rescue_config.h"
#include "app/service/transport/transport_error.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

using namespace vosk;

TEST(Ipv4, PublicAddressFilter) {
  const std::pair<const char*, bool> cases[] = {
      {"8.8.8.8", true},      {"100.128.0.1", true}, {"172.32.0.1", true},  {"223.255.255.255", true},
      {"100.64.1.1", false},  {"172.31.0.1", false}, {"198.19.0.1", false}, {"224.0.0.1", false},
      {"0.1.2.3", false},     {"10.9.9.9", false},   {"127.0.0.1", false},  {"169.254.3.3", false},
      {"192.168.1.1", false}, {"1.2.3", false},      {"1.2.3.256", false},  {"1.2.3.4.5", false},
      {"a.b.c.d", false},     {"", false},           {"1..2.3", false},     {" 1.2.3.4", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Ipv4::isPublic(QString::fromLatin1(text)), expected) << text;
}

TEST(DnsPacket, QueryLayout) {
  const QByteArray q = DnsPacket::buildQuery(0xBEEF, QStringLiteral("relay.example"));
  // The header holds the ID, the recursion-desired flag and a count of one question. The name
  // follows as length-prefixed labels, 1 + 5 + 1 + 7 = 14 bytes, then a zero byte, type A and
  // class IN. The literal is split after \x07 because the e of example would otherwise be read as
  // part of the hex escape.
  const QByteArray expected = QByteArray::fromHex("beef01000001000000000000") + QByteArray("\x05relay\x07" "example", 14) +
                              QByteArray::fromHex("0000010001");
  EXPECT_EQ(q.toHex(), expected.toHex());
}

namespace {
// Builds the 12-byte DNS header as six big-endian 16-bit fields. 0x8180 marks a response with
// recursion desired and available; the authority and additional counts stay zero.
QByteArray header(quint16 id, int qd, int an) {
  QByteArray h;
  for (int v : {int(id), 0x8180, qd, an, 0, 0}) h.append(char(v >> 8)).append(char(v & 0xff));
  return h;
}
// The name c00c is a compression pointer to offset 12, the first byte after the header, so the
// packet needs a name there. Type A, class IN, a TTL of 0x3c = 60 seconds and a data length of 4
// come before the address.
QByteArray aRecord(const char* ip4hex) {
  return QByteArray::fromHex("c00c00010001000000 3c0004").replace(' ', "") + QByteArray::fromHex(ip4hex);
}
}  // namespace

TEST(DnsPacket, AnswersAreReadSafely) {
  const QByteArray question = QByteArray("\x01" "a\x00", 3) + QByteArray::fromHex("00010001");
  // A CNAME record, whose four data bytes are a label and a pointer. The reader has to step over
  // it by its length to reach the two addresses behind it.
  const QByteArray cname = QByteArray::fromHex("c00c0005000100000e100004") + QByteArray("\x01x\xc0\x0c", 4);
  const QByteArray good = header(7, 1, 3) + question + cname + aRecord("08080808") + aRecord("01010101");
  EXPECT_EQ(DnsPacket::parseAnswers(good, 7), QStringList({"8.8.8.8", "1.1.1.1"}));
  EXPECT_TRUE(DnsPacket::parseAnswers(good, 8).isEmpty());                      // another ID
  EXPECT_TRUE(DnsPacket::parseAnswers(good.left(11), 7).isEmpty());             // short
  EXPECT_TRUE(DnsPacket::parseAnswers(header(7, 1, 0) + question, 7).isEmpty());  // no answers
  // Every cut of the packet is read without leaving its bytes; a record cut in its data is dropped.
  for (qsizetype n = 0; n <= good.size(); ++n) {
    const QStringList ips = DnsPacket::parseAnswers(good.left(n), 7);
    EXPECT_LE(ips.size(), 2);
    // The last A record takes 16 bytes, so losing even one byte of the packet costs the second
    // address.
    if (n < good.size()) EXPECT_LT(ips.size(), 2) << n;
  }
  // A name pointing at itself is skipped, not followed.
  const QByteArray loop = header(9, 0, 2) + QByteArray::fromHex("c00c") + QByteArray::fromHex("00010001000000000004") +
                          QByteArray::fromHex("7f000001") + QByteArray::fromHex("c00c");
  // With no question in the packet, the first record's name sits at offset 12 and c00c points at
  // itself. Its address is still read, and the second record, cut after its name, adds nothing.
  // The loopback result shows that the parser does not filter addresses.
  EXPECT_EQ(DnsPacket::parseAnswers(loop, 9), QStringList({"127.0.0.1"}));
  // Huge counts in a tiny packet end at its end.
  EXPECT_TRUE(DnsPacket::parseAnswers(header(3, 0xffff, 0xffff), 3).isEmpty());
}

TEST(DohReply, ReadsAddressesAndRefusesWrongTypes) {
  const auto read = [](const char* body) { return DnsResolver::parseDohReply(QByteArray(body)); };
  auto a = read(R"({"Answer":[{"type":5,"data":"alias."},{"type":1,"data":"8.8.8.8","TTL":120},
                              {"type":1,"data":"10.0.0.1","TTL":5},{"type":1,"data":"8.8.8.8","TTL":600}]})");
  EXPECT_EQ(a.ips, QStringList({"8.8.8.8", "8.8.8.8"}));  // private dropped, duplicates kept
  // The minimum is taken over the kept addresses, 120 and 600; the 5 belongs to the dropped
  // private address.
  EXPECT_EQ(a.minTtlSec, 120);
  // An address without a TTL gets 300 seconds.
  EXPECT_EQ(read(R"({"Answer":[{"type":1,"data":"1.1.1.1"}]})").minTtlSec, 300);
  // An empty body and a missing or null Answer mean no addresses, not an error.
  EXPECT_TRUE(read("").ips.isEmpty());
  EXPECT_TRUE(read(R"({"Status":3})").ips.isEmpty());
  EXPECT_TRUE(read(R"({"Answer":null})").ips.isEmpty());
  EXPECT_TRUE(read(R"({"Answer":[{"type":1,"data":"192.168.0.1","TTL":"x"}]})").ips.isEmpty());  // not kept: TTL unread
  // A body that is not a JSON object, or a field of the wrong type, throws instead of passing for
  // an empty answer. The text TTL fails here because its address is public and kept, unlike the
  // private one above.
  for (const char* bad : {"<html><body>Not Found</body></html>", "[1,2]", "\"text\"", R"({"Answer":{"type":1}})",
                          R"({"Answer":[{"type":"1","data":"1.1.1.1"}]})", R"({"Answer":[{"type":1,"data":7}]})",
                          R"({"Answer":[{"type":1,"data":"1.1.1.1","TTL":"60"}]})", R"({"Answer":[{"type":1.5}]})"}) {
    EXPECT_THROW(read(bad), std::runtime_error) << bad;
  }
}

TEST(RescueConfig, LiteralsAndIpUrls) {
  // A private address is still a literal: this check looks at the form, not at the range.
  EXPECT_TRUE(RescueConfig::isIpv4Literal("10.0.0.1"));
  for (const char* host : {"256.1.1.1", "1.2.3", "a.b.c.d", "example.com"}) EXPECT_FALSE(RescueConfig::isIpv4Literal(host)) << host;
  // The host is replaced by the address and the scheme becomes http. An explicit port and the path
  // stay, while the query is dropped.
  EXPECT_EQ(RescueConfig::ipUrl("1.2.3.4", "https://bucket.example/x"), "http://1.2.3.4/x");
  EXPECT_EQ(RescueConfig::ipUrl("1.2.3.4", "https://bucket.example:8443/x?q=1"), "http://1.2.3.4:8443/x");
}

TEST(EndpointFailure, Classes) {
  HttpRequest request;
  const auto transport = [&](TransportErrorKind kind, const char* message) {
    return EndpointFailure::classify(std::make_exception_ptr(TransportError(request, kind, QString::fromLatin1(message))));
  };
  EXPECT_EQ(transport(TransportErrorKind::connectTimeout, "x"), "timeout");
  EXPECT_EQ(transport(TransportErrorKind::receiveTimeout, "x"), "timeout");
  EXPECT_EQ(transport(TransportErrorKind::certificate, "x"), "cert");
  // For a connection failure the message decides the class, whatever its letter case; text that
  // matches no class ends as "error".
  EXPECT_EQ(transport(TransportErrorKind::connection, "Connection REFUSED"), "refused");
  EXPECT_EQ(transport(TransportErrorKind::connection, "Host 127.0.0.1 not found"), "error");
  EXPECT_EQ(transport(TransportErrorKind::badStatus, "the server answered with status 404"), "error");
  // Exceptions that are not a TransportError have no kind, so their text alone decides.
  const auto text = [](const char* t) { return EndpointFailure::classify(std::make_exception_ptr(std::runtime_error(t))); };
  EXPECT_EQ(text("TLS handshake failed"), "cert");
  EXPECT_EQ(text("Connection reset by peer"), "reset");
  EXPECT_EQ(text("Failed host lookup: x"), "dns");
  EXPECT_EQ(text("Network is unreachable"), "unreachable");
  EXPECT_EQ(text("operation timed out"), "timeout");
  EXPECT_EQ(text("something else"), "error");
}

TEST(EndpointRaceReport, JsonForm) {
  EndpointRaceReport r;
  r.dnsSource["relay.example"] = "doh";
  r.dnsCount["relay.example"] = 2;
  r.candidates = 3;
  r.outcomes["timeout"] = 3;
  const auto j = r.toJson();
  // Object keys come out in alphabetical order, which makes the dump comparable as text. A report
  // nobody completed has a null winner and an unverified hello.
  EXPECT_EQ(j.dump(), R"({"candidates":3,"dns_count":{"relay.example":2},"dns_source":{"relay.example":"doh"},)"
                      R"("hello_verified":false,"outcomes":{"timeout":3},"winner":null})");
}
