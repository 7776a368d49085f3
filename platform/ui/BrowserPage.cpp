#include "platform/ui/BrowserPage.h"

#include "platform/ui/HtmlRenderer.h"

namespace platform::ui {

std::string browserPageShell(std::string_view token, std::uint64_t version, std::string_view windowHtml,
                             std::uint64_t microphoneStream) {
    std::string page =
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "<title>Tovrenna</title>"
        "<meta name=\"session-token\" content=\"";
    appendEscapedHTML(page, token);
    page +=
        "\"><link rel=\"stylesheet\" href=\"/app.css\"><link rel=\"stylesheet\" href=\"/palette.css\">"
        "<script src=\"/app.js\" defer></script></head><body><div id=\"root\" data-version=\"";
    page += std::to_string(version);
    page += "\" data-microphone=\"";
    page += std::to_string(microphoneStream);
    page += "\">";
    page += windowHtml;
    page += "</div></body></html>";
    return page;
}

std::string_view browserPageScript() {
    static const char* script = R"JS('use strict';
(() => {
  const token = document.querySelector('meta[name="session-token"]').content;
  const root = document.getElementById('root');
  let version = Number(root.dataset.version || 0);
  let shown = null;  // the window html last drawn
  const typing = new Map();  // field id -> posts in flight
  let queue = Promise.resolve();

  function pad(n) { return String(n).padStart(2, '0'); }
  function localValue(type, ms) {
    const d = new Date(ms);
    const date = d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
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
  function dress(scope) {
    for (const el of scope.querySelectorAll('[data-style],[data-layout]')) {
      el.style.cssText = (el.dataset.layout || '') + (el.dataset.style || '');
    }
    for (const el of scope.querySelectorAll('input[data-epoch]')) {
      el.value = localValue(el.type, Number(el.dataset.epoch));
    }
  }
  function post(body) {
    const send = () => fetch('/action', {
      method: 'POST', credentials: 'same-origin', cache: 'no-store',
      headers: {'Content-Type': 'application/json', 'X-Session-Token': token},
      body: JSON.stringify(body),
    }).then(r => r.json().catch(() => ({}))).then(reply => {
      if (reply.error) console.warn('action refused:', reply.error);
    }).catch(() => {});
    queue = queue.then(send);
    return queue;
  }
  function redraw(html) {
    const active = document.activeElement;
    const key = active && active.dataset ? active.dataset.input : undefined;
    let typed, start, end;
    if (key) { typed = active.value; start = active.selectionStart; end = active.selectionEnd; }
    root.innerHTML = html;
    dress(root);
    if (key) {
      const el = root.querySelector('[data-input="' + CSS.escape(key) + '"]');
      if (el) {
        if (typing.get(key)) el.value = typed;
        el.focus();
        try { el.setSelectionRange(start, end); } catch (e) { /* not a text field */ }
      }
    }
    shown = html;
  }
  function openAll(urls) {
    for (const u of urls || []) {
      if (/^(https?:|mailto:)/.test(u)) window.open(u, '_blank', 'noopener,noreferrer');
    }
  }
  async function poll() {
    for (;;) {
      try {
        const r = await fetch('/window?since=' + version, {
          credentials: 'same-origin', cache: 'no-store', headers: {'X-Session-Token': token}});
        if (r.status === 200) {
          const w = await r.json();
          if (w.version !== version) {
            // A new version may change only the microphone; the window is drawn again only when it changed.
            if (w.html !== shown) redraw(w.html);
            version = w.version;
          }
          openAll(w.open);
          microphone(Number(w.microphone) || 0);
          continue;
        }
        if (r.status === 403) {
          if (mic) { micRelease(mic); mic = null; }
          document.body.insertAdjacentHTML('afterbegin', '<div class="ended">This session has ended. Open the address the app printed at start.</div>');
          return;
        }
      } catch (e) { /* the app may be restarting */ }
      await new Promise(done => setTimeout(done, 1000));
    }
  }
  function usable(el) { return el && !el.disabled && !el.closest('[inert]'); }

  // ---- The microphone: captured only while the app asks for it, for the stream it names ----
  const pageId = Array.from(crypto.getRandomValues(new Uint8Array(16)),
                            b => b.toString(16).padStart(2, '0')).join('');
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
  window.addEventListener('pagehide', () => {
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

  document.addEventListener('click', e => {
    const target = e.target.closest('[data-tap],[data-toggle]');
    if (!usable(target)) return;
    if (target.tagName === 'INPUT') return;
    e.preventDefault();
    if (target.dataset.tap) post({id: target.dataset.tap, kind: 'tap'});
    else post({id: target.dataset.toggle, kind: 'toggle', value: target.dataset.on !== '1'});
  });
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
    if (el.type === 'checkbox') post({id: el.dataset.input, kind: 'toggle', value: el.checked});
    else if (el.type === 'date' || el.type === 'time' || el.type === 'datetime-local') {
      const ms = epochFrom(el);
      if (ms !== null && !Number.isNaN(ms)) post({id: el.dataset.input, kind: 'date', value: ms});
    }
  });
  document.addEventListener('keydown', e => {
    const el = e.target;
    if (e.key !== 'Enter' || !usable(el) || !el.dataset || !el.dataset.submit) return;
    e.preventDefault();
    post({id: el.dataset.submit, kind: 'tap'});
  });
  document.addEventListener('focusin', e => {
    const el = e.target;
    if (usable(el) && el.dataset && el.dataset.focus) post({id: el.dataset.focus, kind: 'focus', value: true});
  });
  document.addEventListener('focusout', e => {
    const el = e.target;
    if (el && el.dataset && el.dataset.focus) post({id: el.dataset.focus, kind: 'focus', value: false});
  });
  let drag = null;
  document.addEventListener('pointerdown', e => {
    const el = e.target.closest('[data-drag]');
    if (!usable(el)) return;
    drag = {id: el.dataset.drag, x: e.clientX, y: e.clientY, busy: false};
  });
  document.addEventListener('pointermove', e => {
    if (!drag || drag.busy) return;
    drag.busy = true;
    const d = drag;
    post({id: d.id, kind: 'drag', phase: 'changed', value: [d.x, d.y, e.clientX - d.x, e.clientY - d.y]})
      .then(() => { d.busy = false; });
  });
  document.addEventListener('pointerup', e => {
    if (!drag) return;
    const d = drag;
    drag = null;
    post({id: d.id, kind: 'drag', phase: 'ended', value: [d.x, d.y, e.clientX - d.x, e.clientY - d.y]});
  });

  dress(root);
  microphone(Number(root.dataset.microphone) || 0);
  poll();
})();
)JS";
    return script;
}

std::string_view browserMicrophoneScript() {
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
    return script;
}

std::string_view browserPageStyles() {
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
.z>*{grid-area:1/1}
.grid{display:grid}
.flow{display:flex;flex-direction:row;flex-wrap:wrap}
.sp{flex:1 1 0;min-width:var(--min,0);min-height:var(--min,0)}
.box{display:flex;flex-direction:column}
.deco-host{position:relative;isolation:isolate}
.deco{position:absolute;inset:0;display:grid;pointer-events:none}
.deco>*{grid-area:1/1;pointer-events:auto}
.deco.bg{z-index:-1}
.c{display:flex;flex-direction:column}
.c.dc{display:contents}
.t{white-space:pre-wrap;overflow-wrap:anywhere;line-height:calc(1.2em + var(--ls,0px))}
.sym{display:inline-block;line-height:1;text-align:center}
.img{display:block;max-width:100%}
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
.scroll{display:flex;overflow:auto;min-height:0;min-width:0}
.scroll.sv{flex-direction:column}
.scroll.sh{flex-direction:row}
.shape,.color{background-color:currentColor}
.div{border:0;border-top:1px solid rgba(0,0,0,.15);margin:0;align-self:stretch}
.spinner{display:inline-block;width:24px;height:24px;border:3px solid currentColor;border-right-color:transparent;border-radius:50%;animation:spin .8s linear infinite}
@keyframes spin{to{transform:rotate(360deg)}}
.anim{min-width:40px;min-height:40px;border-radius:50%;background:rgba(0,0,0,.06);animation:pulse 1.6s ease-in-out infinite}
@keyframes pulse{50%{opacity:.4}}
.web{padding:16px;overflow-wrap:anywhere}
.nav,.tabs{display:flex;flex-direction:column}
.navbar{display:flex;align-items:center;gap:8px;padding:8px 12px;min-height:44px}
.back{font:inherit;background:none;border:0;color:#2f6fde;cursor:pointer;padding:4px}
.navtitle{font-weight:600}
.ended{position:fixed;top:0;left:0;right:0;z-index:10;padding:12px;background:#b3261e;color:#fff;text-align:center}
)CSS";
    return styles;
}

}  // namespace platform::ui
