// The device's community identity against the fake service: what the
// replies leave in the keychain and the iCloud store (and what they may
// never take away), the credentials each request carries, the user
// information and its flags, today's challenge from the cache, signing out,
// linking, and the diagnostic text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "community/IMCredentials.h"
#include "community/IMNetworkRequest.h"
#include "platform/base/im_log.h"
#include "platform/foundation/ns_json.h"
#include "tests/community/community_fixture.h"
#include "util/Keychain.h"

namespace {

using namespace inkmoor_test;
namespace fs = std::filesystem;


// For requests that carry JSON. The push token and Facebook requests are read through
// FakeRequest's fields instead.
NSAny bodyOf(const FakeRequest& request) { return jsonOf(request.bodyText()); }

// The stores these tests look at are filled in two ways: through a service reply, with answerWith,
// or by writing to them directly. keychain and cloud then read back what is kept.
class CommunityIdentityTest : public CommunityTest {
 protected:
  // Answers a bare challenge with `reply` as the service's "auth" reply.
  void answerWith(const std::string& reply) {
    fake_.reply("/api/v2/auth", 200, reply);
    bool done = false;
    // The reply comes later through the run loop, so the helper waits for the callback and the
    // caller can look at the stores at once. A failed ASSERT here leaves only this helper, and the
    // calling test goes on.
    IMNetwork::authenticateWithChallenge("abc", [&](const NSAny&, const NSAny&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  // Turns a missing value into "(none)", so that expectations compare plain text and an absent
  // entry differs from an empty one.
  static std::string keychain(const char* key) {
    NSAny v = IMCredentials::keychainString(key);
    return v.isString() ? v.string() : "(none)";
  }
  // The same reading for the iCloud store, which makes it easy to see where the two stores differ.
  static std::string cloud(const char* key) {
    NSAny v = NSUbiquitousKeyValueStore::defaultStore()->stringForKey(key);
    return v.isString() ? v.string() : "(none)";
  }
};

// The rows build on each other: nothing is reset between them, so the order matters. The first
// leaves user 7 in both stores, the second moves only the keychain to 8, and each later row must
// leave exactly that state.
TEST_F(CommunityIdentityTest, RepliesReplaceTheIdentityOnlyWhenWhole) {
  NSUbiquitousKeyValueStore::setAvailable(true);
  struct Case {
    const char* reply;
    const char* user;  // in the keychain afterwards
    const char* code;
    const char* cloudUser;  // in the iCloud store afterwards
  } cases[] = {
      {R"({"user":"7","code":"k"})", "7", "k", "7"},                              // "store" defaults to iCloud
      {R"({"user":8,"code":"m","store":"keychain"})", "8", "m", "7"},           // not mirrored
      {R"({"user":"9"})", "8", "m", "7"},                                         // no code: nothing changes
      {R"({"code":"x","store":"icloud"})", "8", "m", "7"},                        // no user: nothing changes
      {R"({"user":null,"code":"x"})", "8", "m", "7"},                             // null is missing
      {R"({})", "8", "m", "7"},
      {R"([])", "8", "m", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    answerWith(c.reply);
    EXPECT_EQ(keychain("user"), c.user);
    EXPECT_EQ(keychain("code"), c.code);
    EXPECT_EQ(cloud("user"), c.cloudUser);
  }
  // Both stores are files only the owner may read.
  const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
  // The mask keeps the nine read, write and execute bits, and equality means that group and others
  // have none.
  EXPECT_EQ(fs::status(NSUbiquitousKeyValueStore::storePath()).permissions() & fs::perms::all, ownerOnly);
  // Opening a missing directory would throw here, but the replies above have already put entries
  // in the keychain.
  for (const auto& entry : fs::directory_iterator(home_ / "Library/Keychain"))
    EXPECT_EQ(entry.status().permissions() & fs::perms::all, ownerOnly);
  // Without iCloud nothing is mirrored.
  NSUbiquitousKeyValueStore::setAvailable(false);
  // This reply names no store, which in the first row meant mirroring to iCloud, so only the
  // unavailability can keep user 10 out of it.
  answerWith(R"({"user":"10","code":"n"})");
  // Made available again before the check, so that cloud reads the store itself and finds the old
  // user still there.
  NSUbiquitousKeyValueStore::setAvailable(true);
  EXPECT_EQ(cloud("user"), "7");
  EXPECT_EQ(keychain("user"), "10");
}

// The reply's own redirect wins over the one in the query, and a null one falls back to it. When
// the service fails or the query lacks either part, the caller still gets an answer, and it is
// nil.
TEST_F(CommunityIdentityTest, TheAnswerContinuesWhereTheServiceSays) {
  struct Case {
    const char* query;
    const char* reply;   // null: the service fails
    const char* next;    // null: the answer is nil
    size_t sent;         // answers the service saw
  } cases[] = {
      {"challenge=abc&redirect=/x", R"({"user":"7","code":"k"})", "/x", 1},
      {"challenge=abc&redirect=/x", R"({"user":"7","code":"k","redirect":"/own"})", "/own", 1},
      {"challenge=abc&redirect=/x", R"({"redirect":null})", "/x", 1},
      {"challenge=abc&redirect=/x", nullptr, nullptr, 1},
      {"challenge=abc", R"({})", nullptr, 0},  // nothing is sent without both
      {"redirect=/x", R"({})", nullptr, 0},
  };
  // The fake's request log runs on through all rows, so each row compares with a running total: 1,
  // 2, 3, 4, 4, 4.
  size_t total = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    // Drops the previous row's script, or the scripted failure could still apply to the rows after
    // it.
    fake_.clearScripts();
    c.reply ? fake_.reply("/api/v2/auth", 200, c.reply) : fake_.failWith("/api/v2/auth", 500);
    Replies got = replies();
    IMNetworkRequest::authenticate(NSURL::URLWithString(url(std::string("/deviceAuth?") + c.query)), collect(got));
    // Holds for the rows that send nothing too, because the callback is called with nil there.
    ASSERT_TRUE(waitUntil([&] { return !got->empty(); }));
    if (c.next) {
      EXPECT_EQ(got->front().string(), c.next);
    } else {
      EXPECT_TRUE(got->front().isNil());
    }
    total += c.sent;
    EXPECT_EQ(fake_.requestsTo("/api/v2/auth").size(), total);
  }
}

// Credentials are used only as a whole pair from one store, with the keychain first and iCloud
// after it. Each row's store step changes what the row before left: the third removes only the
// code, so user 7 remains but is passed over for iCloud's 5, and the fourth takes iCloud away and
// leaves no whole pair.
TEST_F(CommunityIdentityTest, RequestsCarryTheStoredCredentials) {
  struct Case {
    const char* name;
    std::function<void()> store;
    const char* user;  // sent, or null for none
    const char* source;
  } cases[] = {
      {"nothing stored", [] {}, nullptr, nullptr},
      {"keychain",
       [] {
         IMCredentials::setKeychainString("user", "7");
         IMCredentials::setKeychainString("code", "k");
       },
       "7", "keychain"},
      {"keychain without code, iCloud whole",
       [] {
         IMCredentials::setKeychainString("code", NSAny());
         NSUbiquitousKeyValueStore::setAvailable(true);
         NSUbiquitousKeyValueStore::defaultStore()->setString("5", "user");
         NSUbiquitousKeyValueStore::defaultStore()->setString("c5", "code");
       },
       "5", "icloud"},
      {"iCloud unavailable", [] { NSUbiquitousKeyValueStore::setAvailable(false); }, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.store();
    // An empty reply carries no identity, so answering does not disturb the stores that the next
    // row builds on.
    answerWith(R"({})");
    // The log keeps earlier rows' requests, so the newest one is at the back.
    const NSAny body = bodyOf(fake_.requestsTo("/api/v2/auth").back());
    EXPECT_EQ(body["challenge"].string(), "abc");
    // Two MD5 digests of 32 hex digits with a comma between them: 32 + 1 + 32.
    EXPECT_EQ(body["data"].string().size(), 65u);
    EXPECT_FALSE(body["model"].string().empty());
    EXPECT_FALSE(body["machine"].string().empty());
    EXPECT_TRUE(body["redirect"].isNil());
    if (!c.user) {
      // Without a whole pair the three fields are left out together, so a user is not sent without
      // its code.
      EXPECT_TRUE(body["user"].isNil() && body["code"].isNil() && body["source"].isNil());
      continue;
    }
    EXPECT_EQ(body["user"].string(), c.user);
    EXPECT_EQ(body["source"].string(), c.source);
  }
  // The token has to be set before the code is stored. At this moment the keychain holds a user
  // without a code, and the request must reflect that although the code arrives on the next line,
  // before the request is waited for.
  IMNetworkRequest::setPushToken("tok");
  IMCredentials::setKeychainString("code", "k");
  ASSERT_TRUE(fake_.waitForRequests("/api/updatePushToken", 1));
  const auto push = fake_.requestsTo("/api/updatePushToken")[0];
  EXPECT_EQ(push.fields.at("token"), "tok");
  EXPECT_EQ(push.fields.at("device").size(), 65u);
  EXPECT_EQ(push.fields.count("user"), 0u) << "the keychain held no code then";
  answerWith(R"({})");
  // Once set, the token also goes along with later authentications.
  EXPECT_EQ(bodyOf(fake_.requestsTo("/api/v2/auth").back())["pushToken"].string(), "tok");
}

// The first two rows sit on either side of a limit: an anonymous user may log in with 49 glops but
// not with 50. An id sent as text is read as a number, and a missing id counts as 0.
TEST_F(CommunityIdentityTest, UserInformationAndItsFlags) {
  struct Case {
    const char* reply;  // null: the fetch fails
    bool canLogin, canLogout;
    uint64_t id;
  } cases[] = {
      {R"({"id":12,"nickname":"Anonymous","glops":49})", true, false, 12},
      {R"({"id":"13","nickname":"Anonymous","glops":50})", false, false, 13},
      {R"({"nickname":"Ann","glops":"3"})", false, false, 0},
      {R"({"google":"g"})", true, true, 0},
      {R"({"email":null,"facebook":"fb"})", true, true, 0},
      {nullptr, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply ? c.reply : "failure");
    fake_.clearScripts();
    c.reply ? fake_.reply("/me", 200, c.reply) : fake_.failWith("/me", 500);
    // Starts as nil, which the wait below uses to tell that the callback has run. Even a failed
    // fetch must therefore hand over a dictionary.
    NSAny got;
    IMNetwork::fetchUserInfo([&](const NSAny& info, bool flag) {
      EXPECT_FALSE(flag);
      got = info;
    });
    ASSERT_TRUE(waitUntil([&] { return !got.isNil(); }));
    EXPECT_EQ(got["canLogin"].boolValue(), c.canLogin);
    EXPECT_EQ(got["canLogout"].boolValue(), c.canLogout);
    EXPECT_EQ(IMNetwork::currentUserId(), c.id);
    // What the callback received and what is kept for later callers must be the same.
    EXPECT_TRUE(IMNetwork::currentUserInfo() == got);
    if (!c.reply) {
      // The two entries are the canLogin and canLogout flags, so the id and nickname of an earlier
      // row are gone.
      EXPECT_EQ(got.count(), 2u) << "a failed fetch keeps nothing of the old information";
    }
  }
}

// Memory and file are told apart by the order of the calls: asking for the id alone does not read
// the file, asking for the information does, and from then on the id is known as well.
TEST_F(CommunityIdentityTest, TheStoredUserInformationIsReadOnlyWhenAskedFor) {
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // first read.
  std::ofstream(NSTemporaryDirectory() + "userInfo") << R"({"id": 42, "nickname": "Kit"})";
  EXPECT_EQ(IMNetwork::currentUserId(), 0u);
  EXPECT_EQ(IMNetwork::currentUserInfo()["nickname"].string(), "Kit");
  EXPECT_EQ(IMNetwork::currentUserId(), 42u);
  // What a fetch leaves is what the next process reads.
  fake_.reply("/me", 200, R"({"id": 43})");
  bool done = false;
  IMNetwork::fetchUserInfo([&](const NSAny&, bool) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  // Clears only what is held in memory. The file that the fetch wrote remains, and the next line
  // reads 43 back from it, as a new process would.
  IMNetwork::forgetUserInfo();
  EXPECT_EQ(IMNetwork::currentUserInfo()["id"].integerValue(), 43);
  // A damaged file reads as no information.
  std::ofstream(NSTemporaryDirectory() + "userInfo") << "{\"id\": 4";
  // Without this the information read just before would still answer from memory and the damaged
  // file would not be looked at.
  IMNetwork::forgetUserInfo();
  EXPECT_EQ(IMNetwork::currentUserInfo().count(), 0u);
}

// Three fetches in a row, each relying on the cache the one before left. The first finds none and
// gets a single reply, while the later two get the cached reply and then the service's.
TEST_F(CommunityIdentityTest, TodaysChallengeAnswersFromTheCacheFirst) {
  Replies first = replies();
  IMNetwork::fetchTodaysChallengeInfo(collect(first));
  ASSERT_TRUE(waitUntil([&] { return first->size() == 1; }));
  EXPECT_EQ((*first)[0]["title"].string(), "Home");

  fake_.reply("/api/v2/home", 200, R"({"title": "Fresh"})");
  Replies second = replies();
  IMNetwork::fetchTodaysChallengeInfo(collect(second));
  // Checked without waiting, because the cached reply must arrive during the call itself. A wait
  // here would let a late one pass.
  ASSERT_EQ(second->size(), 1u) << "the cached reply comes before any request";
  EXPECT_EQ((*second)[0]["title"].string(), "Home");
  ASSERT_TRUE(waitUntil([&] { return second->size() == 2; }));
  EXPECT_EQ((*second)[1]["title"].string(), "Fresh");

  fake_.failWith("/api/v2/home", 500);
  Replies third = replies();
  IMNetwork::fetchTodaysChallengeInfo(collect(third));
  ASSERT_TRUE(waitUntil([&] { return third->size() == 2; }));
  // The second fetch's reply has replaced "Home" in the cache. A failing service still yields a
  // second callback, with nil, so a caller has to tell the two apart.
  EXPECT_EQ((*third)[0]["title"].string(), "Fresh");
  EXPECT_TRUE((*third)[1].isNil());
}

// Signs out twice from the same starting identity, first with a failing service and then with a
// working one, to show that nothing is dropped until the service has answered.
TEST_F(CommunityIdentityTest, SigningOutTakesTheFreshIdentityAndForgetsTheCookies) {
  IMCredentials::setKeychainString("user", "7");
  IMCredentials::setKeychainString("code", "k");
  const fs::path cookies = home_ / "Library/Cookies";
  fs::create_directories(cookies);
  std::ofstream(cookies / "Cookies.json") << "[]";
  // A failed sign-out only logs.
  fake_.failWith("/logout", 500);
  // The capture must exist before the call, since on failure the log line is the only sign that
  // the attempt is over and the callback stays silent.
  ImLogCapture log;
  bool called = false;
  IMNetwork::logout([&] { called = true; });
  ASSERT_TRUE(waitUntil([&] { return log.contains("Logout failed."); }));
  EXPECT_FALSE(called);
  EXPECT_EQ(keychain("user"), "7");
  EXPECT_TRUE(fs::exists(cookies));

  // Removes the scripted failure, after which the fake answers the sign-out with an identity of
  // its own, user 1002.
  fake_.clearScripts();
  IMNetwork::logout([&] { called = true; });
  ASSERT_TRUE(waitUntil([&] { return called; }));
  EXPECT_EQ(keychain("user"), "1002");
  EXPECT_EQ(keychain("code"), "a1b2c3d4");
  // The whole directory goes, not just the file inside it.
  EXPECT_FALSE(fs::exists(cookies));
}

TEST_F(CommunityIdentityTest, FacebookAndAppleSignIns) {
  // The reply has a user but no code. The callback is still called, yet neither part may reach the
  // keychain.
  fake_.reply("/facebook/login", 200, R"({"user": "31"})");
  bool called = false;
  IMNetwork::loginWithFacebookToken("fbtok", [&] { called = true; });
  ASSERT_TRUE(waitUntil([&] { return called; }));
  EXPECT_EQ(keychain("user"), "(none)") << "half an identity is not kept";
  // Compares the complete set of fields, so an extra one would fail as well as a missing one.
  EXPECT_EQ(fake_.requestsTo("/facebook/login")[0].fields,
            (std::map<std::string, std::string>{{"token", "fbtok"}, {"mode", "panel"}}));

  NSUbiquitousKeyValueStore::setAvailable(true);
  // The text "YES" has to come out as a true second flag in the callback.
  fake_.reply("/api/v2/authAppleId", 200, R"({"user": "40", "code": "q", "new": "YES"})");
  bool success = false, isNew = false;
  // The nil address stands for a sign-in without an email, which must then be absent from the
  // request body.
  IMNetwork::signInWithAppleId("apple.1", NSAny(), [&](bool s, bool n) {
    success = s;
    isNew = n;
  });
  // Waits for success itself, so a sign-in that reports failure ends as a timeout here.
  ASSERT_TRUE(waitUntil([&] { return success; }));
  EXPECT_TRUE(isNew);
  EXPECT_EQ(keychain("appleId"), "apple.1");
  EXPECT_EQ(cloud("appleId"), "apple.1");
  const NSAny sent = bodyOf(fake_.requestsTo("/api/v2/authAppleId")[0]);
  EXPECT_EQ(sent["appleId"].string(), "apple.1");
  EXPECT_TRUE(sent["email"].isNil());
}

// Linking looks up the user first and gives up with nil when that fails. The second half repeats
// the call with the fixture's own user reply back in place.
TEST_F(CommunityIdentityTest, LinkingNeedsAUser) {
  // No user known and the service cannot say: nothing is sent.
  fake_.failWith("/me", 500);
  Replies got = replies();
  IMNetwork::linkToAppleId("apple.1", "a@b.c", collect(got));
  ASSERT_TRUE(waitUntil([&] { return !got->empty(); }));
  EXPECT_TRUE(got->front().isNil());
  EXPECT_TRUE(fake_.requestsTo("/api/v2/authAppleId").empty());

  // The user information is fetched first, then the link names the user.
  fake_.clearScripts();
  fake_.reply("/api/v2/authAppleId", 200, R"({"msg": "linked"})");
  // The same list is used again, and the nil left in it would end the next wait at once.
  got->clear();
  IMNetwork::linkToAppleId("apple.1", "a@b.c", collect(got));
  ASSERT_TRUE(waitUntil([&] { return !got->empty(); }));
  // The caller gets the reply's "msg" text and not the whole dictionary.
  EXPECT_EQ(got->front().string(), "linked");
  const NSAny sent = bodyOf(fake_.requestsTo("/api/v2/authAppleId")[0]);
  // The user fetched on the way, 1001, is sent as the account to link to.
  EXPECT_EQ(sent["linkTo"].integerValue(), 1001);
  EXPECT_EQ(sent["email"].string(), "a@b.c");
  EXPECT_EQ(keychain("user"), "(none)") << "linking stores nothing";
}

// The text is itself JSON, so it is parsed back and checked by field. The identity and the push
// token are written straight to the keychain, with no request made first.
TEST_F(CommunityIdentityTest, TheDiagnosticTextNamesTheIdentity) {
  IMCredentials::setKeychainString("user", "7");
  IMCredentials::setKeychainString("code", "k");
  IMCredentials::setKeychainString("pushToken", "tok");
  const NSAny info = jsonOf(IMNetwork::getDebugInfo());
  EXPECT_EQ(info["user"].string(), "7");
  EXPECT_EQ(info["code"].string(), "k");
  EXPECT_EQ(info["source"].string(), "keychain");
  EXPECT_EQ(info["pushToken"].string(), "tok");
  EXPECT_EQ(info["data"].string().size(), 65u);
  // This must be a dictionary even though the test has fetched no user information.
  EXPECT_TRUE(info["userInfo"].isDictionary());
}

}  // namespace
