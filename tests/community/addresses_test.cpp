// The community client's address helpers as one table each: the query
// parser, percent-escaping, which addresses are the service's
// device-authentication and sign-out addresses (hosts are settings), the
// service's own addresses, and the Wi-Fi interface's IPv4 address.
#include <gtest/gtest.h>

#include <regex>

#include "community/IMDeviceIdentity.h"
#include "community/IMNetworkRequest.h"
#include "community/URLParser.h"
#include "tests/community/community_fixture.h"

namespace {

using namespace inkmoor_test;

// Each test runs a small table of inputs through one static helper or parser and compares the
// results with literals. The fixture's fake service supplies the base address, so the expected
// URLs are built from `fake_` or `url()` and never from a fixed port. The host settings and the
// Wi-Fi interface name are set through global functions, and a test sets them before it calls the
// helper that reads them. No request is sent here.
class CommunityAddressesTest : public CommunityTest {};

// The table fixes the splitting rules. A repeated name keeps its last value, a part without "=" is
// dropped, and only the first "=" divides name from value, so "c==d" gives c the value "=d". A
// plus sign stays a plus. A "?" at the start of a later name is dropped, while one inside a value
// stays, as in the redirect "/x?y=1".
TEST_F(CommunityAddressesTest, QueryParser) {
  struct Case {
    const char* text;
    const char* expected;  // the parameters as JSON
  } cases[] = {
      {"im://upload?title=a%20b&x&title=c", R"({"title": "c"})"},
      {"im://upload", "{}"},
      {"im://upload?", "{}"},
      {"/deviceAuth?challenge=abc&redirect=/x?y=1", R"({"challenge": "abc", "redirect": "/x?y=1"})"},
      {"x?a=1+2&b=%C3%A9&&c==d", R"({"a": "1+2", "b": "é", "c": "=d"})"},
      {"x?bad=%zz&odd=%FF&good=%41", R"({"good": "A"})"},  // broken escape, not UTF-8: left out
      {"x?a=1&?b=2", R"({"a": "1", "b": "2"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(URLParser(c.text).parameters() == jsonOf(c.expected))
        << NSJSONSerialization::stringWithJSONObject(URLParser(c.text).parameters());
  }
  EXPECT_EQ(URLParser("im://upload?title=a%20b").valueForVariable("title").string(), "a b");
  // A name that is absent gives nil, which callers can tell apart from an empty string.
  EXPECT_TRUE(URLParser("im://upload?title=a%20b").valueForVariable("other").isNil());
}

TEST_F(CommunityAddressesTest, PercentEscaping) {
  struct Case {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"a b&c", "a%20b%26c"},
      {"!*'();:@&=+$,/?%#[] ", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20"},
      {"Az09-._~", "Az09-._~"},
      {"é\"<>", "%C3%A9%22%3C%3E"},
      {"", ""},
  };
  // Escaping works on the UTF-8 bytes, so "é" becomes two escapes, %C3%A9. Letters, digits and
  // "-._~" pass through unchanged.
  for (const Case& c : cases) EXPECT_EQ(IMNetwork::urlEncode(c.text), c.escaped) << c.text;
}

TEST_F(CommunityAddressesTest, TheServicesOwnAuthenticationAndSignOutAddresses) {
  CommunityHosts hosts;
  hosts.olderHost = "old.example";
  hosts.olderHostSuffix = "legacy.example";
  community_set_hosts(hosts);
  struct Case {
    std::string url;
    bool authentication, logout;
  } cases[] = {
      {url("/deviceAuth?challenge=a&redirect=/"), true, false},
      {"https://old.example/deviceAuth?challenge=a", true, false},
      {"https://www.legacy.example/x/deviceAuth", true, false},  // any prefix of the second older host
      {"https://legacy.example/logout?format=json", false, true},
      {"https://other.example/deviceAuth", false, false},
      {"https://old.example.evil/deviceAuth", false, false},
      {"https://sub.old.example/deviceAuth", false, false},  // the first is matched exactly
      {"https://legacy.example.org/deviceAuth", false, false},
      {url("/me?format=json"), false, false},
      {url("/logout"), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto parsed = NSURL::URLWithString(c.url);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(IMNetworkRequest::isAuthenticationUrl(parsed), c.authentication);
    EXPECT_EQ(IMNetworkRequest::isLogoutUrl(parsed), c.logout);
  }
  // A null address is answered with false, so a caller may pass on a failed URL parse.
  EXPECT_FALSE(IMNetworkRequest::isAuthenticationUrl(nullptr));
}

TEST_F(CommunityAddressesTest, TheServicesAddresses) {
  EXPECT_EQ(IMNetwork::urlStringWithPath("/me?format=json"), fake_.baseAddress() + "/me?format=json");
  EXPECT_EQ(IMNetwork::urlWithPath("/upload")->absoluteString(), fake_.baseAddress() + "/upload");
  // The raw space makes the address unparsable, and the result is null instead of an escaped
  // address.
  EXPECT_EQ(IMNetwork::urlWithPath("/a b"), nullptr);
  struct Case {
    const char* url;
    bool inkmoor;
  } cases[] = {
      {"https://www.inkmoor.app/help", true},
      {"https://img.inkmoor.app/abc=s64", true},
      {"https://images.inkmoor-cdn.net/x", true},
      {"https://example.org/inkmoor.app", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IMNetwork::isInkmoorUrl(NSURL::URLWithString(c.url)), c.inkmoor) << c.url;
  EXPECT_TRUE(std::regex_match(IMNetwork::getUserAgent(), std::regex(R"(IM[0-9.]+\([^;()]+;iOS;[0-9.]+\))")))
      << IMNetwork::getUserAgent();
}

TEST_F(CommunityAddressesTest, TheWiFiInterfacesAddress) {
  struct Case {
    const char* interface;
    const char* ip;
  } cases[] = {{"lo", "127.0.0.1"}, {"no-such-if0", "0.0.0.0"}};
  // The order of the cases matters: the last one leaves an interface that does not exist selected,
  // and the identifier check after the loop runs in that state.
  for (const Case& c : cases) {
    net_set_wifi_interface(c.interface);
    EXPECT_EQ(IMNetwork::ipAddress(), c.ip) << c.interface;
  }
  // Without a hardware address there is no device identifier.
  EXPECT_EQ(IMDeviceIdentity::deviceIdentifier(), "");
}

}  // namespace
