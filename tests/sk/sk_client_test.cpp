// Participant commands as they arrive from another device: what each one
// changes, which event it raises, and the defaults of absent fields.
#include <gtest/gtest.h>

#include "tests/sk/sk_state_fixture.h"

namespace {

using namespace sk_test;

std::vector<sk_event_t>* g_events;
void collect(void*, sk_state_s*, sk_event_t e, uint32_t, const void*) { g_events->push_back(e); }

class ClientCommands : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    remote(client_add(2));
    g_events = &events;
    sk_state_watch(s, collect, nullptr);
  }
  sk_client_s* two() { return sk_state_get_client_by_id(s, 2); }
  std::vector<sk_event_t> events;
};

TEST_F(ClientCommands, EachCommandChangesItsFieldAndRaisesItsEvent) {
  struct Case {
    const char* name;
    Bytes msg;
    std::function<bool(sk_client_s*)> holds;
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
         auto gen = sk::CreatetextureGen(b);
         return sk::CreateclientSetTexture(b, 1, sk::Texture_textureGen, gen.Union()).Union(); }),
       [](sk_client_s*) { return true; }, {sk_event_client_texture}},
      {"tool", m(sk::MessageData_clientSetTool, [](auto& b) { return sk::CreateclientSetTool(b, 2).Union(); }),
       [](sk_client_s* c) { return c->tool_mode == 2; }, {sk_event_client_tool}},
  };
  for (auto& c : cases) {
    events.clear();
    EXPECT_EQ(remote(c.msg), -1) << c.name;
    EXPECT_TRUE(c.holds(two())) << c.name;
    c.events.insert(c.events.begin(), sk_event_history_changed);
    EXPECT_EQ(events, c.events) << c.name;
  }
}

TEST_F(ClientCommands, StrokePointsJoinTheStrokeRelativeToItsStart) {
  remote(stroke_begin(2));
  remote(stroke_move(2, {pt(1, 1, 50.0), pt(2, 2, 50.5, sk_point_flag_predicted)}));
  // Real points replace the earlier prediction; a predicted batch keeps it.
  remote(stroke_move(2, {pt(3, 3, 50.25)}));
  remote(stroke_move(2, {pt(4, 4, 50.75, sk_point_flag_predicted)}));
  sk_stroke_s* stroke = sk_client_get_stroke(two());
  ASSERT_NE(stroke, nullptr);
  ASSERT_EQ(sk_stroke_get_point_count(stroke), 3u);
  EXPECT_EQ(stroke->start_time, 50.0);
  EXPECT_EQ(sk_stroke_get_point(stroke, 1).pos_x, 3.0f);
  EXPECT_NEAR(sk_stroke_get_point(stroke, 1).time, 0.25, 1 / 255.0);  // times travel in 1/255 s
  // Ending drops the trailing prediction with the stroke.
  remote(stroke_end(2, 0x20001));
  EXPECT_EQ(sk_client_get_stroke(two()), nullptr);
  EXPECT_EQ(canvas()->runs, (std::vector<int>{18}));
}

TEST_F(ClientCommands, RemovingAParticipantLeavesTheOthers) {
  remote(client_add(3));
  events.clear();
  remote(message(sk::MessageData_clientRemove, 2, [](auto& b) { return sk::CreateclientRemove(b).Union(); }));
  EXPECT_EQ(events, (std::vector<sk_event_t>{sk_event_history_changed, sk_event_client_removed}));
  ASSERT_EQ(sk_state_get_client_count(s), 2u);
  EXPECT_EQ(sk_state_get_client_at_index(s, 0)->id, 0);
  EXPECT_EQ(sk_state_get_client_at_index(s, 1)->id, 3);
}

}  // namespace
