/*
 * Turns a request of marked-up text into one ARGB surface. Render turns away an unusable font or
 * an empty box; Make then parses the markup into runs, lets Layout break them into measured lines,
 * searches for a fitting size when asked, and composites the pieces with BlendOver. Faces are
 * cached by size and boldness in Impl and read from font bytes that Impl also holds, so those
 * bytes must not change or move while a face is open. The constructor decides whether the renderer
 * is usable, and the clean-up relies on the same flag.
 */
#include "render/text_render.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "platform/engine/log.hpp"

namespace hf::render {
namespace {

constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Piece {
  std::string text;
  text::Rgba color;
  // Pixels, measured over the whole of text; whoever changes text must measure again and correct
  // the line's sum.
  int w = 0;
};
struct Line {
  std::vector<Piece> pieces;
  int w = 0;
};

// Length of a character from its lead byte: 0xC3 >> 5 is 6, so it starts a 2-byte character. A
// stray continuation byte counts as 1, so a loop stepping by this result moves on even through
// malformed text.
size_t Utf8Len(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c >> 5) == 0x6) return 2;
  if ((c >> 4) == 0xE) return 3;
  if ((c >> 3) == 0x1E) return 4;
  return 1;
}

// The text goes last, after '|', so digits or commas in it cannot be taken for the settings before
// it. A new request field that changes the picture must be added here, or two different pictures
// would share a key.
std::string TextKey(const TextRequest& r) {
  std::string k;
  k.reserve(r.text.size() + 64);
  k += std::to_string(r.fontPx) + ',' + std::to_string(r.minPx) + ',' + (r.bestFit ? 'f' : '-') + (r.bold ? 'b' : '-') +
       (r.wrap ? 'w' : '-') + (r.silhouette ? 's' : '-') + ',' + std::to_string(r.boxW) + 'x' + std::to_string(r.boxH) +
       ',' + std::to_string(static_cast<int>(r.alignment)) + ',' + std::to_string(r.color.r) + '.' +
       std::to_string(r.color.g) + '.' + std::to_string(r.color.b) + '.' + std::to_string(r.color.a) + '|';
  k += r.text;
  return k;
}

}  // namespace

// Rows and columns that fall outside dst are skipped, so negative or overhanging offsets are
// allowed. Pixels are read as whole 32-bit words with alpha in the top byte, hence the ARGB
// requirement on both surfaces.
void BlendOver(SDL_Surface* dst, SDL_Surface* src, int ox, int oy) {
  if (!dst || !src) return;
  SDL_LockSurface(dst);
  SDL_LockSurface(src);
  for (int y = 0; y < src->h; ++y) {
    int dy = oy + y;
    if (dy < 0 || dy >= dst->h) continue;
    auto* s = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) + y * src->pitch);
    auto* d = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) + dy * dst->pitch);
    for (int x = 0; x < src->w; ++x) {
      int dx = ox + x;
      if (dx < 0 || dx >= dst->w) continue;
      uint32_t sp = s[x];
      uint32_t sa = sp >> 24;
      if (sa == 0) continue;
      uint32_t dp = d[dx];
      uint32_t da = dp >> 24;
      if (sa == 255 || da == 0) {
        d[dx] = sp;
        continue;
      }
      // Neither alpha is zero here, so oa can divide. The division keeps colours unpremultiplied:
      // white at alpha 128 over opaque black gives fa 0.502, fd 0.498, oa 1, and a result of
      // 0xFF808080.
      float fa = sa / 255.f, fd = da / 255.f * (1 - fa);
      float oa = fa + fd;
      auto ch = [&](int shift) {
        float v = (((sp >> shift) & 0xFF) * fa + ((dp >> shift) & 0xFF) * fd) / oa;
        return static_cast<uint32_t>(std::min(255.f, v + 0.5f)) << shift;
      };
      d[dx] = (static_cast<uint32_t>(oa * 255 + 0.5f) << 24) | ch(16) | ch(8) | ch(0);
    }
  }
  SDL_UnlockSurface(src);
  SDL_UnlockSurface(dst);
}

struct TextRenderer::Impl {
  std::string path, boldPath;
  bool ok = false;
  // A size that failed to open is kept as null, so it is not tried again.
  std::map<std::pair<int, bool>, TTF_Font*> fonts;
  // The font files, read once: every size opens from memory (best fit tries
  // several sizes of a text).
  std::string regularData, boldData;
  bool regularRead = false, boldRead = false;
  // Faces close before the library quits, and before the strings holding their bytes are
  // destroyed. With ok false the library was never started or has already been shut down, so it
  // must not be quit here.
  ~Impl() {
    for (auto& [k, f] : fonts)
      if (f) TTF_CloseFont(f);
    if (ok) TTF_Quit();
  }

  TTF_Font* Font(int px, bool bold) {
    px = std::clamp(px, 1, 512);
    auto key = std::make_pair(px, bold);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    TTF_Font* f = nullptr;
    if (bold && !boldPath.empty()) f = Open(boldPath, boldData, boldRead, px);
    // Without a usable bold file, the regular one is opened again and emboldened by style. The key
    // includes boldness, so this is a separate face and the plain one keeps its look.
    if (!f) {
      f = Open(path, regularData, regularRead, px);
      if (f && bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
    }
    if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    fonts[key] = f;
    return f;
  }

  static TTF_Font* Open(const std::string& file, std::string& data, bool& read, int px) {
    if (!read) {
      // Set before reading, so a file that cannot be read is not read again for each size.
      read = true;
      std::ifstream in(file, std::ios::binary);
      std::ostringstream all;
      all << in.rdbuf();
      if (in.good() || in.eof()) data = all.str();
    }
    // SDL does not copy the bytes, so data has to outlive the face. The 1 hands the stream to
    // SDL_ttf to close. If memory gives no face, the file is opened by path.
    if (!data.empty())
      if (SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size())))
        if (TTF_Font* f = TTF_OpenFontRW(rw, 1, px)) return f;
    return TTF_OpenFont(file.c_str(), px);
  }

  int Width(TTF_Font* f, const std::string& s) {
    if (s.empty()) return 0;
    int w = 0, h = 0;
    TTF_SizeUTF8(f, s.c_str(), &w, &h);
    return w;
  }

  // Breaks the runs into lines no wider than `maxW` (when wrapping).
  std::vector<Line> Layout(TTF_Font* f, const std::vector<text::Run>& runs, const text::Rgba& base, bool wrap, int maxW) {
    // There is one line from the start, so lines.back() is valid even before any text is added.
    std::vector<Line> lines(1);
    auto add = [&](const std::string& s, const text::Rgba& c) {
      if (s.empty()) return;
      Line& l = lines.back();
      int w = Width(f, s);
      // Text of the same colour joins the last piece and the whole is measured again, because
      // kerning across the join can make it differ from the sum of both widths. A 40-pixel piece
      // that becomes 47 takes the line from 40 to 47.
      if (!l.pieces.empty() && l.pieces.back().color == c) {
        l.pieces.back().text += s;
        l.w -= l.pieces.back().w;
        l.pieces.back().w = Width(f, l.pieces.back().text);
        l.w += l.pieces.back().w;
      } else {
        l.pieces.push_back({s, c, w});
        l.w += w;
      }
    };
    for (const text::Run& run : runs) {
      // The break comes before the run's own text, so successive newline runs leave empty lines,
      // which still count towards the height.
      if (run.newline) lines.emplace_back();
      text::Rgba c = run.color ? *run.color : base;
      if (!wrap) {
        add(run.text, c);
        continue;
      }
      // Words with the spaces before them.
      size_t i = 0;
      const std::string& t = run.text;
      while (i < t.size()) {
        size_t j = i;
        while (j < t.size() && t[j] == ' ') ++j;
        while (j < t.size() && t[j] != ' ') ++j;
        std::string word = t.substr(i, j - i);
        i = j;
        int ww = Width(f, word);
        if (lines.back().w + ww <= maxW) {
          add(word, c);
          continue;
        }
        // The word moves to a fresh line without its leading spaces. With maxW 100 and 70 used, a
        // word of 35 with its space does not fit; stripped to 30, it starts the next line.
        if (!lines.back().pieces.empty()) {
          lines.emplace_back();
          size_t k = word.find_first_not_of(' ');
          word = k == std::string::npos ? "" : word.substr(k);
          ww = Width(f, word);
          if (ww <= maxW) {
            add(word, c);
            continue;
          }
        }
        // A word wider than the box: break it between characters.
        std::string part;
        for (size_t p = 0; p < word.size();) {
          size_t n = Utf8Len(static_cast<unsigned char>(word[p]));
          std::string next = part + word.substr(p, n);
          // Breaking needs a non-empty part, so each line takes at least one character and the
          // loop ends even when a single glyph is wider than maxW.
          if (!part.empty() && lines.back().w + Width(f, next) > maxW) {
            add(part, c);
            lines.emplace_back();
            part.clear();
            if (word[p] == ' ') {
              p += n;
              continue;
            }
            next = word.substr(p, n);
          }
          part = next;
          p += n;
        }
        // The remainder leaves its line open, so the next word can follow on it.
        add(part, c);
      }
    }
    // Trailing spaces do not count towards a line's width.
    for (Line& l : lines) {
      // Spaces may span pieces of different colours: a piece of nothing but spaces is dropped and
      // the one before it is looked at in turn.
      while (!l.pieces.empty()) {
        Piece& p = l.pieces.back();
        size_t e = p.text.find_last_not_of(' ');
        if (e == std::string::npos) {
          l.w -= p.w;
          l.pieces.pop_back();
          continue;
        }
        if (e + 1 < p.text.size()) {
          p.text.resize(e + 1);
          l.w -= p.w;
          p.w = Width(f, p.text);
          l.w += p.w;
        }
        break;
      }
    }
    return lines;
  }

  RenderedText Make(const TextRequest& r) {
    RenderedText out;
    auto runs = text::Parse(r.text);
    bool any = false;
    for (auto& run : runs)
      if (!run.text.empty()) any = true;
    if (!any) return out;
    int px = std::max(1, r.fontPx);
    int minPx = std::clamp(r.minPx, 1, px);
    std::vector<Line> lines;
    TTF_Font* f = nullptr;
    // Besides answering, this leaves f and lines set for the size just tried, and the drawing
    // below uses them.
    auto fits = [&](int size) {
      f = Font(size, r.bold);
      if (!f) return false;
      lines = Layout(f, runs, r.color, r.wrap, std::max(1, r.boxW));
      int h = static_cast<int>(lines.size()) * TTF_FontLineSkip(f);
      int w = 0;
      for (auto& l : lines) w = std::max(w, l.w);
      return h <= r.boxH && w <= r.boxW;
    };
    if (r.bestFit && !fits(px)) {
      // The largest size that fits, never below the minimum.
      int lo = minPx, hi = px - 1, best = minPx;
      // Binary search, taking it that sizes below a fitting one fit too. From 32 down to 10 the
      // first try is (10 + 31) / 2 = 20; if it fits, 21 to 31 remain and 26 is next. If none fits,
      // best stays at minPx.
      while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (fits(mid)) best = mid, lo = mid + 1;
        else hi = mid - 1;
      }
      px = best;
    }
    // The last size tried need not be the chosen one, so the lines are laid out again. The answer
    // is ignored: text too big at this size is still drawn.
    fits(px);
    if (!f) return out;
    int skip = TTF_FontLineSkip(f);
    int contentW = 0;
    for (auto& l : lines) contentW = std::max(contentW, l.w);
    int contentH = static_cast<int>(lines.size()) * skip;
    // The surface grows past the box when the text overflows, so nothing is cut off; the offsets
    // below make up for it.
    int sw = std::max(r.boxW, contentW), sh = std::max(r.boxH, contentH);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, std::max(sw, 1), std::max(sh, 1), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return out;
    SDL_FillRect(s, nullptr, 0);
    int col = static_cast<int>(r.alignment) % 3;  // 0 left, 1 centre, 2 right
    int row = static_cast<int>(r.alignment) / 3;  // 0 upper, 1 middle, 2 lower
    int top = row == 0 ? 0 : row == 1 ? (sh - contentH) / 2 : sh - contentH;
    for (size_t i = 0; i < lines.size(); ++i) {
      const Line& l = lines[i];
      int x = col == 0 ? 0 : col == 1 ? (sw - l.w) / 2 : sw - l.w;
      int y = top + static_cast<int>(i) * skip;
      for (const Piece& p : l.pieces) {
        text::Rgba c = r.silhouette ? text::Rgba{255, 255, 255, p.color.a} : p.color;
        SDL_Surface* g = TTF_RenderUTF8_Blended(f, p.text.c_str(), SDL_Color{c.r, c.g, c.b, c.a});
        if (g) {
          SDL_Surface* conv = g->format->format == SDL_PIXELFORMAT_ARGB8888 ? g : SDL_ConvertSurfaceFormat(g, SDL_PIXELFORMAT_ARGB8888, 0);
          BlendOver(s, conv, x, y);
          // When no conversion was needed conv is g itself, and it must be freed once.
          if (conv != g) SDL_FreeSurface(conv);
          SDL_FreeSurface(g);
        }
        x += p.w;
      }
    }
    out.surface = s;
    out.fontPx = px;
    out.contentW = contentW;
    out.contentH = contentH;
    int hcol = col, vrow = row;
    // Zero unless the text overflows. A centred text 140 wide in a box of 100 gives (100 - 140) /
    // 2 = -20, spilling evenly on both sides; aligned right it gives -40.
    out.offsetX = hcol == 0 ? 0 : hcol == 1 ? (r.boxW - sw) / 2 : r.boxW - sw;
    out.offsetY = vrow == 0 ? 0 : vrow == 1 ? (r.boxH - sh) / 2 : r.boxH - sh;
    return out;
  }
};

std::string TextRenderer::ResolveFontPath(const std::string& given) {
  if (!given.empty()) return given;
  if (const char* env = std::getenv("HARFIYEN_FONT"); env && *env) return env;
  return kDefaultFont;
}

TextRenderer::TextRenderer(const std::string& fontPath) : impl_(std::make_unique<Impl>()) {
  impl_->path = ResolveFontPath(fontPath);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(impl_->path, ec)) {
    log::Error("Font not found: " + impl_->path + " (texts are not drawn; give another with --font or HARFIYEN_FONT)");
    return;
  }
  if (TTF_Init() != 0) {
    log::Error(std::string("Cannot start the font renderer: ") + TTF_GetError());
    return;
  }
  impl_->ok = true;
  // A bold face beside the regular one: "X.ttf" → "X-Bold.ttf".
  std::filesystem::path p(impl_->path);
  std::filesystem::path bold = p.parent_path() / (p.stem().string() + "-Bold" + p.extension().string());
  if (std::filesystem::is_regular_file(bold, ec)) impl_->boldPath = bold.string();
  // Opening one size shows whether the file really is a font. On failure ok is cleared before
  // quitting, so the destructor does not quit a second time.
  if (!impl_->Font(32, false)) {
    log::Error("Cannot read the font " + impl_->path + ": " + TTF_GetError());
    impl_->ok = false;
    TTF_Quit();
  }
}

TextRenderer::~TextRenderer() = default;
bool TextRenderer::ok() const { return impl_->ok; }
const std::string& TextRenderer::fontPath() const { return impl_->path; }

RenderedText TextRenderer::Render(const TextRequest& r) {
  if (!impl_->ok || r.boxW <= 0 || r.boxH <= 0) return {};
  return impl_->Make(r);
}

std::string TextRenderer::Key(const TextRequest& r) { return TextKey(r); }

}  // namespace hf::render
