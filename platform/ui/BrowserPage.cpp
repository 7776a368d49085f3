#include "platform/ui/BrowserPage.h"

#include "platform/ui/HtmlRenderer.h"

namespace platform::ui {

std::string browserPageShell(std::string_view token, std::uint64_t version, std::string_view windowHtml) {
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
  function redraw(html, v) {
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
    version = v;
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
          if (w.version !== version) redraw(w.html, w.version);
          openAll(w.open);
          continue;
        }
        if (r.status === 403) {
          document.body.insertAdjacentHTML('afterbegin', '<div class="ended">This session has ended. Open the address the app printed at start.</div>');
          return;
        }
      } catch (e) { /* the app may be restarting */ }
      await new Promise(done => setTimeout(done, 1000));
    }
  }
  function usable(el) { return el && !el.disabled && !el.closest('[inert]'); }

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
  poll();
})();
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
