/*
 * Supplies, as one constant string, the browser script that works alongside the page script and
 * adds what plain redraws lack. The script hangs its work on hooks of a shared page object: a step
 * before a redraw records how keyed views look, and steps after it compare, animate, and observe
 * sizes and rows afresh. Measurements go back through the page object's post call, while lifecycle
 * and notification reports use their own requests carrying the session token. Requests from the
 * app arrive with each window and are carried out in list order. State that must outlive a redraw
 * is held in maps by key or id, because the elements themselves may be replaced.
 */
#include "platform/ui/BrowserPage.h"

namespace platform::ui {

// The view points into a string literal with static storage, so it stays valid for the whole run
// and callers need neither copy nor free it. Its length is found by scanning for the terminating
// zero when the pointer is converted, so the script text must not contain a zero character.
std::string_view browserPageExtrasScript() {
    // The raw literal ends at the first closing parenthesis followed by JS and a double quote, so
    // the script must never contain that sequence. Backslashes and quotes inside reach the browser
    // unchanged, and so do the script's own comments. The 'use strict' directive has to stay ahead
    // of every other statement to take effect.
    static const char* script = R"JS('use strict';
// Beside the window: motion, measured sizes, the app's requests (the browser's notifications
// among them), the lifecycle and context menus.
(() => {
  const page = window.tovrennaPage;
  if (!page) return;
  const root = document.getElementById('root');

  // ---- Motion: ease what changed since the last drawing, bring new views in ----
  const entering = {
    opacity: [{opacity: 0}, {opacity: 1}],
    top: [{transform: 'translateY(-100%)'}, {transform: 'none'}],
    bottom: [{transform: 'translateY(100%)'}, {transform: 'none'}],
    leading: [{transform: 'translateX(-100%)'}, {transform: 'none'}],
    trailing: [{transform: 'translateX(100%)'}, {transform: 'none'}],
    scale: [{transform: 'scale(0)'}, {transform: 'none'}],
  };
  let drawn = null;               // key -> {el, look: {transform, opacity}} as last drawn
  const playing = new Map();      // key -> {frames, options, start}: animations a redraw must carry on
  function timing(el) {
    const holder = el.closest('[data-anim]');
    if (!holder) return null;
    const [duration, delay, plays, direction, easing, running] = holder.dataset.anim.split(';');
    if (running === '0') return null;
    return {duration: Number(duration) || 0, delay: Number(delay) || 0,
            iterations: Number(plays) === 0 ? Infinity : Math.max(1, Number(plays) || 1),
            direction: direction === 'alternate' ? 'alternate' : 'normal', easing: easing || 'ease-in-out'};
  }
  function look(el) { return {transform: el.style.transform || 'none', opacity: el.style.opacity === '' ? '1' : el.style.opacity}; }
  function play(el, frames, options, start) {
    const a = el.animate(frames, Object.assign({fill: 'backwards'}, options));
    const now = performance.now();
    if (start !== undefined) a.currentTime = now - start;
    const key = el.dataset.key;
    playing.set(key, {frames, options, start: start === undefined ? now : start});
    a.finished.then(() => { if (playing.get(key) && playing.get(key).start === (start === undefined ? now : start)) playing.delete(key); })
      .catch(() => {});
  }
  page.before.push(() => {
    drawn = new Map();
    for (const el of root.querySelectorAll('[data-key]')) drawn.set(el.dataset.key, {el, look: look(el)});
  });
  page.after.push(() => {
    if (!drawn) return;
    for (const el of root.querySelectorAll('[data-key]')) {
      const key = el.dataset.key;
      const before = drawn.get(key);
      // A redraw of part of the window leaves the rest as it was, animations and all.
      if (before && before.el === el) continue;
      const was = before && before.look;
      if (!was) {
        const frames = entering[el.dataset.tr];
        if (frames) {
          const t = timing(el) || {duration: 350, delay: 0, easing: 'ease-in-out'};
          play(el, frames, {duration: t.duration, delay: t.delay, easing: t.easing});
        }
        continue;
      }
      const now = look(el);
      const t = timing(el);
      if (was.transform !== now.transform || was.opacity !== now.opacity) {
        if (t && t.duration > 0) {
          play(el, [{transform: was.transform, opacity: was.opacity}, {transform: now.transform, opacity: now.opacity}],
               {duration: t.duration, delay: t.delay, iterations: t.iterations, direction: t.direction, easing: t.easing});
        } else {
          playing.delete(key);
        }
      } else if (playing.has(key) && t) {
        // The view was drawn again mid-animation: it carries on where it was.
        const p = playing.get(key);
        play(el, p.frames, p.options, p.start);
      }
    }
  });

  // ---- Sizes the app asked to read (readSize) ----
  const sizes = new Map();  // action id -> "w,h" last reported
  const measure = new ResizeObserver(entries => {
    for (const entry of entries) {
      const el = entry.target;
      const id = el.dataset.size;
      if (!id || !el.isConnected) continue;
      const box = entry.borderBoxSize && entry.borderBoxSize[0];
      const w = Math.round((box ? box.inlineSize : el.offsetWidth) * 100) / 100;
      const h = Math.round((box ? box.blockSize : el.offsetHeight) * 100) / 100;
      if (sizes.get(id) === w + ',' + h) continue;
      sizes.set(id, w + ',' + h);
      page.post({id, kind: 'size', value: [w, h]});
    }
  });
  function observeSizes() {
    measure.disconnect();
    for (const el of root.querySelectorAll('[data-size]')) measure.observe(el);
  }
  page.after.push(observeSizes);
  observeSizes();

  // ---- Rows in view (lists and lazy stacks, data-rows) ----
  // A row crossing the window's edge, give or take 16 points, is in view. The app hears the first
  // and the last row in view of each list (by their keys) whenever they change; a report the app
  // refused (the window moved on) is made again with the next window. A lazy stack's rows not
  // built are held by one box for each run (class unbuilt, data-n rows): the rows of it in view
  // are found by their place in the box and told as its key, "+" and the count of rows into it.
  const rowShown = new Map();  // row element -> in view
  const rowsTold = new Map();  // rows id -> what the app was told
  const watchRows = new IntersectionObserver(entries => {
    for (const entry of entries) rowShown.set(entry.target, entry.isIntersecting);
    tellRows();
  }, {rootMargin: '16px'});
  // The rows [first, last] of a run's box in view, or null: along the stack's axis, inside the
  // window (16 points wider) and the box that scrolls it.
  function runInView(list, el) {
    const n = Math.max(1, Number(el.dataset.n) || 1);
    const across = list.classList.contains('h');
    const box = el.getBoundingClientRect();
    const start = across ? box.left : box.top, end = across ? box.right : box.bottom;
    let from = -16, to = (across ? window.innerWidth : window.innerHeight) + 16;
    const scroller = list.parentElement && list.parentElement.closest('.scroll,.list');
    if (scroller) {
      const s = scroller.getBoundingClientRect();
      from = Math.max(from, across ? s.left : s.top);
      to = Math.min(to, across ? s.right : s.bottom);
    }
    from = Math.max(from, start);
    to = Math.min(to, end);
    if (to < from || end <= start) return null;
    const style = getComputedStyle(list);
    const gap = parseFloat(across ? style.columnGap : style.rowGap) || 0;
    const pitch = (end - start + gap) / n;
    const at = x => Math.min(n - 1, Math.max(0, Math.floor((x - start) / pitch)));
    return [at(from), at(to)];
  }
  function rowKey(el, into) {
    return into ? el.dataset.k + '+' + into : el.dataset.k;
  }
  function tellRows() {
    for (const list of root.querySelectorAll('[data-rows]')) {
      let first = null, last = null;
      for (const el of list.children) {
        if (!el.dataset.k || !rowShown.get(el)) continue;
        let span = [0, 0];
        if (el.classList.contains('unbuilt')) {
          span = runInView(list, el);
          if (!span) continue;
        }
        if (!first) first = rowKey(el, span[0]);
        last = rowKey(el, span[1]);
      }
      const id = list.dataset.rows;
      const value = first ? [first, last] : null;
      const said = JSON.stringify(value);
      if (rowsTold.get(id) === said) continue;
      rowsTold.set(id, said);
      page.post({id, kind: 'rows', value}).then(reply => {
        if ((!reply || reply.error) && rowsTold.get(id) === said) rowsTold.delete(id);
      });
    }
  }
  // Scrolling inside a run's box crosses no edge the observer watches: the rows in view are read
  // again on each frame that scrolled while a run is in view.
  let rowsFrame = 0;
  document.addEventListener('scroll', () => {
    if (rowsFrame) return;
    let running = false;
    for (const [el, shown] of rowShown) if (shown && el.classList.contains('unbuilt')) { running = true; break; }
    if (!running) return;
    rowsFrame = requestAnimationFrame(() => { rowsFrame = 0; tellRows(); });
  }, {capture: true, passive: true});
  // The size of a built row and the gap of each lazy stack, kept on the document (which redraws
  // leave in place) for its run boxes to be as long as their rows before the page lays them out.
  const rowSizes = new Map();  // rows id -> "w h gap"
  function observeRows() {
    watchRows.disconnect();
    rowShown.clear();
    for (const list of root.querySelectorAll('[data-rows]')) {
      const built = Array.from(list.children).find(el => el.dataset.k && !el.classList.contains('unbuilt'));
      const id = list.dataset.rows;
      if (built && /^[0-9a-z]+$/.test(id) && list.querySelector(':scope>.unbuilt')) {
        const style = getComputedStyle(list);
        const across = list.classList.contains('h');
        const size = [built.offsetWidth, built.offsetHeight, parseFloat(across ? style.columnGap : style.rowGap) || 0];
        if (rowSizes.get(id) !== size.join(' ')) {
          rowSizes.set(id, size.join(' '));
          const doc = document.documentElement.style;
          doc.setProperty('--rw-' + id, size[0] + 'px');
          doc.setProperty('--rh-' + id, size[1] + 'px');
          doc.setProperty('--rg-' + id, size[2] + 'px');
        }
      }
      for (const el of list.children) if (el.dataset.k) watchRows.observe(el);
    }
  }
  page.after.push(observeRows);
  observeRows();

  // ---- What the app asks of the page ----
  function copy(text) {
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text).catch(() => copyByHand(text));
    } else {
      copyByHand(text);
    }
  }
  function copyByHand(text) {
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.className = 'offscreen';
    document.body.appendChild(area);
    area.select();
    try { document.execCommand('copy'); } catch (e) { /* nothing more to try */ }
    area.remove();
  }
  // ---- The browser's notifications: the app is told whether the page may show them ----
  const Notes = 'Notification' in window ? window.Notification : null;
  function reportNotifications(body) {
    fetch('/page-notification', {
      method: 'POST', credentials: 'same-origin', cache: 'no-store', keepalive: true,
      headers: {'Content-Type': 'application/json', 'X-Session-Token': page.token},
      body: JSON.stringify(body)}).catch(() => {});
  }
  if (Notes) reportNotifications({permission: String(Notes.permission)});
  function askNotifications() {
    if (!Notes || Notes.permission !== 'default') return;
    Promise.resolve(Notes.requestPermission())
      .then(p => reportNotifications({permission: String(p)}))
      .catch(() => reportNotifications({permission: String(Notes.permission)}));
  }
  function showNotification(text) {
    if (!Notes || Notes.permission !== 'granted') return;
    let n;
    try { n = JSON.parse(text); } catch (e) { return; }
    const tag = String(n.tag || '');
    const shown = new Notes(String(n.title || ''), {body: String(n.body || ''), tag});
    shown.onclick = () => { window.focus(); shown.close(); reportNotifications({clicked: tag}); };
  }
  page.window.push(w => {
    for (const r of w.requests || []) {
      if (r.kind === 'copy') copy(String(r.value));
      else if (r.kind === 'endEditing') { if (document.activeElement && document.activeElement.blur) document.activeElement.blur(); }
      else if (r.kind === 'askNotificationPermission') askNotifications();
      else if (r.kind === 'showNotification') showNotification(String(r.value));
      else if (r.kind === 'scrollTo') {
        const el = root.querySelector('[data-ident="' + CSS.escape(String(r.value)) + '"]');
        if (el) el.scrollIntoView({block: 'nearest', inline: 'nearest'});
      }
    }
  });

  // ---- Lifecycle: shown and focused is active; shown without focus inactive; hidden background ----
  let reported = 'active';  // the app starts in front
  function lifecycle(hidden) {
    const state = hidden || document.visibilityState === 'hidden' ? 'background'
                : document.hasFocus() ? 'active' : 'inactive';
    if (state === reported) return;
    reported = state;
    fetch('/lifecycle', {
      method: 'POST', credentials: 'same-origin', cache: 'no-store', keepalive: true,
      headers: {'Content-Type': 'application/json', 'X-Session-Token': page.token},
      body: JSON.stringify({state})}).catch(() => {});
  }
  document.addEventListener('visibilitychange', () => lifecycle(false));
  window.addEventListener('focus', () => lifecycle(false));
  window.addEventListener('blur', () => lifecycle(false));
  window.addEventListener('pagehide', () => lifecycle(true));

  // ---- Links open by themselves: a link inside a tappable view does not also tap it ----
  document.addEventListener('click', e => {
    if (e.target.closest && e.target.closest('a.md-link')) e.stopPropagation();
  }, true);

  // ---- Context menus: a right click or a long press on a view that has one ----
  let openMenu = null;
  let swallowClick = false;
  function menuAt(target) {
    for (let el = target; el && el !== root && el.nodeType === 1; el = el.parentElement) {
      if (el.classList.contains('ctxmenu')) return null;
      const m = el.querySelector(':scope > .ctxmenu');
      if (m) return el.closest('[inert]') ? null : m;
    }
    return null;
  }
  function closeMenu() {
    if (openMenu) openMenu.hidden = true;
    openMenu = null;
  }
  function showMenu(menu, x, y) {
    closeMenu();
    menu.hidden = false;
    const r = menu.getBoundingClientRect();
    menu.style.left = Math.max(4, Math.min(x, window.innerWidth - r.width - 4)) + 'px';
    menu.style.top = Math.max(4, Math.min(y, window.innerHeight - r.height - 4)) + 'px';
    openMenu = menu;
    const first = menu.querySelector('button');
    if (first) first.focus();
  }
  document.addEventListener('contextmenu', e => {
    const menu = menuAt(e.target);
    if (!menu) return;
    e.preventDefault();
    showMenu(menu, e.clientX, e.clientY);
  });
  let press = null;
  document.addEventListener('pointerdown', e => {
    if (e.button !== 0) return;
    const menu = menuAt(e.target);
    if (!menu) return;
    const x = e.clientX, y = e.clientY;
    press = {x, y, timer: setTimeout(() => { press = null; swallowClick = true; showMenu(menu, x, y); }, 500)};
  });
  function cancelPress(e) {
    if (!press) return;
    if (e.type === 'pointermove' && Math.hypot(e.clientX - press.x, e.clientY - press.y) < 8) return;
    clearTimeout(press.timer);
    press = null;
  }
  document.addEventListener('pointermove', cancelPress);
  document.addEventListener('pointerup', cancelPress);
  document.addEventListener('pointercancel', cancelPress);
  document.addEventListener('click', e => {
    if (swallowClick) {  // the click that ends a long press only opened the menu
      swallowClick = false;
      e.stopPropagation();
      e.preventDefault();
      return;
    }
    if (openMenu && !openMenu.contains(e.target)) {  // a click beside the menu only closes it
      closeMenu();
      e.stopPropagation();
      e.preventDefault();
    }
  }, true);
  document.addEventListener('click', e => {
    if (openMenu && openMenu.contains(e.target)) closeMenu();  // a choice was made (after it was posted)
  });
  document.addEventListener('keydown', e => { if (e.key === 'Escape') closeMenu(); });
  page.before.push(() => { openMenu = null; });
})();
)JS";
    // Converting the pointer builds a fresh view on each call, but every call refers to the same
    // characters. Nothing is filled in per session here: the script reads the token from the page
    // object when it sends a report, so the same text serves every page.
    return script;
}

}  // namespace platform::ui
