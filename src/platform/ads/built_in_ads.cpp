/*
 * Shows the game's own adverts as a timed overlay and reports how each one ended. Show either
 * fills the overlay and keeps the callback, or refuses with a reason; Update runs the countdown
 * and Close ends the advert. Results go through Deliver, which posts them to the frame queue or
 * holds them back while holding is on. The mutex guards the state and is released before anything
 * is posted.
 */
#include "platform/ads/built_in_ads.hpp"

#include "platform/engine/frame_queue.hpp"

#include <algorithm>
#include <cmath>

namespace hf::ads {

std::string_view ToString(AdKind kind) {
  return kind == AdKind::Interstitial ? "interstitial" : "rewarded";
}

std::vector<HouseAdvert> DefaultHouseAdverts() {
  // Each entry gives an id, the Turkish title and text, then the English title and text.
  return {
      {"marathon", "Günlük Maraton", "30 saniyeyle başla, her doğru kelimeye 5 saniye kazan!", "Daily Marathon",
       "Start with 30 seconds and win 5 more for every word you solve!"},
      {"duel", "Düello Zamanı", "Beş soru, yüz saniye: rakibini yen, sıralamada yüksel!", "Duel Time",
       "Five questions, a hundred seconds: beat your rival and climb the ranks!"},
      {"levels", "150 Bölüm Seni Bekliyor", "Her bölümde yeni bir kategori, yeni kelimeler.", "150 Levels Await",
       "A new category and new words in every level."},
      {"leaderboards", "Liderlik Tabloları", "En iyi on oyuncunun arasına adını yazdır!", "Leaderboards",
       "Get your name among the top ten players!"},
  };
}

BuiltInAds::BuiltInAds(engine::FrameQueue& frames, BuiltInAdsOptions options)
    : frames_(frames), options_(std::move(options)) {}

BuiltInAds::~BuiltInAds() = default;

void BuiltInAds::Initialize(InitCallback done) {
  {
    std::lock_guard lock(mutex_);
    initialized_ = true;
  }
  if (done) frames_.Post([done = std::move(done)] { done(true); });
}

// The answer is the same for both kinds. It doesn't look at faults queued by FailNext, so a Show
// may still be refused after a true.
bool BuiltInAds::IsReady(AdKind) const {
  std::lock_guard lock(mutex_);
  return initialized_ && enabled_ && !overlay_.visible && !options_.adverts.empty();
}

void BuiltInAds::Show(AdKind kind, AdCallback done) {
  std::string refused;
  {
    std::lock_guard lock(mutex_);
    // A queued fault comes before every other check and is used up by one Show of its kind, the
    // oldest first.
    auto fault = std::find_if(faults_.begin(), faults_.end(), [&](const auto& f) { return f.first == kind; });
    if (fault != faults_.end()) {
      refused = fault->second;
      faults_.erase(fault);
    } else if (!enabled_) {
      refused = "adverts are switched off";
    } else if (!initialized_) {
      refused = "the advertising service is not initialised";
    } else if (overlay_.visible) {
      refused = "another advert is being shown";
    } else if (options_.adverts.empty()) {
      refused = "no advert to show";
    } else {
      overlay_.visible = true;
      overlay_.kind = kind;
      // Takes the adverts in turn and wraps round: with four, the order is 0, 1, 2, 3, 0. A
      // refused Show doesn't advance it.
      overlay_.advert = options_.adverts[next_advert_++ % options_.adverts.size()];
      overlay_.seconds_left = kind == AdKind::Interstitial ? options_.interstitial_seconds : options_.rewarded_seconds;
      overlay_.countdown = static_cast<int>(std::ceil(overlay_.seconds_left));
      finished_ = overlay_.seconds_left <= 0;
      // A rewarded advert can be closed from the start, at the price of watched_to_end being
      // false. An interstitial must run out first, unless its length is 0.
      overlay_.close_enabled = kind == AdKind::Rewarded || finished_;
      pending_ = std::move(done);
      return;
    }
  }
  // Called after the lock's scope has ended, because Deliver takes the same mutex.
  Deliver(std::move(done), AdResult{kind, false, false, refused});
}

void BuiltInAds::SetEnabled(bool enabled) {
  // Stops new adverts only; one already on screen still counts down and can be closed.
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

bool BuiltInAds::IsEnabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

void BuiltInAds::Update(double seconds) {
  std::lock_guard lock(mutex_);
  if (!overlay_.visible || finished_ || seconds <= 0) return;
  overlay_.seconds_left = std::max(0.0, overlay_.seconds_left - seconds);
  // Rounded up, so 4.2 seconds left shows 5, and 0 appears only when the time is up.
  overlay_.countdown = static_cast<int>(std::ceil(overlay_.seconds_left));
  if (overlay_.seconds_left <= 0) {
    finished_ = true;
    overlay_.close_enabled = true;
  }
}

bool BuiltInAds::Close() {
  AdCallback done;
  AdResult result;
  {
    std::lock_guard lock(mutex_);
    if (!overlay_.visible || !overlay_.close_enabled) return false;
    // Read before the overlay and finished_ are reset below. That reset comes before delivery, so
    // the callback can already ask for another advert.
    result = AdResult{overlay_.kind, true, finished_, {}};
    done = std::move(pending_);
    pending_ = nullptr;
    overlay_ = Overlay{};
    finished_ = false;
  }
  Deliver(std::move(done), std::move(result));
  return true;
}

bool BuiltInAds::OverlayShown() const {
  std::lock_guard lock(mutex_);
  return overlay_.visible;
}

Overlay BuiltInAds::CurrentOverlay() const {
  std::lock_guard lock(mutex_);
  return overlay_;
}

void BuiltInAds::Deliver(AdCallback done, AdResult result) {
  if (!done) return;
  auto run = [done = std::move(done), result = std::move(result)] { done(result); };
  {
    std::lock_guard lock(mutex_);
    if (holding_) {
      held_.push_back(std::move(run));
      return;
    }
  }
  frames_.Post(std::move(run));
}

void BuiltInAds::HoldCompletions(bool hold) {
  // Turning holding off doesn't send what is already held; that takes ReleaseHeld.
  std::lock_guard lock(mutex_);
  holding_ = hold;
}

void BuiltInAds::ReleaseHeld() {
  std::vector<std::function<void()>> now;
  {
    std::lock_guard lock(mutex_);
    // Swapped out under the lock and posted after it, in the order held. Holding itself stays as
    // it was.
    now.swap(held_);
  }
  for (auto& fn : now) frames_.Post(std::move(fn));
}

std::size_t BuiltInAds::HeldCount() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

void BuiltInAds::FailNext(AdKind kind, std::string error) {
  std::lock_guard lock(mutex_);
  faults_.emplace_back(kind, std::move(error));
}

}  // namespace hf::ads
