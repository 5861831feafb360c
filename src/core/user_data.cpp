/*
 * Fills the ten header strings, makes CheckSeviye callable by name, and shows the player's fields
 * to the inspector.
 */
#include "core/user_data.hpp"

#include "core/game_state.hpp"
#include "platform/engine/inspect.hpp"

namespace hf {

UserData::UserData()
    : headerStrings{"Acemiler ", "Yeniyetmeler", "Çıraklar", "Vasatlar", "Kalburüstüler",
                    "Ustalar",   "Uzmanlar",     "Alimler",  "Üstadlar", "Dahiler "} {
  // Arguments arrive as text: "true" or "1" sets ilk, and a missing or other first argument counts
  // as false.
  Operation("CheckSeviye", [this](const engine::Args& a) { CheckSeviye(!a.empty() && (a[0] == "true" || a[0] == "1")); });
}

void UserData::Inspect(engine::Inspector& out) const {
  out.Field("gameState", gameState);
  // The state goes out twice, as its value and as the text GameStateName gives.
  out.Field("gameStateName", GameStateName(gameState));
  out.Field("userId", userId);
  out.Field("username", username);
  out.Field("level", level);
  out.Field("seviyeText", seviyeText);
  out.Field("seviyeKat", seviyeKat);
  out.Field("hak", hak);
  out.Field("duelPoints", duelPoints);
  out.Field("duelRecord", duelRecord);
  out.Field("duelSeri", duelSeri);
  out.Field("maraton", maraton);
  out.Field("todayR", todayR);
  out.Field("duelSayisi", duelSayisi);
  out.Field("yedekDuelSeri", yedekDuelSeri);
  out.Field("profilePic", profilePic);
  out.Field("headerStrings", headerStrings);
  out.Field("baslangicLevel", baslangicLevel);
}

}  // namespace hf
