#include "scenes/social_screens.hpp"

#include <string>

#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/screen.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "puzzle/word_scramble.hpp"
#include "scenes/achievements_screen.hpp"
#include "scenes/widgets.hpp"
#include "social/highscore_manager.hpp"
#include "social/news.hpp"
#include "social/profile.hpp"

namespace hf::scenes {
namespace {

// The banner never covers a game or its result: an announcement made while
// a puzzle, a duel's start or a result is on screen (where it would hide the
// result's title, or the header of the words being played) waits until the
// player has left them, and then shows for its full five seconds; the newest
// announcement made meanwhile is the one shown.
class BannerClearOfPlay : public engine::ComponentOf<BannerClearOfPlay> {
 public:
  HF_COMPONENT_NAME(BannerClearOfPlay)
  ObjRef banner;
  void Update() override {
    LoginManager* lm = LoginManager::instance;
    if (!lm || !banner) return;
    const bool play = PlayOnScreen(*lm);
    DBManager* db = DBManager::Instance();
    if (banner->activeInHierarchy() && play) {
      CancelDeferred<&LoginManager::NoticeOff>(lm);
      banner->SetActive(false);
      // Waiting, not up: a newer announcement made meanwhile takes its place.
      if (db) db->noticeOn = false;
      held_ = true;
    } else if (held_ && !play) {
      held_ = false;
      if (db) db->noticeOn = true;
      banner->SetActive(true);
      PlayAnimation(banner, "DavetKrono");
      Defer<&LoginManager::NoticeOff>(lm, 5.0);
    }
  }

 private:
  bool PlayOnScreen(const LoginManager& lm) {
    if (IsActive(lm.transPanel)) return true;
    const WordScramble* p = WordScramble::main.get();
    if (p && (IsActive(p->quizPanel) || IsActive(p->başarıPanel) || IsActive(p->failedPanel) ||
              IsActive(p->oyunSonuDuel)))
      return true;
    // The marathon's end view.
    if (!end_) end_ = engine::engine().FindIncludingInactive("marathonPanel/son");
    return end_ && end_->activeInHierarchy();
  }
  engine::Ref<engine::GameObject> end_;
  bool held_ = false;
};

std::string Idx(const std::string& field, int i) { return field + "[" + std::to_string(i) + "]"; }

// The profile screen follows the player while it is up: a new name or
// picture made in the editor over it shows as soon as it holds.
class ProfileFollower : public engine::ComponentOf<ProfileFollower> {
 public:
  HF_COMPONENT_NAME(ProfileFollower)
  void OnEnable() override { Remember(); }
  void Update() override {
    UserData* u = UserData::Instance();
    if (!u || (u->username == name_ && u->profilePic == picture_)) return;
    if (auto* pm = gameObject()->GetComponent<ProfilManager>()) pm->Fill();
    Remember();
  }

 private:
  void Remember() {
    UserData* u = UserData::Instance();
    name_ = u ? u->username : std::string();
    picture_ = u ? u->profilePic : -1;
  }
  std::string name_;
  int32_t picture_ = -1;
};

// A full-screen panel with a background picture, a back button and a
// title line; hidden.
GameObject* Screen(GameObject* stage, const std::string& name, const std::string& background) {
  GameObject* p = MakeFullPanel(stage, name, palette::Background);
  p->AddComponent<engine::Button>();  // the screen below takes no taps
  MakeScreenBackground(p, name + "Background", background);
  auto* back = MakeButton(p, name + "Back", {-680, 305}, {90, 80}, "", {}, palette::Panel);
  MakeImage(back->gameObject(), "Icon", {0, 0}, {56, 56}, "back");
  back->onClick.AddListener([p] { p->SetActive(false); });
  p->AddComponent<BackClosable>();  // the back key is its back control
  p->SetActive(false);
  return p;
}

// ---------------------------------------------------------------- leaderboards

// The three tabs: the level board, and the duel's and the marathon's, each
// with its group of side buttons.
void BuildBoardTabs(GameObject* panel, HighscoreManager* hm, bool turkish) {
  auto S = [turkish](const char* key) { return Str(key, turkish); };
  engine::Ref<HighscoreManager> h(hm);
  auto tab = [&](const std::string& name, const std::string& label, std::function<void()> onClick) {
    return MakeButton(panel, name, {0, 228}, {300, 72}, label, std::move(onClick), palette::PanelLight);
  };
  auto* level = tab("LevelB", S("social.level"), [h] {
    if (h) h->Temizle(1);
  });
  auto* duel = tab("DuelB", S("social.duel"), [h] {
    if (!h) return;
    h->Temizle(2);
    SetActive(h->yanDuelGO, true);
  });
  auto* marathon = tab("MarathonB", S("social.marathon"), [h] {
    if (!h) return;
    h->Temizle(5);
    SetActive(h->yanMarGO, true);
  });
  UniformRow({level, duel, marathon}, {0, 228}, 24);
  for (engine::Button* t : {level, duel, marathon}) MakeTab(t);
  hm->LevelB = level->gameObject();
  hm->DuelB = duel->gameObject();
  hm->MarathonB = marathon->gameObject();
}

// A tab's side buttons, under the tabs: boards `firstBoard` on, hidden.
GameObject* BuildBoardGroup(GameObject* panel, HighscoreManager* hm, const std::string& name,
                            std::vector<ObjRef>& into, const std::string& field,
                            const std::vector<std::string>& labels, int firstBoard) {
  engine::Ref<HighscoreManager> h(hm);
  GameObject* g = MakeObject(panel, name, {0, 152}, {1400, 60});
  std::vector<engine::Button*> buttons;
  for (int i = 0; i < 3; ++i) {
    const int board = firstBoard + i;
    auto* b = MakeButton(g, Idx(field, i), {0, 0}, {240, 58}, labels[i], [h, board, g] {
      if (!h) return;
      h->Temizle(board);
      g->SetActive(true);
    }, palette::Panel);
    buttons.push_back(b);
    MakeTab(b);
    into.emplace_back(b->gameObject());
  }
  UniformRow(buttons, {0, 0}, 18);
  g->SetActive(false);
  return g;
}

// Ten rows in two columns of five: rank, picture in its frame, name, value.
// The rank's box holds "10." whole, as far from the row's edge as the value
// is from the other.
void BuildBoardRows(GameObject* panel, HighscoreManager* hm) {
  for (int i = 0; i < 10; ++i) {
    const float x = i < 5 ? -368.f : 368.f;
    const float y = 68.f - 80.f * static_cast<float>(i % 5);
    GameObject* row = MakePanel(panel, Idx("row", i), {x, y}, {712, 72}, palette::Panel);
    MakeText(row, "Rank", {-306, 0}, {60, 60}, std::to_string(i + 1) + ".", 30,
             i < 3 ? palette::Accent : palette::Muted)->bold = true;
    GameObject* pic = MakeImage(row, Idx("profileIcons", i), {-236, 0}, {58, 58}, hm->bos)->gameObject();
    MakeImage(pic, "frame", {0, 0}, {68, 68}, "ring", engine::Color::White())->gameObject()->SetActive(false);
    hm->profileIcons.emplace_back(pic);
    hm->names.emplace_back(MakeText(row, Idx("names", i), {-78, 0}, {216, 60}, "", 28, palette::Text,
                                    engine::TextAnchor::MiddleLeft)->gameObject());
    hm->scores.emplace_back(MakeText(row, Idx("scores", i), {186, 0}, {300, 60}, "", 26, palette::Text,
                                     engine::TextAnchor::MiddleRight)->gameObject());
  }
}

GameObject* BuildLeaderboards(GameObject* stage, bool turkish) {
  auto S = [turkish](const char* key) { return Str(key, turkish); };
  GameObject* panel = Screen(stage, "HighscorePanel", "bg/main");
  auto* hm = panel->AddComponent<HighscoreManager>();
  hm->titleText = MakeText(panel, "titleText", {0, 305}, {1100, 64}, "", 40, palette::Accent)->gameObject();
  TextOf(hm->titleText)->bold = true;
  BuildBoardTabs(panel, hm, turkish);
  hm->yanDuelGO = BuildBoardGroup(panel, hm, "yanDuelGO", hm->yanButonDuel, "yanButonDuel",
                                  {S("social.points"), S("social.streak"), S("social.single_duel")}, 2);
  hm->yanMarGO = BuildBoardGroup(panel, hm, "yanMarGO", hm->yanButonMar, "yanButonMar",
                                 {S("social.all_time"), S("social.today"), S("social.yesterday")}, 5);
  BuildBoardRows(panel, hm);
  return panel;
}

// ---------------------------------------------------------------- profile

GameObject* BuildProfile(GameObject* stage, LoginManager* lm, bool turkish) {
  auto S = [turkish](const char* key) { return Str(key, turkish); };
  GameObject* panel = Screen(stage, "ProfilePanel", "bg/profile");
  // The values are filled as the screen is shown (the component's OnEnable).
  panel->SetActive(false);
  auto* pm = panel->AddComponent<ProfilManager>();
  panel->AddComponent<ProfileFollower>();
  MakeText(panel, "ProfileTitle", {0, 305}, {900, 64}, S("social.your_profile"), 46, palette::Accent)->bold = true;

  GameObject* card = MakePanel(panel, "ProfileCard", {-420, 0}, {480, 510}, palette::Panel);
  pm->icon = MakeImage(card, "icon", {0, 145}, {180, 180}, "avatar/15")->gameObject();
  MakeImage(pm->icon.get(), "frame", {0, 0}, {200, 200}, "ring", engine::Color::White());
  pm->oyuncuAdi = MakeText(card, "oyuncuAdi", {0, 10}, {440, 60}, "", 40, palette::Text)->gameObject();
  TextOf(pm->oyuncuAdi)->bold = true;
  pm->LevelText = MakeText(card, "LevelText", {0, -50}, {440, 48}, "", 32, palette::Muted)->gameObject();
  pm->seviyeText = MakeText(card, "seviyeText", {0, -104}, {440, 52}, "", 34, palette::Accent)->gameObject();
  if (lm) {
    engine::Ref<LoginManager> l(lm);
    auto* edit = MakeButton(card, "ProfileEdit", {0, -185}, {300, 72}, S("social.edit_profile"), [l] {
      if (l) SetActive(l->firstLog, true);
    });
    (void)edit;
  }

  // The numbers: four cards in a two-by-two grid.
  struct Stat {
    const char* name;
    std::string label;
    ObjRef* field;
  };
  std::vector<Stat> stats{{"duelP", S("social.duel_points"), &pm->duelP},
                          {"duelR", S("social.best_duel_score"), &pm->duelR},
                          {"maraton", S("social.best_marathon"), &pm->maraton},
                          {"gunluk", S("social.best_today"), &pm->gunluk}};
  std::vector<GameObject*> cells;
  for (const Stat& s : stats) {
    GameObject* cell = MakePanel(panel, std::string(s.name) + "Card", {0, 0}, {380, 150}, palette::PanelLight);
    MakeText(cell, "Label", {0, 38}, {350, 44}, s.label, 28, palette::Muted);
    *s.field = MakeText(cell, s.name, {0, -22}, {350, 64}, "", 44, palette::Text)->gameObject();
    TextOf(*s.field)->bold = true;
    cells.push_back(cell);
  }
  LayoutGrid(cells, {250, 95}, 2, {380, 150}, {24, 24});

  // The heart row, with its caption.
  MakeText(panel, "ProfileHeartsLabel", {250, -118}, {784, 44}, S("social.your_hearts"), 28, palette::Muted);
  GameObject* hearts = MakePanel(panel, "ProfileHearts", {250, -200}, {784, 110}, palette::Panel);
  std::vector<GameObject*> icons;
  for (int i = 0; i < 10; ++i) {
    GameObject* heart = MakeImage(hearts, Idx("haks", i), {0, 0}, {62, 62}, "heart")->gameObject();
    pm->haks.emplace_back(heart);
    icons.push_back(heart);
  }
  LayoutRow(icons, {0, 0}, 12);

  // The achievements view, over the profile.
  engine::Ref<GameObject> achievements(BuildAchievements(stage, turkish));
  MakeButton(panel, "AchievementsButton", {560, 305}, {300, 72}, S("achievements.open"), [achievements] {
    if (achievements) achievements->SetActive(true);
  }, palette::PanelLight);
  return panel;
}

// ---------------------------------------------------------------- news

// The news screen and the components its views are filled by.
struct News {
  GameObject* panel = nullptr;
  NoticeEvents* ne = nullptr;
  EventHandler* eh = nullptr;
  UstBilgiManager* ub = nullptr;
  engine::Button* noticesTab = nullptr;
};

// The screen, its title line and its three tabs.
News BuildNewsTabs(GameObject* stage, bool turkish) {
  auto S = [turkish](const char* key) { return Str(key, turkish); };
  News news;
  GameObject* panel = news.panel = Screen(stage, "NewsPanel", "bg/main");
  auto* ne = news.ne = panel->AddComponent<NoticeEvents>();
  news.eh = panel->AddComponent<EventHandler>();
  engine::Ref<NoticeEvents> n(ne);
  ne->infoText = MakeText(panel, "infoText", {0, 305}, {1100, 64}, "", 42, palette::Accent)->gameObject();
  TextOf(ne->infoText)->bold = true;
  auto* duels = MakeButton(panel, "duelButton", {0, 228}, {300, 72}, S("social.recent_events"), [n] {
    if (n) n->DuelsPanel();
  }, palette::PanelLight);
  auto* records = MakeButton(panel, "recordButton", {0, 228}, {300, 72}, S("social.records"), [n] {
    if (n) n->RecordsPanel();
  }, palette::PanelLight);
  auto* ub = news.ub = panel->AddComponent<UstBilgiManager>();
  engine::Ref<UstBilgiManager> u(ub);
  auto* notes = news.noticesTab = MakeButton(panel, "noticesButton", {0, 228}, {300, 72}, S("news.announcements"), [u] {
    if (u) u->Show();
  }, palette::PanelLight);
  UniformRow({duels, records, notes}, {0, 228}, 24);
  MakeTab(duels);
  MakeTab(records);
  MakeTab(notes);
  ne->duelButton = duels->gameObject();
  ne->recordButton = records->gameObject();
  return news;
}

// The duels view: a table of four columns and five rows.
void BuildNewsDuelsView(const News& news, bool turkish) {
  auto S = [turkish](const char* key) { return Str(key, turkish); };
  EventHandler* eh = news.eh;
  GameObject* dp = MakeObject(news.panel, "duelPanel", {0, -70}, {1440, 480});
  news.ne->duelPanel = dp;
  struct Column {
    const char* field;
    std::string header;
    float x, w;
    std::vector<ObjRef>* into;
  };
  std::vector<Column> columns{{"days", S("social.day"), -600, 220, &eh->days},
                              {"leads", S("social.marathon_best"), -330, 300, &eh->leads},
                              {"duels", S("social.latest_duels"), 75, 490, &eh->duels},
                              {"titles", S("social.new_titles"), 505, 350, &eh->titles}};
  for (int i = 0; i < 5; ++i)
    MakePanel(dp, Idx("newsRow", i), {0, 150.f - 78.f * static_cast<float>(i)}, {1440, 70},
              i % 2 ? palette::Panel : palette::PanelLight);
  for (const Column& c : columns) {
    MakeText(dp, std::string(c.field) + "Header", {c.x, 215}, {c.w, 44}, c.header, 26, palette::Muted)->bold = true;
    for (int i = 0; i < 5; ++i)
      c.into->emplace_back(MakeText(dp, Idx(c.field, i), {c.x, 150.f - 78.f * static_cast<float>(i)}, {c.w - 16, 60},
                                    "", 26, palette::Text)->gameObject());
  }
}

// The records view: the best of each board.
void BuildNewsRecordsView(const News& news) {
  NoticeEvents* ne = news.ne;
  GameObject* rp = MakeObject(news.panel, "recordPanel", {0, -70}, {1440, 480});
  ne->recordPanel = rp;
  for (int i = 0; i < 5; ++i) {
    const float y = 150.f - 78.f * static_cast<float>(i);
    GameObject* row = MakePanel(rp, Idx("recordRow", i), {0, y}, {1120, 70}, i % 2 ? palette::Panel : palette::PanelLight);
    ne->images.emplace_back(MakeImage(row, Idx("images", i), {-515, 0}, {56, 56}, "avatar/15")->gameObject());
    engine::Text* label = MakeText(row, Idx("texts", i), {-240, 0}, {440, 60}, "", 26, palette::Muted,
                                   engine::TextAnchor::MiddleLeft);
    label->wrap = false;  // one line, shrunk to fit
    ne->texts.emplace_back(label->gameObject());
    ne->records.emplace_back(MakeText(row, Idx("records", i), {280, 0}, {540, 60}, "", 28, palette::Text,
                                      engine::TextAnchor::MiddleLeft)->gameObject());
  }
  rp->SetActive(false);
}

// The announcements view: this run's banner lines, newest first.
void BuildNewsAnnouncementsView(const News& news) {
  UstBilgiManager* ub = news.ub;
  GameObject* up = MakeObject(news.panel, "ustBilgiPanel", {0, -70}, {1440, 480});
  ub->view = up;
  ub->tab = news.noticesTab->gameObject();
  ub->notices = news.ne;
  ub->tgiris = MakeText(up, "tgiris", {0, 215}, {1100, 44}, "", 26, palette::Muted)->gameObject();
  TextOf(ub->tgiris)->bold = true;
  ObjRef* lines[] = {&ub->t1, &ub->t2, &ub->t3, &ub->t4, &ub->t5, &ub->t6};
  for (int i = 0; i < 6; ++i) {
    const float y = 150.f - 66.f * static_cast<float>(i);
    GameObject* row = MakePanel(up, Idx("ustBilgiRow", i), {0, y}, {1120, 58}, i % 2 ? palette::Panel : palette::PanelLight);
    *lines[i] = MakeText(row, "t" + std::to_string(i + 1), {0, 0}, {1080, 50}, "", 26, palette::Text)->gameObject();
  }
  ub->tson = MakeText(up, "tson", {0, 150}, {1080, 50}, "", 26, palette::Muted)->gameObject();
  up->SetActive(false);
}

GameObject* BuildNews(GameObject* stage, bool turkish) {
  const News news = BuildNewsTabs(stage, turkish);
  BuildNewsDuelsView(news, turkish);
  BuildNewsRecordsView(news);
  BuildNewsAnnouncementsView(news);
  return news.panel;
}

// A button on the main menu's bottom row.
engine::Button* MenuEntry(GameObject* menu, const std::string& name, const std::string& label, const std::string& icon,
                          std::function<void()> onClick) {
  auto* b = MakeButton(menu, name, {0, -290}, {340, 84}, label, std::move(onClick), palette::Panel);
  if (auto* text = b->gameObject()->Find("Text")) {
    // Room for the icon on the left of the label.
    text->rect.setAnchoredPosition({32, 0});
    text->rect.sizeDelta.x -= 92;
  }
  MakeImage(b->gameObject(), "Icon", {-b->gameObject()->rect.sizeDelta.x / 2 + 38, 0}, {46, 46}, icon);
  return b;
}

}  // namespace

void BuildSocialScreens(GameObject* stage, LoginManager* lm, bool turkish) {
  if (!stage) return;
  auto S = [turkish](const char* key) { return Str(key, turkish); };
  GameObject* boards = BuildLeaderboards(stage, turkish);
  GameObject* news = BuildNews(stage, turkish);
  GameObject* profile = BuildProfile(stage, lm, turkish);
  stage->AddComponent<RecordWatcher>();

  GameObject* menu = stage->Find("MainMenu");
  if (!menu) return;
  engine::Ref<HighscoreManager> h(boards->GetComponent<HighscoreManager>());
  engine::Ref<NoticeEvents> n(news->GetComponent<NoticeEvents>());
  engine::Ref<EventHandler> rows(news->GetComponent<EventHandler>());
  auto* lb = MenuEntry(menu, "LeaderboardButton", S("social.leaderboards"), "trophy", [boards, h] {
    boards->SetActive(true);
    if (h) h->Temizle(1);
  });
  auto* nb = MenuEntry(menu, "NewsButton", S("social.news"), "star", [news, n, rows] {
    news->SetActive(true);
    if (rows) rows->StartingInfos();
    if (n) n->MainStart();
  });
  auto* pb = MenuEntry(menu, "ProfileButton", S("social.profile"), "avatar/15", [profile] { profile->SetActive(true); });
  UniformRow({lb, nb, pb}, {0, -290}, 28);
}

void BuildLoginBanner(GameObject* stage, LoginManager* lm, bool turkish) {
  (void)turkish;
  if (!stage) return;
  // Across the top of the screen, over the player strip and the hearts.
  GameObject* banner = MakePanel(stage, "üstBilgiGO", {0, 282}, {1460, 144}, palette::PanelLight);
  auto* holder = banner->AddComponent<LoginNoticeHolder>();
  holder->üstBilgiImage = MakeImage(banner, "üstBilgiImage", {-640, 0}, {104, 104}, "star")->gameObject();
  holder->üstBilgi1 = MakeText(banner, "üstBilgi1", {-480, 0}, {180, 120}, "", 32, palette::Accent)->gameObject();
  TextOf(holder->üstBilgi1)->bold = true;
  holder->üstBilgi2 = MakeText(banner, "üstBilgi2", {120, 30}, {900, 54}, "", 32, palette::Text)->gameObject();
  holder->üstBilgi3 = MakeText(banner, "üstBilgi3", {120, -30}, {900, 54}, "", 32, palette::Good)->gameObject();
  banner->SetActive(false);
  if (lm) lm->üstBilgiGO = banner;
  stage->AddComponent<BannerClearOfPlay>()->banner = banner;
  // It passes taps through: a control under it stays usable while it shows.
  for (engine::Image* img : banner->GetComponentsInChildren<engine::Image>(true)) img->raycastTarget = false;
}

}  // namespace hf::scenes
