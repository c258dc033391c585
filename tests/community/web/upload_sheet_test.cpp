// The upload sheet against the fake service: the form's address, the
// fields and files of the multipart upload, the reply's verdict, drafts
// restored whole, app links of the form, and Cancel stopping an upload
// that a device-authentication answer sends again.
#include <gtest/gtest.h>

#include "community/IMCredentials.h"
#include "community/IMUploadNavController.h"
#include "community/IMUploadTags.h"
#include "community/IMUploadViewController.h"
#include "platform/foundation/ns_base64.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIProgressView.h"
#include "platform/uikit/UITableViewCell.h"
#include "tests/community/web/web_fixture.h"

namespace inkmoor_test {
namespace {

class UploadSheet : public WebScreenTest {
 protected:
  void TearDown() override {
    // The sheet and its navigation controller are let go before the base teardown, which drops the
    // window and root controller they were presented from and then resets the application,
    // defaults and clock.
    sheet_.reset();
    nav_.reset();
    WebScreenTest::TearDown();
  }
  void open(int mode = IMUploadViewController::kModeSketch, const std::string& title = "a b") {
    sheet_ = IMUploadViewController::make();
    sheet_->setMode(mode);
    sheet_->setDataTitle(title);
    sheet_->setDataBlock([this](NSAny& fields) {
      ++dataCalls_;
      // The fields arrive by reference, so the block can add to the very set that is sent; the
      // upload test looks for blockSaw in the request.
      fields.setObject(NSAny::string("seen"), "blockSaw");
      return NSAny::dictionary({{"sketchfile", NSAny::data(NSBytes{'d', 'o', 'c'})},
                                {"pngfile", NSAny::data(NSBytes{'p', 'n', 'g'})}});
    });
    sheet_->setDoneBlock([this] { events_.push_back("done"); });
    sheet_->setPostUploadBlock([this](const NSAny& id, const NSAny& message) {
      // The suffix notes whether the root still presents anything at the moment of the call, which
      // turns the order of dismissal and callback into comparable text.
      events_.push_back("posted " + id.stringValue() + " " + message.stringValue() +
                        (root_->presentedViewController() ? " (sheet up)" : " (sheet gone)"));
    });
    nav_ = IMUploadNavController::make(sheet_);
    root_->presentViewController(nav_, false);
    sheet_->loadViewIfNeeded();
    // The responder is set before the wait for the page, so scripts run on loading are answered
    // too. A script starting with "save();" gets this draft; other scripts get nil.
    answerScripts(*sheet_->webView(), {{"save();", NSAny::string(R"({"title":"it's \"mine\""})")}});
    ASSERT_TRUE(waitForPage(*sheet_->webView(), "/upload"));
    im_run_loop_run_for(0.5);
  }
  void submit(const std::string& query) {
    // The query is pasted in as it stands, so callers must percent-encode their values.
    // upAddress() does so because a whole address, with its own colon and slashes, travels as one
    // value.
    sheet_->webView()->pageNavigates(NSURL::URLWithString("im://upload?" + query));
  }
  std::string upAddress() const { return IMNetwork::urlEncode(fake_.url("/up")); }

  std::shared_ptr<IMUploadViewController> sheet_;
  std::shared_ptr<IMUploadNavController> nav_;
  std::vector<std::string> events_;
  int dataCalls_ = 0;
};

TEST_F(UploadSheet, TheFormAddressCarriesModeTitleAndDescription) {
  auto sheet = IMUploadViewController::make();
  sheet->setMode(IMUploadViewController::kModeSketch);
  sheet->setDataTitle("a b");
  EXPECT_NE(sheet->formAddress().find("mode=sketch"), std::string::npos) << sheet->formAddress();
  EXPECT_NE(sheet->formAddress().find("&action=sheet&title=a%20b&description="), std::string::npos);
  // With neither mode nor title set, the sheet falls back to brush mode.
  auto brush = IMUploadViewController::make();
  const std::string address = brush->formAddress();
  EXPECT_EQ(address.rfind(fake_.url("/upload?version="), 0), 0u) << address;
  EXPECT_NE(address.find("mode=brush"), std::string::npos);
  // "&title=" has 7 characters and "&description=" has 13, so the last 20 show that both are
  // present, empty and at the end.
  EXPECT_EQ(address.substr(address.size() - 20), "&title=&description=");
}

TEST_F(UploadSheet, AnUploadSendsEncodedFieldsFilesAndTagsThenCloses) {
  fake_.reply("/up", 200, R"({"id": 5, "message": "ok"})");
  open();
  ASSERT_EQ(fake_.requestsTo("/upload").size(), 1u);
  EXPECT_NE(fake_.requestsTo("/upload")[0].query.find("title=a%20b"), std::string::npos);
  // The set orders "Zebra" before "apple" because capitals sort first by byte. The request carries
  // "zebra, apple": tags are lowercased when sent, and are not sorted again afterwards.
  sheet_->tagSet()->insert("Zebra");
  sheet_->tagSet()->insert("apple");
  NSUserDefaults::standardUserDefaults()->setObject(NSAny::string("old draft"), "upload-data");

  submit("url=" + upAddress() + "&title=Hello&description=d%C3%A9j%C3%A0&extra=1");
  ASSERT_TRUE(waitUntil([&] { return fake_.requestsTo("/up").size() >= size_t(1); }));
  ASSERT_TRUE(waitUntil([&] { return events_.size() == 2; }));
  const FakeRequest sent = fake_.requestsTo("/up")[0];
  EXPECT_EQ(sent.fields.at("title64"), "SGVsbG8=");
  EXPECT_EQ(sent.fields.count("title"), 0u);
  // The percent escapes are undone before the base64 step, so decoding gives the six UTF-8 bytes
  // of the text and not the escaped form typed into the query.
  const NSBytes accented = ns_base64_decode(sent.fields.at("description64"));
  EXPECT_EQ(std::string(accented.begin(), accented.end()), "d\xC3\xA9j\xC3\xA0");
  EXPECT_EQ(sent.fields.at("tags"), "zebra, apple");
  EXPECT_EQ(sent.fields.at("extra"), "1");
  EXPECT_EQ(sent.fields.at("blockSaw"), "seen");  // what the data block added is sent
  for (const char* key : {"appVersion", "build", "model", "systemName", "systemVersion", "machine"}) {
    EXPECT_EQ(sent.fields.count(key), 1u) << key;
  }
  EXPECT_EQ(sent.fields.count("data"), 0u);
  ASSERT_EQ(sent.files.size(), 2u);
  std::map<std::string, FormPart> parts;
  for (const auto& f : sent.files) parts[f.name] = f;
  // The first 36 characters of one name serve as the base both files must share, so the names are
  // checked as a pair without fixing their value.
  const std::string u = parts["sketchfile"].fileName.substr(0, 36);
  EXPECT_EQ(parts["sketchfile"].fileName, u + ".inkmoor");
  EXPECT_EQ(parts["sketchfile"].contentType, "application/octet-stream");
  EXPECT_EQ(parts["pngfile"].fileName, u + ".png");
  EXPECT_EQ(parts["pngfile"].contentType, "image/png");
  EXPECT_EQ(std::string(parts["sketchfile"].data.begin(), parts["sketchfile"].data.end()), "doc");

  // Done runs, the sheet goes, and only then the post-upload block.
  EXPECT_EQ(events_, (std::vector<std::string>{"done", "posted 5 ok (sheet gone)"}));
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("upload-data").isNil());
  EXPECT_EQ(dataCalls_, 1);
}

TEST_F(UploadSheet, RepliesWithoutIdAndMessageFailAndTheFormCanSubmitAgain) {
  // Success needs both id and message. An id alone brings the general text, a message alone is
  // shown itself, and an empty alert here means that only the "Upload error: " prefix is checked.
  const struct {
    std::string reply;
    int status;
    std::string alert;
  } cases[] = {
      {R"({"id": 5})", 200, "Upload error: There was an error uploading to Inkmoor. Please try again in a bit."},
      {R"({"message": "Too big"})", 200, "Upload error: Too big"},
      {R"({"error": "x"})", 500, ""},  // the client's error text, whatever it is
  };
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    fake_.reply("/up", c.status, c.reply);
    // One sheet serves all the cases and the service keeps every request, so the count is taken
    // before submitting and the wait is for one more than that.
    const size_t before = fake_.requestsTo("/up").size();
    submit("url=" + upAddress() + "&title=Hi");
    ASSERT_TRUE(waitUntil([&] { return fake_.requestsTo("/up").size() >= before + 1; }));
    ASSERT_TRUE(waitForAlert());
    if (!c.alert.empty()) {
      EXPECT_EQ(topAlert(), c.alert);
    }
    EXPECT_EQ(topAlert().rfind("Upload error: ", 0), 0u);
    tapAlertButton("OK");
    im_run_loop_run_for(1);
    EXPECT_TRUE(sheet_->progressView()->isHidden());  // ready for the next submit
    EXPECT_EQ(sheet_->webView()->alpha(), 1);
  }
  EXPECT_TRUE(events_.empty());
  // The draft the form saved survives the failures.
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("upload-data").string(), R"({"title":"it's \"mine\""})");
}

TEST_F(UploadSheet, UploadsGoOnlyToTheAppHost) {
  open();
  // Same port but another host name: a request that slipped through would reach the fake service
  // and be counted under /up, instead of just failing to connect.
  const std::string elsewhere = "http://localhost:" + std::to_string(fake_.server().port()) + "/up";
  for (const std::string& target : {elsewhere, std::string("ftp://127.0.0.1/up"), std::string("")}) {
    SCOPED_TRACE(target);
    submit("url=" + IMNetwork::urlEncode(target) + "&title=Hi");
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(topAlert().rfind("Upload error: ", 0), 0u);
    tapAlertButton("OK");
    im_run_loop_run_for(1);
  }
  EXPECT_TRUE(fake_.requestsTo("/up").empty());
  // The address is refused before the data block is asked for the files.
  EXPECT_EQ(dataCalls_, 0);
}

TEST_F(UploadSheet, DraftsAndDataReachTheFormAsWholeLiterals) {
  // The draft mixes double quotes, an apostrophe, a line break and a closing script tag. In the
  // expected restore() call the quotes and break are escaped and "</" becomes "<\/", so the text
  // can't end the literal early.
  NSUserDefaults::standardUserDefaults()->setObject(NSAny::string("{\"t\":\"it's\"}\n</script>"), "upload-data");
  sheet_ = IMUploadViewController::make();
  sheet_->setInfoData("a'b");
  sheet_->setPreviewData(NSAny::data(NSBytes{0x89, 'P', 'N', 'G'}));
  nav_ = IMUploadNavController::make(sheet_);
  root_->presentViewController(nav_, false);
  sheet_->loadViewIfNeeded();
  answerScripts(*sheet_->webView(), {});
  ASSERT_TRUE(waitForPage(*sheet_->webView(), "/upload"));
  im_run_loop_run_for(0.5);
  std::vector<std::string> form;
  for (const auto& s : sheet_->webView()->evaluatedScripts()) {
    // Scripts starting with "window." are left out; the rest must come in the order preview, data,
    // draft.
    if (s.rfind("window.", 0) != 0) form.push_back(s);
  }
  EXPECT_EQ(form, (std::vector<std::string>{R"(setPreview("data:image/png;base64,iVBORw==");)", R"(setData("a'b");)",
                                            R"(restore("{\"t\":\"it's\"}\n<\/script>");)"}));
  EXPECT_EQ(sheet_->title(), "Upload");
  EXPECT_FALSE(sheet_->activityIndicator()->isAnimating());
}

TEST_F(UploadSheet, AppLinksOfTheForm) {
  open();
  std::vector<std::string> drilled;
  sheet_->setDrilldownBlock([&](const std::string& host) { drilled.push_back(host); });
  const std::string before = sheet_->webView()->URL()->absoluteString();
  sheet_->webView()->pageNavigates(NSURL::URLWithString("im://help"));
  im_run_loop_run_for(0.5);
  EXPECT_EQ(drilled, (std::vector<std::string>{"help"}));
  EXPECT_EQ(sheet_->webView()->URL()->absoluteString(), before);

  // Tags: the picker lists the offered tags and toggles the sheet's set.
  sheet_->tagSet()->insert("cats");
  sheet_->webView()->pageNavigates(NSURL::URLWithString("im://tags?set=cats,dogs,birds"));
  im_run_loop_run_for(1);
  auto picker = std::dynamic_pointer_cast<IMUploadTags>(nav_->topViewController());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->tags(), (std::vector<std::string>{"cats", "dogs", "birds"}));
  // The table needs a size and a layout pass first, since cellForRowAtIndexPath gives cells only
  // for rows on screen.
  picker->view()->setFrame(CGRectMake(0, 0, 320, 480));
  picker->tableView()->layoutIfNeeded();
  auto table = picker->tableView();
  EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath{0, 0})->accessoryType(), UITableViewCellAccessoryCheckmark);
  // The set starts as {cats}. Selecting row 1 adds dogs and selecting row 0 takes cats away,
  // leaving {dogs} in the sheet's own set.
  picker->didSelectRowAtIndexPath(*table, NSIndexPath{0, 1});
  picker->didSelectRowAtIndexPath(*table, NSIndexPath{0, 0});
  EXPECT_EQ(*sheet_->tagSet(), (std::set<std::string>{"dogs"}));
  EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath{0, 1})->accessoryType(), UITableViewCellAccessoryCheckmark);
}

TEST_F(UploadSheet, CancelAfterADeviceAuthenticationRoundLeavesNoUpload) {
  fake_.redirect("/up", "/deviceAuth?challenge=abc&redirect=/x", 302, 1);
  // The delay holds the authentication answer back, so that Cancel falls between that request and
  // its reply.
  fake_.delay("/api/v2/auth", 1.5);
  open();
  submit("url=" + upAddress() + "&title=Hi");
  ASSERT_TRUE(waitUntil([&] { return fake_.requestsTo("/api/v2/auth").size() >= size_t(1); }));
  sheet_->cancel();
  im_run_loop_run_for(1);
  // Cancel runs the done block but not the post-upload block.
  EXPECT_EQ(events_, (std::vector<std::string>{"done"}));
  EXPECT_FALSE(root_->presentedViewController());
  // The answer arrives and is kept; the upload is not sent again. A later
  // request of the same client marks the end of what the answer started.
  ASSERT_TRUE(waitUntil([&] { return IMCredentials::keychainString("user").isString(); }));
  Replies marker = replies();
  IMNetwork::fetchJson(url("/me?format=json"), collect(marker));
  ASSERT_TRUE(waitUntil([&] { return !marker->empty(); }));
  EXPECT_EQ(fake_.requestsTo("/up").size(), 1u);
}

}  // namespace
}  // namespace inkmoor_test
