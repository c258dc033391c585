// What a browser on the network gets: the index, thumbnails, documents,
// the favicon redirect, and nothing else of the library's folder.
#include <gtest/gtest.h>

#include "Components/WebShare/IMWebResponse.h"
#include "documents/IMSketchFileReader.h"
#include "tests/webshare/webshare_fixture.h"
#include "util/community_address.h"

namespace {

using WebShareRoutesTest = WebShareTest;

// Each sketch's uuid serves as its marker in the page, because one of the titles is empty and
// another must come out changed by escaping.
TEST_F(WebShareRoutesTest, IndexListsSketchesInCreationOrderEscaped) {
  auto first = drawing("Harbour", 64, 48, {{0, 0, 10, 10, 0xff0000}});
  // A second passes between the sketches so that their creation times differ and the order has no
  // ties.
  wait(1);
  auto untitled = sketch("");
  wait(1);
  auto script = sketch("<script>alert(1)</script>");
  SketchSaveSlots::sharedSlots()->newFolderNamed("A folder");
  open();
  std::string page;
  ASSERT_EQ(python("import sys, urllib.request\nprint(urllib.request.urlopen(sys.argv[1]).read().decode())",
                   url("/"), &page),
            0)
      << page;
  // A missing uuid gives npos, the largest value, so without the three checks below a page lacking
  // the last sketch would still pass a < b && b < c.
  const size_t a = page.find(first->uuid()), b = page.find(untitled->uuid()), c = page.find(script->uuid());
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(c, std::string::npos);
  EXPECT_TRUE(a < b && b < c) << "creation order";
  // The brackets demand that the title is the whole text of an element; the sketch with the empty
  // name must appear as Untitled.
  EXPECT_NE(page.find(">Harbour<"), std::string::npos);
  EXPECT_NE(page.find(">Untitled<"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  // This covers the template as well as the titles: a plain script tag added to the index page
  // would fail here.
  EXPECT_EQ(page.find("<script>"), std::string::npos) << "no script reaches the browser";
  EXPECT_EQ(page.find("A folder"), std::string::npos) << "sketches only";
}

// The 64 by 48 drawing has a 40 by 30 thumbnail, both sides scaled by 0.625. An unknown uuid is
// answered with status 200 and an empty body, not with 404.
TEST_F(WebShareRoutesTest, ThumbnailsAnswerTheSlotsJpegWhateverTheExtension) {
  auto slot = drawing("Harbour", 64, 48, {{0, 0, 10, 10, 0xff0000}});
  open();
  std::string out;
  // The checks are the script's own asserts: a failing one ends Python with a nonzero status, and
  // its message is shown from out. The base address has no trailing slash, since the script
  // appends paths that begin with one.
  ASSERT_EQ(python(R"(
import io, sys, urllib.request
from PIL import Image
base, uuid, thumb = sys.argv[1:4]
jpg = urllib.request.urlopen(base + "/thumb/" + uuid + ".jpg").read()
png = urllib.request.urlopen(base + "/thumb/" + uuid + ".png").read()
assert jpg == png == open(thumb, "rb").read(), (len(jpg), len(png))
assert Image.open(io.BytesIO(jpg)).size == (40, 30)
unknown = urllib.request.urlopen(base + "/thumb/00000000-0000-0000-0000-000000000000.jpg")
assert unknown.status == 200 and unknown.read() == b"", unknown.status
)",
                   url("") + " " + slot->uuid() + " " + slot->path() + "/thumbnail.jpg", &out),
            0)
      << out;
}

TEST_F(WebShareRoutesTest, ParallelDownloadsOfOneSketchAgreeAndLeaveNoFiles) {
  auto slot = drawing("Harbour", 64, 48, {{0, 0, 10, 10, 0xff0000}, {5, 5, 20, 20, 0x00ff00}});
  open();
  const std::string saved = (home_.path() / "download.inkmoor").string();
  std::string out;
  // Twenty workers fetch the same address. One distinct body among twenty shows they agree, and
  // the length check rules out that they agree only by all being empty.
  ASSERT_EQ(python(R"(
import sys, urllib.request
from concurrent.futures import ThreadPoolExecutor
address, saved = sys.argv[1:3]
with ThreadPoolExecutor(20) as pool:
    bodies = list(pool.map(lambda i: urllib.request.urlopen(address, timeout=60).read(), range(20)))
assert len(set(bodies)) == 1 and len(bodies[0]) > 100, [len(b) for b in bodies]
open(saved, "wb").write(bodies[0])
unknown = urllib.request.urlopen(address.replace(sys.argv[3], "nope"))
assert unknown.status == 200 and unknown.read() == b""
)",
                   url("/slot/" + slot->uuid() + ".inkmoor") + " " + saved + " " + slot->uuid(), &out),
            0)
      << out;
  // The downloaded bytes must open as a sketch again, not merely match each other. The drawing was
  // made from two rectangles, and layers 0 and 1 are the ones checked for data.
  auto reader = IMSketchFileReader::load(saved);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->readSettings()["LayerCount"].intValue(), 3);
  EXPECT_TRUE(reader->readLayer(0).isData());
  EXPECT_TRUE(reader->readLayer(1).isData());
  // A file may outlive its response for a moment, so the count is polled. The copy in saved has
  // the same extension and must stay out of the temporary folder itself, or the count would never
  // reach zero.
  EXPECT_TRUE(drainUntil([] { return leftDownloads() == 0; })) << leftDownloads() << " files left";

  // A client that asks and goes away at once leaves no file either.
  ASSERT_EQ(python(R"(
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall(("GET /slot/%s.inkmoor HTTP/1.1\r\nHost: x\r\n\r\n" % sys.argv[2]).encode())
s.close()
)",
                   std::to_string(port()) + " " + slot->uuid(), &out),
            0)
      << out;
  // No files could also mean that the request has not been handled yet, so the wait asks for idle
  // dispatch work as well.
  EXPECT_TRUE(drainUntil([] { return im_dispatch_wait_idle(0.01) && leftDownloads() == 0; }));
}

TEST_F(WebShareRoutesTest, LibraryFilesAndPathsOutsideAreNeverServed) {
  auto slot = drawing("Harbour", 64, 48, {{0, 0, 10, 10, 0xff0000}});
  open();
  const std::string docs = std::filesystem::path(slot->path()).parent_path().string();
  const std::string uuid = slot->uuid();
  // Each case holds the path asked for, the file it aims at and the status expected. The status
  // differs by route, so the real check is that the file's content is absent from the body.
  const struct {
    std::string path, file, status;
  } cases[] = {
      {"/../../etc/passwd", "/etc/passwd", "200"},
      {"/%2e%2e/%2e%2e/etc/passwd", "/etc/passwd", "200"},
      {"/thumb/../../../etc/passwd", "/etc/passwd", "200"},
      {"/slots.db", docs + "/slots.db", "404"},
      {"/" + uuid + "/settings.plist", slot->path() + "/settings.plist", "404"},
      {"/" + uuid + "/0.png", slot->path() + "/0.png", "404"},
      {"/" + uuid + "/thumbnail.jpg", slot->path() + "/thumbnail.jpg", "404"},
  };
  const std::string body = (home_.path() / "body").string();
  for (const auto& c : cases) {
    const std::string secret = fileText(c.file);
    // An unreadable file gives an empty string, which find would locate in any body; more than 16
    // bytes also makes the prefix searched for below a full one.
    ASSERT_GT(secret.size(), 16u) << c.file;
    std::string status;
    // Without --path-as-is curl would collapse the /../ parts itself, and the server would never
    // see them. The body goes to a file, so only the status code is printed.
    shell("curl -s --path-as-is -o " + body + " -w '%{http_code}' '" + url(c.path) + "'", &status);
    EXPECT_EQ(status, c.status) << c.path;
    const std::string got = fileText(body);
    EXPECT_EQ(got.find(secret.substr(0, 16)), std::string::npos) << c.path << " returned the file";
  }
}

TEST_F(WebShareRoutesTest, FaviconRedirectsToTheAppHost) {
  open();
  std::string head;
  // curl sends a HEAD request and does not follow the redirect, so the test needs no outside host.
  ASSERT_EQ(shell("curl -sI '" + url("/favicon.ico") + "'", &head), 0) << head;
  EXPECT_NE(head.find("HTTP/1.1 302"), std::string::npos) << head;
  EXPECT_NE(head.find("Location: " + community_base_address() + "/favicon.ico"), std::string::npos) << head;
}

TEST_F(WebShareRoutesTest, NumberedSlotIndexListsSlotsWithThumbnails) {
  open();
  // The bytes are a PNG despite the variable's name; the test looks only at the links in the page,
  // not at the pictures.
  const NSAny jpeg = NSAny::data(inkmoor_test::solidPng(4, 4, 0x336699));
  SketchSaveSlots::saveThumbnail(jpeg, 3);
  SketchSaveSlots::saveThumbnail(jpeg, 12);
  // The response is built directly with no connection, so this page is tested without an HTTP
  // request.
  auto response = IMWebResponse::initWithConnection(nullptr);
  // The headers stay delayed until the page is ready, so the body and its length are read only
  // after this wait.
  ASSERT_TRUE(drainUntil([&] { return !response->delayResponseHeaders(); }));
  // The argument does not limit the result: asked for one byte, the response hands over the whole
  // page, as the comparison with contentLength shows.
  const NSBytes body = response->readDataOfLength(1);
  const std::string page(body.begin(), body.end());
  EXPECT_EQ(response->contentLength(), body.size());
  EXPECT_NE(page.find("/thumb/3.jpg"), std::string::npos) << page;
  EXPECT_NE(page.find("/thumb/12.jpg"), std::string::npos);
  EXPECT_EQ(page.find("{{"), std::string::npos) << "every placeholder filled";
}

}  // namespace
