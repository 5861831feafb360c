#include "render/renderer.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "platform/engine/log.hpp"
#include "render/animations.hpp"
#include "render/painter.hpp"
#include "render/pictures.hpp"

namespace hf::render {
namespace {

using engine::Color;
using engine::GameObject;

// Longest side of a texture in pixels. A whole picture beyond it is painted at this size and
// stretched when drawn.
constexpr int kMaxTexture = 4096;
// The largest picture of which a part is painted (the part is at most a texture).
constexpr int kMaxPicture = 1 << 16;
// What is drawn outside the canvas (letterbox bars).
constexpr SDL_Color kLetterbox{0x0C, 0x11, 0x22, 0xFF};

// Clamps before rounding, so brightened or out-of-range colours cannot wrap around: 0.5 gives 128,
// 1.1 gives 255.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); }

// An affine map from an object's own space (y up, origin at its pivot) to
// output pixels (y down): px = tx + sx·x, py = ty − sy·y.
struct Xf {
  // A negative sx or sy mirrors the object; Visit sorts the resulting edges so that node sizes
  // stay positive.
  float sx, sy, tx, ty;
};
// A rectangle in an object's own space, y up, so y0 is the bottom edge. A child's anchors are
// measured against its parent's box.
struct Box {
  float x0, y0, x1, y1;
};

// Components that only show, sound or lay out something. Any type not listed here counts as a tap
// handler, so a new purely visual component has to be added to the list or it will catch taps.
bool IsPassive(std::string_view type) {
  return type == engine::Image::kTypeName || type == engine::Text::kTypeName || type == engine::Outline::kTypeName ||
         type == engine::Shadow::kTypeName || type == engine::Animation::kTypeName ||
         type == engine::AudioSource::kTypeName || type == engine::Canvas::kTypeName ||
         type == engine::CanvasScaler::kTypeName;
}

// Decides who receives a tap, while TakesTaps decides who stops it. A plain image inside a button
// stops the tap, and HitTest then climbs to the button.
bool HandlesTaps(const GameObject* g) {
  for (auto& c : g->components())
    if (c->enabled && !IsPassive(c->TypeName())) return true;
  return false;
}

// An image counts only while enabled and marked as a raycast target; for the three controls their
// presence is enough.
bool TakesTaps(const GameObject* g) {
  if (auto* img = g->GetComponent<engine::Image>(); img && img->enabled && img->raycastTarget) return true;
  return g->GetComponent<engine::Button>() || g->GetComponent<engine::InputField>() || g->GetComponent<engine::Slider>();
}

}  // namespace

// Moves each channel toward the colour's grey value y, then scales it. Pure red has y = 0.299, so
// saturation 0.5 at brightness 1 gives red 0.65 and green and blue 0.15. Alpha passes through
// untouched.
engine::Color ApplyLook(engine::Color c, const ButtonLook& l) {
  float y = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
  auto ch = [&](float v) { return std::clamp((y + (v - y) * l.saturation) * l.brightness, 0.f, 1.f); };
  return {ch(c.r), ch(c.g), ch(c.b), c.a};
}

ButtonLook LookOf(const engine::Button& b) {
  if (!b.interactable) return b.chosenWhenOff ? ButtonLook{1, 1.1f, 1} : ButtonLook{0.25f, 0.72f, 0.6f};
  if (b.pressed) return {1, 0.8f, 1};
  if (b.hovered) return {1, 1.1f, 1};
  return {};
}

// Each component's state is checked just before its own call, so one that an earlier handler
// switched off gets no click.
void DeliverTap(GameObject* target) {
  if (!target || target->IsDestroyed()) return;
  auto comps = target->components();  // a handler may add or remove components
  for (auto& c : comps)
    if (c->isActiveAndEnabled()) c->OnPointerClick();
}

struct Renderer::Impl {
  explicit Impl(const std::string& font) : text(font) {}

  TextRenderer text;
  // The renderer that the cached textures belong to. It is not owned here unless it is swRenderer.
  SDL_Renderer* target = nullptr;
  bool softwareTarget = false;  // pictures painted into streaming textures
  // One cached texture. An entry with a null tex records a failed attempt, so the work is not
  // repeated every frame; it goes when eviction drops it. offX and offY place a text inside its
  // box, and contentW tells the input field where its caret goes.
  struct Tex {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0, offX = 0, offY = 0, contentW = 0;
    // The value of `frame` when the entry was last asked for; Evict measures age from it.
    uint64_t used = 0;
    bool opaque = false;  // every pixel fully opaque: copied without blending
    int blend = -1;       // the blend mode last set on it
  };
  // Picture keys start with "p|" and text keys with "t|", so the two cannot collide. Pointers to
  // entries survive insertions and end only when the entry is erased.
  std::unordered_map<std::string, Tex> textures;
  size_t textureBytes = 0;  // the pixels of all of them
  // Warming makes nothing new once the cache holds this much (what is shown
  // is always made).
  static constexpr size_t kWarmBytes = size_t(64) << 20;
  // Advanced by Evict at the end of each Draw. Warm does not advance it, so ages count drawn
  // frames, not time.
  uint64_t frame = 0;
  int outW = 0, outH = 0;  // the output of the frame being drawn
  std::vector<DrawNode> nodes;
  // Positions in `nodes`, refilled with it by each normal layout. A warming layout leaves both
  // alone, so NodeOf keeps answering for the last normal one.
  std::unordered_map<const GameObject*, size_t> index;
  // Warming: every object laid out, hidden ones too, into warmNodes; what
  // they draw is made, nothing is drawn.
  std::vector<DrawNode>* sink = &nodes;
  // Set only while warming lays out, whereas `warming` is set only while nodes are processed and
  // keeps Blit and FillRect from drawing.
  bool warmLayout = false;
  bool warming = false;
  std::vector<DrawNode> warmNodes;
  size_t warmNext = 0;          // the node a pass goes on from
  bool warmPassOpen = false;    // a pass has begun and not reached the end
  uint64_t warmDoneAt = 0;      // the frame the last pass ended
  size_t warmObjects = 0;       // the engine's object count then
  int warmW = 0, warmH = 0;
  std::set<std::string> loggedPictures, loggedAnimations;
  // The software renderer of RenderToSurface, kept while the size stays.
  SDL_Surface* swSurface = nullptr;
  SDL_Renderer* swRenderer = nullptr;

  // Textures go first, because destroying an SDL renderer also frees its textures and their
  // pointers would then dangle. For the same reason an outside target must still exist at this
  // point.
  ~Impl() {
    FreeTextures();
    if (swRenderer) SDL_DestroyRenderer(swRenderer);
    if (swSurface) SDL_FreeSurface(swSurface);
  }

  void FreeTextures() {
    for (auto& [k, t] : textures)
      if (t.tex) SDL_DestroyTexture(t.tex);
    textures.clear();
    textureBytes = 0;
  }

  // A texture can be used only with the renderer that made it, so a change of target empties the
  // cache. Alternating between a window and RenderToSurface therefore repaints everything at each
  // switch.
  void UseTarget(SDL_Renderer* r) {
    if (r == target) return;
    FreeTextures();
    target = r;
    SDL_RendererInfo info{};
    softwareTarget = r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  }

  // Sweeps on every 60th frame and drops what went unused for more than 120, so an entry lives 121
  // to 180 frames past its last use.
  void Evict() {
    ++frame;
    if (frame % 60 != 0) return;
    for (auto it = textures.begin(); it != textures.end();) {
      if (frame - it->second.used > 120) {
        if (it->second.tex) SDL_DestroyTexture(it->second.tex);
        // Must come before the erase, which ends the entry that the size is read from.
        textureBytes -= Bytes(it->second);
        it = textures.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Four bytes a pixel. Widening the first factor makes the whole product size_t, so it does not
  // overflow int.
  static size_t Bytes(const Tex& t) { return size_t(t.w) * t.h * 4; }

  // Callers have already looked the key up and missed: emplace would leave an existing entry in
  // place and not store the new texture.
  Tex* Keep(const std::string& key, Tex t) {
    t.used = frame;
    auto [it, added] = textures.emplace(key, t);
    if (added) textureBytes += Bytes(t);
    return &it->second;
  }

  // Takes ownership of `s` and frees it. A null surface still leaves an entry, so an unrenderable
  // text is not tried again each frame.
  Tex* FromSurface(const std::string& key, SDL_Surface* s, int offX, int offY, int contentW) {
    Tex t;
    if (s) {
      t.opaque = Opaque(s);
      t.tex = SDL_CreateTextureFromSurface(target, s);
      t.w = s->w, t.h = s->h;
      SDL_FreeSurface(s);
    }
    t.offX = offX, t.offY = offY, t.contentW = contentW;
    return Keep(key, t);
  }

  // Lets Blit copy without blending. Another pixel format is reported as not opaque, which costs
  // only speed.
  static bool Opaque(SDL_Surface* s) {
    if (s->format->format != SDL_PIXELFORMAT_ARGB8888) return false;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    bool all = true;
    for (int y = 0; y < s->h && all; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
      // ANDing a row keeps an alpha of FF only if every pixel has it: one pixel at 80 leaves the
      // top byte at 80 or less.
      uint32_t a = 0xFF000000u;
      for (int x = 0; x < s->w; ++x) a &= row[x];
      all = a == 0xFF000000u;
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    return all;
  }

  // ------------------------------------------------------------ layout

  engine::Vec2 Tween(engine::Animation* anim, double now, float& scale, float& alpha) {
    scale = 1, alpha = 1;
    // At rest means no offset, scale 1 and alpha 1. Every early return gives that, since both
    // outputs were set above.
    if (!anim || !anim->enabled || anim->current.empty() || anim->startedAt < 0) return {};
    auto spec = FindAnimation(anim->current);
    if (!spec) {
      // insert reports true only the first time, so a wrong name is logged once and not on every
      // frame.
      if (loggedAnimations.insert(anim->current).second)
        log::Warning("No animation named '" + anim->current + "'; it is ignored");
      return {};
    }
    anim->length = spec->length;
    double t = now - anim->startedAt;
    // A finished tween puts the object back at rest. A Close is the exception: it goes on being
    // evaluated past its length, so the object does not jump back into view, until its component
    // has been enabled again after the Close started.
    if (t >= spec->length && (spec->tween != Tween::Close || anim->startedAt < anim->enabledAt)) return {};
    TweenState s = Evaluate(*spec, t);
    scale = s.scale, alpha = s.alpha;
    return s.offset;
  }

  // P is the parent's box in the parent's own space and xp maps that space to pixels. tweenP is
  // the product of the ancestors' tween scales, carried separately so that it can be divided out
  // of the raster size.
  void Visit(GameObject* g, const Box& P, const Xf& xp, float alphaP, float tweenP, double now) {
    if (g->IsDestroyed() || (!g->activeSelf() && !warmLayout)) return;
    const auto& r = g->rect;
    float pw = P.x1 - P.x0, ph = P.y1 - P.y0;
    float aminX = P.x0 + r.anchorMin.x * pw, amaxX = P.x0 + r.anchorMax.x * pw;
    float aminY = P.y0 + r.anchorMin.y * ph, amaxY = P.y0 + r.anchorMax.y * ph;
    // sizeDelta is added to the span between the anchors. In a parent 100 wide, anchors 0 and 1
    // with a delta of -20 give 80; with both anchors at the same point the size is the delta
    // itself.
    float sizeX = (amaxX - aminX) + r.sizeDelta.x, sizeY = (amaxY - aminY) + r.sizeDelta.y;
    float tScale = 1, tAlpha = 1;
    // Warming lays hidden screens out as they will show: at rest.
    engine::Vec2 off = warmLayout ? engine::Vec2{} : Tween(g->GetComponent<engine::Animation>(), now, tScale, tAlpha);
    float pivX = aminX + r.pivot.x * (amaxX - aminX) + r.position.x + off.x;
    float pivY = aminY + r.pivot.y * (amaxY - aminY) + r.position.y + off.y;
    // The position uses the parent's scale only, so an object's own scale and tween act around its
    // pivot and do not move it.
    Xf xf{xp.sx * r.localScale.x * tScale, xp.sy * r.localScale.y * tScale, xp.tx + xp.sx * pivX, xp.ty - xp.sy * pivY};
    // The pivot is the origin: a width of 80 with pivot 0.5 runs from -40 to 40.
    Box own{-r.pivot.x * sizeX, -r.pivot.y * sizeY, 0, 0};
    own.x1 = own.x0 + sizeX, own.y1 = own.y0 + sizeY;
    float alpha = alphaP * tAlpha;
    // A placement that is not a number (a broken layout) is not drawn.
    if (!std::isfinite(xf.sx + xf.sy + xf.tx + xf.ty + sizeX + sizeY)) return;
    // Folded into alpha before the children are visited, so a disabled button fades its label and
    // icon along with itself.
    if (auto* b = g->GetComponent<engine::Button>(); b && b->enabled) alpha *= LookOf(*b).subtreeAlpha;
    // Returning here leaves out the whole subtree, so invisible objects are neither drawn nor hit.
    if (alpha <= 0.003f && !warmLayout) return;
    float tween = tweenP * tScale;
    float px0 = xf.tx + xf.sx * own.x0, px1 = xf.tx + xf.sx * own.x1;
    // y flips on the way to pixels, so the box's upper edge y1 gives the smaller pixel value.
    float py0 = xf.ty - xf.sy * own.y1, py1 = xf.ty - xf.sy * own.y0;
    DrawNode n;
    n.object = g;
    n.x = std::min(px0, px1), n.y = std::min(py0, py1);
    n.w = std::fabs(px1 - px0), n.h = std::fabs(py1 - py0);
    // The unit and raster size leave the tween out: an object 200 wide at tween scale 0.5 has w
    // 100 but rasterW 200. Its texture is made once at 200 and scaled while it animates. The floor
    // avoids dividing by zero.
    n.unit = std::fabs(xf.sx) / std::max(tween, 1e-4f);
    n.rasterW = n.w / std::max(tween, 1e-4f), n.rasterH = n.h / std::max(tween, 1e-4f);
    n.alpha = alpha;
    // Has to precede the push: the current size is the position the node is about to take.
    if (!warmLayout) index[g] = nodes.size();
    sink->push_back(n);
    // Children follow their parent in the list, so they are drawn over it, and later siblings over
    // earlier ones.
    for (GameObject* c : g->children()) Visit(c, own, xf, alpha, tween, now);
  }

  void Layout(engine::Engine& e, int W, int H) {
    sink->clear();
    if (!warmLayout) index.clear();
    std::vector<GameObject*> roots;
    for (GameObject* g : e.Roots())
      if (!g->IsDestroyed() && (g->activeSelf() || warmLayout) && g->GetComponent<engine::Canvas>()) roots.push_back(g);
    // The sort is stable, so canvases with equal sortingOrder keep the engine's order instead of
    // swapping places.
    std::stable_sort(roots.begin(), roots.end(), [](GameObject* a, GameObject* b) {
      return a->GetComponent<engine::Canvas>()->sortingOrder < b->GetComponent<engine::Canvas>()->sortingOrder;
    });
    double now = e.time().unscaledTime;
    for (GameObject* root : roots) {
      engine::Vec2 ref{static_cast<float>(W), static_cast<float>(H)};
      if (auto* sc = root->GetComponent<engine::CanvasScaler>())
        if (sc->referenceResolution.x > 0 && sc->referenceResolution.y > 0) ref = sc->referenceResolution;
      // The smaller ratio makes the whole reference fit. A 1920x1080 canvas in a 1280x1024 output
      // gets k = 0.667, becomes 1280x720 and leaves bars of 152 pixels above and below.
      float k = std::min(W / ref.x, H / ref.y);
      float ox = (W - ref.x * k) / 2, oy = (H - ref.y * k) / 2;
      // The canvas is the reference rectangle, its origin at the lower left.
      Xf xf{k, k, ox, oy + ref.y * k};
      DrawNode n;
      n.object = root;
      n.x = ox, n.y = oy, n.w = ref.x * k, n.h = ref.y * k;
      n.unit = k, n.rasterW = n.w, n.rasterH = n.h;
      if (!warmLayout) index[root] = nodes.size();
      sink->push_back(n);
      Box box{0, 0, ref.x, ref.y};
      for (GameObject* c : root->children()) Visit(c, box, xf, 1, 1, now);
    }
  }

  // ------------------------------------------------------------ drawing

  // The part of a node's picture inside the output, in the picture's pixels,
  // when the node is drawn unscaled and reaches well past the output (the
  // backgrounds made larger than the canvas to fill any window): only that
  // part is painted.
  std::optional<Painter::Window> VisiblePart(const DrawNode& n, int rw, int rh) const {
    if (std::fabs(n.w - n.rasterW) > 1e-3f || std::fabs(n.h - n.rasterH) > 1e-3f) return std::nullopt;
    if (rw <= outW && rh <= outH) return std::nullopt;  // a panel sliding in is made whole, once
    // -n.x is the output's left edge in picture pixels. With n.x = -500, a picture 2000 wide and
    // an output 1000 wide, columns 500 to 1500 are painted.
    const int x0 = std::clamp(static_cast<int>(std::floor(-n.x)), 0, rw);
    const int y0 = std::clamp(static_cast<int>(std::floor(-n.y)), 0, rh);
    const int x1 = std::clamp(static_cast<int>(std::ceil(outW - n.x)), x0, rw);
    const int y1 = std::clamp(static_cast<int>(std::ceil(outH - n.y)), y0, rh);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    // Above three quarters of the picture little is saved, and the whole one has a key that does
    // not depend on its position.
    if (double(x1 - x0) * (y1 - y0) > 0.75 * double(rw) * rh) return std::nullopt;
    return Painter::Window{x0, y0, x1 - x0, y1 - y0};
  }

  // The result belongs to the cache. It is null only when warming finds the cache full; if
  // creation failed, the entry comes back with a null tex.
  Tex* Picture(const std::string& sprite, int rw, int rh, float unit, Color tint, bool silhouette,
               Painter::Window part = {0, 0, 0, 0}) {
    const std::string& id = sprite.empty() ? std::string("panel/flat") : sprite;
    const bool whole = part.w <= 0 || part.h <= 0;
    if (whole) {
      rw = std::clamp(rw, 1, kMaxTexture), rh = std::clamp(rh, 1, kMaxTexture);
    } else {
      // Only the part takes memory: the picture keeps its size (a 4K
      // window's background), the part a texture's.
      rw = std::clamp(rw, 1, kMaxPicture), rh = std::clamp(rh, 1, kMaxPicture);
      // The corner is clamped first, so at least one pixel remains to its right and below and the
      // size limits that follow stay valid.
      part.x = std::clamp(part.x, 0, rw - 1), part.y = std::clamp(part.y, 0, rh - 1);
      part.w = std::clamp(part.w, 1, std::min(kMaxTexture, rw - part.x));
      part.h = std::clamp(part.h, 1, std::min(kMaxTexture, rh - part.y));
    }
    Rgbaf t{tint.r, tint.g, tint.b, 1};
    // White, because Blit multiplies by the effect's colour: one silhouette serves every tint and
    // every shadow or outline colour.
    if (silhouette) t = {1, 1, 1, 1};
    // Whatever changes the pixels must be in the key. The unit is kept to hundredths and the tint
    // to bytes, as in "p|button|200x80|133|255.255.255" for a unit of 1.333. Opacity is absent
    // because it is applied on drawing.
    std::string key = "p|" + id + '|' + std::to_string(rw) + 'x' + std::to_string(rh) + '|' +
                      std::to_string(std::lround(unit * 100)) + '|' + std::to_string(Byte(t.r)) + '.' +
                      std::to_string(Byte(t.g)) + '.' + std::to_string(Byte(t.b)) + (silhouette ? "|s" : "");
    if (!whole)
      key += "|w" + std::to_string(part.x) + ',' + std::to_string(part.y) + ',' + std::to_string(part.w) + 'x' +
             std::to_string(part.h);
    const int tw = whole ? rw : part.w, th = whole ? rh : part.h;
    auto it = textures.find(key);
    if (it != textures.end()) {
      it->second.used = frame;
      return &it->second;
    }
    if (warming && textureBytes >= kWarmBytes) return nullptr;
    // The picture is painted straight into the texture's memory where the
    // renderer gives it (the software renderer's streaming textures), else
    // into a surface that is uploaded.
    SDL_Texture* tex = nullptr;
    SDL_Surface* surface = nullptr;
    void* pixels = nullptr;
    int pitch = 0;
    if (softwareTarget) {
      tex = SDL_CreateTexture(target, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, tw, th);
      // A texture that cannot be locked is dropped, and the surface path below takes over.
      if (tex && SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0) {
        SDL_DestroyTexture(tex);
        tex = nullptr;
      }
    }
    if (!tex) {
      surface = SDL_CreateRGBSurfaceWithFormat(0, tw, th, 32, SDL_PIXELFORMAT_ARGB8888);
      // Stores an empty entry, so the failure is not retried on each frame.
      if (!surface) return Keep(key, Tex{});
      SDL_LockSurface(surface);
      pixels = surface->pixels, pitch = surface->pitch;
    }
    // SDL gives the pitch in bytes and the painter counts 32-bit pixels. It gets the full picture
    // size together with the part, so shapes keep their place in the whole.
    Painter p(rw, rh, static_cast<uint32_t*>(pixels), pitch / 4, surface != nullptr, part);
    std::vector<PictureText> texts;
    bool known = DrawPicture(id, p, unit, t, &texts);
    if (!known && loggedPictures.insert(id).second)
      log::Info("No picture named '" + id + "'; drawn as a plain rounded rectangle");
    if (silhouette) p.Silhouette();
    Tex made;
    made.opaque = p.Finish();
    if (!texts.empty()) {
      // For a locked texture, a surface is wrapped around the same memory without copying; freeing
      // that view leaves the pixels alone.
      SDL_Surface* view = surface ? surface
                                  : SDL_CreateRGBSurfaceWithFormatFrom(pixels, tw, th, 32, pitch, SDL_PIXELFORMAT_ARGB8888);
      if (surface) SDL_UnlockSurface(surface);
      for (const PictureText& pt : texts) {
        TextRequest req;
        req.text = pt.text;
        req.boxW = std::max(1, static_cast<int>(pt.w)), req.boxH = std::max(1, static_cast<int>(pt.h));
        req.fontPx = std::max(1, static_cast<int>(pt.h * 0.62f));
        req.minPx = 1;
        req.bold = pt.bold;
        req.wrap = false;
        req.color = silhouette ? text::Rgba{255, 255, 255, 255} : text::Rgba{Byte(pt.color.r), Byte(pt.color.g), Byte(pt.color.b), Byte(pt.color.a)};
        RenderedText rt = text.Render(req);
        if (rt.surface && view) {
          // Text positions refer to the whole picture, so the part's origin is subtracted: x 600
          // lands at 100 in a part that starts at 500.
          BlendOver(view, rt.surface, static_cast<int>(pt.x) + rt.offsetX - p.window().x,
                    static_cast<int>(pt.y) + rt.offsetY - p.window().y);
        }
        if (rt.surface) SDL_FreeSurface(rt.surface);
      }
      if (view && view != surface) SDL_FreeSurface(view);
    } else if (surface) {
      SDL_UnlockSurface(surface);
    }
    if (surface) {
      tex = SDL_CreateTextureFromSurface(target, surface);
      SDL_FreeSurface(surface);
    } else {
      // Comes after the texts, since the texture's memory may be written only while locked and
      // unlocking hands the pixels over.
      SDL_UnlockTexture(tex);
    }
    made.tex = tex;
    // Without a texture the size stays zero, so the entry adds nothing to textureBytes.
    if (tex) made.w = tw, made.h = th;
    made.contentW = tw;
    return Keep(key, made);
  }

  // Same contract as Picture: the cache owns the result, and null comes back only when warming is
  // over its limit.
  Tex* Text(const TextRequest& req) {
    std::string key = "t|" + TextRenderer::Key(req);
    auto it = textures.find(key);
    if (it != textures.end()) {
      it->second.used = frame;
      return &it->second;
    }
    if (warming && textureBytes >= kWarmBytes) return nullptr;
    RenderedText rt = text.Render(req);
    return FromSurface(key, rt.surface, rt.offsetX, rt.offsetY, rt.contentW);
  }

  // `mod` multiplies the texture's colours, white leaving them as made, and `fill` shows only that
  // share from the left. The early return also covers null entries, so callers may pass on
  // whatever Picture gave them.
  void Blit(Tex* t, float x, float y, float w, float h, Color mod, float alpha, float fill = 1) {
    if (warming || !t || !t->tex || alpha <= 0) return;
    const uint8_t r = Byte(mod.r), g = Byte(mod.g), b = Byte(mod.b), a = Byte(alpha);
    SDL_SetTextureColorMod(t->tex, r, g, b);
    SDL_SetTextureAlphaMod(t->tex, a);
    // An opaque picture drawn as it is covers what is below: a plain copy.
    const int blend = t->opaque && a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    // The mode is remembered per texture, so SDL is told only when it changes.
    if (blend != t->blend) {
      SDL_SetTextureBlendMode(t->tex, static_cast<SDL_BlendMode>(blend));
      t->blend = blend;
    }
    // Drawn at the size it was made (within a pixel): no scaling.
    if (std::fabs(w - t->w) < 1) w = static_cast<float>(t->w);
    if (std::fabs(h - t->h) < 1) h = static_cast<float>(t->h);
    SDL_FRect dst{x, y, w * std::clamp(fill, 0.f, 1.f), h};
    if (fill < 1) {
      // The source is cut along with the destination, so a partly filled picture is cropped rather
      // than squeezed: at fill 0.25, a 200 pixel texture gives its left 50 columns.
      SDL_Rect src{0, 0, std::max(1, static_cast<int>(std::lround(t->w * std::clamp(fill, 0.f, 1.f)))), t->h};
      if (fill <= 0) return;
      // The source width was rounded to whole pixels; using the same width here keeps the copy
      // unscaled.
      if (w == static_cast<float>(t->w)) dst.w = static_cast<float>(src.w);
      SDL_RenderCopyF(target, t->tex, &src, &dst);
    } else {
      SDL_RenderCopyF(target, t->tex, nullptr, &dst);
    }
  }

  // Draws flat colours without a texture. Alpha is passed separately, and c.a is not read, so
  // callers multiply it in themselves.
  void FillRect(float x, float y, float w, float h, Color c, float alpha) {
    if (warming) return;
    const uint8_t a = Byte(alpha);
    if (a == 0 || w <= 0 || h <= 0) return;
    SDL_SetRenderDrawBlendMode(target, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(target, Byte(c.r), Byte(c.g), Byte(c.b), a);
    SDL_FRect r{x, y, w, h};
    SDL_RenderFillRectF(target, &r);
  }

  TextRequest RequestFor(const DrawNode& n, const engine::Text& t) {
    TextRequest req;
    req.text = t.text;
    // Uses the unit at rest, so a popup scaling up reuses one rendering of its text. A size of 36
    // at unit 1.5 gives 54 pixels.
    req.fontPx = std::max(1, static_cast<int>(std::lround(t.fontSize * n.unit)));
    req.minPx = std::max(1, static_cast<int>(std::lround(t.minFontSize * n.unit)));
    req.bestFit = t.bestFit;
    req.bold = t.bold;
    req.wrap = t.wrap;
    req.boxW = static_cast<int>(std::lround(n.rasterW));
    req.boxH = static_cast<int>(std::lround(n.rasterH));
    req.alignment = t.alignment;
    req.color = {Byte(t.color.r), Byte(t.color.g), Byte(t.color.b), Byte(t.color.a)};
    return req;
  }

  // Draws `draw(dx, dy, silhouetteColour)` for the shadow and outline
  // copies of the object's graphic, then once as itself.
  template <class F>
  void WithEffects(const DrawNode& n, F draw) {
    GameObject* g = n.object;
    // The current tween scale: 1 at rest, 0.5 while an object shows at half size. It turns raster
    // pixels into output pixels.
    float sc = n.w / std::max(n.rasterW, 1e-4f);
    if (auto* sh = g->GetComponent<engine::Shadow>(); sh && sh->enabled)
      draw(sh->effectDistance.x * n.unit * sc, -sh->effectDistance.y * n.unit * sc, &sh->effectColor);
    if (auto* ol = g->GetComponent<engine::Outline>(); ol && ol->enabled) {
      float dx = ol->effectDistance.x * n.unit * sc, dy = ol->effectDistance.y * n.unit * sc;
      // Four diagonal copies make the outline. All sign pairs occur, so dy needs no flip here,
      // unlike the shadow's.
      for (auto [sx, sy] : {std::pair{1, 1}, {-1, 1}, {1, -1}, {-1, -1}}) draw(dx * sx, dy * sy, &ol->effectColor);
    }
    draw(0.f, 0.f, nullptr);
  }

  // The track is inset by half a knob at each end, so the knob's centre follows it without leaving
  // the node. In a 200x40 node the knob is 36 and the track 164; at half value the centre is at 18
  // + 82 = 100.
  void DrawSlider(const DrawNode& n, const engine::Slider& s) {
    float range = s.maxValue - s.minValue;
    // An empty range would divide by zero, so it shows as the minimum.
    float f = range != 0 ? std::clamp((s.value() - s.minValue) / range, 0.f, 1.f) : 0.f;
    float trackH = n.h * 0.34f, knob = n.h * 0.9f;
    float tx = n.x + knob / 2, tw = std::max(1.f, n.w - knob), ty = n.y + (n.h - trackH) / 2;
    float sc = n.w / std::max(n.rasterW, 1e-4f);
    auto pic = [&](const char* id, float x, float y, float w, float h, Color tint) {
      // Painted at the size at rest and drawn at the current one, so a slider inside a tween keeps
      // its textures.
      Tex* t = Picture(id, static_cast<int>(std::lround(w / sc)), static_cast<int>(std::lround(h / sc)), n.unit, tint, false);
      Blit(t, x, y, w, h, Color::White(), n.alpha * tint.a);
    };
    pic("panel/round", tx, ty, tw, trackH, Color::Rgb(0x0F, 0x16, 0x30));
    // Never narrower than the track is high, so the pill keeps its round ends at small values.
    if (f > 0) pic("panel/round", tx, ty, std::max(trackH, tw * f), trackH, Color::Rgb(0xFF, 0xB7, 0x03));
    pic("panel/round", tx + tw * f - knob / 2, n.y + (n.h - knob) / 2, knob, knob, Color::White());
  }

  void DrawInputField(const DrawNode& n, const engine::InputField& f, double now) {
    std::string shown = f.DisplayText();
    bool placeholder = shown.empty();
    TextRequest req;
    req.text = placeholder ? f.placeholder : shown;
    // In raster pixels like the request; every use on screen is multiplied by sc.
    float pad = 14 * n.unit;
    req.boxW = std::max(1, static_cast<int>(std::lround(n.rasterW - 2 * pad)));
    req.boxH = std::max(1, static_cast<int>(std::lround(n.rasterH)));
    req.fontPx = std::max(1, static_cast<int>(std::lround(n.rasterH * 0.45f)));
    req.minPx = std::max(1, req.fontPx / 2);
    req.wrap = false;
    req.alignment = engine::TextAnchor::MiddleLeft;
    req.color = placeholder ? text::Rgba{0x8A, 0x94, 0xB0, 255} : text::Rgba{0x1B, 0x22, 0x38, 255};
    float sc = n.w / std::max(n.rasterW, 1e-4f);
    // With neither text nor placeholder there is nothing to render, but the caret below may still
    // appear.
    Tex* t = placeholder && f.placeholder.empty() ? nullptr : Text(req);
    if (t) Blit(t, n.x + pad * sc + t->offX * sc, n.y + t->offY * sc, t->w * sc, t->h * sc, Color::White(), n.alpha);
    // The caret shows for the first 0.55 of each second.
    if (!warming && f.focused && std::fmod(now, 1.0) < 0.55) {
      // The caret stands at the left padding while the placeholder shows, otherwise just after the
      // typed text.
      float cx = n.x + pad * sc + (placeholder || !t ? 0 : t->contentW * sc) + 2 * sc;
      SDL_SetRenderDrawBlendMode(target, SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(target, 0x1B, 0x22, 0x38, Byte(n.alpha));
      SDL_FRect caret{cx, n.y + n.h * 0.22f, std::max(1.f, 2.5f * n.unit * sc), n.h * 0.56f};
      SDL_RenderFillRectF(target, &caret);
    }
  }

  // The last node whose picture covers the whole output opaquely: nothing
  // before it can show, so drawing starts there.
  size_t FirstShown() {
    for (size_t i = nodes.size(); i-- > 0;) {
      const DrawNode& n = nodes[i];
      // A node that leaves any edge of the output uncovered cannot hide what lies below it.
      if (n.x > 0 || n.y > 0 || n.x + n.w < outW || n.y + n.h < outH) continue;
      GameObject* g = n.object;
      auto* img = g->GetComponent<engine::Image>();
      if (!img || !img->enabled || img->fillAmount < 1) continue;
      const int rw = static_cast<int>(std::lround(n.rasterW)), rh = static_cast<int>(std::lround(n.rasterH));
      // Tested as the byte that will be drawn: 0.999 rounds to 255 and counts as opaque, 0.998
      // gives 254 and does not.
      if (rw <= 0 || rh <= 0 || Byte(n.alpha * img->color.a) != 255) continue;
      if (img->sprite.empty() || img->sprite == "panel/flat") return i;
      Color tint = img->color;
      if (auto* btn = g->GetComponent<engine::Button>(); btn && btn->enabled) tint = ApplyLook(tint, LookOf(*btn));
      // The picture it will draw (made now if it is not yet).
      const auto part = VisiblePart(n, rw, rh);
      // The arguments must match those in DrawNodeNow, so that drawing finds this same texture and
      // does not paint a second one.
      Tex* t = part ? Picture(img->sprite, rw, rh, n.unit, tint, false, *part) : Picture(img->sprite, rw, rh, n.unit, tint, false);
      if (t && t->tex && t->opaque) return i;
    }
    return 0;
  }

  // Shared by Draw and Warm. Everything drawn must go through Blit or FillRect or check `warming`
  // itself, as the caret does, or warming would put it on the screen.
  void DrawNodeNow(const DrawNode& n, double now) {
    GameObject* g = n.object;
    auto* img = g->GetComponent<engine::Image>();
    auto* txt = g->GetComponent<engine::Text>();
    auto* btn = g->GetComponent<engine::Button>();
    float sc = n.w / std::max(n.rasterW, 1e-4f);
    int rw = static_cast<int>(std::lround(n.rasterW)), rh = static_cast<int>(std::lround(n.rasterH));
    bool imageDrawn = img && img->enabled && img->color.a > 0 && rw > 0 && rh > 0;
    if (imageDrawn) {
      Color tint = img->color;
      if (btn && btn->enabled) tint = ApplyLook(tint, LookOf(*btn));
      float fill = std::clamp(img->fillAmount, 0.f, 1.f);
      const bool flat = img->sprite.empty() || img->sprite == "panel/flat";
      WithEffects(n, [&](float dx, float dy, const Color* effect) {
        if (flat) {
          // One colour: a filled rectangle, no picture to make.
          if (effect)
            FillRect(n.x + dx, n.y + dy, n.w * fill, n.h, *effect, n.alpha * tint.a * effect->a);
          else
            FillRect(n.x, n.y, n.w * fill, n.h, tint, n.alpha * tint.a);
          return;
        }
        // Only the picture itself, completely filled, may be painted in part; shadow and outline
        // copies are shifted and use the whole one.
        if (!effect && fill >= 1)
          if (auto part = VisiblePart(n, rw, rh)) {
            Tex* t = Picture(img->sprite, rw, rh, n.unit, tint, false, *part);
            Blit(t, n.x + part->x, n.y + part->y, static_cast<float>(part->w), static_cast<float>(part->h), Color::White(),
                 n.alpha * tint.a);
            return;
          }
        Tex* t = Picture(img->sprite, rw, rh, n.unit, tint, effect != nullptr);
        if (effect)
          Blit(t, n.x + dx, n.y + dy, n.w, n.h, *effect, n.alpha * tint.a * effect->a, fill);
        else
          Blit(t, n.x, n.y, n.w, n.h, Color::White(), n.alpha * tint.a, fill);
      });
    }
    if (auto* s = g->GetComponent<engine::Slider>(); s && s->enabled) DrawSlider(n, *s);
    // A Text on the same object takes the place of the field's own text and caret.
    if (auto* f = g->GetComponent<engine::InputField>(); f && f->enabled && !txt) DrawInputField(n, *f, now);
    if (txt && txt->enabled && !txt->text.empty() && rw > 0 && rh > 0) {
      TextRequest req = RequestFor(n, *txt);
      auto draw = [&](float dx, float dy, const Color* effect) {
        TextRequest r = req;
        // Effect copies are rendered in silhouette and coloured by Blit; the text's own colour and
        // alpha are already part of the normal rendering.
        r.silhouette = effect != nullptr;
        Tex* t = Text(r);
        if (!t) return;
        Blit(t, n.x + t->offX * sc + dx, n.y + t->offY * sc + dy, t->w * sc, t->h * sc,
             effect ? *effect : Color::White(), n.alpha * (effect ? effect->a : 1));
      };
      if (imageDrawn)
        draw(0, 0, nullptr);  // the effects belong to the picture
      else
        WithEffects(n, draw);
    }
  }
};

// Returns true when nothing is left to do for now, false when the time ran out and another call
// should go on. The time is checked between nodes, so one slow picture can exceed the budget.
bool Renderer::Warm(engine::Engine& e, SDL_Renderer* target, int w, int h, double budgetSeconds) {
  auto& I = *impl_;
  I.UseTarget(target);
  // A pass starts when the last one is a second old (so what it made is
  // kept from eviction while its objects exist), when objects came or went,
  // or when the output size changed; it goes on over idle frames.
  const bool due = I.frame - I.warmDoneAt >= 60 || e.ObjectCount() != I.warmObjects || w != I.warmW || h != I.warmH;
  if (!I.warmPassOpen && !due) return true;
  const auto start = std::chrono::steady_clock::now();
  if (!I.warmPassOpen) I.warmNext = 0, I.warmPassOpen = true;
  I.outW = w, I.outH = h;
  // Sends the layout to its own list, so the nodes and index of the last normal layout stay as
  // they were.
  I.sink = &I.warmNodes, I.warmLayout = true;
  I.Layout(e, w, h);  // again each call: objects may have gone since the last
  I.sink = &I.nodes, I.warmLayout = false;
  I.warming = true;
  const double now = e.time().unscaledTime;
  bool finished = true;
  // Goes on from where the last call stopped. If the list has since become shorter than warmNext,
  // the loop does not run and the pass counts as finished.
  for (; I.warmNext < I.warmNodes.size(); ++I.warmNext) {
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= budgetSeconds) {
      finished = false;
      break;
    }
    I.DrawNodeNow(I.warmNodes[I.warmNext], now);
  }
  I.warming = false;
  if (finished) {
    I.warmPassOpen = false;
    // Recorded only for a completed pass; these are the values that decide when the next one is
    // due.
    I.warmDoneAt = I.frame, I.warmObjects = e.ObjectCount(), I.warmW = w, I.warmH = h;
  }
  return finished;
}

Renderer::Renderer(const std::string& fontPath) : impl_(std::make_unique<Impl>(fontPath)) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
Renderer::~Renderer() = default;
bool Renderer::fontLoaded() const { return impl_->text.ok(); }
size_t Renderer::cachedTextures() const { return impl_->textures.size(); }
size_t Renderer::cachedTextureBytes() const { return impl_->textureBytes; }

std::vector<DrawNode> Renderer::Layout(engine::Engine& e, int w, int h) {
  impl_->Layout(e, w, h);
  return impl_->nodes;
}

// Null for an object that was hidden or absent at the last layout. The pointer holds only until
// the next Layout, Draw or HitTest, which refill the list.
const DrawNode* Renderer::NodeOf(const GameObject* obj) const {
  auto it = impl_->index.find(obj);
  return it == impl_->index.end() ? nullptr : &impl_->nodes[it->second];
}

// Leaves presenting the frame to the caller. The output size has to be set before FirstShown,
// which compares nodes with it.
void Renderer::Draw(engine::Engine& e, SDL_Renderer* target, int w, int h) {
  impl_->UseTarget(target);
  impl_->outW = w, impl_->outH = h;
  SDL_SetRenderDrawBlendMode(target, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(target, kLetterbox.r, kLetterbox.g, kLetterbox.b, kLetterbox.a);
  SDL_RenderClear(target);
  impl_->Layout(e, w, h);
  double now = e.time().unscaledTime;
  const auto& nodes = impl_->nodes;
  for (size_t i = impl_->FirstShown(); i < nodes.size(); ++i) impl_->DrawNodeNow(nodes[i], now);
  // Last, so that whatever this frame used is already stamped and survives the sweep.
  impl_->Evict();
}

// The caller owns the returned copy and must free it; the surface drawn into is kept for the next
// call of the same size. Returns null when SDL cannot create the surface or its renderer.
SDL_Surface* Renderer::RenderToSurface(engine::Engine& e, int w, int h) {
  auto& I = *impl_;
  if (!I.swSurface || I.swSurface->w != w || I.swSurface->h != h) {
    // The textures must go before their renderer. Clearing the target also matters because a new
    // renderer could get the old address, and UseTarget would then take it for the same one.
    if (I.target == I.swRenderer) I.FreeTextures(), I.target = nullptr;
    if (I.swRenderer) SDL_DestroyRenderer(I.swRenderer);
    if (I.swSurface) SDL_FreeSurface(I.swSurface);
    I.swRenderer = nullptr;
    I.swSurface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!I.swSurface) return nullptr;
    I.swRenderer = SDL_CreateSoftwareRenderer(I.swSurface);
    if (!I.swRenderer) return nullptr;
  }
  Draw(e, I.swRenderer, w, h);
  // SDL may queue drawing commands; flushing makes sure they have reached the surface before it is
  // copied.
  SDL_RenderFlush(I.swRenderer);
  return SDL_DuplicateSurface(I.swSurface);
}

// `error` may be null; it is written only on failure.
bool Renderer::SavePng(engine::Engine& e, int w, int h, const std::string& path, std::string* error) {
  SDL_Surface* s = RenderToSurface(e, w, h);
  if (!s) {
    if (error) *error = std::string("cannot render the frame: ") + SDL_GetError();
    return false;
  }
  int rc = IMG_SavePNG(s, path.c_str());
  SDL_FreeSurface(s);
  if (rc != 0) {
    if (error) *error = "cannot write " + path + ": " + IMG_GetError();
    return false;
  }
  return true;
}

// x and y are output pixels for the given size. Finds the topmost node that stops taps, then
// returns the nearest object at or above it in the tree that handles them.
GameObject* Renderer::HitTest(engine::Engine& e, int w, int h, float x, float y) {
  impl_->Layout(e, w, h);
  const auto& nodes = impl_->nodes;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    if (!it->Contains(x, y) || it->alpha <= 0.01f) continue;
    GameObject* g = it->object;
    // Labels and decorations that do not take taps let the search go on to what is beneath them.
    if (!TakesTaps(g)) continue;
    for (GameObject* o = g; o; o = o->parent())
      if (HandlesTaps(o)) return o;
    // The tap was stopped but nobody handles it, so it ends here: a panel shields the buttons it
    // covers.
    return nullptr;
  }
  return nullptr;
}

}  // namespace hf::render
