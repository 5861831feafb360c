#pragma once
// Pictures are drawn from their ids; there are no image files. An Image's
// `sprite` names one of these, and its `color` tints it (white: as drawn).
//
//   id                  picture
//   ------------------  -----------------------------------------------------
//   panel               rounded panel, soft top-to-bottom shade, in the tint
//   panel/flat          plain rectangle in the tint (full-screen backgrounds)
//   panel/round         fully rounded pill in the tint
//   button              rounded button with a darker bottom lip, in the tint
//   frame               rounded frame: thin border in the tint, dim inside
//   tile                letter tile, cream face with a bottom lip
//   tile/selected       letter tile, golden face with a bright rim
//   bg/main bg/quiz bg/duel bg/marathon bg/levels bg/profile
//                       full-screen backgrounds (gradients with soft shapes);
//                       any other bg/… draws bg/main
//   bg/solved           soft rounded glow in the tint (behind a solved row)
//   avatar/N            a friendly face, N = 0..23 (other N: a face from N mod 24)
//   flag/cc             the flag of ISO country code cc (lower case); an
//                       unknown code draws a neutral flag on a pole
//   heart               a heart in the tint (a dark tint draws it outlined)
//   heart/empty         an outlined empty heart
//   levelicon/N         level category icon (the catalogue's icon index):
//                       0 mixed (shuffled tiles), 1 animals (paw), 2 numbers (1 2 3),
//                       3 colours (paint dots), 4 capitals (columned building),
//                       5 countries (globe), 6 things (box), 7 jobs (briefcase),
//                       8 vehicles (car), 9 sports (ball), 10 accessories (sunglasses),
//                       11 clothes (T-shirt), 12 days/months/seasons (calendar),
//                       13 body (person), 14 space (ringed planet), 15 geography
//                       (mountains), 16 plants (flower), 17 maths (+ − × ÷),
//                       18 trees (tree), 19 military (shield with star),
//                       20 electronics (lightning bolt), 21 family (three people),
//                       22 grammar (speech bubble "Aa"), 23 weather (sun and cloud),
//                       24 informatics (monitor "</>"), 25 horoscopes (moon and stars)
//   mark/right          green disc with a white tick (solved question)
//   mark/wrong          red disc with a white cross (passed / missed question)
//   mark/empty          grey ring (question not answered yet)
//   lock                padlock
//   star, star/empty    gold star; outlined star
//   trophy, clock, gear, close, back, arrow/left, arrow/right, play,
//   sound/on, sound/off, music
//                       small interface symbols
//   joker/category      label tag (category joker)
//   joker/meaning       open book (meaning joker)
//   joker/pass          double chevron (pass joker)
//
// Any other id draws a neutral rounded rectangle in the tint.
#include <string>
#include <string_view>
#include <vector>

#include "render/painter.hpp"

namespace hf::render {

// A text laid over a picture (digits on the numbers icon, "Aa" …), in pixels.
struct PictureText {
  std::string text;
  float x, y, w, h;
  Rgbaf color;
  bool bold = true;
};

// Draws picture `id` over the whole painter. `unit` is pixels per canvas unit
// (corner radii and borders keep their size in canvas units); `tint` is the
// Image colour (alpha ignored here). Returns false for an unknown id (the
// neutral rectangle is drawn then).
bool DrawPicture(std::string_view id, Painter& p, float unit, Rgbaf tint, std::vector<PictureText>* texts);

bool IsKnownPicture(std::string_view id);

}  // namespace hf::render
