#include "platform/ui/PageMedia.h"

namespace platform::ui {

// One <audio> per open player, kept in a hidden box beside the window (redrawing the window never
// touches it). Each state the app sends is obeyed: a new move sets the position, then the element
// plays or pauses to match. The position goes back about four times a second while playing and
// at every pause, with the move it follows; the end and the first error go back once.
std::string_view browserMediaScript() {
    static const char* script = R"JS('use strict';
(() => {
  const page = window.tovrennaPage;
  if (!page) return;
  const box = document.createElement('div');
  box.id = 'media';
  box.hidden = true;
  document.body.appendChild(box);
  const players = new Map();  // id -> {audio, seek, sent, failed}
  let heard = false;          // a window event gave the players already

  function report(id, body) {
    return fetch('/media/report', {
      method: 'POST', credentials: 'same-origin', cache: 'no-store',
      headers: {'Content-Type': 'application/json', 'X-Session-Token': page.token},
      body: JSON.stringify(Object.assign({id}, body))}).catch(() => {});
  }
  function fail(id, p, reason) {
    if (p.failed) return;
    p.failed = true;
    report(id, {seek: p.seek, error: reason});
  }
  function make(id) {
    const audio = document.createElement('audio');
    audio.preload = 'auto';
    audio.dataset.player = id;
    const p = {audio, seek: -1, sent: 0, failed: false};
    const position = force => {
      const now = performance.now();
      if (!force && now - p.sent < 250) return;
      p.sent = now;
      report(id, {seek: p.seek, position: audio.currentTime});
    };
    audio.addEventListener('timeupdate', () => { if (!audio.paused) position(false); });
    audio.addEventListener('pause', () => { if (!audio.ended && !p.failed) position(true); });
    audio.addEventListener('ended', () => report(id, {seek: p.seek, ended: true}));
    audio.addEventListener('error', () => {
      const code = audio.error ? audio.error.code : 0;
      fail(id, p, code === 3 ? 'decode' : code === 4 ? 'unsupported' : 'network');
    });
    audio.src = '/media/' + id;
    box.appendChild(audio);
    return p;
  }
  function drop(p) {
    p.audio.pause();
    p.audio.removeAttribute('src');
    p.audio.load();
    p.audio.remove();
  }
  function apply(list) {
    if (!Array.isArray(list)) return;
    const open = new Set();
    for (const s of list) {
      if (!s || typeof s.id !== 'string' || !/^[0-9a-f]{32}$/.test(s.id)) continue;
      open.add(s.id);
      let p = players.get(s.id);
      if (!p) { p = make(s.id); players.set(s.id, p); }
      if (p.failed) continue;
      if (s.seek !== p.seek) {
        p.seek = s.seek;
        const at = Number(s.position) || 0;
        if (Math.abs(p.audio.currentTime - at) > 0.01) p.audio.currentTime = at;
      }
      if (s.playing && p.audio.paused) {
        const id = s.id;
        p.audio.play().catch(e => {
          if (e && e.name === 'AbortError') return;  // paused again before it began
          fail(id, p, e && e.name === 'NotAllowedError' ? 'blocked' : 'unsupported');
        });
      } else if (!s.playing && !p.audio.paused) {
        p.audio.pause();
      }
    }
    for (const [id, p] of players) {
      if (!open.has(id)) { drop(p); players.delete(id); }
    }
  }
  page.window.push(w => { heard = true; apply(w.audio); });
  fetch('/media/players', {credentials: 'same-origin', cache: 'no-store'})
    .then(r => r.json()).then(list => { if (!heard) apply(list); }).catch(() => {});
})();
)JS";
    return script;
}

}  // namespace platform::ui
