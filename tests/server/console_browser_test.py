#!/usr/bin/python3
"""The operator console in a real browser.

Starts harfiyen-server with an admin address and a data folder holding a
player a game made (and one record an older server left with markup in its
name), drives headless Chromium through its DevTools protocol to sign in
with the operator token, find the player, sign it out of every game, rename
and suspend it, and checks through the game's protocol (a client signing in
over WebSocket) that its game was told its session ended while its password
still signs in, that the name changed and that the sign-in is refused. Each page is saved as a screenshot
in the output folder.

    console_browser_test.py SERVER SEED_TOOL OUT_DIR

Exit 0 when everything held, 1 when something did not, 77 (a skip, with the
reason) where Chromium or Python's websocket module is not installed. Every
wait is bounded; the whole run ends within four minutes whatever happens.
"""
import base64
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77
RUN_LIMIT_S = 240

try:
    import websocket  # Debian's python3-websocket
except ImportError:
    print("skipped: Python's websocket module is missing (scripts/bootstrap installs python3-websocket)")
    sys.exit(SKIP)

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
if not CHROMIUM:
    print("skipped: Chromium is not installed (scripts/bootstrap installs the Debian package chromium)")
    sys.exit(SKIP)


class Failed(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failed(what)
    print("ok:", what, flush=True)


def wait_for(what, probe, timeout=15.0, every=0.1):
    """probe() until it gives something true; its value. Fails after `timeout`."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = probe()
        if last:
            return last
        time.sleep(every)
    raise Failed("%s (within %.0f s; last: %r)" % (what, timeout, last))


# ------------------------------------------------------------------ processes

def started(proc, log, pattern, timeout, what):
    """Waits until the log file of `proc` has a line matching `pattern`; the match."""
    def probe():
        if proc.poll() is not None:
            raise Failed("%s: it ended (%s)" % (what, tail(log)))
        with open(log, encoding="utf-8", errors="replace") as f:
            return re.search(pattern, f.read())
    try:
        return wait_for(what, probe, timeout)
    except Failed:
        raise Failed("%s: %s" % (what, tail(log)))


def tail(log):
    with open(log, encoding="utf-8", errors="replace") as f:
        return " | ".join(f.read().splitlines()[-6:]) or "no output"


class GameClient:
    """A game's connection to the server, speaking its protocol."""

    def __init__(self, port):
        self.ws = websocket.create_connection("ws://127.0.0.1:%d/" % port, timeout=10)
        self.next_id = 1
        hello = json.loads(self.ws.recv())
        assert hello.get("ev") == "hello", hello

    def call(self, **request):
        request["id"] = self.next_id
        self.next_id += 1
        self.ws.send(json.dumps(request))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == request["id"]:
                return msg
        raise Failed("no reply to %s" % request["op"])

    def event(self, timeout=10.0):
        """The next message that answers no request (an event)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.ws.settimeout(max(0.1, deadline - time.monotonic()))
            try:
                msg = json.loads(self.ws.recv())
            except websocket.WebSocketTimeoutException:
                break
            finally:
                self.ws.settimeout(10)
            if "id" not in msg:
                return msg
        raise Failed("no event within %.0f s" % timeout)

    def close(self):
        self.ws.close()


# ------------------------------------------------------------------ browser

class Page:
    """One tab of Chromium, through the DevTools protocol."""

    def __init__(self, ws_url):
        self.ws = websocket.create_connection(ws_url, timeout=20, suppress_origin=True)
        self.next_id = 1
        self.events = []
        self.send("Page.enable")
        self.send("Runtime.enable")

    def send(self, method, **params):
        my_id = self.next_id
        self.next_id += 1
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == my_id:
                if "error" in msg:
                    raise Failed("%s: %s" % (method, msg["error"]))
                return msg.get("result", {})
            self.events.append(msg)
        raise Failed("no answer from the browser to " + method)

    def js(self, expression):
        r = self.send("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in r:
            raise Failed("script failed: %s: %s" % (expression[:80], r["exceptionDetails"].get("text")))
        return r.get("result", {}).get("value")

    def go(self, url):
        self.send("Page.navigate", url=url)
        self.wait("the page " + url + " loads", "document.readyState === 'complete'")

    def wait(self, what, expression, timeout=15.0):
        def probe():
            try:
                return self.js(expression)
            except Failed:  # between two pages: no document to ask yet
                return None
        return wait_for(what, probe, timeout)

    def type_into(self, selector, text):
        """Focuses the field and types `text` as a keyboard would."""
        self.js("(() => { const e = document.querySelector(%s); e.focus(); e.select && e.select(); return true; })()"
                % json.dumps(selector))
        self.send("Input.insertText", text=text)

    def click(self, selector):
        """A mouse click in the middle of the element."""
        box = self.js("(() => { const e = document.querySelector(%s); if (!e) return null; e.scrollIntoView({block: 'center'});"
                      " const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()"
                      % json.dumps(selector))
        if not box:
            raise Failed("nothing to click at " + selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left", clickCount=1)

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", format="png", captureBeyondViewport=False)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        print("screenshot:", path, flush=True)

    def text(self, selector):
        return self.js("(() => { const e = document.querySelector(%s); return e ? e.textContent : null; })()"
                       % json.dumps(selector))


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    server_program, seed_tool, out_dir = sys.argv[1:]
    os.makedirs(out_dir, exist_ok=True)
    for old in os.listdir(out_dir):
        if old.endswith(".png"):
            os.remove(os.path.join(out_dir, old))
    signal.signal(signal.SIGALRM, lambda *_: (_ for _ in ()).throw(Failed("the run took too long")))
    signal.alarm(RUN_LIMIT_S)
    work = tempfile.mkdtemp(prefix="harfiyen-console-")
    procs = []
    try:
        return run(server_program, seed_tool, out_dir, work, procs)
    except Failed as e:
        print("FAILED:", e, flush=True)
        return 1
    finally:
        signal.alarm(0)
        for p in procs:
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


def run(server_program, seed_tool, out_dir, work, procs):
    data = os.path.join(work, "data")
    os.makedirs(data)
    # A record an older server left, its name markup that would run a script
    # if a page took it for markup.
    hostile = '<img src=x onerror="window.pwned=1">'
    subprocess.run([seed_tool, data, "Main/Scores/markup-uid", json.dumps({"Name": hostile, "Level": 2})],
                   check=True, timeout=30)

    env = dict(os.environ, HARFIYEN_SERVER_CHEAP_HASHES="1")
    server_log = os.path.join(out_dir, "server.log")
    server = subprocess.Popen([server_program, "--listen", "127.0.0.1:0", "--admin", "127.0.0.1:0", "--data-dir", data],
                              stderr=open(server_log, "wb"), stdout=subprocess.DEVNULL, env=env)
    procs.append(server)
    game_m = started(server, server_log, r"listening on ws://127\.0\.0\.1:(\d+)", 20, "the server listens")
    admin_m = started(server, server_log, r"admin address http://127\.0\.0\.1:(\d+) ", 5, "the server tells its admin address")
    admin_port, game_port = int(admin_m.group(1)), int(game_m.group(1))
    origin = "http://127.0.0.1:%d" % admin_port
    with open(os.path.join(data, "admin-token")) as f:
        token = next(line.split()[1] for line in f if line.strip() and not line.startswith("#"))

    # The seeded player, as a game makes it: an account and its record.
    game = GameClient(game_port)
    email, password = "kabaxad@harfiyen.invalid", "secret1zudivu"
    made = game.call(op="account.create", email=email, password=password)
    check(made.get("ok"), "a game makes the player's account")
    uid = made["user"]["uid"]
    record = {"Name": "Kaba Ad", "Profile": 15, "Hak": 5, "Level": 23, "DuelPuan": 40, "DuelRekor": 12,
              "DuelSayısı": 9, "DuelSeri": 2, "Maraton": 5}
    check(game.call(op="db.set", path="Main/Scores/" + uid, value=record).get("ok"), "and its record")
    # The game stays connected, signed in.

    profile = os.path.join(work, "chromium-profile")
    chromium_log = os.path.join(work, "chromium.log")
    chromium = subprocess.Popen(
        [CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
         "--no-first-run", "--no-default-browser-check", "--disable-extensions", "--disable-sync",
         "--disable-background-networking", "--disable-component-update", "--password-store=basic",
         "--user-data-dir=" + profile, "--remote-debugging-port=0", "--remote-allow-origins=http://127.0.0.1",
         "--window-size=1280,900", "--force-device-scale-factor=1", "about:blank"],
        stdout=subprocess.DEVNULL, stderr=open(chromium_log, "wb"))
    procs.append(chromium)
    m = started(chromium, chromium_log, r"DevTools listening on (ws://\S+)", 60, "Chromium starts")
    port = int(re.search(r":(\d+)/", m.group(1)).group(1))
    targets = wait_for("Chromium lists its page", lambda: [t for t in json.load(
        urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=5)) if t.get("type") == "page"])
    page = Page(targets[0]["webSocketDebuggerUrl"])
    def shot(name):
        page.js("window.scrollTo(0, 0)")
        page.screenshot(os.path.join(out_dir, name))

    # Signing in: the console sends a browser without a session to its
    # sign-in page; a wrong token is refused there.
    page.go(origin + "/console")
    page.wait("the sign-in page", "location.pathname === '/console/signin' && !!document.getElementById('token')")
    page.type_into("#token", "not-the-token")
    page.click("#signin")
    page.wait("a wrong token is refused", "!!document.getElementById('failed')")
    check("/console/signin" in page.js("location.pathname"), "a wrong token stays on the sign-in page")
    shot("1-sign-in-refused.png")
    page.type_into("#token", token)
    page.click("#signin")
    page.wait("the console opens", "location.pathname === '/console' && !!document.getElementById('query')")

    # Finding the player by the beginning of its name, in another case.
    page.type_into("#query", "KAB")
    page.click("#find")
    page.wait("the player is found", "document.querySelectorAll('#players tbody tr').length === 1")
    check(page.text("#players tbody tr td a") == "Kaba Ad", "the player's name is listed")
    shot("2-find.png")
    page.click("#players tbody tr td a")
    page.wait("the player's page", "!!document.getElementById('facts')")
    check(page.text("#player-name") == "Kaba Ad", "the player's page shows its name")
    shot("3-player.png")

    # Signing it out of every game (a second press confirms): its game is
    # told at once, and its password signs in again as the same account.
    page.click("#sign-out-player")
    page.wait("the sign-out button asks for a second press",
              "document.getElementById('sign-out-player').textContent.includes('again')")
    page.click("#sign-out-player")
    page.wait("the console says the session ended", "(document.getElementById('message').textContent || '')"
              ".includes('1 session ended')")
    page.js("document.getElementById('sign-out-player').scrollIntoView({block: 'center'})")
    page.screenshot(os.path.join(out_dir, "3b-player-signed-out.png"))
    told = game.event()
    check(told.get("ev") == "session" and told.get("state") == "revoked" and told.get("uid") == uid,
          "the player's game is told its session ended: " + json.dumps(told))
    written = game.call(op="db.set", path="Main/Scores/%s/Hak" % uid, value=4)
    check(not written.get("ok") and written.get("code") == "unauthenticated", "and its writes are refused")
    back = game.call(op="account.signIn", email=email, password=password)
    check(back.get("ok") and back["user"]["uid"] == uid, "its password signs in again as the same account")
    game.close()

    # Renaming it.
    page.type_into("#new-name", "Yeni Ad")
    page.click("#rename")
    page.wait("the new name shows", "document.getElementById('player-name') && "
              "document.getElementById('player-name').textContent === 'Yeni Ad'")
    check("Renamed" in (page.text("#message") or ""), "the console says it renamed the player")

    # Suspending it (a second press confirms).
    page.type_into("#reason", "küfürlü ad")
    page.click("#suspend")
    page.wait("the suspend button asks for a second press", "document.getElementById('suspend').textContent.includes('again')")
    page.click("#suspend")
    page.wait("the player shows as suspended", "document.getElementById('player-state') && "
              "document.getElementById('player-state').textContent === 'suspended'")
    shot("4-player-renamed-and-suspended.png")

    # What a game sees now: the new name, and a refused sign-in.
    game = GameClient(game_port)
    refused = game.call(op="account.signIn", email=email, password=password)
    check(not refused.get("ok") and refused.get("code") == "auth_failed" and "suspended" in refused.get("error", ""),
          "the suspended player's sign-in is refused: " + str(refused.get("error")))
    other = game.call(op="account.create", email="gozcu@harfiyen.invalid", password="secret1zudivu")
    check(other.get("ok"), "another player signs up")
    name = game.call(op="db.get", path="Main/Scores/%s/Name" % uid)
    check(name.get("ok") and name.get("value") == "Yeni Ad", "a game reads the new name")
    game.close()

    # The figures of the last hour, with three games connected meanwhile.
    games = [GameClient(game_port) for _ in range(3)]
    for i, g in enumerate(games):
        check(g.call(op="account.create", email="oyuncu%d@harfiyen.invalid" % i, password="secret1zudivu").get("ok"),
              "game %d signs up" % (i + 1))
    page.click("#nav-figures")
    page.wait("the charts are drawn", "document.querySelectorAll('#charts canvas').length >= 4")
    page.wait("two samples at least", "Number(document.getElementById('charts').dataset.samples || 0) >= 2", timeout=20)
    page.js("new Promise(r => setTimeout(r, 5500))")  # one refresh more
    check(page.js("(() => { const c = document.querySelector('#charts canvas'); const d = c.getContext('2d')"
                  ".getImageData(0, 0, c.width, c.height).data; let n = 0; for (let i = 3; i < d.length; i += 4)"
                  " if (d[i]) ++n; return n; })()") > 500, "a chart has something drawn on it")
    check(page.text("#charts .chart .now") == "3", "the open connections are the three games")
    for series, unit in (("requests", "/s"), ("writes", "/s"), ("failed_sign_ins", "/min")):
        now = page.js("(() => { const c = document.querySelector('#charts canvas[data-series=\"%s\"]');"
                      " return c ? c.parentElement.querySelector('.now').textContent : null; })()" % series)
        check(now is not None and now.endswith(" " + unit), "the %s chart is drawn, in %s: %r" % (series, unit, now))
    shot("5-figures.png")
    for g in games:
        g.close()

    # The audit log.
    page.click("#nav-audit")
    page.wait("the audit log lists the three actions", "document.querySelectorAll('#audit tbody tr').length === 3")
    rows = page.js("[...document.querySelectorAll('#audit tbody tr')].map(r => r.textContent)")
    check("suspend" in rows[0] and "rename" in rows[1] and "sign-out" in rows[2],
          "newest first: the suspension, the rename, the sign-out")
    check(all("operator" in r for r in rows), "each names the operator")
    shot("6-audit.png")

    # A hostile record's name is shown as the text it is.
    page.js("location.hash = '#/find?q=' + encodeURIComponent('<img')")
    page.wait("the hostile record is found", "document.querySelectorAll('#players tbody tr').length === 1")
    page.click("#players tbody tr td a")
    page.wait("its page", "!!document.getElementById('player-name')")
    check(page.text("#player-name") == hostile, "its name shows as text")
    check(page.js("document.querySelectorAll('#main img').length") == 0, "no element was made from it")
    page.js("new Promise(r => setTimeout(r, 300))")
    check(page.js("window.pwned === undefined"), "no script of it ran")
    shot("7-hostile-name.png")

    # Signing out ends the console's session.
    page.click("#signout")
    page.wait("back on the sign-in page", "location.pathname === '/console/signin'")
    check(page.js("fetch('/api/audit').then(r => r.status)") == 401, "the console's answers need a sign-in again")
    return 0


if __name__ == "__main__":
    sys.exit(main())
