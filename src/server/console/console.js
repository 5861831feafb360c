// The operator's console: a page per hash (#/find, #/player/UID, #/figures,
// #/audit), each built from the admin address's JSON answers. Every text
// that comes from the server (a player's name above all) goes into the page
// as text, never as markup.
'use strict';
(function () {
  const main = document.getElementById('main');
  const messageLine = document.getElementById('message');

  // An element with attributes and children; strings become text nodes.
  function el(tag, attrs, ...children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      if (v === undefined || v === null || v === false) continue;
      if (k === 'class') e.className = v;
      else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
      else e.setAttribute(k, v === true ? '' : String(v));
    }
    for (const c of children.flat()) {
      if (c === undefined || c === null) continue;
      e.append(c instanceof Node ? c : document.createTextNode(String(c)));
    }
    return e;
  }
  function show(title, ...nodes) {
    document.title = title + ' — harfiyen-server console';
    main.replaceChildren(el('h1', {}, title), ...nodes.flat());
  }
  function say(text, kind) {
    messageLine.textContent = text || '';
    messageLine.className = kind || '';
  }

  // One call of the admin address; its JSON answer (ok false with the
  // server's reason when it refused).
  async function api(method, path, body) {
    const options = { method, headers: { Accept: 'application/json' }, credentials: 'same-origin' };
    if (body !== undefined) {
      options.headers['Content-Type'] = 'application/json';
      options.body = JSON.stringify(body);
    }
    let res;
    try {
      res = await fetch(path, options);
    } catch (e) {
      return { ok: false, error: 'The server could not be reached.' };
    }
    if (res.status === 401) {
      location.assign('/console/signin');
      return { ok: false, error: 'Signed out.' };
    }
    try {
      const data = await res.json();
      if (typeof data === 'object' && data !== null) return data;
    } catch (e) { /* not JSON */ }
    return { ok: false, error: 'The server answered ' + res.status + '.' };
  }

  function fmtTime(ms) {
    if (typeof ms !== 'number') return '';
    return new Date(ms).toISOString().replace('T', ' ').replace(/\.\d+Z$/, ' UTC');
  }
  function playerLink(uid, text) {
    return el('a', { href: '#/player/' + encodeURIComponent(uid) }, text === undefined ? uid : text);
  }

  // A button that asks for a second press before it acts.
  function confirmButton(label, cls, action) {
    let armed = null;
    const b = el('button', { type: 'button', class: cls });
    b.textContent = label;
    b.addEventListener('click', async () => {
      if (!armed) {
        b.textContent = label + ': press again to confirm';
        b.classList.add('armed');
        armed = setTimeout(() => { armed = null; b.textContent = label; b.classList.remove('armed'); }, 6000);
        return;
      }
      clearTimeout(armed);
      armed = null;
      b.disabled = true;
      b.textContent = label;
      b.classList.remove('armed');
      try { await action(); } finally { b.disabled = false; }
    });
    return b;
  }

  // ------------------------------------------------------------ pages

  async function findPage(query) {
    const input = el('input', { type: 'search', id: 'query', name: 'q', value: query || '',
      placeholder: 'the beginning of a name, or a user id', autofocus: true });
    const form = el('form', { class: 'row', id: 'find-form' }, input, el('button', { type: 'submit', id: 'find' }, 'Find'));
    const results = el('div', { id: 'results' });
    form.addEventListener('submit', (ev) => {
      ev.preventDefault();
      location.hash = '#/find?q=' + encodeURIComponent(input.value.trim());
    });
    show('Find a player', form, results);
    if (!query) {
      results.append(el('p', { class: 'muted' }, 'Names are matched from their beginning, without regard to case (Turkish rules: I and ı, İ and i).'));
      return;
    }
    const data = await api('GET', '/api/players?q=' + encodeURIComponent(query));
    if (!data.ok) return say(data.error, 'error');
    if (!data.players.length) {
      results.append(el('p', {}, 'No player is named so, and no user id is that.'));
      return;
    }
    const rows = data.players.map((p) => el('tr', {},
      el('td', {}, playerLink(p.uid, p.name || '(no name)')),
      el('td', {}, el('code', {}, p.uid)),
      el('td', {}, p.level === null || p.level === undefined ? '' : String(p.level)),
      el('td', {}, p.suspended ? el('span', { class: 'badge suspended' }, 'suspended') : '')));
    results.append(
      el('p', { class: 'muted' }, data.matched > data.players.length
        ? `${data.matched} players match; the first ${data.players.length} are shown.` : `${data.matched} found.`),
      el('table', { id: 'players' }, el('thead', {}, el('tr', {}, el('th', {}, 'Name'), el('th', {}, 'User id'),
        el('th', {}, 'Level'), el('th', {}, ''))), el('tbody', {}, rows)));
  }

  async function playerPage(uid) {
    const data = await api('GET', '/api/player?uid=' + encodeURIComponent(uid));
    if (!data.ok) {
      show('Player', el('p', {}, 'This player cannot be shown.'));
      return say(data.error, 'error');
    }
    const again = () => playerPage(uid);
    const facts = el('dl', { class: 'facts', id: 'facts' });
    const fact = (k, v) => facts.append(el('dt', {}, k), el('dd', {}, v));
    fact('Name', el('span', { id: 'player-name' }, data.name || '(no record)'));
    fact('User id', el('code', {}, data.uid));
    fact('Sign-in address', data.account ? (data.email || '') : '(no account)');
    const record = data.record || {};
    if (record.Level !== undefined) fact('Level', String(record.Level));
    if (record['DuelSayısı'] !== undefined) fact('Duels', `${record['DuelSayısı']} played, ${record.DuelPuan} points`);
    const state = data.suspended ? ['suspended', 'suspended'] : data.account ? ['active', 'can sign in'] : ['', 'no account'];
    fact('State', el('span', { id: 'player-state', class: 'badge ' + state[0] }, state[1]));
    if (data.suspension) {
      const s = data.suspension;
      fact('Suspended', `by ${s.by} at ${fmtTime(s.at)}` + (s.reason ? ` — ${s.reason}` : ''));
    }

    const panels = [];
    // Rename.
    const newName = el('input', { type: 'text', id: 'new-name', maxlength: 40, placeholder: 'the new name' });
    const rename = el('form', { class: 'row', id: 'rename-form' }, newName,
      el('button', { type: 'submit', id: 'rename' }, 'Rename'));
    rename.addEventListener('submit', async (ev) => {
      ev.preventDefault();
      const r = await api('POST', '/api/rename', { uid, name: newName.value });
      if (!r.ok) return say(r.error, 'error');
      say(`Renamed from "${r.from}" to "${r.to}". The player sees the new name at their next sign-in.`, 'ok');
      again();
    });
    if (data.record) {
      panels.push(el('div', { class: 'panel' }, el('h2', {}, 'Rename'),
        el('p', { class: 'muted' }, 'At most 12 characters, with a letter or digit; the new name must be free. The record, the name index, the open room and the day tables follow. The player still logs in with the name they signed up with.'),
        rename));
    }
    // Suspend or lift.
    if (data.account || data.suspended) {
      if (data.suspended) {
        panels.push(el('div', { class: 'panel' }, el('h2', {}, 'Lift the suspension'),
          el('p', { class: 'muted' }, 'The player can sign in again with their password.'),
          confirmButton('Lift', 'quiet', async () => {
            const r = await api('POST', '/api/lift', { uid });
            if (!r.ok) return say(r.error, 'error');
            say('The suspension is lifted.', 'ok');
            again();
          })));
      } else {
        const reason = el('input', { type: 'text', id: 'reason', maxlength: 200, placeholder: 'why (for the audit log)' });
        const b = confirmButton('Suspend', 'danger', async () => {
          const r = await api('POST', '/api/suspend', { uid, reason: reason.value });
          if (!r.ok) return say(r.error, 'error');
          say('Suspended: the player\'s sessions have ended and their rooms are removed.', 'ok');
          again();
        });
        b.id = 'suspend';
        panels.push(el('div', { class: 'panel' }, el('h2', {}, 'Suspend'),
          el('p', { class: 'muted' }, 'The player\'s games are signed out now, their rooms leave the lobby, and their sign-ins are refused until the suspension is lifted.'),
          el('div', { class: 'row' }, reason, b)));
      }
    }
    // A new password.
    if (data.account) {
      const out = el('div', { id: 'new-password' });
      const b = confirmButton('Give a new password', 'quiet', async () => {
        const r = await api('POST', '/api/reset-password', { uid });
        if (!r.ok) return say(r.error, 'error');
        say('A new password is set; the old one no longer works.', 'ok');
        out.replaceChildren(el('p', {}, 'Tell the player this password, once. They type it in the game\'s log-in form with their name; it holds until they choose another in their profile.'),
          el('div', { class: 'secret', id: 'password' }, r.password));
      });
      b.id = 'reset-password';
      panels.push(el('div', { class: 'panel' }, el('h2', {}, 'Password'),
        el('p', { class: 'muted' }, 'For a player who forgot theirs. Every game signed in to the account is signed out.'), b, out));
    }
    // Every session ends; the password stays.
    if (data.account) {
      const b = confirmButton('Sign out everywhere', 'quiet', async () => {
        const r = await api('POST', '/api/sign-out', { uid });
        if (!r.ok) return say(r.error, 'error');
        say(r.sessions ? `${r.sessions} ${r.sessions === 1 ? 'session' : 'sessions'} ended; the player's games sign in again with their password.`
          : 'The player had no session.', 'ok');
      });
      b.id = 'sign-out-player';
      panels.push(el('div', { class: 'panel' }, el('h2', {}, 'Sessions'),
        el('p', { class: 'muted' }, 'Signs every game of the account out now. The password, the record and the rooms stay: each game signs in again with the password it saved and loads the record afresh.'), b));
    }
    // Rooms.
    if (data.rooms && data.rooms.length) {
      const rows = data.rooms.map((room) => el('tr', {},
        el('td', {}, el('code', {}, room.id)), el('td', {}, room.PlayerA === undefined ? '' : String(room.PlayerA)),
        el('td', {}, room.State === undefined ? '' : String(room.State)), el('td', {}, room.tarih || ''),
        el('td', {}, confirmButton('Remove', 'danger', async () => {
          const r = await api('POST', '/api/remove-room', { room: room.id });
          if (!r.ok) return say(r.error, 'error');
          say('The room is removed.', 'ok');
          again();
        }))));
      panels.push(el('div', { class: 'panel' }, el('h2', {}, 'Rooms'),
        el('table', { id: 'rooms' }, el('thead', {}, el('tr', {}, el('th', {}, 'Room'), el('th', {}, 'Player A'),
          el('th', {}, 'State'), el('th', {}, 'Day'), el('th', {}, ''))), el('tbody', {}, rows))));
    }
    show(data.name ? 'Player: ' + data.name : 'Player ' + data.uid, el('div', { class: 'panel' }, facts), panels);
  }

  async function auditPage() {
    const data = await api('GET', '/api/audit?limit=200');
    if (!data.ok) return say(data.error, 'error');
    const rows = data.entries.slice().reverse().map((e) => el('tr', {},
      el('td', {}, fmtTime(e.ms)), el('td', {}, e.by), el('td', {}, e.action),
      el('td', {}, e.action === 'remove-room' ? el('code', {}, e.target) : playerLink(e.target)),
      el('td', { class: 'detail' }, e.detail ? JSON.stringify(e.detail) : '')));
    show('Audit log',
      el('p', { class: 'muted' }, 'Every operator action, newest first (the last 200). Kept in moderation-audit.log in the data folder.'),
      rows.length ? el('table', { id: 'audit' }, el('thead', {}, el('tr', {}, el('th', {}, 'When'), el('th', {}, 'Operator'),
        el('th', {}, 'Action'), el('th', {}, 'Target'), el('th', {}, 'Detail'))), el('tbody', {}, rows))
        : el('p', {}, 'No action yet.'));
  }

  // ------------------------------------------------------------ figures

  // One series over the hour on a canvas: the line, its range and the time axis.
  function drawChart(canvas, times, values, color) {
    const ratio = window.devicePixelRatio || 1;
    const w = canvas.clientWidth || 320, h = canvas.clientHeight || 130;
    canvas.width = Math.round(w * ratio);
    canvas.height = Math.round(h * ratio);
    const g = canvas.getContext('2d');
    g.scale(ratio, ratio);
    g.clearRect(0, 0, w, h);
    const left = 44, right = 6, top = 6, bottom = 18;
    const pw = w - left - right, ph = h - top - bottom;
    const end = times.length ? times[times.length - 1] : Date.now();
    const start = end - 3600 * 1000;
    let max = 0;
    for (const v of values) if (typeof v === 'number' && v > max) max = v;
    const nice = (m) => {
      if (m <= 0) return 1;
      const p = Math.pow(10, Math.floor(Math.log10(m)));
      for (const f of [1, 2, 5, 10]) if (f * p >= m) return f * p;
      return 10 * p;
    };
    const top_value = nice(max);
    g.font = '11px "DejaVu Sans", sans-serif';
    g.fillStyle = '#667085';
    g.strokeStyle = '#d9dde5';
    g.lineWidth = 1;
    // Grid: 0, half, top; a mark every 15 minutes.
    for (const f of [0, 0.5, 1]) {
      const y = top + ph - f * ph;
      g.beginPath(); g.moveTo(left, y + 0.5); g.lineTo(left + pw, y + 0.5); g.stroke();
      const label = top_value * f;
      g.textAlign = 'right'; g.textBaseline = 'middle';
      g.fillText(label >= 1000 ? (label / 1000).toFixed(label % 1000 ? 1 : 0) + 'k' : String(+label.toFixed(2)), left - 4, y);
    }
    // Upright lines every quarter of an hour; the hour's ends and middle named.
    g.textBaseline = 'top';
    for (let m = 60; m >= 0; m -= 15) {
      const x = Math.round(left + pw * (1 - m / 60)) + 0.5;
      g.beginPath(); g.moveTo(x, top); g.lineTo(x, top + ph); g.stroke();
      if (m % 30) continue;
      g.textAlign = m === 60 ? 'left' : m === 0 ? 'right' : 'center';
      g.fillText(m === 60 ? '1 h ago' : m ? '30 min ago' : 'now', m === 60 ? left : m === 0 ? left + pw : x, top + ph + 4);
    }
    g.strokeStyle = color;
    g.lineWidth = 1.8;
    g.beginPath();
    let drawing = false;
    for (let i = 0; i < times.length; ++i) {
      const v = values[i];
      if (typeof v !== 'number' || times[i] < start) { drawing = false; continue; }
      const x = left + pw * (times[i] - start) / 3600000;
      const y = top + ph - ph * v / top_value;
      if (drawing) g.lineTo(x, y); else g.moveTo(x, y);
      drawing = true;
    }
    g.stroke();
  }

  let figuresTimer = null;
  async function figuresPage() {
    const grid = el('div', { class: 'charts', id: 'charts' });
    const note = el('p', { class: 'muted' }, 'The last hour, one sample every few seconds; the full set is at /metrics for a scraper.');
    show('Figures', note, grid);
    const colors = ['#2458d6', '#17803d', '#c0262d', '#a15c00', '#6b3fc0', '#00838f', '#b0367c', '#4d6b00', '#5c5f66'];
    const charts = new Map();
    const refresh = async () => {
      const data = await api('GET', '/api/figures');
      if (!data.ok) return say(data.error, 'error');
      data.series.forEach((s, i) => {
        let c = charts.get(s.name);
        if (!c) {
          const now = el('span', { class: 'now' });
          const canvas = el('canvas', { 'data-series': s.name });
          const box = el('div', { class: 'chart' }, el('h3', {}, el('span', {}, s.title), now), canvas);
          grid.append(box);
          c = { now, canvas };
          charts.set(s.name, c);
        }
        const last = s.values.length ? s.values[s.values.length - 1] : null;
        c.now.textContent = last === null ? '' : (Number.isInteger(last) ? String(last) : last.toFixed(2)) + (s.unit ? ' ' + s.unit : '');
        drawChart(c.canvas, data.times, s.values, colors[i % colors.length]);
      });
      grid.dataset.samples = String(data.times.length);
    };
    await refresh();
    figuresTimer = setInterval(() => {
      if (!location.hash.startsWith('#/figures')) { clearInterval(figuresTimer); figuresTimer = null; return; }
      refresh();
    }, 5000);
  }

  // ------------------------------------------------------------ routing

  function route() {
    const hash = location.hash || '#/find';
    if (figuresTimer) { clearInterval(figuresTimer); figuresTimer = null; }
    for (const a of document.querySelectorAll('header nav a')) {
      a.classList.toggle('current', hash.startsWith(a.getAttribute('href')) ||
        (a.id === 'nav-find' && hash.startsWith('#/player/')));
    }
    const [path, query] = hash.slice(1).split('?');
    const params = new URLSearchParams(query || '');
    if (path.startsWith('/player/')) return playerPage(decodeURIComponent(path.slice(8)));
    if (path === '/figures') return figuresPage();
    if (path === '/audit') return auditPage();
    return findPage(params.get('q') || '');
  }
  window.addEventListener('hashchange', () => { say(''); route(); });
  route();
})();
