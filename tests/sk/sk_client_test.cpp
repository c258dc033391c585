// Participant commands as they arrive from another device: what each one
// changes, which event it raises, and the defaults of absent fields.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/metal/metal.h"
#include "sk/sk_brush.h"
#include "sk/sk_device_metal.h"
#include "sk/sk_pool.h"
#include "sk/sk_snapshot.h"
#include "sk/sk_rand.h"
#include "sk/sk_tool.h"
#include "tests/sk/sk_participant_cases.h"

namespace {

using namespace sk_test;

// The watcher in SetUp is registered with a null user pointer, so collect reaches the running
// test's event list through this global, which SetUp points at the fixture's own vector.
std::vector<sk_event_t>* g_events;
// Keeps the event types in the order they arrive and ignores size and payload, so the tests below
// compare which events came and in what order, not what they carried.
void collect(void*, sk_state_s*, sk_event_t e, uint32_t, const void*) { g_events->push_back(e); }

// Gives each test a state with a second participant, id 2, whose commands arrive as if from
// another device, and a record of the events raised from then on.
class ClientCommands : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    // Participant 2 joins before the watch starts, so the events of joining are not in the list
    // that the tests compare.
    remote(client_add(2));
    g_events = &events;
    sk_state_watch(s, collect, nullptr);
  }
  // Looks the participant up again on each call, so a check made after a command reads what the
  // state holds at that moment.
  sk_client_s* two() { return sk_state_get_client_by_id(s, 2); }
  std::vector<sk_event_t> events;
};

// The cases run in turn on one participant, so earlier values carry over. That gives the absent
// cases their meaning: opacity is 0.25 when the empty message arrives and must become 1, and size
// is 33 and must become 0.
TEST_F(ClientCommands, EachCommandChangesItsFieldAndRaisesItsEvent) {
  struct Case {
    const char* name;
    Bytes msg;
    std::function<bool(sk_client_s*)> holds;
    // The events beyond sk_event_history_changed, which the loop puts in front. An empty list, as
    // for layer and mirror, means that the history event comes alone.
    std::vector<sk_event_t> events;
  };
  auto m = [](sk::MessageData t, TableFn f) { return message(t, 2, f); };
  Case cases[] = {
      {"info", m(sk::MessageData_clientInfo, [](auto& b) { return sk::CreateclientInfoDirect(b, "av", "Ada", 99).Union(); }),
       [](sk_client_s* c) { return c->name == "Ada" && c->avatar == "av" && c->user_id == 99; },
       {sk_event_client_info}},
      {"colour", m(sk::MessageData_clientSetColor, [](auto& b) { sk::Color3 k(0.5f, 0.25f, 1); return sk::CreateclientSetColor(b, &k).Union(); }),
       [](sk_client_s* c) { return c->color.r == 0.5f && c->color.g == 0.25f && c->color.b == 1 && c->color.a == 1; },
       {sk_event_client_color}},
      {"layer", m(sk::MessageData_clientSetLayer, [](auto& b) { return sk::CreateclientSetLayer(b, 6).Union(); }),
       [](sk_client_s* c) { return c->layer_id == 6; }, {}},
      {"mirror", m(sk::MessageData_clientSetMirror, [](auto& b) { return sk::CreateclientSetMirror(b, 3, 10, 20).Union(); }),
       [](sk_client_s* c) { return c->mirror_mode == 3 && c->mirror_x == 10 && c->mirror_y == 20; }, {}},
      {"opacity", m(sk::MessageData_clientSetOpacity, [](auto& b) { return sk::CreateclientSetOpacity(b, 0.25f).Union(); }),
       [](sk_client_s* c) { return c->opacity == 0.25f; }, {sk_event_client_opacity}},
      {"opacity absent", m(sk::MessageData_clientSetOpacity, [](auto& b) { return sk::clientSetOpacityBuilder(b).Finish().Union(); }),
       [](sk_client_s* c) { return c->opacity == 1.0f; }, {sk_event_client_opacity}},
      {"size", m(sk::MessageData_clientSetSize, [](auto& b) { return sk::CreateclientSetSize(b, 33).Union(); }),
       [](sk_client_s* c) { return c->size == 33; }, {sk_event_client_size}},
      {"size absent", m(sk::MessageData_clientSetSize, [](auto& b) { return sk::clientSetSizeBuilder(b).Finish().Union(); }),
       [](sk_client_s* c) { return c->size == 0; }, {sk_event_client_size}},
      {"unknown parameter", m(sk::MessageData_clientSetParam, [](auto& b) { return sk::CreateclientSetParam(b, 0x7a7a7a7a, 1).Union(); }),
       [](sk_client_s*) { return true; }, {sk_event_client_param}},
      {"texture without shape", m(sk::MessageData_clientSetTexture, [](auto& b) {
         // A generator table without a shape still selects a generator: the tool reads it as round
         // and does not drop the command.
         auto gen = sk::CreatetextureGen(b);
         return sk::CreateclientSetTexture(b, sk_code("nib "), sk::Texture_textureGen, gen.Union()).Union(); }),
       [](sk_client_s* c) { return c->tool->get(sk_code("nib ")).gen.kind == sk_texgen_round; },
       {sk_event_client_texture}},
      {"tool", m(sk::MessageData_clientSetTool, [](auto& b) { return sk::CreateclientSetTool(b, 2).Union(); }),
       [](sk_client_s* c) { return c->tool_mode == 2; }, {sk_event_client_tool}},
  };
  for (auto& c : cases) {
    events.clear();
    EXPECT_EQ(remote(c.msg), -1) << c.name;
    EXPECT_TRUE(c.holds(two())) << c.name;
    // The history event must come first, before the event of the field itself. The whole list is
    // compared, so an extra, missing or reordered event fails the case.
    c.events.insert(c.events.begin(), sk_event_history_changed);
    EXPECT_EQ(events, c.events) << c.name;
  }
}

// Traces the points through three batches. The first leaves (1,1) and the predicted (2,2). The
// real (3,3) removes that prediction, and the predicted (4,4) is then added behind it, so three
// points remain: (1,1), (3,3), (4,4).
TEST_F(ClientCommands, StrokePointsJoinTheStrokeRelativeToItsStart) {
  remote(stroke_begin(2));
  remote(stroke_move(2, {pt(1, 1, 50.0), pt(2, 2, 50.5, sk_point_flag_predicted)}));
  // Real points replace the earlier prediction; a predicted batch keeps it.
  remote(stroke_move(2, {pt(3, 3, 50.25)}));
  remote(stroke_move(2, {pt(4, 4, 50.75, sk_point_flag_predicted)}));
  sk_stroke_s* stroke = sk_client_get_stroke(two());
  ASSERT_NE(stroke, nullptr);
  ASSERT_EQ(sk_stroke_get_point_count(stroke), 3u);
  // The first point, at 50.0, sets the start, and each point's time is held relative to it, so the
  // point sent at 50.25 reads about 0.25. As 0.25 s is 63.75 steps of 1/255 s, it can't arrive
  // exactly, hence the tolerance of one step.
  EXPECT_EQ(stroke->start_time, 50.0);
  EXPECT_EQ(sk_stroke_get_point(stroke, 1).pos_x, 3.0f);
  EXPECT_NEAR(sk_stroke_get_point(stroke, 1).time, 0.25, 1 / 255.0);  // times travel in 1/255 s
  // Ending drops the trailing prediction with the stroke.
  remote(stroke_end(2, 0x20001));
  EXPECT_EQ(sk_client_get_stroke(two()), nullptr);
  EXPECT_EQ(canvas()->runs, (std::vector<int>{18}));
}

// The list closes up after a removal, so a participant's index is not its id: with 2 gone, id 3
// sits at index 1. Code that has an id must look it up by id.
TEST_F(ClientCommands, RemovingAParticipantLeavesTheOthers) {
  remote(client_add(3));
  events.clear();
  remote(message(sk::MessageData_clientRemove, 2, [](auto& b) { return sk::CreateclientRemove(b).Union(); }));
  EXPECT_EQ(events, (std::vector<sk_event_t>{sk_event_history_changed, sk_event_client_removed}));
  ASSERT_EQ(sk_state_get_client_count(s), 2u);
  EXPECT_EQ(sk_state_get_client_at_index(s, 0)->id, 0);
  EXPECT_EQ(sk_state_get_client_at_index(s, 1)->id, 3);
}

// ---- tools and their parameters ---------------------------------------------

TEST_F(ClientCommands, FloatParametersAreHeldInTheirRangeOtherKindsKeepTheirValue) {
  struct Case {
    uint8_t tool;
    // Four characters and the terminating null. A shorter code is padded with a space, as in "nib
    // ", and the space is part of the code.
    char code[5];
    float sent, stored;
  };
  // Values of float parameters are moved to the nearest end of the range and not refused: 500
  // becomes 180 and 1e30 becomes 2. The rows for other kinds show that the same command stores
  // their value unchanged, even when it names no valid choice.
  const Case cases[] = {
      {0, "angl", 500, 180},      {0, "angl", -500, -180},  {0, "flow", 0.5f, 0.5f},
      {0, "spac", -1, 0},         {0, "scat", 1e30f, 2},    {0, "psiz", -7, -1},
      {0, "nib ", 3, 3},          // a texture's value is no float setting
      {1, "shap", 7, 7},          // an enumeration: out of range draws nothing
      {1, "pflo", -1, -1},        // a bool: any non-zero bits are true
      {2, "simp", 99, 16},
  };
  for (const Case& c : cases) {
    // A code is looked up in the tool in use, so the tool is set before the parameter. The list is
    // cleared after that, which keeps the tool's own events out of the comparison.
    remote(set_tool(2, c.tool));
    events.clear();
    remote(set_param(2, sk_code(c.code), c.sent));
    EXPECT_EQ(two()->tool->get_float(sk_code(c.code)), c.stored) << c.code << " " << c.sent;
    EXPECT_EQ(events, (std::vector<sk_event_t>{sk_event_history_changed, sk_event_client_param}));
  }
  // The last case left tool 2 in use, and "pflo" belongs to tool 1. The stored -1 must read as
  // true and 0 as false.
  remote(set_tool(2, 1));
  remote(set_param(2, sk_code("pflo"), -1));
  EXPECT_TRUE(two()->tool->get_bool(sk_code("pflo")));
  remote(set_param(2, sk_code("pflo"), 0));
  EXPECT_FALSE(two()->tool->get_bool(sk_code("pflo")));
}

TEST_F(ClientCommands, AnUnknownParameterChangesNothingButIsAnnounced) {
  std::string before = fingerprint(s);
  remote(set_param(2, sk_code("zzzz"), 1));
  std::string after = fingerprint(s);
  // The comparison starts at the last "c2" in each fingerprint, so what stands before it may
  // differ. That matters because the unknown parameter still enters the history, as the events
  // show.
  EXPECT_EQ(after.substr(after.rfind("c2")), before.substr(before.rfind("c2")));
  EXPECT_EQ(events, (std::vector<sk_event_t>{sk_event_history_changed, sk_event_client_param}));
}

// The limit itself is allowed, so 4096 stays 4096 while 5000 is brought down to it. A negative
// size is treated differently: the command is dropped, so the earlier 4096 remains and the size
// does not become 0.
TEST_F(ClientCommands, SizesAreHeldBelowTheLargestBrush) {
  remote(set_size(2, 5000));
  EXPECT_EQ(two()->size, 4096.0f);
  remote(set_size(2, 4096));
  EXPECT_EQ(two()->size, 4096.0f);
  remote(set_size(2, -1));  // dropped
  EXPECT_EQ(two()->size, 4096.0f);
}

// Changes a parameter and a texture of tool 0, goes to tool 1 and comes back. Settings are not
// kept for a tool that was left, so the brush found at the end must be a new one with its
// defaults.
TEST_F(ClientCommands, ANewToolStartsWithItsDefaults) {
  remote(set_param(2, sk_code("angl"), 30));
  remote(set_texture(2, sk_code("nib "), dots(0.25f)));
  remote(set_tool(2, 1));
  EXPECT_EQ(two()->tool_mode, 1u);
  ASSERT_EQ(two()->tool->params.size(), 4u);
  EXPECT_EQ(two()->tool->get(sk_code("shap")).names.size(), 5u);
  EXPECT_EQ(two()->tool->owner, two());
  remote(set_tool(2, 0));
  auto* brush = dynamic_cast<sk_brush*>(two()->tool);
  ASSERT_NE(brush, nullptr);
  ASSERT_EQ(brush->params.size(), 17u);
  // This covers the numeric values alone. A texture parameter's setting lies in its generator, so
  // "nib " is checked separately below to show that the dots sent earlier are gone.
  for (const sk_tool_param& p : brush->params) EXPECT_EQ(p.value, p.def) << p.name;
  EXPECT_EQ(brush->get_float(sk_code("spac")), 0.25f);
  const sk_tool_param& nib = brush->get(sk_code("nib "));
  EXPECT_EQ(nib.type, sk_param_texture);
  EXPECT_EQ(nib.gen.kind, sk_texgen_round);
  // The new brush's round nib has 1 for both settings. This differs from a round shape sent with
  // its fields absent, which the generator test below expects as 1 and 0.9.
  EXPECT_EQ(nib.gen.p[0], 1.0f);
  EXPECT_EQ(nib.gen.p[1], 1.0f);
  EXPECT_EQ(nib.image, nullptr);
  ASSERT_NE(brush->size_inputs, nullptr);
  ASSERT_NE(brush->flow_inputs, nullptr);
}

// Each shape's fields must land in the four generator slots in a fixed order, with unused slots at
// zero. The cases share one participant, so a value left over from the case before would also show
// here.
TEST_F(ClientCommands, TextureGeneratorsTakeTheShapesSettingsInFieldOrder) {
  const uint32_t nib = sk_code("nib ");
  struct Case {
    const char* name;
    Bytes msg;
    sk_texgen_params want;
  };
  // Settings not given are zero, and the loop compares all four slots, so a shape that uses one or
  // two of them must also clear the others.
  auto gen = [](uint32_t kind, float a, float b = 0, float c = 0, float d = 0) {
    sk_texgen_params p;
    p.kind = kind, p.p[0] = a, p.p[1] = b, p.p[2] = c, p.p[3] = d;
    return p;
  };
  // Builds a shape table of the given type with no field set, so that the reader has to supply the
  // defaults. For dots that is 0.5, for round and rect 1 and 0.9, and for a polygon zero
  // throughout.
  auto absent = [](sk::Shape type) -> ShapeFn {
    return [type](auto& b) {
      flatbuffers::Offset<void> t = type == sk::Shape_dots    ? sk::dotsBuilder(b).Finish().Union()
                                    : type == sk::Shape_round ? sk::roundBuilder(b).Finish().Union()
                                    : type == sk::Shape_rect  ? sk::rectBuilder(b).Finish().Union()
                                                              : sk::polygonBuilder(b).Finish().Union();
      return std::make_pair(type, t);
    };
  };
  // Finite settings outside their range are limited and the command is kept: a dots value of 7
  // becomes 1, 1000 polygon sides become 64 and -3 become 0. Values that are not finite are
  // dropped instead, as the next test checks.
  const Case cases[] = {
      {"dots", set_texture(2, nib, dots(0.3f)), gen(1, 0.3f)},
      {"dots absent", set_texture(2, nib, absent(sk::Shape_dots)), gen(1, 0.5f)},
      {"dots too dense", set_texture(2, nib, dots(7)), gen(1, 1)},
      {"polygon", set_texture(2, nib, polygon(0.5f, 0.1f, 0.2f, 6)), gen(2, 0.5f, 0.1f, 0.2f, 6)},
      {"polygon absent", set_texture(2, nib, absent(sk::Shape_polygon)), gen(2, 0)},
      {"polygon of many sides", set_texture(2, nib, polygon(1, 0, 0, 1000)), gen(2, 1, 0, 0, 64)},
      {"polygon of negative sides", set_texture(2, nib, polygon(1, 0, 0, -3)), gen(2, 1, 0, 0, 0)},
      {"round absent", set_texture(2, nib, absent(sk::Shape_round)), gen(3, 1, 0.9f)},
      {"rect", set_texture(2, nib, rect_shape(0.5f, 0.25f)), gen(4, 0.5f, 0.25f)},
      {"rect absent", set_texture(2, nib, absent(sk::Shape_rect)), gen(4, 1, 0.9f)},
  };
  for (const Case& c : cases) {
    events.clear();
    remote(c.msg);
    const sk_tool_param& p = two()->tool->get(nib);
    EXPECT_EQ(p.gen.kind, c.want.kind) << c.name;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.gen.p[i], c.want.p[i]) << c.name << " setting " << i;
    EXPECT_EQ(events, (std::vector<sk_event_t>{sk_event_history_changed, sk_event_client_texture})) << c.name;
  }
}

TEST_F(ClientCommands, TexturesForCodesTheToolLacksOrWithNonNumbersAreDropped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Reasons to refuse a texture: a code the tool lacks, with or without a shape, a code that names
  // a parameter of another kind, and a NaN or infinite setting. A refused command must leave no
  // trace, neither a history entry nor an event.
  const Bytes dropped[] = {
      set_texture(2, sk_code("zzzz"), round_shape(1, 1)),
      set_texture(2, sk_code("zzzz"), nullptr),
      set_texture(2, sk_code("angl"), round_shape(1, 1)),
      set_texture(2, sk_code("nib "), round_shape(nan, 1)),
      set_texture(2, sk_code("nib "), polygon(1, 0, std::numeric_limits<float>::infinity(), 3)),
  };
  uint32_t count = sk_history_get_count(history());
  for (const Bytes& m : dropped) remote(m);
  EXPECT_EQ(sk_history_get_count(history()), count);
  EXPECT_TRUE(events.empty());
  // Other members change nothing.
  remote(message(sk::MessageData_clientSetTexture, 2, [](auto& b) {
    // A texture of the textureBits kind is not refused, even with a code the tool lacks. It enters
    // the history, so the count grows by one, but the nib keeps its round generator.
    auto bits = sk::CreatetextureBitsDirect(b);
    return sk::CreateclientSetTexture(b, sk_code("zzzz"), sk::Texture_textureBits, bits.Union()).Union();
  }));
  EXPECT_EQ(sk_history_get_count(history()), count + 1);
  EXPECT_EQ(two()->tool->get(sk_code("nib ")).gen.kind, sk_texgen_round);
}

// ---- the random source ---------------------------------------------------------

TEST_F(ClientCommands, InfoReseedsTheRandomSourceAndClonesGoOnWithIt) {
  sk_rand fresh;
  sk_rand_seed(&fresh, 2);
  // The structs are compared as raw bytes, so this holds only while seeding determines each byte
  // of sk_rand.
  EXPECT_EQ(std::memcmp(two()->random, &fresh, sizeof fresh), 0);  // seeded with the id at creation
  // Five draws move the source away from its seed, so the match after the info command shows that
  // the command seeded it again with the id.
  for (int i = 0; i < 5; ++i) sk_rand_next(two()->random);
  remote(client_info(2, "Ada"));
  EXPECT_EQ(std::memcmp(two()->random, &fresh, sizeof fresh), 0);

  // One draw puts the source past its seed. A clone that was seeded again with the id would then
  // give other numbers, so ten equal draws show that the position itself was copied.
  sk_rand_next(two()->random);
  remote(set_tool(2, 1));
  remote(set_param(2, sk_code("inst"), 0.5f));
  sk_client_s* copy = sk_client_clone(two(), s);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(sk_rand_next(copy->random), sk_rand_next(two()->random));
  // The clone has its own tool with the settings copied, and that tool's owner must be the clone.
  // An owner still naming the original would tie the copy to another participant's state.
  EXPECT_EQ(copy->tool->owner, copy);
  EXPECT_NE(copy->tool, two()->tool);
  EXPECT_EQ(copy->tool->get_float(sk_code("inst")), 0.5f);
  EXPECT_EQ(copy->tool_mode, 1u);
  EXPECT_EQ(copy->stage_tiles.size(), 6u * 8u);  // 1536 x 2048 in 256-pixel tiles
  EXPECT_TRUE(copy->stroke_bufs.empty());
  release(copy);
}

// ---- hostile peers -------------------------------------------------------------

TEST(ClientHostile, TwoStatesFedEveryHostileCommandStayIdenticalAndWorking) {
  auto make = [] {
    // The factory is not tied to a state, so it is set just around the creation and cleared again,
    // which keeps the recording canvas out of states that other tests create.
    sk_canvas_set_factory(make_recording_canvas);
    sk_state_s* st = sk_state_create(1536, 2048);
    sk_canvas_set_factory(nullptr);
    return st;
  };
  sk_state_s* a = make();
  sk_state_s* b = make();
  auto feed = [](sk_state_s* st, const Bytes& m) {
    int64_t r = sk_state_command_run(st, static_cast<uint32_t>(m.size()), m.data(), sk_origin_remote);
    // A result of zero or more is the history index from which the commands must run again. A
    // negative result asks for no replay.
    if (r >= 0) sk_history_replay_from_index(st->history, static_cast<uint32_t>(r));
  };
  for (sk_state_s* st : {a, b}) feed(st, client_add(4));
  auto cases = hostile_participant_commands(4);
  for (const auto& [name, msg] : cases) {
    feed(a, msg);
    feed(b, msg);
    ASSERT_EQ(fingerprint(a), fingerprint(b)) << name;
    // Participant 4 must still exist after each case, since c is used at once. A command that
    // removes it would not fit this table.
    sk_client_s* c = sk_state_get_client_by_id(a, 4);
    EXPECT_LE(c->size, sk_client_max_size) << name;
    for (const sk_tool_param& p : c->tool->params) {
      EXPECT_TRUE(std::isfinite(p.value)) << name << " " << p.name;
      // Finite is required of all kinds of parameter, but the range is checked for floats alone,
      // because enumerations and bools keep a value outside theirs.
      if (p.type == sk_param_float) {
        EXPECT_TRUE(p.value >= p.min && p.value <= p.max) << name << " " << p.name;
      }
      if (p.gen.kind != sk_texgen_none) {
        EXPECT_EQ(sk__texgen_bits(p.gen, 32).size(), 32u * 32u) << name;
      }
    }
    // Without a stroke in progress an empty list takes its place. The limits are twice the 1536 x
    // 2048 canvas in either direction: 3072 across and 4096 down.
    for (const sk_point_t& p : c->stroke ? c->stroke->points : std::vector<sk_point_t>{}) {
      EXPECT_TRUE(std::fabs(p.pos_x) <= 3072 && std::fabs(p.pos_y) <= 4096) << name;  // within a canvas around it
    }
    // The update is run on one state and not the other, yet their fingerprints must agree after
    // the next case. An update must therefore not change anything that the fingerprint covers.
    sk_state_update(a);
  }
  // Both still work: a stroke of the peer, and the local participant.
  for (sk_state_s* st : {a, b}) {
    feed(st, stroke_begin(4));
    feed(st, stroke_move(4, {pt(1, 1, 2), pt(9, 9, 2.1)}));
    sk_client_set_size(sk_state_get_client(st), 12);
  }
  EXPECT_EQ(fingerprint(a), fingerprint(b));
  EXPECT_EQ(sk_state_get_client(a)->size, 12.0f);

  // With SK_WRITE_FUZZ_SEEDS set to a folder, the table becomes a seed of the
  // state fuzz target (records of a 16-bit length and the message).
  if (const char* dir = std::getenv("SK_WRITE_FUZZ_SEEDS")) {
    std::ofstream out(std::filesystem::path(dir) / "hostile_participants", std::ios::binary);
    Bytes add = client_add(4);
    // Writes the length low byte first, then the message: 300 bytes, 0x012C, gives 2C 01. Two
    // bytes hold lengths up to 65535, so a message must not be longer.
    auto record = [&out](const Bytes& m) {
      out.put(static_cast<char>(m.size() & 0xFF)).put(static_cast<char>(m.size() >> 8));
      out.write(reinterpret_cast<const char*>(m.data()), static_cast<std::streamsize>(m.size()));
    };
    // The command that adds participant 4 comes first, as in the test itself, because the records
    // after it are sent in that participant's name.
    record(add);
    for (const auto& [name, msg] : cases) record(msg);
  }
  sk_state_destroy(a);
  sk_state_destroy(b);
}

// ---- where a stamp reaches the canvas ----------------------------------------------

// Without mirror copies a box reaches the canvas exactly where
// sk_rect_overlaps finds it overlapping the canvas's rectangle (the walk
// asks this in place for every stamp): boxes inside, across each edge,
// touching one from outside, too thin to move its sum off its start
// (at the canvas's edge and inside it),
// empty, and with values that are not finite.
TEST(ClientStroke, ABoxReachesTheCanvasWhereItOverlapsTheCanvasRectangle) {
  sk_state_s* s = sk_state_create(600, 300);
  const sk_client_s* me = sk_state_get_client(s);
  // The comparison with the plain canvas rectangle holds without mirror copies only, so the test
  // stops here if a new participant has any.
  ASSERT_TRUE(me->stage_progress.mirrors.empty());
  const float inf = INFINITY, nan = NAN;
  // The thin boxes test rounding: floats near 300 are about 3e-5 apart, so 300 + 1e-5 gives 300
  // again and the box's computed end equals its start. In the box from -inf with width inf the sum
  // is NaN, so the order and form of the comparisons decide the answer.
  const sk_rect_t boxes[] = {
      {10, 10, 20, 20},       {-5, 100, 10, 10},     {595, 100, 10, 10},     {100, -5, 10, 10},
      {100, 295, 10, 10},     {-10, 100, 10, 10},    {600, 100, 10, 10},     {100, -10, 10, 10},
      {100, 300, 10, 10},     {-1e-6f, 5, 1e-6f, 1}, {599.99f, 5, 1e-5f, 1}, {5, 299.99f, 1, 1e-5f},
      {300, 5, 1e-5f, 1},     {5, 150, 1, 1e-5f},
      {5, 5, 0, 10},          {5, 5, 10, 0},         {5, 5, -0.0f, 10},      {-inf, 5, inf, 10},
      {5, 5, inf, inf},       {inf, 5, 10, 10},      {nan, 5, 10, 10},       {5, nan, 10, 10},
      {-1e30f, -1e30f, 2e30f, 2e30f},                {0, 0, 600, 300},       {-0.0f, -0.0f, 1e-30f, 1e-30f},
  };
  const sk_rect_t all = sk_rect_make(0, 0, 600, 300);
  for (const sk_rect_t& r : boxes)
    EXPECT_EQ(sk__client_reaches_canvas(me, r), sk_rect_overlaps(r, all))
        << r.x << ", " << r.y << ", " << r.w << ", " << r.h;
  // The loop checks agreement alone and would pass if both functions gave one constant answer.
  // These two fix a real yes and a real no: a box inside, and one that starts at x = 600, just
  // past the last column.
  EXPECT_TRUE(sk__client_reaches_canvas(me, boxes[0]));
  EXPECT_FALSE(sk__client_reaches_canvas(me, boxes[6]));
  sk_state_destroy(s);
}

// ---- what a participant borrows from the pool ------------------------------------

TEST(ClientResources, StrokeBuffersAndStageTilesGoBackToThePool) {
  // A partial tile counts as a whole one: 600 / 256 is 2.3 and takes 3 columns, 300 / 256 is 1.2
  // and takes 2 rows, which gives the 6 stage tiles checked below.
  sk_state_s* s = sk_state_create(600, 300);  // 3 x 2 tiles
  auto mtl = MTLCreateSystemDefaultDevice();
  sk_device_set(s, mtl, mtl->newCommandQueue());
  auto feed = [s](const Bytes& m) { sk_state_command_run(s, static_cast<uint32_t>(m.size()), m.data(), sk_origin_remote); };
  feed(client_add(2));
  sk_client_s* c = sk_state_get_client_by_id(s, 2);
  ASSERT_EQ(c->stage_tiles.size(), 6u);
  // What drawing a stroke leaves: a record and a stage tile.
  c->stroke_bufs.push_back(sk_stroke_buf_s{});
  // The buffer and the tile are taken from the pool by hand, so the counts below follow from
  // exactly one of each being on loan.
  c->stroke_bufs.back().buffer = sk_pool_get_buffer(s->pool);
  c->stage_tiles[4] = sk_pool_get_tile(s->pool);
  // A snapshot copies neither.
  sk_snapshot_s* snap = sk_snapshot_create(s, 0);
  sk_client_s* copy = sk_state_get_client_by_id(snap->state, 2);
  EXPECT_TRUE(copy->stroke_bufs.empty());
  // The copy keeps the grid's size with all cells empty. Sharing the tile would give it two
  // holders, while the pool must get it back once.
  EXPECT_EQ(copy->stage_tiles, std::vector<sk_tile_s*>(6, nullptr));
  release(snap);
  // A new tool cannot draw the old tool's vertices: the records go.
  feed(set_tool(2, 1));
  EXPECT_TRUE(c->stroke_bufs.empty());
  // The tool change returns the buffer to the pool but leaves the stage tile with the participant,
  // because the two are given back at different times.
  EXPECT_EQ(s->pool->buffers.size(), 1u);
  EXPECT_NE(c->stage_tiles[4], nullptr);
  // Leaving returns the stage.
  feed(message(sk::MessageData_clientRemove, 2, [](auto& b) { return sk::CreateclientRemove(b).Union(); }));
  // Exactly the one borrowed tile comes back. The five empty cells add nothing, and the released
  // snapshot had none to return.
  EXPECT_EQ(s->pool->tiles.size(), 1u);
  // Lets work already queued on the GPU finish before the state and its pool are destroyed.
  MTLWaitUntilIdle();
  sk_state_destroy(s);
}

}  // namespace
