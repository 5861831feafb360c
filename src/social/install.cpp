// What the social side adds to the database component: the marathon day
// tables, the title and duel feeds, the leaders and the login banner, and
// the day's marathon record read once the day keys are known.
#include "social/install.hpp"

#include <exception>
#include <memory>
#include <string>

#include "core/db_manager.hpp"
#include "core/installers.hpp"
#include "core/login_manager.hpp"
#include "platform/engine/log.hpp"
#include "social/leader_boards.hpp"
#include "social/login_banner.hpp"
#include "social/marathon_table_store.hpp"
#include "social/title_feed.hpp"

namespace hf {

void InstallSocial() {
  Installers<DBManager>::Add([](DBManager& db) {
    db.leadersPart = std::make_unique<LeaderBoards>(db);
    db.titleFeedPart = std::make_unique<TitleFeed>(db);
    db.marathonTablesPart = std::make_unique<MarathonTableStore>(db);
    // social/marathon_table_store.cpp
    db.Operation("SendScoreDaily", [&db] { db.SendScoreDaily(); });
    db.Operation("GetDailyUserRecord", [&db] { db.GetDailyUserRecord(); });
    db.Operation("MarathonInfo", [&db] { db.MarathonInfo(); });
    db.Operation("MInfo2", [&db] { db.MInfo2(); });
    // social/title_feed.cpp
    db.Operation("SendTitle", [&db] { db.SendTitle(); });
    db.Operation("SendTitle2", [&db] { db.SendTitle2(); });
    db.Operation("GetCurrentAch", [&db] { db.GetCurrentAch(); });
    db.Operation("GetCurrentAch2", [&db] { db.GetCurrentAch2(); });
    db.Operation("SendRecord", [&db](const engine::Args& a) {
      if (a.size() < 2) return;
      try {
        db.SendRecord(std::stoi(a[0]), std::stoi(a[1]));
      } catch (const std::exception&) {
        log::Warning("SendRecord: the kind and the record must be whole numbers");
      }
    });
    db.Operation("CloseListenNotices", [&db] { db.CloseListenNotices(); });
    // social/leader_boards.cpp
    db.Operation("YesterdayLead", [&db] { db.YesterdayLead(); });
    db.Operation("Temizlik3", [&db] { db.Temizlik3(); });
    db.events.daysKnown = [&db] { db.GetDailyUserRecord(); };
    db.events.newTitle = [&db] { db.SendTitle(); };
  });
  Installers<LoginManager>::Add([](LoginManager& lm) { lm.bannerPart = std::make_unique<LoginBanner>(lm); });
}

}  // namespace hf
