// An invitation sent from the lobby: the wait shows how long the answer may
// still take and can be given up, by its control or by the back key, at
// once; unanswered, it ends with the refusal's message, which the back key
// closes.
#include "../support/main_scene_fixture.hpp"
#include "core/room_data.hpp"
#include "scenes/widgets.hpp"

namespace hf::testing {
namespace {

class InviteWaitTest : public MainSceneFixture {
 protected:
  void SetUp() override {
    MainSceneFixture::SetUp();
    Start();
    user->level = 20;
    Advance(0.1);
    Run("click DuelButton\nwait 1\nclick CreateRoomButton\nwait 2\nclick duelb1\nwait 1\n");
    own = RoomData::Instance()->myRoomid;
    ASSERT_FALSE(own.empty());
  }
  // Another player's open room, as its game makes it.
  void OpenRoom(const std::string& id, const std::string& name) {
    Write("Main/Rooms/" + id, db::Value{{"roomid", id}, {"PlayerA", name}, {"picA", 2}, {"lvlA", 20},
                                        {"PlayerAReady", "false"}, {"State", 0}, {"isBotting", 0},
                                        {"tarih", dbm->todaysDate}});
  }
  // Invites the listed room of `name` (a player's, or a bot's the quiet
  // lobby added).
  void Invite(const std::string& name) {
    if (name == "Veli") {
      // Only players' rooms: the bots of the quiet lobby go.
      const db::Value rooms = Read("Main/Rooms");
      for (const auto& [key, r] : rooms.items())
        if (key != own) Write("Main/Rooms/" + key, db::Value());
      OpenRoom("r1", "Veli");
      OpenRoom("r2", "Zeki");  // two open rooms: no bots join
    }
    Run("wait 2\n");
    std::string row;
    for (int i = 0; i < 10 && row.empty(); ++i) {
      const std::string r = "RoomRow[" + std::to_string(i) + "]";
      if (Shown(r) && (name.empty() ? TextAt(r + "/username") != "Zeki" : TextAt(r + "/username") == name)) row = r;
    }
    ASSERT_FALSE(row.empty()) << "no row of " << name;
    Run("click " + row + "\nwait 0.1\n");
    ASSERT_TRUE(Shown("lobbyPanel/invitePanel"));
  }
  static constexpr const char* kTime = "lobbyPanel/invitePanel/Window/main/waitTime";
  std::string own;
};

TEST_F(InviteWaitTest, TheWaitCountsDownAndIsGivenUpAtOnce) {
  struct Case {
    const char* invited;  // "" : a bot of the quiet lobby
    const char* giveUp;
  };
  for (const Case c : {Case{"", "click WithdrawInvite\n"}, Case{"", "back\n"}, Case{"Veli", "click WithdrawInvite\n"},
                       Case{"Veli", "back\n"}}) {
    SCOPED_TRACE(std::string(c.invited) + " " + c.giveUp);
    Invite(c.invited);
    EXPECT_EQ(TextAt(kTime), "10 sn");
    Run("wait 3\n");
    const int left = std::atoi(TextAt(kTime).c_str());
    EXPECT_TRUE(left == 7 || left == 8) << TextAt(kTime) << ": the seconds run down";
    Run(c.giveUp);
    EXPECT_FALSE(Shown("lobbyPanel/invitePanel")) << "the wait is over at once";
    EXPECT_FALSE(dbm->IsInvoking("CancelInvite"));
    EXPECT_EQ(Read("Main/Rooms/" + own + "/State"), 0) << "the own room is open again";
    EXPECT_TRUE(Shown("lobbyPanel"));
    Run("wait 10\n");
    EXPECT_FALSE(Shown("lobbyPanel/invitePanel")) << "nothing of it comes later";
    EXPECT_FALSE(Shown("transPanel")) << "no duel starts";
  }
}

// The seconds and their clock stand inside the invitation's window, beside
// the control that gives the wait up and below the message, not over either.
TEST_F(InviteWaitTest, TheCountdownStandsInsideTheWindowBesideItsControl) {
  Invite("Veli");
  auto at = [&](const std::string& name) { return engine->FindIncludingInactive("lobbyPanel/invitePanel/Window/" + name); };
  engine::GameObject* window = at("");
  engine::GameObject* wait = at("main");
  ASSERT_TRUE(window && wait);
  struct Box {
    float left, right, bottom, top;
  };
  // A child of the waiting view in the window's units.
  auto box = [&](const std::string& name) {
    const engine::GameObject* g = at("main/" + name);
    const engine::Vec2 p = g->rect.anchoredPosition() + wait->rect.anchoredPosition();
    const engine::Vec2 half = g->rect.sizeDelta * 0.5f;
    return Box{p.x - half.x, p.x + half.x, p.y - half.y, p.y + half.y};
  };
  const float edge = window->rect.sizeDelta.x / 2 - 16;
  const Box clock = box("waitClock"), time = box("waitTime"), cancel = box("WithdrawInvite"), message = box("t3");
  // The seconds are written from the left of their box.
  auto* label = at("main/waitTime")->GetComponent<engine::Text>();
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text, "10 sn");
  const float timeEnd = time.left + scenes::EstimateTextWidth(label->text, label->fontSize, label->bold);
  EXPECT_LE(timeEnd, edge) << "the seconds run past the window's edge";
  EXPECT_LE(clock.right, time.left + 4);
  EXPECT_GE(clock.left, -edge);
  EXPECT_LE(clock.right, edge);
  EXPECT_GE(clock.left, cancel.right + 8) << "the clock stands on the control";
  EXPECT_GE(clock.bottom, cancel.bottom) << "the clock is level with the control";
  EXPECT_LE(clock.top, cancel.top) << "the clock is level with the control";
  EXPECT_GE(message.left, -edge);
  EXPECT_LE(message.right, edge);
}

TEST_F(InviteWaitTest, AnUnansweredInvitationEndsWithAMessage) {
  Invite("Veli");
  Run("wait 10.5\n");
  EXPECT_TRUE(Shown("lobbyPanel/invitePanel/Window/ret"));
  Run("back\n");
  EXPECT_FALSE(Shown("lobbyPanel/invitePanel"));
  EXPECT_TRUE(Shown("lobbyPanel"));
}

}  // namespace
}  // namespace hf
