#include "server/moderation_console.hpp"

#include "server/admin_http.hpp"
#include "server/console_assets.hpp"
#include "server/figures.hpp"
#include "server/moderation.hpp"

#include <string>

namespace hf::server {
namespace {

using db::Value;
using Action = ModerationRequest::Action;
using Status = ModerationOutcome::Status;

// Where the console's pages may take their parts from: this address only;
// no inline script or style, no frame, no form to elsewhere.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

std::string Dump(const Value& v) { return v.dump(-1, ' ', false, Value::error_handler_t::replace); }

int HttpStatus(Status s) {
  switch (s) {
    case Status::Ok: return 200;
    case Status::Invalid: return 400;
    case Status::NotFound: return 404;
    case Status::Conflict: return 409;
    case Status::Unavailable: return 503;
  }
  return 500;
}

AdminResponse Answer(const ModerationOutcome& o) {
  Value body = o.ok() ? o.body : Value{{"error", o.error}, {"status", StatusName(o.status)}};
  body["ok"] = o.ok();
  return AdminResponse::Json(HttpStatus(o.status), Dump(body) + "\n");
}

AdminResponse Refused(int status, const std::string& error) {
  return AdminResponse::Json(status, Dump(Value{{"ok", false}, {"error", error}}) + "\n");
}

AdminResponse Page(std::string_view name, const std::string& type) {
  AdminResponse r;
  r.status = 200;
  r.content_type = type;
  r.body = std::string(ConsoleAsset(name));
  r.headers.emplace_back("Content-Security-Policy", kPagePolicy);
  return r;
}

// A state-changing request's fields: a JSON object of texts.
bool Fields(const AdminRequest& req, Value* out, AdminResponse* refused) {
  const std::string type = req.Header("content-type");
  if (type.rfind("application/json", 0) != 0) {
    *refused = Refused(415, "send the fields as a JSON object (Content-Type: application/json)");
    return false;
  }
  *out = Value::parse(req.body, nullptr, /*allow_exceptions=*/false);
  if (out->is_discarded() || !out->is_object()) {
    *refused = Refused(400, "the body is not a JSON object");
    return false;
  }
  for (auto it = out->begin(); it != out->end(); ++it) {
    if (!it->is_string()) {
      *refused = Refused(400, "the field \"" + it.key() + "\" must be a text");
      return false;
    }
  }
  return true;
}

std::string Text(const Value& fields, const char* key) {
  auto it = fields.find(key);
  return it == fields.end() ? std::string() : it->get<std::string>();
}

void Route(AdminServer& admin, const char* method, const char* path, AdminAccess access, AdminAsyncHandler handler) {
  AdminRoute r;
  r.method = method;
  r.path = path;
  r.access = access;
  r.timeout_ms = 30000;  // a new password waits for its hash, a shared store for its database
  r.on_timeout = Refused(503, "the server did not answer in time; the action may still have been done");
  r.handler = std::move(handler);
  admin.Route(std::move(r));
}

// An action whose fields come in a POST: `target` names the field of its
// target, `text` the field of its text (or nullptr).
void Change(AdminServer& admin, Moderation& moderation, const char* path, Action action, const char* target,
            const char* text) {
  Moderation* m = &moderation;
  Route(admin, "POST", path, AdminAccess::OperatorChange,
        [m, action, target, text](const AdminRequest& req, AdminReply reply) {
          Value fields;
          AdminResponse refused;
          if (!Fields(req, &fields, &refused)) return reply(std::move(refused));
          ModerationRequest r;
          r.action = action;
          r.by = req.operator_name;
          r.target = Text(fields, target);
          if (text) r.text = Text(fields, text);
          m->Handle(r, [reply](ModerationOutcome o) { reply(Answer(o)); });
        });
}

size_t Limit(const AdminRequest& req, size_t fallback) {
  const std::string text = req.Param("limit");
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return fallback;
  return std::stoul(text);
}

}  // namespace

void AddModerationConsole(AdminServer& admin, Moderation& moderation, const FigureHistory* figures) {
  Moderation* m = &moderation;
  // The pages. The sign-in page and the files it needs are open; the
  // console itself asks for a sign-in.
  admin.SetSignInPage("/console/signin");
  Route(admin, "GET", "/console/signin", AdminAccess::Open, [](const AdminRequest& req, AdminReply reply) {
    AdminResponse r = Page("signin.html", "text/html; charset=utf-8");
    if (req.Param("failed") == "1") {
      const std::string marker = "<!--FAILED-->";
      const size_t at = r.body.find(marker);
      if (at != std::string::npos)
        r.body.replace(at, marker.size(), "<p class=\"failed\" id=\"failed\">That is not an operator token.</p>");
    }
    reply(std::move(r));
  });
  Route(admin, "GET", "/console/console.css", AdminAccess::Open, [](const AdminRequest&, AdminReply reply) {
    reply(Page("console.css", "text/css; charset=utf-8"));
  });
  Route(admin, "GET", "/console/console.js", AdminAccess::Open, [](const AdminRequest&, AdminReply reply) {
    reply(Page("console.js", "text/javascript; charset=utf-8"));
  });
  Route(admin, "GET", "/console", AdminAccess::Operator, [](const AdminRequest&, AdminReply reply) {
    reply(Page("index.html", "text/html; charset=utf-8"));
  });

  // What the console and the admin commands ask.
  Route(admin, "GET", "/api/players", AdminAccess::Operator, [m](const AdminRequest& req, AdminReply reply) {
    ModerationRequest r;
    r.action = Action::Find;
    r.by = req.operator_name;
    r.target = req.Param("q");
    r.limit = Limit(req, 50);
    m->Handle(r, [reply](ModerationOutcome o) { reply(Answer(o)); });
  });
  Route(admin, "GET", "/api/player", AdminAccess::Operator, [m](const AdminRequest& req, AdminReply reply) {
    ModerationRequest r;
    r.action = Action::Player;
    r.by = req.operator_name;
    r.target = req.Param("uid");
    m->Handle(r, [reply](ModerationOutcome o) { reply(Answer(o)); });
  });
  Route(admin, "GET", "/api/audit", AdminAccess::Operator, [m](const AdminRequest& req, AdminReply reply) {
    ModerationRequest r;
    r.action = Action::Audit;
    r.by = req.operator_name;
    r.limit = Limit(req, 100);
    m->Handle(r, [reply](ModerationOutcome o) { reply(Answer(o)); });
  });
  Route(admin, "GET", "/api/figures", AdminAccess::Operator, [figures](const AdminRequest&, AdminReply reply) {
    Value body = figures ? figures->Json() : Value{{"times", Value::array()}, {"series", Value::array()}};
    body["ok"] = true;
    reply(AdminResponse::Json(200, Dump(body) + "\n"));
  });
  Change(admin, moderation, "/api/rename", Action::Rename, "uid", "name");
  Change(admin, moderation, "/api/suspend", Action::Suspend, "uid", "reason");
  Change(admin, moderation, "/api/lift", Action::Lift, "uid", nullptr);
  Change(admin, moderation, "/api/reset-password", Action::ResetPassword, "uid", nullptr);
  Change(admin, moderation, "/api/sign-out", Action::SignOut, "uid", nullptr);
  Change(admin, moderation, "/api/remove-room", Action::RemoveRoom, "room", nullptr);
}

}  // namespace hf::server
