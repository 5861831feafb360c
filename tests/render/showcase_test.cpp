#include "showcase.hpp"

#include "render_fixture.hpp"
#include "test_paths.hpp"

namespace hf::render::testing {
namespace {

// The showcase drawn at the canvas size and in a window of another shape;
// both are written next to the test binary for a look by eye.
TEST(Showcase, DrawsEveryKindOfElementWhereItBelongs) {
  // SDL's dummy video driver needs no screen; the final 1 overrides a value already in the
  // environment. It has to be set before SDL starts its video.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  log::SetQuiet(true);
  log::Clear();
  engine::Engine e;
  BuildShowcase(e);
  Renderer renderer;
  ASSERT_TRUE(renderer.fontLoaded());
  std::string dir = HF_RENDER_TEST_OUT;
  std::string error;
  ASSERT_TRUE(renderer.SavePng(e, 1500, 720, dir + "/showcase.png", &error)) << error;
  ASSERT_TRUE(renderer.SavePng(e, 1280, 800, dir + "/showcase_1280x800.png", &error)) << error;
  // The node positions below are used as pixel coordinates in this surface, so both must belong to
  // the same 1500×720 size, not to the 1280×800 picture saved before.
  Surface s(renderer.RenderToSurface(e, 1500, 720));
  ASSERT_TRUE(s);
  // Red and black hearts, the selected tile's gold, the disabled button's grey.
  const DrawNode* heart0 = renderer.NodeOf(e.Find("haks[0]"));
  const DrawNode* heart9 = renderer.NodeOf(e.Find("haks[9]"));
  ASSERT_TRUE(heart0 && heart9);
  // Samples the middle of the width, 60% of the way down: about 20 pixels below the top of a heart
  // 34 high.
  Px h0 = PixelAt(s.get(), static_cast<int>(heart0->x + heart0->w / 2), static_cast<int>(heart0->y + heart0->h * 0.6f));
  Px h9 = PixelAt(s.get(), static_cast<int>(heart9->x + heart9->w / 2), static_cast<int>(heart9->y + heart9->h * 0.6f));
  // Bounds instead of exact values leave room for shading in the sprite.
  EXPECT_GT(h0.r, 200);
  EXPECT_LT(h0.g, 40);
  EXPECT_LT(h9.r, 60);
  const DrawNode* tile = renderer.NodeOf(e.Find("charObjects[1]"));
  ASSERT_TRUE(tile);
  // Twelve pixels in from the left edge, halfway down, hits the tile's face and not the letter
  // centred on it.
  Px gold = PixelAt(s.get(), static_cast<int>(tile->x + 12), static_cast<int>(tile->y + tile->h / 2));
  EXPECT_GT(gold.r, 220);
  EXPECT_GT(gold.g, 150);
  EXPECT_LT(gold.b, 90);
  // No element of the showcase is unknown to the front end.
  EXPECT_FALSE(log::Contains(log::Level::Info, "No picture named"));
  EXPECT_FALSE(log::Contains(log::Level::Warning, "No animation named"));
}

}  // namespace
}  // namespace hf::render::testing

namespace hf::render::testing {
namespace {

// Every face, level icon and flag at a size where details show.
TEST(Showcase, GalleryOfFacesIconsAndFlags) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  log::SetQuiet(true);
  log::Clear();
  engine::Engine e;
  GameObject* canvas = e.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  canvas->AddComponent<engine::CanvasScaler>()->referenceResolution = {1500, 720};
  // Anchor and pivot both sit in the top left corner, so x and y are the sprite's own top left
  // corner counted right and down; y is negated because anchored positions grow upwards. The
  // object is named after its sprite, so avatar/3, added twice, gives two objects of one name.
  auto add = [&](const std::string& sprite, float x, float y, float w, float h) {
    GameObject* g = e.CreateObject(sprite, canvas);
    g->rect.anchorMin = g->rect.anchorMax = {0, 1};
    g->rect.pivot = {0, 1};
    g->rect.setAnchoredPosition({x, -y});
    g->rect.sizeDelta = {w, h};
    g->AddComponent<engine::Image>()->sprite = sprite;
  };
  add("bg/main", 0, 0, 1500, 720);
  // Twelve to a row: avatar 23 starts at (692, 72) and ends at x = 750, short of the large
  // pictures that begin at 760.
  for (int i = 0; i < 24; ++i) add("avatar/" + std::to_string(i), 10.f + (i % 12) * 62, 10.f + (i / 12) * 62, 58, 58);
  for (int i = 0; i < 26; ++i) add("levelicon/" + std::to_string(i), 10.f + (i % 13) * 56, 140.f + (i / 13) * 56, 52, 52);
  const char* flags[] = {"tr", "az", "cy", "kz", "uz", "kg", "gb", "us", "ie", "ca", "au", "nz", "de", "fr",
                         "it", "es", "nl", "pt", "gr", "bg", "ro", "pl", "ru", "ua", "jp", "cn", "kr", "in",
                         "pk", "id", "br", "ar", "mx", "eg", "sa", "ma", "se", "no", "fi", "dk", "ch", "at",
                         "ba", "al", "mk", "ge", "ir", "iq", "qa", "ae", "jo", "tn", "dz", "za"};
  // Nine to a row makes six rows for 54 flags; the last row starts at y = 550.
  for (int i = 0; i < 54; ++i) add(std::string("flag/") + flags[i], 10.f + (i % 9) * 82, 260.f + (i / 9) * 58, 75, 50);
  const char* big[] = {"avatar/3", "avatar/16", "levelicon/1", "levelicon/14", "flag/gb", "flag/kr", "flag/za", "flag/tr"};
  // Order matters in this list: entries from index 4 on are flags and get a height of 113, the
  // first four are square.
  for (int i = 0; i < 8; ++i) add(big[i], 760.f + (i % 4) * 180, 10.f + (i / 4) * 180, 170, i >= 4 ? 113 : 170);
  add("tile", 760, 380, 160, 160);
  add("tile/selected", 940, 380, 160, 160);
  add("heart", 1120, 380, 100, 100);
  add("mark/right", 1240, 380, 80, 80);
  add("mark/wrong", 1330, 380, 80, 80);
  add("mark/empty", 1420, 380, 70, 70);
  // A settings form: sliders, a focused field, a password field, and a
  // panel a quarter of the way into its pop-in.
  GameObject* form = e.CreateObject("Form", canvas);
  form->rect.anchorMin = form->rect.anchorMax = {0, 1};
  form->rect.pivot = {0, 1};
  form->rect.setAnchoredPosition({760, -560});
  form->rect.sizeDelta = {730, 150};
  auto* panelImg = form->AddComponent<engine::Image>();
  panelImg->sprite = "panel";
  panelImg->color = Color::Rgb(0x2C, 0x3E, 0x6B);
  auto place = [&](const std::string& name, float x, float y, float w, float h) {
    GameObject* g = e.CreateObject(name, form);
    g->rect.anchorMin = g->rect.anchorMax = {0, 1};
    g->rect.pivot = {0, 1};
    g->rect.setAnchoredPosition({x, -y});
    g->rect.sizeDelta = {w, h};
    return g;
  };
  auto* ses = place("sliderSes", 20, 20, 300, 44)->AddComponent<engine::Slider>();
  ses->minValue = -80, ses->maxValue = 0;
  // Set after the range, so that -20 lies within it: 60 of 80 units, or three quarters along.
  ses->SetValueWithoutNotify(-20);
  place("sliderMusic", 20, 84, 300, 44)->AddComponent<engine::Slider>()->SetValueWithoutNotify(0.8f);
  GameObject* u = place("u1", 350, 20, 360, 50);
  u->AddComponent<engine::Image>()->sprite = "panel";
  auto* uf = u->AddComponent<engine::InputField>();
  uf->text = "Gülşen";
  uf->focused = true;
  GameObject* pw = place("p1", 350, 84, 360, 50);
  pw->AddComponent<engine::Image>()->sprite = "panel";
  auto* pf = pw->AddComponent<engine::InputField>();
  pf->contentType = engine::ContentType::Password;
  pf->text = "gizli";
  GameObject* empty = place("u2", 760 - 760 + 0, 0, 0, 0);
  empty->SetActive(false);
  GameObject* pop = e.CreateObject("Popping", canvas);
  pop->rect.setAnchoredPosition({560, -180});
  pop->rect.sizeDelta = {200, 120};
  pop->AddComponent<engine::Image>()->sprite = "panel";
  pop->GetComponent<engine::Image>()->color = Color::Rgb(0xE6, 0x39, 0x46);
  pop->AddComponent<engine::Animation>()->Play("SablonAcil");
  // Play must come before this step and the render after it. The step has to end before the
  // animation does, or the panel would already have its full width of 200 and the check below
  // would fail.
  e.Advance(0.1);
  Renderer renderer;
  std::string error;
  ASSERT_TRUE(renderer.SavePng(e, 1500, 720, std::string(HF_RENDER_TEST_OUT) + "/gallery.png", &error)) << error;
  const DrawNode* n = renderer.NodeOf(pop);
  ASSERT_NE(n, nullptr);
  EXPECT_LT(n->w, 200);
  // Half the canvas width plus the panel's offset gives a centre of 1310, which must hold at any
  // stage of the growth.
  EXPECT_NEAR(n->x + n->w / 2, 750 + 560, 1.0f);  // grows about its pivot
  EXPECT_FALSE(log::Contains(log::Level::Info, "No picture named"));
}

}  // namespace
}  // namespace hf::render::testing
