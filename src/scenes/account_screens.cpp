#include "scenes/account_screens.hpp"

#include <type_traits>
#include <string>
#include <vector>

#include "account/first_login.hpp"
#include "core/login_manager.hpp"
#include "core/screen.hpp"
#include "core/spawn_manager_config.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "scenes/widgets.hpp"

namespace hf::scenes {
namespace {


// Names an object after the array element it stands for: Idx("kareler", 3) gives "kareler[3]".
std::string Idx(const std::string& field, int i) { return field + "[" + std::to_string(i) + "]"; }

// A page over the profile form (the deletion question, the log-in form, a
// warning): its own dimmed backdrop over the whole screen takes every tap
// behind it, and the page's card stands at `pos`. The backdrop (named
// `name`) is what is shown and hidden; the card is returned in `card`.
GameObject* FormPage(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, GameObject** card) {
  ModalLook look;
  look.window = palette::PanelLight;
  Modal m = MakeModal(parent, name, size, look);
  m.window->rect.setAnchoredPosition(pos);
  *card = m.window;
  return m.root;
}

// Returns the panel that carries the InputField, so LoginManager's u1, p1, u2 and p2 refer to
// objects and the typed text is reached through their component.
GameObject* Input(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& placeholder,
                  engine::ContentType type) {
  GameObject* g = MakePanel(parent, name, pos, size, palette::Text, "panel");
  auto* f = g->AddComponent<engine::InputField>();
  f->placeholder = placeholder;
  f->contentType = type;
  return g;
}

// The flag picker's choice holds only once it is confirmed: a flag tapped
// shows on the question, and "Vazgeç", the back key or the picker's close
// put the picture back as it was when the picker opened.
class FlagChoice : public engine::ComponentOf<FlagChoice> {
 public:
  HF_COMPONENT_NAME(FlagChoice)
  void OnEnable() override {
    UserData* u = UserData::Instance();
    before_ = u ? u->profilePic : 0;
    confirmed_ = false;
  }
  void OnDisable() override {
    if (!confirmed_) Undo();
  }
  void Confirm() { confirmed_ = true; }
  void Undo() {
    if (UserData* u = UserData::Instance(); u && !confirmed_) u->profilePic = before_;
  }

 private:
  int32_t before_ = 0;
  bool confirmed_ = false;
};

// A rename is confirmed where it was made: when the player's name changes
// while the profile editor is up, a line says the new name for a few seconds.
class NameChangeNotice : public engine::ComponentOf<NameChangeNotice> {
 public:
  HF_COMPONENT_NAME(NameChangeNotice)
  static constexpr double kSeconds = 4;
  ObjRef notice, text;
  bool turkish = true;
  void OnEnable() override {
    UserData* u = UserData::Instance();
    seen_ = u ? u->username : std::string();
    SetActive(notice, false);
  }
  void Update() override {
    UserData* u = UserData::Instance();
    if (!u) return;
    const double now = engine::engine().time().time;
    if (u->username != seen_) {
      seen_ = u->username;
      if (!seen_.empty()) {
        SetText(text, Str("account.name_changed", turkish) + " <color=yellow>" + seen_ + "</color>");
        SetActive(notice, true);
        shownAt_ = now;
      }
    }
    if (notice && notice->activeSelf() && now - shownAt_ >= kSeconds) SetActive(notice, false);
  }

 private:
  std::string seen_;
  double shownAt_ = 0;
};

// A rename made elsewhere while the game was closed is told at start: the
// same line, over the main screen, once for the few seconds.
class RenamedNotice : public engine::ComponentOf<RenamedNotice> {
 public:
  HF_COMPONENT_NAME(RenamedNotice)
  ObjRef notice, text;
  engine::Ref<LoginManager> lm;
  bool turkish = true;
  void Update() override {
    const double now = engine::engine().time().time;
    if (lm && !lm->renamedTo.empty()) {
      SetText(text, Str("account.name_changed", turkish) + " <color=yellow>" + lm->renamedTo + "</color>");
      lm->renamedTo.clear();
      if (notice) notice->SetAsLastSibling();
      SetActive(notice, true);
      shownAt_ = now;
    }
    if (notice && notice->activeSelf() && now - shownAt_ >= NameChangeNotice::kSeconds) SetActive(notice, false);
  }

 private:
  double shownAt_ = 0;
};

// What every panel's builder of the account screens works with.
struct AccountBuild {
  GameObject* canvas = nullptr;
  LoginManager* lm = nullptr;
  engine::Ref<LoginManager> ctl;
  bool turkish = true;
  // The picker's and the notices' popups: a card on a black shade that takes
  // the taps meant for the screen below, hidden until shown.
  ModalLook popup = CardPopup(Color{0, 0, 0, 0.6f}, palette::Panel, true);
  std::string S(const char* key) const { return Str(key, turkish); }
};

// A rename made elsewhere while the game was closed, told over whatever
// screen is up.
void BuildRenamedNotice(const AccountBuild& ctx) {
  // In the title's line between the corner controls (clear of every control
  // at every size), never in the way of a tap.
  GameObject* notice = MakePanel(ctx.canvas, "RenamedNotice", {0, 185}, {700, 56}, palette::Good);
  notice->GetComponent<engine::Image>()->raycastTarget = false;
  auto* t = MakeText(notice, "Text", {0, 0}, {660, 50}, "", 28, palette::Text);
  auto* watch = MakeObject(ctx.canvas, "RenamedWatch", {0, 0}, {0, 0})->AddComponent<RenamedNotice>();
  watch->turkish = ctx.turkish;
  watch->lm = ctx.ctl;
  watch->notice = notice;
  watch->text = t->gameObject();
  notice->SetActive(false);
}

// The profile editor ("firstLog") and the handler its parts report to.
struct Profile {
  GameObject* first = nullptr;
  firstLogHandler* h = nullptr;
  engine::Ref<firstLogHandler> hr;
};

// The editor's frame: its background, title and way back, and the line that
// confirms a rename.
Profile BuildProfileFrame(const AccountBuild& ctx) {
  LoginManager* lm = ctx.lm;
  GameObject* first = MakeFullPanel(ctx.canvas, "firstLog", palette::Background);
  first->AddComponent<engine::Button>();
  MakeScreenBackground(first, "firstLogBackground", "bg/profile");
  lm->firstLog = first;
  auto* h = first->AddComponent<firstLogHandler>();
  engine::Ref<firstLogHandler> hr(h);
  MakeText(first, "firstLogTitle", {0, 310}, {900, 70}, ctx.S("account.your_profile"), 52, palette::Accent)
      ->bold = true;
  auto* back = MakeButton(first, "firstLogBack", {-680, 305}, {90, 80}, "", {}, palette::Panel);
  MakeImage(back->gameObject(), "Icon", {0, 0}, {56, 56}, "back");
  auto leave = [hr, first] {
    if (hr) hr->Back();
    first->SetActive(false);
  };
  back->onClick.AddListener(leave);
  first->AddComponent<BackClosable>()->onBack = leave;
  {
    GameObject* notice = MakePanel(first, "NameChanged", {0, -318}, {760, 64}, palette::Good);
    auto* watch = first->AddComponent<NameChangeNotice>();
    watch->turkish = ctx.turkish;
    watch->notice = notice;
    watch->text = MakeText(notice, "Text", {0, 0}, {720, 56}, "", 30, palette::Text)->gameObject();
    notice->SetActive(false);
  }
  return {first, h, hr};
}

// The controls of the profile card that open the flag picker.
struct ProfileCard {
  engine::Button* flagOpen = nullptr;
  IconDurum* durum = nullptr;
};

// Left: the picture, the name, the hearts and the flag picker.
ProfileCard BuildProfileCard(const AccountBuild& ctx, const Profile& p) {
  GameObject* first = p.first;
  firstLogHandler* h = p.h;
  GameObject* left = MakePanel(first, "ProfileCard", {-500, -20}, {380, 560}, palette::Panel);
  h->profile = MakeImage(left, "profile", {0, 150}, {200, 200}, "avatar/15")->gameObject();
  h->username = MakeText(left, "username", {0, 10}, {340, 60}, "", 40, palette::Text)->gameObject();
  auto* hak1 = MakeButton(left, "hak1", {0, -80}, {300, 80}, ctx.S("account.get_hearts"), {}, palette::Bad);
  hak1->onClick.AddListener([hr = p.hr] {
    if (hr) hr->OpenHearts();
  });
  h->hak1 = hak1->gameObject();
  auto* flagOpen = MakeButton(left, "FlagButton", {0, -180}, {300, 80}, ctx.S("account.pick_a_flag"), {},
                              palette::PanelLight);
  // The icon indicator: wired while hidden, so that its first showing sees its parts.
  GameObject* icon = MakeObject(left, "IconDurum", {0, 0}, {380, 560});
  icon->SetActive(false);
  auto* durum = icon->AddComponent<IconDurum>();
  durum->proPic = MakeImage(icon, "proPic", {120, 230}, {60, 60}, "star")->gameObject();
  durum->changeButon = MakeButton(icon, "changeButon", {0, -255}, {300, 44}, ctx.S("account.change_picture"), {},
                                  palette::Panel)->gameObject();
  icon->SetActive(true);
  return {flagOpen, durum};
}

// Middle: sixteen pictures, each with its selection frame.
void BuildPicturePicker(const AccountBuild& ctx, const Profile& p) {
  const SpawnManagerConfig& so = SpawnManagerConfig::Default();
  GameObject* first = p.first;
  firstLogHandler* h = p.h;
  const engine::Ref<firstLogHandler>& hr = p.hr;
  GameObject* picker = MakePanel(first, "Picker", {-20, -20}, {520, 560}, palette::Panel);
  MakeText(picker, "PickerTitle", {0, 245}, {480, 50}, ctx.S("account.pick_a_picture"), 32, palette::Muted);
  constexpr Vec2 kCell{108, 108};
  std::vector<GameObject*> cells;
  for (int i = 0; i < 16; ++i) {
    auto* b = MakeButton(picker, Idx("ResimSec", i), {0, 0}, kCell, "", {}, palette::PanelLight);
    cells.push_back(b->gameObject());
    // The frame lies under the face: its border shows round the picture.
    GameObject* frame = MakeImage(b->gameObject(), Idx("kareler", i), {0, 0}, {116, 116}, "frame", palette::Accent)
                            ->gameObject();
    frame->GetComponent<engine::Image>()->raycastTarget = false;
    frame->SetActive(false);
    h->kareler.emplace_back(frame);
    MakeImage(b->gameObject(), "Face", {0, 0}, {92, 92}, so.Avatar(i));
    auto* li = b->gameObject()->AddComponent<LoginIcon>();
    li->iconIndex = i;
    engine::Ref<LoginIcon> lr(li);
    b->onClick.AddListener([hr, lr, i] {
      if (hr) hr->ResimSec(i);
      if (lr) lr->Click();
    });
  }
  // Four by four, 120 apart, under the picker's title.
  LayoutGrid(cells, {0, -30}, 4, kCell, {12, 12});
}

// The profile form and its header, which every page over it hands back to.
struct ProfileForm {
  GameObject* form = nullptr;
  GameObject* header = nullptr;
};

// Right: the profile form (the page every warning returns to).
ProfileForm BuildProfileForm(const AccountBuild& ctx, const Profile& p) {
  LoginManager* lm = ctx.lm;
  const engine::Ref<LoginManager>& ctl = ctx.ctl;
  GameObject* first = p.first;
  const engine::Ref<firstLogHandler>& hr = p.hr;
  GameObject* form = MakePanel(first, "panels[0]", {490, -20}, {460, 560}, palette::Panel);
  GameObject* header = MakeText(form, "headers[0]", {0, 235}, {420, 60}, ctx.S("account.your_account"), 36,
                                palette::Text)->gameObject();
  lm->u1 = Input(form, "u1", {0, 150}, {400, 70}, ctx.S("account.user_name"), engine::ContentType::Standard);
  lm->p1 = Input(form, "p1", {0, 65}, {400, 70}, ctx.S("account.password"), engine::ContentType::Password);
  auto op = [ctl](void (LoginManager::*fn)()) {
    return [ctl, fn] {
      if (ctl) (ctl.get()->*fn)();
    };
  };
  auto* change = MakeButton(form, "ChangeNameButton", {0, -20}, {400, 62},
                            ctx.S("account.save_name_and_password"), op(&LoginManager::ChangeName));
  if (auto* label = change->gameObject()->GetComponentInChildren<engine::Text>()) label->wrap = false;
  MakeButton(form, "UsernameGuncelleButton", {0, -92}, {400, 62}, ctx.S("account.change_the_name_only"),
             op(&LoginManager::UsernameGuncelle), palette::PanelLight);
  MakeButton(form, "SigninButton", {0, -164}, {400, 62}, ctx.S("account.new_account"), op(&LoginManager::Signin),
             palette::PanelLight);
  auto* loginPage = MakeButton(form, "LoginPageButton", {0, -236}, {196, 56}, ctx.S("account.log_in"), {},
                               palette::Good);
  loginPage->onClick.AddListener([hr] {
    if (hr) hr->UyariAc(1);
  });
  auto* deletePage = MakeButton(form, "DeletePageButton", {0, -236}, {196, 56}, ctx.S("account.delete_account"),
                                {}, palette::Bad);
  deletePage->onClick.AddListener([hr] {
    if (hr) hr->UyariAc(0);
  });
  UniformRow({loginPage, deletePage}, {0, -236}, 8);
  return {form, header};
}

// Pages over the form: 0 the deletion question, 1 the log-in form, 2 the
// warning every index from 2 up shares.
void BuildFormPages(const AccountBuild& ctx, const Profile& p, const ProfileForm& f) {
  LoginManager* lm = ctx.lm;
  GameObject* first = p.first;
  firstLogHandler* h = p.h;
  const engine::Ref<firstLogHandler>& hr = p.hr;
  GameObject* form = f.form;
  GameObject* header = f.header;
  GameObject* del = nullptr;
  GameObject* delRoot = FormPage(first, "uyariGOs[0]", {490, -20}, {480, 580}, &del);
  MakeText(del, "Text", {0, 90}, {440, 160},
           ctx.S("account.your_account_and_all"),
           32, palette::Text);
  auto* delYes = MakeButton(del, "DeleteConfirm", {0, -60}, {360, 76}, ctx.S("account.yes_delete"), {}, palette::Bad);
  delYes->onClick.AddListener([hr] {
    if (hr) hr->ConfirmDelete();
  });
  auto* delNo = MakeButton(del, "DeleteCancel", {0, -150}, {360, 70}, ctx.S("account.cancel"), {}, palette::Panel);
  delNo->onClick.AddListener([hr] {
    if (hr) hr->UyariKapa();
  });

  GameObject* login = nullptr;
  GameObject* loginRoot = FormPage(first, "uyariGOs[1]", {490, -20}, {480, 580}, &login);
  MakeText(login, "Header", {0, 180}, {440, 60}, ctx.S("account.log_in_to_your"), 34, palette::Text);
  lm->u2 = Input(login, "u2", {0, 95}, {400, 70}, ctx.S("account.user_name"), engine::ContentType::Standard);
  lm->p2 = Input(login, "p2", {0, 10}, {400, 70}, ctx.S("account.password"), engine::ContentType::Password);
  auto* doLogin =
      MakeButton(login, "LoginButton", {0, -85}, {400, 76}, ctx.S("account.log_in_button"), {}, palette::Good);
  doLogin->onClick.AddListener([hr] {
    if (hr) hr->LogIn();
  });
  auto* loginNo = MakeButton(login, "LoginCancel", {0, -175}, {400, 66}, ctx.S("account.cancel"), {}, palette::Panel);
  loginNo->onClick.AddListener([hr] {
    if (hr) hr->UyariKapa();
  });

  GameObject* warn = nullptr;
  GameObject* warnRoot = FormPage(first, "uyariGOs[2]", {490, -20}, {480, 580}, &warn);
  MakeImage(warn, "Icon", {0, 120}, {80, 80}, "close", palette::Bad);
  h->uyariText = MakeText(warn, "uyariText", {0, 10}, {440, 130}, "", 30, palette::Text)->gameObject();
  auto* ok = MakeButton(warn, "UyariOk", {0, -120}, {300, 76}, ctx.S("account.ok"));
  ok->onClick.AddListener([hr] {
    if (hr) hr->UyariKapa();
  });
  for (int i = 0; i < 7; ++i) {
    h->uyariGOs.emplace_back(i == 0 ? delRoot : i == 1 ? loginRoot : warnRoot);
    h->panels.emplace_back(form);
    h->headers.emplace_back(header);
  }
  for (GameObject* page : {delRoot, loginRoot, warnRoot}) {
    // The back key returns to the form, as the pages' own controls do.
    page->GetComponent<BackClosable>()->onBack = [hr] {
      if (hr) hr->UyariKapa();
    };
    page->SetActive(false);
  }
}

// The flag picker: six tabs of regions over nine pages of flags, and the
// question that confirms a flag. What its parts' builders share:
struct FlagPicker {
  GameObject* root = nullptr;  // shown and hidden
  GameObject* card = nullptr;
  FlagSelectPanel* fp = nullptr;
  GameObject* select = nullptr;  // the confirmation page
};
constexpr int kFlagTabs = 6, kFlagPages = 9, kFlagsPerPage = 6;

// The regions' tabs, each as wide as its label needs, the row centred on the card.
void BuildFlagTabs(const AccountBuild& ctx, const FlagPicker& f) {
  const char* tabs[] = {"account.flags.turkic",         "account.flags.english", "account.flags.western_europe",
                        "account.flags.eastern_europe", "account.flags.asia",    "account.flags.americas_africa"};
  static_assert(std::extent_v<decltype(tabs)> == kFlagTabs);
  engine::Ref<FlagSelectPanel> fr(f.fp);
  std::vector<GameObject*> tabRow;
  for (int i = 0; i < kFlagTabs; ++i) {
    auto* b = MakeButton(f.card, Idx("contButtons", i), {0, 195}, {150, 50}, ctx.S(tabs[i]), {},
                         palette::PanelLight);
    b->onClick.AddListener([fr, i] {
      if (fr) fr->Click(i);
    });
    f.fp->contButtons.emplace_back(b->gameObject());
    tabRow.push_back(b->gameObject());
  }
  LayoutRow(tabRow, {0, 195}, 6);
}

// The pages of flags, a row each; the first shown.
void BuildFlagPages(const FlagPicker& f) {
  const SpawnManagerConfig& so = SpawnManagerConfig::Default();
  for (int page = 0; page < kFlagPages; ++page) {
    GameObject* p = MakeObject(f.card, Idx("contPanels", page), {0, -10}, {1200, 320});
    std::vector<GameObject*> row;
    for (int k = 0; k < kFlagsPerPage; ++k) {
      const int index = SpawnManagerConfig::kFaceCount + page * kFlagsPerPage + k;
      // The button's own picture is its flag.
      auto* b = MakeButton(p, Idx("Flag", index), {0, 0}, {150, 100}, "", {}, Color::White(), so.Avatar(index));
      row.push_back(b->gameObject());
      auto* fs = b->gameObject()->AddComponent<FlagSelect>();
      fs->flagIndex = index;
      fs->selectPanel = f.select;
      engine::Ref<FlagSelect> sr(fs);
      b->onClick.AddListener([sr] {
        if (sr) sr->Click();
      });
    }
    LayoutRow(row, {0, 0}, 30);
    p->SetActive(page == 0);
    f.fp->contPanels.emplace_back(p);
  }
  f.fp->contButtons[0]->GetComponent<engine::Button>()->interactable = false;
}

// The pages past the tabs' own, by number, in a row under the flags; and
// the picker's close.
void BuildFlagPageButtons(const AccountBuild& ctx, const FlagPicker& f) {
  engine::Ref<FlagSelectPanel> fr(f.fp);
  std::vector<GameObject*> pageRow;
  for (int page = kFlagTabs; page < kFlagPages; ++page) {
    auto* b = MakeButton(f.card, Idx("FlagPage", page), {0, -215}, {120, 56}, std::to_string(page + 1), {},
                         palette::PanelLight);
    b->onClick.AddListener([fr, page] {
      if (fr) fr->Click(page);
    });
    pageRow.push_back(b->gameObject());
  }
  LayoutRow(pageRow, {0, -215}, 10);
  GameObject* flags = f.root;
  auto* fclose =
      MakeButton(f.card, "FlagClose", {480, -270}, {220, 62}, ctx.S("account.close"), {}, palette::PanelLight);
  fclose->onClick.AddListener([flags] { flags->SetActive(false); });
}

// The confirmation page, on top of the pages, and the blocker a page
// change raises.
void BuildFlagQuestion(const AccountBuild& ctx, const FlagPicker& f) {
  GameObject* flags = f.root;
  GameObject* select = f.select;
  engine::Ref<FlagSelectPanel> fr(f.fp);
  select->SetAsLastSibling();
  MakeText(select, "Text", {0, 150}, {560, 60}, ctx.S("account.take_this_flag"), 36, palette::Text);
  GameObject* chosen = MakeImage(select, "selectFlag", {0, 30}, {220, 150}, "flag/tr")->gameObject();
  for (FlagSelect* fs : f.card->GetComponentsInChildren<FlagSelect>(true)) fs->selectFlag = chosen;
  auto* yes = MakeButton(select, "FlagConfirm", {0, -140}, {260, 76}, ctx.S("account.ok"), {}, palette::Good);
  engine::Ref<FlagChoice> choice(flags->AddComponent<FlagChoice>());
  yes->onClick.AddListener([fr, select, flags, choice] {
    if (choice) choice->Confirm();
    if (fr) fr->Confirm();
    select->SetActive(false);
    flags->SetActive(false);
  });
  auto* no = MakeButton(select, "FlagCancel", {0, -140}, {260, 76}, ctx.S("account.cancel"), {}, palette::Panel);
  no->onClick.AddListener([select, choice] {
    if (choice) choice->Undo();
    select->SetActive(false);
  });
  UniformRow({yes, no}, {0, -140}, 40);
  select->SetActive(false);
  GameObject* block = MakeFullPanel(f.card, "blockPanel", Color{0, 0, 0, 0});
  block->AddComponent<engine::Button>();
  block->SetActive(false);
  f.fp->blockPanel = block;
}

GameObject* BuildFlagPicker(const AccountBuild& ctx) {
  FlagPicker f;
  f.root = MakeModal(ctx.canvas, "FlagSelectPanel", {1420, 640}, ctx.popup).root;
  f.card = f.root->Find("Card");
  f.fp = f.card->AddComponent<FlagSelectPanel>();
  MakeText(f.card, "FlagTitle", {0, 270}, {900, 60}, ctx.S("account.pick_your_flag"), 40, palette::Accent);
  BuildFlagTabs(ctx, f);
  f.select = MakePanel(f.card, "selectPanel", {0, 0}, {620, 420}, palette::PanelLight);
  BuildFlagPages(f);
  BuildFlagPageButtons(ctx, f);
  BuildFlagQuestion(ctx, f);
  return f.root;
}

// The update and offline notices.
void BuildNotices(const AccountBuild& ctx) {
  LoginManager* lm = ctx.lm;
  GameObject* update = MakeModal(ctx.canvas, "updatePanel", {860, 400}, ctx.popup).root;
  MakeImage(update->Find("Card"), "Icon", {0, 110}, {90, 90}, "star");
  MakeText(update->Find("Card"), "Text", {0, 10}, {800, 110},
           ctx.S("account.a_new_version_of"),
           36, palette::Text);
  auto* updateClose = MakeButton(update->Find("Card"), "updateClose", {0, -125}, {300, 80}, ctx.S("account.ok"));
  updateClose->onClick.AddListener([update] { update->SetActive(false); });
  lm->updatePanel = update;

  GameObject* off = MakeModal(ctx.canvas, "deviceOffPanel", {860, 400}, ctx.popup).root;
  MakeImage(off->Find("Card"), "Icon", {0, 110}, {90, 90}, "close", palette::Bad);
  MakeText(off->Find("Card"), "Text", {0, 10}, {800, 110}, WarningText(6), 34, palette::Text);
  auto* offClose = MakeButton(off->Find("Card"), "deviceOffClose", {0, -125}, {300, 80}, ctx.S("account.ok"));
  offClose->onClick.AddListener([off] { off->SetActive(false); });
  lm->deviceOffPanel = off;
}

// The main menu's player strip opens the profile panel.
void OpenProfileFromStrip(const AccountBuild& ctx, const Profile& p) {
  GameObject* first = p.first;
  firstLogHandler* h = p.h;
  if (GameObject* strip = ctx.canvas->FindDeep("PlayerStrip")) {
    auto* open = strip->GetComponent<engine::Button>();
    if (!open) open = strip->AddComponent<engine::Button>();
    engine::Ref<firstLogHandler> handler(h);
    open->onClick.AddListener([first, handler] {
      first->SetActive(true);
      if (handler) handler->ResimAc();
    });
  }
}

}  // namespace

void BuildAccountScreens(GameObject* canvas, LoginManager* lm, bool turkish) {
  if (!canvas || !lm) return;
  const AccountBuild ctx{canvas, lm, engine::Ref<LoginManager>(lm), turkish};
  BuildRenamedNotice(ctx);
  const Profile profile = BuildProfileFrame(ctx);
  const ProfileCard card = BuildProfileCard(ctx, profile);
  BuildPicturePicker(ctx, profile);
  const ProfileForm form = BuildProfileForm(ctx, profile);
  BuildFormPages(ctx, profile, form);
  GameObject* flags = BuildFlagPicker(ctx);
  card.flagOpen->onClick.AddListener([flags] { flags->SetActive(true); });
  card.durum->changeButon->GetComponent<engine::Button>()->onClick.AddListener([flags] { flags->SetActive(true); });
  profile.first->SetActive(false);
  BuildNotices(ctx);
  OpenProfileFromStrip(ctx, profile);
}

}  // namespace hf::scenes
