// The notification service against the fake community service: the
// picture a push names is fetched over http(s) only, attached as
// "image.jpg" when the attachment check takes it, dropped when it is too
// large or late; without a usable address nothing is fetched and the
// service leaves the content to the host's expiry.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "extensions/NotificationService.h"
#include "platform/base/im_log.h"
#include "platform/base/im_thread.h"
#include "platform/foundation/ns_paths.h"
#include "platform/uikit/UIImage.h"
#include "platform/usernotifications/UNNotificationAttachment.h"
#include "platform/usernotifications/UNServiceExtensionProcess.h"
#include "platform/usernotifications/UNServiceExtensionRunner.h"
#include "tests/support/fake_community_service.h"
#include "tests/support/solid_png.h"
#include "tests/support/test_support.h"

namespace inkmoor_test {
namespace {

namespace fs = std::filesystem;

std::string pngText(int w, int h, uint32_t rgb) {
  const auto png = solidPng(w, h, rgb);
  return std::string(png.begin(), png.end());
}

std::string jpegText(int w, int h, uint32_t rgb) {
  const NSAny jpeg = UIImageJPEGRepresentation(UIImage::imageWithData(NSAny::data(solidPng(w, h, rgb))), 0.8);
  return std::string(jpeg.bytes().begin(), jpeg.bytes().end());
}

NSAny payloadWithImage(const NSAny& image) {
  NSAny payload = NSAny::dictionary(
      {{"aps", NSAny::dictionary({{"alert", NSAny::dictionary({{"title", "New comment"}, {"body", "Nice lines"}})},
                                  {"mutable-content", 1}})},
       {"sketch", 42}});
  if (!image.isNil()) payload.setObject(image, "image");
  return payload;
}

std::shared_ptr<UNNotificationRequest> requestFor(const NSAny& payload) {
  return UNNotificationRequest::requestWithIdentifier("push", UNNotificationContent::contentWithPayload(payload),
                                                      std::make_shared<UNPushNotificationTrigger>());
}

class NotificationServiceProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    im_set_main_thread();
    ns_container_set_path(home_.path().string());
    im_log_set_sink([this](std::string_view line) {
      std::lock_guard lock(logMutex_);
      log_ += std::string(line) + "\n";
    });
  }
  void TearDown() override {
    im_log_set_sink(nullptr);
    ns_container_set_path("");
  }
  std::string log() {
    std::lock_guard lock(logMutex_);
    return log_;
  }
  UNServiceExtensionOutcome serve(const NSAny& payload, double timeLimit = 10) {
    NotificationService service;
    return un_run_service_extension(service, requestFor(payload), timeLimit, 0.5);
  }

  TempDir home_;
  FakeCommunityService fake_;
  std::mutex logMutex_;
  std::string log_;
};

TEST_F(NotificationServiceProgram, AJpegBecomesTheAttachmentPilOpens) {
  fake_.reply("/img/a.jpg", 200, jpegText(32, 24, 0x3366cc), "image/jpeg");
  // Through the program, as the application's host runs it.
  auto content = UNServiceExtensionProcess::run(INKMOOR_NOTIFICATION_PROGRAM,
                                                payloadWithImage(NSAny::string(fake_.url("/img/a.jpg"))), 10);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->body(), "Nice lines");
  EXPECT_EQ(content->userInfo()["sketch"].integerValue(), 42);
  ASSERT_EQ(content->attachments().size(), 1u);
  const auto& attachment = content->attachments()[0];
  EXPECT_EQ(attachment->identifier(), "image.jpg");
  EXPECT_EQ(attachment->type(), "public.jpeg");
  std::string out;
  EXPECT_EQ(runPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]); im.load()\n"
                      "print(im.format, im.width, im.height)\n",
                      attachment->URL()->path(), &out),
            0);
  EXPECT_EQ(out, "JPEG 32 24\n");
  EXPECT_EQ(fake_.requestsTo("/img/a.jpg").size(), 1u);
}

TEST_F(NotificationServiceProgram, WhatIsFetchedEndsInTheContentOnce) {
  const uint64_t limit = NotificationService::maxImageBytes();
  const struct {
    const char* name;
    std::function<void()> serveImage;
    double timeLimit;
    bool attached;
    bool expired;
    const char* logged;
  } cases[] = {
      {"a PNG under the JPEG hint: refused by the attachment check",
       [&] { fake_.reply("/img/x", 200, pngText(8, 8, 0xff0000), "image/png"); }, 10, false, false, ""},
      {"a 404", [&] { fake_.failWith("/img/x", 404); }, 10, false, false, ""},
      {"a stalled server: cancelled at expiry", [&] { fake_.delay("/img/x", 30); }, 1, false, true,
       "download task failed with"},
      {"a picture larger than an attachment may be",
       [&] { fake_.reply("/img/x", 200, std::string(limit + 4096, 'j'), "image/jpeg"); }, 10, false, false,
       "larger than"},
      {"a cut connection", [&] { fake_.cutConnection("/img/x"); }, 10, false, false, "download task failed with"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.clearScripts();
    c.serveImage();
    const size_t asked = fake_.requestsTo("/img/x").size();
    int handled = 0;
    NotificationService service;
    auto request = requestFor(payloadWithImage(NSAny::string(fake_.url("/img/x"))));
    const auto outcome = un_run_service_extension(service, request, c.timeLimit, 1);
    ASSERT_TRUE(outcome.content);
    handled += outcome.fromService ? 1 : 0;
    EXPECT_EQ(handled, 1);  // the service's own answer, also after expiry
    EXPECT_EQ(outcome.expired, c.expired);
    EXPECT_EQ(outcome.content->attachments().size(), c.attached ? 1u : 0u);
    EXPECT_EQ(outcome.content->body(), "Nice lines");
    EXPECT_EQ(fake_.requestsTo("/img/x").size(), asked + 1);
    EXPECT_NE(log().find(c.logged), std::string::npos) << log();
    EXPECT_TRUE(service.bestAttemptContent());
  }
  // Nothing is left in the data store but what was attached: here, nothing.
  const fs::path store = UNNotificationAttachment::dataStoreDirectory();
  EXPECT_TRUE(!fs::exists(store) || fs::is_empty(store));
}

TEST_F(NotificationServiceProgram, WithoutAUsableAddressNothingIsFetched) {
  fake_.reply("/img/a.jpg", 200, jpegText(8, 8, 0x00ff00), "image/jpeg");
  const NSAny images[] = {
      NSAny(),
      NSAny::integer(7),
      NSAny::string("file:///etc/passwd"),
      NSAny::string("ftp://127.0.0.1/img/a.jpg"),
      NSAny::string("not an address at all"),
      NSAny::string(""),
  };
  for (const auto& image : images) {
    SCOPED_TRACE(image.description());
    const auto outcome = serve(payloadWithImage(image), 0.2);
    // The service returns without answering: the host shows the content
    // it was given once the time is up.
    ASSERT_TRUE(outcome.content);
    EXPECT_TRUE(outcome.expired);
    EXPECT_FALSE(outcome.fromService);
    EXPECT_TRUE(outcome.content->attachments().empty());
    EXPECT_EQ(outcome.content->body(), "Nice lines");
  }
  EXPECT_TRUE(fake_.requests().empty());
}

}  // namespace
}  // namespace inkmoor_test
