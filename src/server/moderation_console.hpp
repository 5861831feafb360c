#pragma once
// The operator's console and commands on the admin address: the pages
// (sign-in, players, a player, figures, audit log; console/ beside this
// file, embedded), and the JSON answers behind them, which the commands of
// `harfiyen-server admin` use too:
//   GET  /api/players?q=TEXT[&limit=N]   players found by name or user id
//   GET  /api/player?uid=UID             one player
//   GET  /api/audit[?limit=N]            the last operator actions
//   GET  /api/figures                    the node's last hour of figures
//   POST /api/rename {"uid", "name"}     POST /api/suspend {"uid", "reason"}
//   POST /api/lift {"uid"}               POST /api/reset-password {"uid"}
//   POST /api/remove-room {"room"}
// Every answer is a JSON object with "ok" (and "error" when not); a POST
// takes a JSON object of texts and is a state-changing route (the operator
// token and the same-origin checks of the admin address). The handlers run on
// the network thread, as Moderation does.
namespace hf::server {

class AdminServer;
class FigureHistory;
class Moderation;

void AddModerationConsole(AdminServer& admin, Moderation& moderation, const FigureHistory* figures);

}  // namespace hf::server
