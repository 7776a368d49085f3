/*
 * Supplies the browser script that carries location data from the page to the host. Requests
 * arrive through the callback pushed onto page.window, which sorts them into watch and clear
 * orders; answers leave as POSTs to /service/geolocation with the page's session token. The
 * watches map joins the two halves: the request side fills it, and the browser's callbacks look in
 * it before they post.
 */
#include "platform/device/PageGeolocation.h"

namespace platform::device {

// The page's side of the device's location: it reports the browser's permission state at load
// and on every change, runs watchPosition for each watch the host asks for (the browser asks the
// person while undecided), posts every position, and on the first error posts it and stops.
std::string_view PageGeolocation::pageScript() {
    // A map entry is a number while a watch runs and null once it has ended. The null stays, so a
    // late callback posts nothing and a repeated id is ignored. Clears are gathered before any
    // watch starts: given watch a, watch b, clear a in one batch, a only gets its null and b
    // starts. If the permission query throws, 'prompt' is reported and watches can still be tried.
    static const char* script = R"JS('use strict';
(() => {
  const page = window.tovrennaPage;
  if (!page) return;
  function send(body) {
    return fetch('/service/geolocation', {
      method: 'POST', credentials: 'same-origin', cache: 'no-store',
      headers: {'Content-Type': 'application/json', 'X-Session-Token': page.token},
      body: JSON.stringify(body)}).catch(() => {});
  }
  let reported = null;
  function report(state) {
    if (state === reported) return;
    reported = state;
    send({op: 'permission', state});
  }
  (async () => {
    if (!navigator.geolocation) { report('denied'); return; }
    try {
      const status = await navigator.permissions.query({name: 'geolocation'});
      report(status.state);
      status.addEventListener('change', () => report(status.state));
    } catch (e) {
      report('prompt');
    }
  })();

  // Host id -> the browser's watch number; an id stays once seen, so a repeat starts nothing.
  const watches = new Map();
  function stop(id) {
    const n = watches.get(id);
    if (typeof n === 'number') navigator.geolocation.clearWatch(n);
    watches.set(id, null);
  }
  function start(id) {
    if (watches.has(id)) return;
    if (!navigator.geolocation) {
      watches.set(id, null);
      send({op: 'error', id, code: 0, message: 'This browser has no geolocation'});
      return;
    }
    watches.set(id, navigator.geolocation.watchPosition(
      p => { if (watches.get(id) !== null) send({op: 'position', id, latitude: p.coords.latitude, longitude: p.coords.longitude}); },
      e => {
        if (watches.get(id) === null) return;
        stop(id);
        send({op: 'error', id, code: e.code, message: String(e.message || '')});
      }));
  }
  page.window.push(w => {
    const asked = [];
    for (const r of w.requests || []) {
      if (r.kind !== 'service' || r.service !== 'geolocation') continue;
      let m;
      try { m = JSON.parse(r.value); } catch (e) { continue; }
      if (m && typeof m.id === 'string' && (m.op === 'watch' || m.op === 'clear')) asked.push(m);
    }
    // A page that opens late is handed earlier requests too: a watch cleared since never starts.
    const cleared = new Set(asked.filter(m => m.op === 'clear').map(m => m.id));
    for (const m of asked) {
      if (m.op === 'clear') stop(m.id);
      else if (!cleared.has(m.id)) start(m.id);
    }
  });
})();
)JS";
    // The literal has static storage, so the returned view stays valid for the whole run.
    return script;
}

}  // namespace platform::device
