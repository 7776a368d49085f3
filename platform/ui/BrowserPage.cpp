/*
 * Builds the texts a browser needs to show the app's window: an HTML shell made for each page
 * load, and three constant texts, namely the page's script, its audio worklet and its styles. The
 * shell carries the session token, the window's version and the microphone stream in its markup;
 * the script reads them once at load and then listens for events from that version on. From there
 * windows arrive as events and are drawn into the root element, while presses, typing and drags go
 * back as posts. The functions keep no state between calls: what changes lives in the page.
 * Attribute and class names tie markup, script and styles together, so a rename must reach each of
 * them.
 */
#include "platform/ui/BrowserPage.h"

#include "platform/ui/HtmlRenderer.h"

namespace platform::ui {

// The version must be the one of the markup passed beside it. The script takes it as the window
// already drawn and asks the event stream only for what came after, so a number too high would
// leave old markup on the screen, and one too low would have clicks name a window that is over.
// The markup goes in as it is, so its texts must be escaped before the call; only the token is
// escaped here. An empty markup still gives a complete page, with an empty root that a later whole
// window can fill. Stream 0 means that nobody wants the microphone.
std::string browserPageShell(std::string_view token, std::uint64_t version, std::string_view windowHtml,
                             std::uint64_t microphoneStream) {
    // The doctype keeps the browser in standards mode, which the flex and grid layout in the
    // styles relies on for its sizes. The charset stands first in the head, because a browser
    // looks for it only near the start of the document, and the window's texts follow as UTF-8.
    // The literal ends inside the open quote of an attribute, so the token has to be appended
    // next, before anything else. The script finds this element by its name, session-token, and
    // fails at its first statement if the element is not there.
    std::string page =
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "<title>Tovrenna</title>"
        "<meta name=\"session-token\" content=\"";
    // The token stands inside a double-quoted attribute, where a raw quote would end the value
    // early. The browser turns character references back when it parses the attribute, so the
    // script reads the same characters that were passed in and can send them unchanged in the
    // X-Session-Token header of its posts.
    appendEscapedHTML(page, token);
    // Script and styles are linked by address because the host's Content-Security-Policy allows no
    // inline ones. Deferred scripts run after the whole document is parsed and in the order
    // listed, and both points matter. The page script looks up the root element at once and
    // dresses the window inside it, so it would find nothing if it ran from the head without
    // defer. It also creates the tovrennaPage object with the before, after and window hook lists,
    // which the scripts after it can fill; moved ahead of it, they would find no such object.
    page +=
        "\"><link rel=\"stylesheet\" href=\"/app.css\"><link rel=\"stylesheet\" href=\"/palette.css\">"
        "<script src=\"/app.js\" defer></script><script src=\"/extras.js\" defer></script><script src=\"/services.js\" defer></script><script src=\"/media.js\" defer></script></head><body><div id=\"root\" data-version=\"";
    // Written in decimal, as the script reads it with Number, which is exact up to 2 to the power
    // 53. With version 7 the page starts with both its drawn and its newest version at 7 and opens
    // the stream with since=7. An event that carries version 7 again draws nothing; one with
    // version 8 is drawn and moves both numbers to 8. A missing attribute would count as version
    // 0, so the page would ask for the window it already shows.
    page += std::to_string(version);
    page += "\" data-microphone=\"";
    // Lets a page that is opened or reloaded while the app wants the microphone join in without
    // waiting for the next event. With stream 3 the script finds 3 different from the last stream
    // it took up, which is 0 at load, and starts a capture. A later event that names 3 again
    // changes nothing, even if that capture was refused; 0 stops it, and 4 stops it and begins
    // another. If another page already owns stream 3, the first chunk is answered with 409 and
    // this page releases its microphone.
    page += std::to_string(microphoneStream);
    page += "\">";
    // This must be the same markup that a whole-window event carries, since such an event replaces
    // everything inside the root with its own html. Elements that are to be patched later need
    // their data-k key already here: a patch is placed by that key, and a key the page can't find
    // makes it reopen its stream from 0 to get the whole window. Styles travel in data-style and
    // data-layout attributes rather than in style attributes; the script applies them when it
    // dresses the root, so until then the elements have only the rules of the stylesheets.
    page += windowHtml;
    // The root closes before the body does, and the script uses that gap: the notice bar and the
    // short-lived download link are added to the body, outside the root. A redraw of the whole
    // window empties only the root, so a notice such as the one about a text that is too long
    // stays up until the script itself removes it.
    page += "</div></body></html>";
    return page;
}

// The view points into a string literal, so it stays valid as long as the program runs. For
// clicks, take a page that has drawn window 5. A click on a button posts window 5, and the reply
// names version 6, so newest is 6 while 5 is still on the screen. A second click posts 5 again and
// gets 409. The script waits until 6 is drawn and looks for the same id there: if the control is
// gone the click is dropped, if it is there the click is sent once more naming 6. Text typed in
// that gap names 6 from the start.
std::string_view browserPageScript() {
    // Posts leave one at a time through a promise chain. Each send catches its own failure,
    // because one rejected promise left in the chain would hold back every later post. Typing
    // takes its window number when it is sent, not when it is queued, so text waiting behind a
    // click names the window that click brought. A redraw looks up all patched elements before it
    // replaces the first, so that it can still give up with the page untouched. While a field has
    // posts in flight, its count in the typing map is above 0 and the redraw keeps the text on the
    // screen instead of the app's older one.
    static const char* script = R"JS('use strict';
(() => {
  const token = document.querySelector('meta[name="session-token"]').content;
  // This page among the app's open pages: the window an action of this page brings comes to it
  // first, and its microphone stream is its own.
  const pageId = Array.from(crypto.getRandomValues(new Uint8Array(16)),
                            b => b.toString(16).padStart(2, '0')).join('');
  const root = document.getElementById('root');
  // The window drawn, and the newest the app has told of (an action's reply may come before the
  // window itself). A press or a click names the window it happened in, so a second click on a
  // button that already moved the app on is refused instead of acting twice; typing and drag
  // moves name the newest, as they stay meaningful while their control is there.
  let version = Number(root.dataset.version || 0);
  let newest = version;
  const typing = new Map();  // field id -> posts in flight
  let queue = Promise.resolve();
  let redrawing = false;
  let lastFocused = null;  // the field the app last said has the focus
  // Waits until the page has drawn window `v` (or a few seconds have passed).
  let drawnWaiters = [];
  function whenDrawn(v) {
    if (version >= v) return Promise.resolve();
    return new Promise(done => {
      drawnWaiters.push({v, done});
      setTimeout(done, 5000);
    });
  }
  function drew() {
    const waiting = drawnWaiters;
    drawnWaiters = [];
    for (const w of waiting) {
      if (version >= w.v) w.done(); else drawnWaiters.push(w);
    }
  }
  // What /extras.js adds: called before and after each redraw, and with each new window.
  const hooks = window.tovrennaPage = {token, post: body => post(body), before: [], after: [], window: []};
  function run(list, arg) {
    for (const f of list) { try { f(arg); } catch (e) { console.warn('page hook failed:', e); } }
  }

  function pad(n) { return String(n).padStart(2, '0'); }
  function localValue(type, ms) {
    const d = new Date(ms);
    const date = String(d.getFullYear()).padStart(4, '0') + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
    const time = pad(d.getHours()) + ':' + pad(d.getMinutes());
    return type === 'date' ? date : type === 'time' ? time : date + 'T' + time;
  }
  function epochFrom(input) {
    const v = input.value;
    if (!v) return null;
    if (input.type === 'date') return new Date(v + 'T00:00').getTime();
    if (input.type === 'time') {
      const base = new Date(Number(input.dataset.epoch || Date.now()));
      const [h, m] = v.split(':').map(Number);
      base.setHours(h, m, 0, 0);
      return base.getTime();
    }
    return new Date(v).getTime();
  }
  // Declarations are set one by one: a declaration never runs into the next.
  function applyStyle(el, text) {
    for (const declaration of (text || '').split(';')) {
      const colon = declaration.indexOf(':');
      if (colon <= 0) continue;
      el.style.setProperty(declaration.slice(0, colon).trim(), declaration.slice(colon + 1).trim());
    }
  }
  // `scope` and what is inside it (`root` itself is never drawn by the app).
  function within(scope, selector) {
    const found = Array.from(scope.querySelectorAll(selector));
    if (scope !== root && scope.matches(selector)) found.unshift(scope);
    return found;
  }
  function dress(scope) {
    for (const el of within(scope, '[data-style],[data-layout]')) {
      applyStyle(el, el.dataset.layout);
      applyStyle(el, el.dataset.style);
    }
    for (const el of within(scope, 'input[data-epoch],input[data-min]')) {
      if (el.type !== 'time') {
        if (el.dataset.min) el.min = localValue(el.type, Number(el.dataset.min));
        if (el.dataset.max) el.max = localValue(el.type, Number(el.dataset.max));
      }
      if (el.dataset.epoch) el.value = localValue(el.type, Number(el.dataset.epoch));
    }
  }
  function notice(text) {
    let bar = document.querySelector('.ended');
    if (!bar) {
      bar = document.createElement('div');
      bar.className = 'ended';
      bar.setAttribute('role', 'status');
      document.body.prepend(bar);
    }
    bar.textContent = text;
  }
  function clearNotice() {
    const bar = document.querySelector('.ended');
    if (bar) bar.remove();
  }
  // `drawn`: the window the event happened in; none for inputs that name the newest.
  function post(body, drawn) {
    const send = retry => {
      body.window = drawn === undefined ? Math.max(version, newest) : drawn;
      return fetch('/action', {
        method: 'POST', credentials: 'same-origin', cache: 'no-store',
        headers: {'Content-Type': 'application/json', 'X-Session-Token': token, 'X-Page': pageId},
        body: JSON.stringify(body),
      }).then(r => r.json().catch(() => ({})).then(reply => {
        if (typeof reply.version === 'number') newest = Math.max(newest, reply.version);
        if (r.status === 409 && reply.stale && retry) {
          // Typing and moves are sent again once on a window that changed meanwhile.
          if (drawn === undefined) return send(false);
          // A click the window changed under (a text that ticks, say) is sent again once the
          // newer window is drawn, if its control is still there to be clicked; a click that
          // the first one already answered (a second click on "Next") finds nothing and is dropped.
          return whenDrawn(reply.version).then(() => {
            const id = CSS.escape(body.id);
            const el = root.querySelector('[data-tap="' + id + '"],[data-long="' + id + '"],[data-input="' + id +
                                          '"],[data-drag="' + id + '"],[data-submit="' + id + '"]');
            if (!usable(el)) return;
            drawn = version;
            return send(false);
          });
        }
        if (reply.error) console.warn('action refused:', reply.error);
        // Text beyond what the app takes is refused and the app keeps the text it had: say so
        // until a later text is taken.
        if (body.kind === 'text') {
          const bar = document.querySelector('.ended');
          if (reply.error === 'the text is too long') {
            notice('This text is too long to keep; the earlier text stays.');
            document.querySelector('.ended').dataset.kind = 'tooLong';
          } else if (!reply.error && bar && bar.dataset.kind === 'tooLong') {
            bar.remove();
          }
        }
        return reply;
      })).catch(() => {});
    };
    queue = queue.then(() => send(true));
    return queue;
  }
  // The app moved the focus (Return in one field focuses the next; the eye of a password field
  // hands it to the field it shows): the page follows. A focus the app still holds from before
  // is left to the person.
  function followFocus() {
    const wanted = root.querySelector('[data-focused]');
    const wantedId = wanted ? wanted.dataset.focus : null;
    if (wantedId && wantedId !== lastFocused && usable(wanted) && document.activeElement !== wanted) {
      wanted.focus();
      try { wanted.setSelectionRange(wanted.value.length, wanted.value.length); } catch (e) { /* not a text field */ }
    }
    lastFocused = wantedId;
  }
  // Where the person scrolled what a redraw takes out, to be put back on its new self: known by
  // the element's key (or its keyed holder's and its class, for a sheet's panel).
  const scrollers = '.layer,.panel,.scroll,.list,.te';
  function scrollKey(el) {
    if (el.dataset.k) return el.dataset.k;
    const holder = el.closest('[data-k]');
    return (holder ? holder.dataset.k : '') + '>' + el.className;
  }
  function keepScrolls(scope, kept) {
    for (const el of within(scope, scrollers)) {
      if (el.scrollTop || el.scrollLeft) kept.set(scrollKey(el), [el.scrollTop, el.scrollLeft]);
    }
  }
  function restoreScrolls(scope, kept) {
    if (!kept.size) return;
    for (const el of within(scope, scrollers)) {
      const at = kept.get(scrollKey(el));
      if (at) { el.scrollTop = at[0]; el.scrollLeft = at[1]; }
    }
  }
  // Draws a new window: whole (w.html) or as the elements that changed (w.patch, [key, html]
  // pairs for the window drawn before), which leaves everything else as it is (focus, caret,
  // selection, scroll positions, what is being typed). False when a changed element is not in
  // the page: nothing was changed then, and the page asks for the whole window.
  function redraw(w) {
    let targets = null;
    if (w.patch) {
      targets = [];
      for (const [k, html] of w.patch) {
        const el = root.querySelector('[data-k="' + CSS.escape(String(k)) + '"]');
        if (!el) return false;
        targets.push([el, String(html)]);
      }
    }
    const outgoing = targets ? targets.map(t => t[0]) : [root];
    const active = document.activeElement;
    const inside = !!active && outgoing.some(el => el.contains(active));
    const key = inside && active.dataset ? active.dataset.input : undefined;
    let typed, start, end;
    if (key) { typed = active.value; start = active.selectionStart; end = active.selectionEnd; }
    const kept = new Map();
    for (const el of outgoing) keepScrolls(el, kept);
    // The focused field is replaced by its new self: neither losing the old one nor focusing the
    // new one is news for the app (told, it would draw again, and so on without end).
    redrawing = true;
    try {
      run(hooks.before, root);
      let incoming = [root];
      if (targets) {
        incoming = [];
        for (const [el, html] of targets) {
          const t = document.createElement('template');
          t.innerHTML = html;
          const fresh = t.content.firstElementChild;
          if (!fresh) { el.remove(); continue; }
          el.replaceWith(fresh);
          incoming.push(fresh);
        }
      } else {
        root.innerHTML = String(w.html);
      }
      for (const el of incoming) { dress(el); restoreScrolls(el, kept); }
      run(hooks.after, root);
      if (key) {
        const el = root.querySelector('[data-input="' + CSS.escape(key) + '"]');
        if (el) {
          if (typing.get(key)) el.value = typed;
          el.focus({preventScroll: true});  // the field keeps the focus where the person left the view
          try { el.setSelectionRange(start, end); } catch (e) { /* not a text field */ }
        }
      }
      followFocus();
    } finally {
      redrawing = false;
    }
    return true;
  }
  function openAll(urls) {
    for (const u of urls || []) {
      if (/^(https?:|mailto:)/.test(u)) window.open(u, '_blank', 'noopener,noreferrer');
      else if (/^\/media\/[0-9a-f]{32}$/.test(u)) {
        // A file of the app's own: downloaded where the page is, no new tab.
        const a = document.createElement('a');
        a.href = u;
        a.download = '';
        document.body.appendChild(a);
        a.click();
        a.remove();
      }
    }
  }
  // One event stream per page carries each new window; the browser reconnects by itself and
  // names the last window it got, so nothing in between is missed.
  function listen(since) {
    const events = new EventSource('/events?since=' + since + '&page=' + pageId);
    let failures = 0;
    events.addEventListener('window', e => {
      failures = 0;
      clearNotice();
      const w = JSON.parse(e.data);
      if (w.version !== version) {
        // A new version may change only the microphone; the window is drawn again only when it
        // changed. Changes this page cannot place bring the whole window instead.
        if ((w.html !== undefined || w.patch) && !redraw(w)) {
          events.close();
          listen(0);
          return;
        }
        version = w.version;
        newest = Math.max(newest, version);
        drew();
      }
      openAll(w.open);
      run(hooks.window, w);
      microphone(Number(w.microphone) || 0);
    });
    events.addEventListener('stopped', () => {
      events.close();
      if (mic) { micRelease(mic); mic = null; }
      notice('Tovrenna has stopped. Start it again and open the address it prints.');
    });
    // A page being left loses its stream too; that is no news for the person.
    events.addEventListener('error', () => {
      if (leaving) return;
      if (events.readyState === EventSource.CLOSED) {
        notice('This session has ended. Open the address the app printed at start.');
        return;
      }
      if (++failures >= 2) notice('Tovrenna is not answering: it may have stopped. Start it again and open the address it prints.');
    });
  }
  function usable(el) { return el && !el.disabled && !el.closest('[inert]'); }

  // ---- The microphone: captured only while the app asks for it, for the stream it names ----
  let mic = null;    // the capture in progress
  let micSeen = 0;   // the last stream this page took up; a refused or ended one is never retried

  function micPost(path, type, headers, body, keepalive) {
    return fetch(path, {
      method: 'POST', credentials: 'same-origin', cache: 'no-store', keepalive: !!keepalive,
      headers: Object.assign({'Content-Type': type, 'X-Session-Token': token}, headers), body});
  }
  function micEndBody(m, reason) {
    const body = {stream: m.stream, page: pageId};
    if (reason) body.reason = reason;
    return JSON.stringify(body);
  }
  function micRelease(m) {
    if (m.media) { for (const t of m.media.getTracks()) t.stop(); m.media = null; }
    if (m.node) { m.node.port.onmessage = null; m.node.disconnect(); m.node = null; }
    if (m.source) { m.source.disconnect(); m.source = null; }
    if (m.context) { m.context.close().catch(() => {}); m.context = null; }
  }
  // Chunks and the end go one after another, so the app hears them in the order captured.
  function micEnd(m, reason) {
    if (m.ended) return;
    m.ended = true;
    m.queue = m.queue.then(() => micPost('/microphone/end', 'application/json', {}, micEndBody(m, reason))
      .catch(() => {}));
  }
  function micSend(m, pcm) {
    if (m.ended) return;
    m.queue = m.queue.then(async () => {
      if (m.refused) return;
      try {
        const r = await micPost('/microphone', 'application/octet-stream', {
          'X-Sample-Rate': String(m.rate), 'X-Channels': '1',
          'X-Microphone-Stream': String(m.stream), 'X-Microphone-Page': pageId}, pcm);
        if (r.status === 409) {  // the stream is over, or another page has it
          m.refused = m.ended = m.stopping = true;
          micRelease(m);
          if (mic === m) mic = null;
        }
      } catch (e) { /* this chunk is lost; the app may be restarting */ }
    });
  }
  function micReason(e) {
    const name = e && e.name;
    if (name === 'NotAllowedError' || name === 'SecurityError') return 'denied';
    if (['NotFoundError', 'NotReadableError', 'OverconstrainedError', 'NotSupportedError'].includes(name)) {
      return 'unavailable';
    }
    return 'failed';
  }
  async function micStart(m) {
    try {
      if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia || !window.AudioWorkletNode) {
        throw new DOMException('this browser cannot capture the microphone here', 'NotSupportedError');
      }
      m.media = await navigator.mediaDevices.getUserMedia(
        {audio: {channelCount: 1, echoCancellation: true, noiseSuppression: true}});
      if (m.stopping) return micRelease(m);
      m.context = new AudioContext();
      await m.context.audioWorklet.addModule('/microphone.js');
      if (m.stopping) return micRelease(m);
      m.rate = Math.round(m.context.sampleRate);
      m.source = m.context.createMediaStreamSource(m.media);
      m.node = new AudioWorkletNode(m.context, 'tovrenna-microphone', {
        numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1],
        channelCount: 1, channelCountMode: 'explicit', channelInterpretation: 'speakers'});
      m.node.port.onmessage = e => {
        if (e.data instanceof ArrayBuffer) micSend(m, e.data);
        else if (e.data === 'flushed' && m.flushed) m.flushed();
      };
      m.source.connect(m.node);
      m.node.connect(m.context.destination);  // keeps the graph running; the node itself plays silence
      for (const t of m.media.getAudioTracks()) t.addEventListener('ended', () => micStop(m, 'failed'));
      // Without a gesture on the page yet the context may wait; the next press starts it.
      if (m.context.state !== 'running') m.context.resume().catch(() => {});
    } catch (e) {
      micRelease(m);
      if (mic === m) mic = null;
      m.stopping = true;
      micEnd(m, micReason(e));
    }
  }
  async function micStop(m, reason) {
    if (m.stopping) return;
    m.stopping = true;
    if (mic === m) mic = null;
    if (m.node) {
      // What the worklet holds (under 100 ms) goes out before the end.
      await new Promise(done => {
        m.flushed = done;
        m.node.port.postMessage('flush');
        setTimeout(done, 500);
      });
    }
    micRelease(m);
    micEnd(m, reason);
  }
  function microphone(stream) {
    if (mic && mic.stream !== stream) micStop(mic);
    if (stream && stream !== micSeen) {
      micSeen = stream;
      mic = {stream, queue: Promise.resolve(), rate: 0};
      micStart(mic);
    }
  }
  let leaving = false;
  window.addEventListener('beforeunload', () => { leaving = true; });
  window.addEventListener('pagehide', () => {
    leaving = true;
    const m = mic;
    if (!m) return;
    mic = null;
    m.stopping = true;
    micRelease(m);
    if (!m.ended) {
      m.ended = true;
      micPost('/microphone/end', 'application/json', {}, micEndBody(m, 'closed'), true).catch(() => {});
    }
  });
  document.addEventListener('pointerdown', () => {
    if (mic && mic.context && mic.context.state === 'suspended') mic.context.resume().catch(() => {});
  }, true);

  // Pressing a control does not take the keyboard from the field being typed in (the app ends
  // editing when it means to), so a field's own buttons, such as a password's eye, keep it.
  document.addEventListener('mousedown', e => {
    const active = document.activeElement;
    if (!active || !active.matches || !active.matches('input.tf,textarea.te')) return;
    if (e.target.closest('input,textarea,select,a')) return;
    if (e.target.closest('[data-tap],button')) e.preventDefault();
  });

  // A press that became a drag or a long press is not also a click.
  let swallowClick = false;
  document.addEventListener('click', e => {
    if (swallowClick) {
      swallowClick = false;
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    // A disabled view takes no tap: the press goes to the nearest enabled tap target around it
    // (a disabled field inside a tappable row opens what the row opens).
    let target = e.target.closest('[data-tap]');
    while (target && target.closest('.off')) target = target.parentElement && target.parentElement.closest('[data-tap]');
    if (!usable(target)) return;
    if (target.tagName === 'INPUT') return;
    // A click into a field is the field's: it takes the focus, and a tap of the card around it
    // (which would only focus it too) is not sent as well.
    if (e.target !== target && e.target.matches('input:not([type="checkbox"]),textarea')) return;
    e.preventDefault();
    post({id: target.dataset.tap, kind: 'tap'}, version);
  }, true);
  document.addEventListener('input', e => {
    const el = e.target;
    if (!usable(el) || !el.dataset.input) return;
    if (el.type === 'text' || el.type === 'password' || el.tagName === 'TEXTAREA') {
      const id = el.dataset.input;
      typing.set(id, (typing.get(id) || 0) + 1);
      post({id, kind: 'text', value: el.value}).then(() => typing.set(id, typing.get(id) - 1));
    }
  });
  document.addEventListener('change', e => {
    const el = e.target;
    if (!usable(el) || !el.dataset.input) return;
    if (el.type === 'checkbox') post({id: el.dataset.input, kind: 'toggle', value: el.checked}, version);
    else if (el.type === 'date' || el.type === 'time' || el.type === 'datetime-local') {
      const ms = epochFrom(el);
      if (ms !== null && !Number.isNaN(ms)) post({id: el.dataset.input, kind: 'date', value: ms}, version);
    }
  });
  document.addEventListener('keydown', e => {
    const el = e.target;
    if (!usable(el) || !el.dataset) return;
    if (e.key === 'Enter' && el.dataset.submit) {
      e.preventDefault();
      post({id: el.dataset.submit, kind: 'tap'}, version);
      return;
    }
    // A tap target that is not a button answers Enter and Space, as a button does.
    if ((e.key === 'Enter' || e.key === ' ') && el.dataset.tap && el.tagName !== 'BUTTON' && el.tagName !== 'INPUT') {
      e.preventDefault();
      post({id: el.dataset.tap, kind: 'tap'}, version);
      return;
    }
    if ((e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) && el.dataset.long) {
      e.preventDefault();
      post({id: el.dataset.long, kind: 'long'}, version);
    }
  });
  document.addEventListener('focusin', e => {
    const el = e.target;
    if (redrawing) return;
    if (usable(el) && el.dataset && el.dataset.focus) post({id: el.dataset.focus, kind: 'focus', value: true});
  });
  document.addEventListener('focusout', e => {
    const el = e.target;
    // A field taken out by a redraw was not left by the person.
    if (redrawing || !el.isConnected) return;
    if (el && el.dataset && el.dataset.focus) post({id: el.dataset.focus, kind: 'focus', value: false});
  });

  // Long presses: held half a second without moving, or a right click.
  let hold = null;
  function endHold() { if (hold) { clearTimeout(hold.timer); hold = null; } }
  document.addEventListener('pointerdown', e => {
    endHold();
    swallowClick = false;  // a new press: whatever the last one swallowed is over
    const el = e.target.closest('[data-long]');
    if (e.button !== 0 || !usable(el)) return;
    const drawn = version;
    hold = {x: e.clientX, y: e.clientY, timer: setTimeout(() => {
      hold = null;
      swallowClick = true;
      post({id: el.dataset.long, kind: 'long'}, drawn);
    }, 500)};
  });
  document.addEventListener('contextmenu', e => {
    const el = e.target.closest('[data-long]');
    if (!usable(el)) return;
    e.preventDefault();
    endHold();
    post({id: el.dataset.long, kind: 'long'}, version);
  });

  // Drags: locations in the dragged view's own coordinates, from the press to the release.
  let drag = null;
  document.addEventListener('pointerdown', e => {
    const el = e.target.closest('[data-drag]');
    if (e.button !== 0 || !usable(el)) return;
    const box = el.getBoundingClientRect();
    drag = {id: el.dataset.drag, min: Number(el.dataset.dragMin || 0), x: e.clientX, y: e.clientY,
            sx: e.clientX - box.left, sy: e.clientY - box.top, busy: false, moved: false, last: null, el};
  });
  function dragValue(d, e) { return [d.sx, d.sy, e.clientX - d.x, e.clientY - d.y]; }
  function dragDistance(d, e) { return Math.hypot(e.clientX - d.x, e.clientY - d.y); }
  document.addEventListener('pointermove', e => {
    if (hold && Math.hypot(e.clientX - hold.x, e.clientY - hold.y) > 10) endHold();
    if (!drag) return;
    const d = drag;
    if (dragDistance(d, e) < Math.max(d.min, 1)) return;
    // The pointer is captured once the press moves, not when it begins: a captured press would
    // hand its click to the drag target, so a button inside it (a calendar's day) took none.
    if (!d.moved) {
      try { d.el.setPointerCapture(e.pointerId); } catch (err) { /* the pointer is already gone */ }
    }
    d.moved = true;
    d.last = dragValue(d, e);
    if (d.busy) return;  // one move in flight; the newest goes next
    const sendMove = () => {
      const value = d.last;
      d.last = null;
      d.busy = true;
      post({id: d.id, kind: 'drag', phase: 'changed', value}).then(() => {
        d.busy = false;
        if (d.last && drag === d) sendMove();
      });
    };
    sendMove();
  });
  function endDrag(e) {
    endHold();
    if (!drag) return;
    const d = drag;
    drag = null;
    // A move still waiting behind one in flight goes first, so the last change the app hears is
    // where the pointer was last seen moving (a slider ends where it was let go).
    if (d.last) {
      post({id: d.id, kind: 'drag', phase: 'changed', value: d.last});
      d.last = null;
    }
    // A press released where it began is a click for a gesture that needs no distance.
    if (dragDistance(d, e) >= d.min) {
      if (d.moved && dragDistance(d, e) >= 3) swallowClick = true;
      post({id: d.id, kind: 'drag', phase: 'ended', value: dragValue(d, e)});
    }
  }
  document.addEventListener('pointerup', endDrag);
  document.addEventListener('pointercancel', e => { endHold(); if (drag) { drag = null; } });

  dress(root);
  redrawing = true;
  try { followFocus(); } finally { redrawing = false; }
  microphone(Number(root.dataset.microphone) || 0);
  listen(version);
})();
)JS";
    // Two numbers decide how a drag ends. With a minimum distance of 10, a press that moves 6
    // pixels posts nothing, and its release stays an ordinary click. Released 25 pixels to the
    // right, it posts an ended drag with a translation of 25, 0, and the click that follows the
    // release is swallowed. With a minimum of 0, a 2 pixel wobble posts a drag and still lets the
    // click through, as swallowing starts at 3. The calls at the script's end must stay last: they
    // use variables declared with let further up, and reading one before its declaration has run
    // throws.
    return script;
}

// A text of its own, because an audio worklet is loaded by address into the audio thread and can't
// see the page's variables; the two sides talk only through the node's port. The name registered
// at its end must be the one the page script gives to AudioWorkletNode. To stop, the page posts
// flush; the worklet posts what it holds and then flushed. Messages on a port keep their order, so
// the last chunk is queued for sending before the page queues the end of the stream. If no answer
// comes within 500 ms, the page goes on without it.
std::string_view browserMicrophoneScript() {
    // At 48000 Hz a chunk holds 4800 samples, or 9600 bytes. Audio usually comes in blocks of 128,
    // and 4800 is 37.5 of them, so a chunk fills up in the middle of a block: the check sits
    // inside the sample loop, and the rest of the block goes into the next chunk. Samples are
    // clamped first, as a louder one would wrap around in 16 bits. Negative values are scaled by
    // 32768 and the others by 32767, so -1 gives -32768 and 1 gives 32767, the two ends of the
    // range. A value that is not a number counts as silence.
    static const char* script = R"JS('use strict';
// Runs in the audio thread: turns the microphone (mixed to one channel by the node) into 16-bit
// little-endian PCM and posts it to the page in chunks of about 100 ms.
class TovrennaMicrophone extends AudioWorkletProcessor {
  constructor() {
    super();
    this.frames = Math.max(128, Math.round(sampleRate / 10));
    this.fresh();
    this.port.onmessage = e => {
      if (e.data === 'flush') { this.send(); this.port.postMessage('flushed'); }
    };
  }
  fresh() {
    this.chunk = new ArrayBuffer(this.frames * 2);
    this.view = new DataView(this.chunk);
    this.filled = 0;
  }
  send() {
    if (this.filled === 0) return;
    const pcm = this.filled === this.frames ? this.chunk : this.chunk.slice(0, this.filled * 2);
    this.port.postMessage(pcm, [pcm]);
    this.fresh();
  }
  process(inputs) {
    const samples = inputs[0] && inputs[0][0];
    if (samples) {
      for (let i = 0; i < samples.length; i++) {
        const s = Math.max(-1, Math.min(1, samples[i] || 0));
        this.view.setInt16(this.filled * 2, s < 0 ? s * 0x8000 : s * 0x7fff, true);
        if (++this.filled === this.frames) this.send();
      }
    }
    return true;
  }
}
registerProcessor('tovrenna-microphone', TovrennaMicrophone);
)JS";
    // Posting a chunk hands its buffer over to the page rather than copying it, and the worklet
    // can't write to it afterwards; that is why each send is followed by a fresh buffer. A chunk
    // cut short by a flush is sliced first: with 1000 samples filled, 2000 bytes go out and not
    // the unused rest, which would be heard as added silence. With nothing filled no chunk is
    // sent, but flushed is still posted, so the page need not sit out its 500 ms. Returning true
    // from process keeps the worklet alive while no input is connected.
    return script;
}

// Several class names here are also read by the page script, so they can't be renamed in this text
// alone. Scroll positions are kept across redraws for layer, panel, scroll, list and te; a press
// inside off is passed to a tap target further out; tf and te mark the fields that keep the
// keyboard while a button is pressed; ended is the notice bar. The root is as high as the view and
// hides what overflows, so long content must scroll inside it. For that, list and scroll set
// min-height to 0: a flex item otherwise refuses to become smaller than its content.
std::string_view browserPageStyles() {
    // Decorations are stretched over their host and layered by z-index: -1 puts a background
    // behind the host's content, and a very high number puts an overlay in front. Isolation on the
    // host keeps both numbers local. Without it a background could slip behind an ancestor's own
    // background and vanish, and an overlay could cover neighbouring views. Because a decoration
    // lies over the whole host, it lets presses through to what is under it, and only the controls
    // inside it take them again. That second rule wins over the first by its higher specificity,
    // not just by its place.
    static const char* styles = R"CSS(*,*::before,*::after{box-sizing:border-box}
html,body{margin:0;height:100%;background:#f3f0ea}
body{font-family:"Graphik","DejaVu Sans",system-ui,sans-serif;font-size:17px;color:#1d1b20}
#root{position:relative;max-width:430px;height:100vh;margin:0 auto;background:#fff;overflow:hidden;display:flex;flex-direction:column}
.layer{position:absolute;inset:0;display:flex;flex-direction:column}
.layer.window{overflow:auto}
.layer>.backdrop{position:absolute;inset:0;background:rgba(0,0,0,.3)}
.layer.sheet>.panel{position:absolute;left:0;right:0;bottom:0;max-height:92%;overflow:auto;background:#fff;border-radius:16px 16px 0 0;display:flex;flex-direction:column}
.layer.cover>.backdrop{background:#fff}
.layer.cover>.panel{position:absolute;inset:0;overflow:auto;display:flex;flex-direction:column;background:#fff}
.layer.alert>.panel,.layer.dialog>.panel{position:absolute;left:12%;right:12%;top:35%;background:#fafafa;border-radius:14px;padding:16px 0 0;text-align:center;box-shadow:0 8px 30px rgba(0,0,0,.25)}
.layer.dialog>.panel{top:auto;bottom:24px;left:8px;right:8px}
.layer.alert .btn,.layer.dialog .btn{width:100%;padding:12px;border-top:1px solid #ddd;color:#2f6fde}
.v{display:flex;flex-direction:column}
.h{display:flex;flex-direction:row}
.z{display:grid}
/* Every layer is positioned, so layers paint and take clicks in document order whatever they hold. */
.z>*{grid-area:1/1;position:relative}
.grid{display:grid}
.flow{display:flex;flex-direction:row;flex-wrap:wrap}
.sp{flex:1 1 0;min-width:var(--min,0);min-height:var(--min,0)}
.box{display:flex;flex-direction:column}
.deco-host{position:relative;isolation:isolate}
.deco{position:absolute;inset:0;display:grid;pointer-events:none}
.deco>*{grid-area:1/1;pointer-events:none}
.deco :is([data-tap],[data-long],[data-drag],[data-input],[data-focus],a,button,input,textarea,label){pointer-events:auto}
input:disabled,textarea:disabled{pointer-events:none}
[data-tap]:not(button),[data-long]{cursor:pointer}
[data-drag]{touch-action:none;user-select:none}
[data-tap]:focus-visible,[data-long]:focus-visible{outline:2px solid #2f6fde;outline-offset:2px}
.deco.bg{z-index:-1}
.deco.ov{z-index:2147483647}
.c{display:flex;flex-direction:column}
.c.dc{display:contents}
.t{white-space:pre-wrap;overflow-wrap:anywhere;line-height:calc(1.2em + var(--ls,0px))}
.t strong{font-weight:700}
.t code{font-family:"DejaVu Sans Mono",monospace;font-size:.9em}
.md-link{color:#2f6fde;text-decoration:underline;cursor:pointer}
.sym{display:inline-flex;width:1.15em;height:1.15em;line-height:1;flex-shrink:0}
.symsvg{width:100%;height:100%;display:block;overflow:visible}
.img{display:block;max-width:100%}
.tint{width:24px;height:24px;flex-shrink:0;background-color:currentColor}
.btn{font:inherit;color:inherit;background:none;border:0;padding:0;margin:0;cursor:pointer;display:flex;flex-direction:column;align-items:stretch;text-align:inherit}
.btn:disabled,.off{cursor:not-allowed}
.tf{font:inherit;color:inherit;background:transparent;border:0;outline:0;width:100%;min-width:0;padding:0}
.tf::placeholder{color:var(--ph,#9a9a9a)}
.te{font:inherit;color:inherit;background:transparent;border:0;outline:0;resize:none;width:100%;min-height:4em}
.geo{display:flex;flex-direction:column}
.tg{display:flex;align-items:center;gap:8px;justify-content:space-between}
.tg-styled{cursor:pointer}
.dp{display:flex;align-items:center;gap:8px;justify-content:space-between}
.dp input{font:inherit}
.list{display:flex;flex-direction:column;overflow:auto;min-height:0}
.list>*{padding:10px 16px;border-bottom:1px solid rgba(0,0,0,.08)}
.list.bare>*{padding:0;border-bottom:0}
.list.noind{scrollbar-width:none}
.scroll{display:flex;overflow:auto;min-height:0;min-width:0}
.unbuilt{flex:0 0 auto;min-width:1px;min-height:1px}
.scroll.sv{flex-direction:column}
.scroll.sh{flex-direction:row;contain:inline-size}
.shape,.color{background-color:currentColor}
.outline{display:block;width:100%;height:100%;overflow:visible;flex:1 1 auto}
svg.bar{display:block;min-width:0;min-height:0;overflow:visible}
.shape.circle{background-color:transparent;background-image:radial-gradient(circle closest-side,var(--fill,currentColor) calc(100% - var(--lw,0px) - .5px),var(--stroke,var(--fill,currentColor)) calc(100% - var(--lw,0px)),var(--stroke,var(--fill,currentColor)) calc(100% - .5px),transparent 100%)}
.div{height:1px;min-height:1px;flex-shrink:0;align-self:stretch;background-color:rgba(0,0,0,.15)}
.spinner{display:inline-block;width:24px;height:24px;border:3px solid currentColor;border-right-color:transparent;border-radius:50%;animation:spin .8s linear infinite}
@keyframes spin{to{transform:rotate(360deg)}}
.anim{min-width:40px;min-height:40px;border-radius:50%;background:rgba(0,0,0,.06);animation:pulse 1.6s ease-in-out infinite}
@keyframes pulse{50%{opacity:.4}}
.web{padding:16px;overflow-wrap:anywhere}
.nav,.tabs{display:flex;flex-direction:column}
.navbar{display:flex;align-items:center;gap:8px;padding:8px 12px;min-height:44px}
.back{font:inherit;background:none;border:0;color:#2f6fde;cursor:pointer;padding:4px}
.navtitle{font-weight:600}
.ph{background:var(--ph-base)!important;color:transparent!important;min-height:1em;min-width:2em}
.ph *{visibility:hidden}
.ph.shimmer{background:linear-gradient(90deg,var(--ph-base) 30%,var(--ph-moving) 50%,var(--ph-base) 70%)!important;background-size:300% 100%!important;animation:shimmer var(--ph-period,1.5s) linear infinite}
@keyframes shimmer{from{background-position:100% 0}to{background-position:0 0}}
.anim[data-playing="0"]{animation-play-state:paused}
.anim[data-loop="0"]{animation-iteration-count:1}
.ctxmenu{position:fixed;z-index:100;min-width:200px;background:#fff;border-radius:12px;box-shadow:0 8px 30px rgba(0,0,0,.25);padding:4px 0;display:flex;flex-direction:column;color:#1d1b20;font-size:17px}
.ctxmenu[hidden]{display:none}
.ctxmenu .btn{padding:11px 16px}
.ctxmenu .btn:hover,.ctxmenu .btn:focus{background:rgba(0,0,0,.06);outline:0}
.offscreen{position:fixed;left:-9999px;top:0}
.ended{position:fixed;top:0;left:0;right:0;z-index:10;padding:12px;background:#b3261e;color:#fff;text-align:center}
)CSS";
    // Placeholder colours are marked important because the script writes the app's own
    // declarations as inline styles, which would beat a plain rule. The circle is drawn as a
    // gradient so that fill and border share one element. In a box 40 pixels wide and high with a
    // line width of 2, the radius is 20: the fill reaches 17.5, the stroke runs from 18 to 19.5,
    // and at 20 all is transparent. The half pixels between them blend the edges. With no stroke
    // set, the ring takes the fill colour, and with no fill either, the text colour.
    return styles;
}

}  // namespace platform::ui
