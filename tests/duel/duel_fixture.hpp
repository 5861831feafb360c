#pragma once
// The room fixture with the duel's end on top: the result screen with the
// texts and controls its tests look at, the puzzle controller whose time
// bonus it shows, and the notices of a duel left.
#include "core/spawn_manager_config.hpp"
#include "duel/oyun_sonu_duel.hpp"
#include "puzzle/word_scramble.hpp"
#include "room_fixture.hpp"

namespace hf::testing {

class DuelFixture : public RoomFixture {
 protected:
  void SetUp() override {
    RoomFixture::SetUp();
    auto& e = *engine;
    puzzle = e.CreateObject("WordScramble")->AddComponent<WordScramble>();
    puzzle->quizPanel = e.CreateObject("QuizPanel");
    engine::GameObject* panel = e.CreateObject("oyunSonuDuel");
    panel->SetActive(false);
    screen = panel->AddComponent<OyunSonuDuel>();
    puzzle->oyunSonuDuel = panel;
    auto text = [&](const std::string& name) {
      engine::GameObject* g = e.CreateObject(name, panel);
      g->AddComponent<engine::Text>();
      return ObjRef(g);
    };
    auto object = [&](const std::string& name) { return ObjRef(e.CreateObject(name, panel)); };
    auto picture = [&](const std::string& name) {
      engine::GameObject* g = e.CreateObject(name, panel);
      g->AddComponent<engine::Image>();
      return ObjRef(g);
    };
    for (ObjRef* t : {&screen->noticeText, &screen->yarisPuanMe, &screen->yarisPuanOp, &screen->dogruPuaniText,
                      &screen->surePuaniText, &screen->levelPuaniText, &screen->oPdogruPuaniText,
                      &screen->oPsurePuaniText, &screen->oPlevelPuaniText, &screen->userMe, &screen->userOp,
                      &screen->kelimeler})
      *t = text("t" + std::to_string(reinterpret_cast<uintptr_t>(t)));
    for (int i = 0; i < 5; ++i) {
      screen->soruPuanMe[i] = text("soruPuanMe[" + std::to_string(i) + "]");
      screen->soruPuanOp[i] = text("soruPuanOp[" + std::to_string(i) + "]");
      screen->dogruImagesMe[i] = picture("dogruImagesMe[" + std::to_string(i) + "]");
      screen->dogruImagesOp[i] = picture("dogruImagesOp[" + std::to_string(i) + "]");
    }
    screen->backButons = object("backButons");
    screen->hakButon = object("hakButon");
    screen->opPanel = object("opPanel");
    screen->zamanGO = object("zamanGO");
    screen->opZGO = object("opZGO");
    screen->win = object("win")->AddComponent<engine::AudioSource>();
    screen->lost = object("lost")->AddComponent<engine::AudioSource>();
    screen->transaction = lm->transPanel;
    screen->qm = puzzle;
    lm->duelWinPanel = e.CreateObject("duelWinPanel");
    lm->duelWinPanel->SetActive(false);
    lm->duelLostPanel = e.CreateObject("duelLostPanel");
    lm->duelLostPanel->SetActive(false);
    lm->languageIndex = 0;
  }

  // What the duel start books: the entry (a provisional loss).
  void PayEntry() {
    user->yedekDuelSeri = user->duelSeri;
    user->duelSeri = 0;
    user->duelPoints -= 1;
    user->duelSayisi += 1;
  }

  // The board list as the puzzle's end leaves it, with the opponent's half
  // when given.
  void SetBoard(std::vector<int32_t> own, std::vector<int32_t> other = {}, int32_t opSure = 0) {
    std::lock_guard lock(dbm->listsLock);
    dbm->quizInfos = own;
    dbm->quizInfos.insert(dbm->quizInfos.end(), other.begin(), other.end());
    dbm->opSure = opSure;
  }

  int32_t Int(const db::Value& v) { return v.is_number() ? v.get<int32_t>() : -999; }

  WordScramble* puzzle = nullptr;
  OyunSonuDuel* screen = nullptr;
};

}  // namespace hf::testing
