// The device-authentication round trip, checked by Python's own MD5: a
// request the service redirects to its challenge is answered with the
// response and the device identifier that Python computes from the
// challenge and from the interface's hardware address as the system
// reports it, and the request is then sent again.
#include <gtest/gtest.h>

#include "community/IMCredentials.h"
#include "tests/community/community_fixture.h"

namespace {

using namespace inkmoor_test;

// Prints the response to "abc" and the identifier of interface argv[1].
constexpr const char* kPythonAnswer = R"(
import hashlib, sys
md5 = lambda s: hashlib.md5(s.encode()).hexdigest().upper()
mac = open('/sys/class/net/%s/address' % sys.argv[1]).read().strip().upper()
h1 = md5(mac + '-Hy4wQn&Z')
print(md5('abc-Qm7TzeWpL2hvGs9B'))
print(h1 + ',' + md5(h1 + '-Lr8mVd%K'))
)";

class DeviceAuthExternalTest : public CommunityTest {};

TEST_F(DeviceAuthExternalTest, ARedirectedRequestIsAnsweredAsPythonComputesAndSentAgain) {
  std::string expected;
  ASSERT_EQ(runPython(kPythonAnswer, net_wifi_interface(), &expected), 0) << expected;
  const size_t newline = expected.find('\n');
  const std::string response = expected.substr(0, newline);
  const std::string data = expected.substr(newline + 1, 65);

  fake_.redirect("/me", "/deviceAuth?challenge=abc&redirect=/x", 302, /*times=*/1);
  Replies got = replies();
  IMNetwork::fetchJson(url("/me?format=json"), collect(got));
  ASSERT_TRUE(waitUntil([&] { return !got->empty(); }));

  const auto sent = fake_.requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].method + " " + sent[0].target, "GET /me?format=json");
  EXPECT_EQ(sent[1].method + " " + sent[1].path, "POST /api/v2/auth");
  EXPECT_EQ(sent[2].method + " " + sent[2].target, "GET /me?format=json");
  const NSAny body = jsonOf(sent[1].bodyText());
  EXPECT_EQ(body["challenge"].string(), "abc");
  EXPECT_EQ(body["redirect"].string(), "/x");
  EXPECT_EQ(body["response"].string(), response);
  EXPECT_EQ(body["data"].string(), data);
  EXPECT_EQ(data.size(), 65u);

  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ(got->front()["id"].integerValue(), 1001);
  // The identity the answer handed out is kept.
  EXPECT_EQ(IMCredentials::keychainString("user").string(), "1001");
  EXPECT_EQ(IMCredentials::keychainString("code").string(), "7d3f0a9c");
}

}  // namespace
