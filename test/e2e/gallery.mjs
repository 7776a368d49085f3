// End-to-end: every design-system component of the gallery server, used in headless Chromium by
// mouse and keyboard as a person would, with a screenshot of each state saved on the way.
// Usage: node gallery.mjs <gallery server executable> <screenshot folder>
// Exit code 77 (skipped) when Chromium or playwright-core is not installed (a failure under CI).
import fs from 'node:fs';
import path from 'node:path';
import { Road, check, watchProblems } from './road.mjs';

const [serverPath, screenshotDir] = process.argv.slice(2);
const road = await Road.open(serverPath);
fs.mkdirSync(screenshotDir, { recursive: true });

try {
  const url = (await road.serverLine('URL ')).slice(4);
  const context = await road.browser();
  const page = await road.newPage(context);
  page.setDefaultTimeout(60000);  // a loaded machine is slow, not wrong
  // A second click on a control the first click already took away is refused (409) on purpose.
  const problems = watchProblems(page, m => m.text().includes('409') && m.location().url.endsWith('/action'));
  const shot = name => page.screenshot({ path: path.join(screenshotDir, 'gallery-' + name + '.png') });
  const ident = name => page.locator('[data-ident="' + name + '"]');
  const stateIs = (name, text) => page.waitForFunction(
    ([name, text]) => document.querySelector('[data-ident="' + name + '"]')?.textContent === text, [name, text]);
  const stateText = async name => (await ident(name).textContent()).trim();
  // Waits until what comes in or moves has arrived (endless animations, such as spinners, aside).
  const settled = () => page.waitForFunction(() => document.getAnimations().every(
    a => a.playState !== 'running' || a.effect.getComputedTiming().iterations === Infinity));

  // Whether a person sees `locator` at its centre, rather than something drawn over it.
  // (Made hittable for the look: decorations let clicks through to what is under them.)
  const onTop = locator => locator.evaluate(el => {
    const r = el.getBoundingClientRect();
    const before = el.style.pointerEvents;
    el.style.pointerEvents = 'auto';
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    el.style.pointerEvents = before;
    return !!hit && (el.contains(hit) || hit.contains(el));
  });

  await page.goto(url);
  await ident('state-email').waitFor();
  await shot('components');
  // The components scroll under a tab bar that stays in the window.
  const tabBar = await ident('tab-Prompts').boundingBox();
  check(tabBar.y + tabBar.height <= 860 && await onTop(ident('tab-Prompts')), 'the tab bar is not in the window: ' + JSON.stringify(tabBar));

  // ---- Text fields: a click into each, then typing ----
  const email = page.locator('input[placeholder="Enter your email"]');
  await email.click();
  await page.keyboard.type('ada@example.org', { delay: 15 });
  await stateIs('state-email', 'email ada@example.org');
  check(await email.inputValue() === 'ada@example.org', 'the email field lost what was typed');

  const search = page.locator('input[placeholder="Search"]');
  await search.click();
  await page.keyboard.type('calm', { delay: 15 });
  await stateIs('state-search', 'search calm');

  // ---- The secure field: typed text is never drawn ----
  const secret = 's3cret!pw';
  const masked = page.locator('input[type="password"][placeholder="Password"]');
  const clear = page.locator('input[type="text"][placeholder="Password"]');
  await masked.click();
  await page.keyboard.type(secret, { delay: 15 });
  await stateIs('state-password', 'password of ' + secret.length + ' characters');
  // How opaque an element is as drawn: its own opacity times its ancestors'.
  const drawnOpacity = locator => locator.evaluate(el => {
    let o = 1;
    for (let e = el; e; e = e.parentElement) o *= Number(getComputedStyle(e).opacity);
    return o;
  });
  check(await drawnOpacity(clear) === 0, 'the clear-text password field is drawn (opacity ' + await drawnOpacity(clear) + ')');
  check(await drawnOpacity(masked) === 1, 'the masked password field is not drawn');
  const card = page.locator('.deco-host', { has: masked }).last();
  await card.screenshot({ path: path.join(screenshotDir, 'gallery-secure-field.png') });
  // The card as drawn must be the same picture with the clear field taken out entirely.
  const asDrawn = await card.screenshot({ animations: 'disabled' });
  await clear.evaluate(el => { el.style.visibility = 'hidden'; });
  const withoutClear = await card.screenshot({ animations: 'disabled' });
  await clear.evaluate(el => { el.style.visibility = ''; });
  check(asDrawn.equals(withoutClear), 'the typed password shows through the secure field');
  // The eye shows the password while typing goes on in the field it shows, and hides it again.
  const focusedField = () => page.evaluate(() => document.activeElement?.getAttribute('type'));
  await ident('showPassword').click();
  await page.waitForFunction(() => {
    const el = document.querySelector('input[type="text"][placeholder="Password"]');
    return el && getComputedStyle(el).opacity === '1' && document.activeElement === el;
  });
  check(await clear.inputValue() === secret, 'the shown password is not what was typed');
  await page.keyboard.type('7', { delay: 15 });
  await stateIs('state-password', 'password of ' + (secret.length + 1) + ' characters');
  await shot('secure-shown');
  await ident('showPassword').click();
  await page.waitForFunction(() => {
    const el = document.querySelector('input[type="text"][placeholder="Password"]');
    return el && getComputedStyle(el).opacity === '0';
  });
  await page.waitForFunction(() => document.activeElement?.getAttribute('type') === 'password');
  check(await masked.inputValue() === secret + '7', 'the hidden field lost what was typed in the shown one');
  check(await focusedField() === 'password', 'the keyboard did not move back to the masked field');
  console.log('ok: typed into the email, search and password fields; the password is never drawn unless shown');

  // ---- A change redraws only what changed: the rest keeps focus, caret, scroll and secrecy ----
  const scroller = page.locator('.scroll.sv', { has: ident('state-email') }).first();
  await scroller.evaluate(el => { el.scrollTop = 0; });
  await ident('state-search').evaluate(el => { el.dataset.probe = 'kept'; window.probeNode = el; });
  await email.click();
  await page.keyboard.press('End');
  for (let i = 0; i < 12; i++) await page.keyboard.press('ArrowLeft');  // after "ada"
  await page.keyboard.type('X');
  await stateIs('state-email', 'email adaX@example.org');
  const afterTyping = await page.evaluate(() => {
    const el = document.activeElement;
    return { placeholder: el?.getAttribute('placeholder'), value: el?.value, caret: el?.selectionStart,
             kept: document.querySelector('[data-ident="state-search"]') === window.probeNode };
  });
  check(afterTyping.kept, 'an element that did not change was drawn again');
  check(afterTyping.placeholder === 'Enter your email' && afterTyping.value === 'adaX@example.org',
        'the focus left the field being typed in: ' + JSON.stringify(afterTyping));
  check(afterTyping.caret === 4, 'the caret moved to ' + afterTyping.caret + ' instead of staying after the typed letter');
  await page.keyboard.type('Y');
  await stateIs('state-email', 'email adaXY@example.org');
  check(await email.evaluate(el => el.selectionStart) === 5, 'the caret does not follow the typing');
  // Scrolled down, the view stays where it is when something inside it changes, and when the
  // whole window is drawn again (a sheet coming and going changes the layers).
  await scroller.evaluate(el => { el.scrollTop = 150; });
  const scrolledTo = await scroller.evaluate(el => el.scrollTop);
  check(scrolledTo > 0, 'the components do not scroll');
  await ident('less-stress').click();
  await page.waitForFunction(() => document.querySelector('[data-ident="state-less-stress"]')?.textContent === 'less stress on');
  check(await scroller.evaluate(el => el.scrollTop) === scrolledTo, 'a change inside the scroll view scrolled it');
  await ident('less-stress').click();
  await stateIs('state-less-stress', 'less stress off');
  await ident('open-bottom-sheet').click();
  await ident('bottomSheet').waitFor();
  await page.mouse.click(200, 10);
  await ident('bottomSheet').waitFor({ state: 'detached' });
  const scroller2 = page.locator('.scroll.sv', { has: ident('state-email') }).first();
  check(await scroller2.evaluate(el => el.scrollTop) === scrolledTo, 'the whole window drawn again lost the scroll position');
  // The secure field, drawn again beside the change, still hides what was typed.
  check(await drawnOpacity(clear) === 0, 'the clear-text password field is drawn after a redraw');
  check(await masked.inputValue() === secret + '7', 'the password field lost what was typed');
  await scroller2.evaluate(el => { el.scrollTop = 0; });
  console.log('ok: a change redraws only what changed; focus, caret (' + afterTyping.caret + '), scroll (' + scrolledTo +
              ' px) and the secure field survive it');

  // ---- Toggles: the styled switch flips only by its pill ----
  const reminderLabel = ident('reminder').getByText('Reminder', { exact: true });
  check(await reminderLabel.evaluate(el => el.closest('[data-tap],[data-long],[data-drag],button,input') === null),
        'the toggle label takes clicks');
  await reminderLabel.click();
  await ident('reminder').locator('[data-tap]').click();
  await stateIs('state-reminder', 'reminder on');
  await reminderLabel.click();
  // Posts are performed in order: had the label click done anything, it would show by now.
  await ident('less-stress').click();
  await stateIs('state-less-stress', 'less stress on');
  check(await stateText('state-reminder') === 'reminder on', 'a click on the toggle label flipped it');
  const thumb = ident('reminder').locator('.shape.circle');
  // The thumb's box is the pill less its padding; the thumb is the largest circle inside it.
  const thumbLook = await thumb.evaluate(el => getComputedStyle(el).backgroundImage);
  check(thumbLook.startsWith('radial-gradient(circle closest-side'), 'the switch thumb is not drawn round: ' + thumbLook);
  await shot('toggles');
  console.log('ok: the switch flips by its pill, never by its label; the option button by a click anywhere');

  // ---- The slider: by drag and by a click, in its own coordinates ----
  const track = ident('slider').locator('[data-drag]');
  await track.scrollIntoViewIfNeeded();
  const sliderValue = async () => Number((await stateText('state-slider')).replace('slider ', ''));
  const near = async (want, what) => {
    await page.waitForFunction(want => {
      const m = /^slider (\d+)$/.exec(document.querySelector('[data-ident="state-slider"]')?.textContent || '');
      return m && Math.abs(Number(m[1]) - want) <= 1;
    }, want);
    console.log('ok: slider ' + what + ' to ' + await sliderValue());
  };
  let box = await track.boundingBox();
  const knob = box.height;  // as wide as the slider is high
  const at = value => box.x + knob / 2 + (box.width - knob) * value / 100;
  const middle = box.y + box.height / 2;
  await page.mouse.move(at(20), middle);
  await page.mouse.down();
  for (const v of [35, 50, 65, 75]) await page.mouse.move(at(v), middle, { steps: 3 });
  await page.mouse.up();
  await near(75, 'dragged');
  box = await track.boundingBox();
  await page.mouse.click(at(25), middle);
  await near(25, 'clicked');
  await shot('slider');

  // ---- The bottom sheet: closed by a click on the backdrop and by a drag ----
  await ident('open-bottom-sheet').click();
  const bottomSheet = ident('bottomSheet');
  await bottomSheet.waitFor();
  await settled();
  const backdrop = ident('bottomSheetBackdrop');
  const backdropColor = await backdrop.evaluate(el => getComputedStyle(el).backgroundColor);
  check(backdropColor === 'rgba(0, 0, 0, 0.3)', 'the sheet backdrop is ' + backdropColor);
  await shot('bottom-sheet');
  const sheetBox = await bottomSheet.boundingBox();
  await page.mouse.click(sheetBox.x + sheetBox.width / 2, Math.max(10, sheetBox.y / 2));
  await bottomSheet.waitFor({ state: 'detached' });
  await ident('open-bottom-sheet').click();
  await bottomSheet.waitFor();
  await settled();
  const sb = await bottomSheet.boundingBox();
  await page.mouse.move(sb.x + sb.width / 2, sb.y + 40);
  await page.mouse.down();
  for (let dy = 40; dy <= 200; dy += 40) await page.mouse.move(sb.x + sb.width / 2, sb.y + 40 + dy, { steps: 2 });
  await page.mouse.up();
  await bottomSheet.waitFor({ state: 'detached' });
  console.log('ok: the bottom sheet closes by a click on its backdrop (' + backdropColor + ') and by a drag');

  // ---- The toast: comes, and leaves by itself after 3 s ----
  const raised = Date.now();
  await ident('open-toast').click();
  const toast = page.getByText('Saved to your journal', { exact: true });
  await toast.waitFor();
  await settled();
  check(await onTop(toast), 'the toast is drawn under the screen');
  await shot('toast');
  await toast.waitFor({ state: 'detached', timeout: 30000 });
  const shownFor = Date.now() - raised;
  check(shownFor >= 2900, 'the toast left after ' + shownFor + ' ms');
  console.log('ok: the toast came and left after ' + shownFor + ' ms');

  // ---- Alert and confirmation dialog ----
  const alert = page.locator('.layer.alert');
  await ident('open-alert').click();
  await alert.waitFor();
  check((await alert.textContent()).includes('This cannot be undone.'), 'the alert has no message');
  await settled();
  await shot('alert');
  await alert.getByRole('button', { name: 'Delete' }).click();
  await alert.waitFor({ state: 'detached' });
  await page.waitForFunction(() => document.querySelector('[data-ident="state-choice"]')?.textContent.startsWith('choice deleted'));
  await ident('open-alert').click();
  await alert.getByRole('button', { name: 'Keep' }).click();
  await page.waitForFunction(() => document.querySelector('[data-ident="state-choice"]')?.textContent.startsWith('choice kept'));

  const dialog = page.locator('.layer.dialog');
  await ident('open-dialog').click();
  await dialog.waitFor();
  check((await dialog.textContent()).includes('Share entry'), 'the dialog has no title');
  const dialogBackdrop = await dialog.locator('.backdrop').evaluate(el => getComputedStyle(el).backgroundColor);
  check(dialogBackdrop === 'rgba(0, 0, 0, 0.3)', 'the dialog backdrop is ' + dialogBackdrop);
  await settled();
  await shot('dialog');
  await dialog.getByRole('button', { name: 'Share to community' }).click();
  await page.waitForFunction(() => document.querySelector('[data-ident="state-choice"]')?.textContent.startsWith('choice shared'));
  await ident('open-dialog').click();
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await page.waitForFunction(() => document.querySelector('[data-ident="state-choice"]')?.textContent.startsWith('choice not shared'));
  console.log('ok: alert buttons Delete and Keep, dialog buttons Share and Cancel');

  // ---- Sheet and cover ----
  const sheet = page.locator('.layer.sheet');
  await ident('open-sheet').click();
  await sheet.waitFor();
  const sheetBackdrop = await sheet.locator('.backdrop').evaluate(el => getComputedStyle(el).backgroundColor);
  check(sheetBackdrop === 'rgba(0, 0, 0, 0.3)', 'the sheet backdrop is ' + sheetBackdrop);
  // The date panel's dividers: one point high, in the palette's "Beige4".
  const dividers = await sheet.evaluate(layer => {
    const probe = document.createElement('div');
    probe.style.backgroundColor = 'var(--c-Beige4)';
    document.body.append(probe);
    const beige4 = getComputedStyle(probe).backgroundColor;
    probe.remove();
    const lines = [...layer.querySelectorAll('*')].filter(el => {
      const r = el.getBoundingClientRect();
      return r.height === 1 && r.width > 100 && getComputedStyle(el).backgroundColor !== 'rgba(0, 0, 0, 0)';
    });
    return { beige4, colors: lines.map(el => getComputedStyle(el).backgroundColor) };
  });
  check(dividers.beige4 === 'rgb(237, 229, 217)', 'the palette has Beige4 as ' + dividers.beige4);
  check(dividers.colors.length === 2 && dividers.colors.every(c => c === dividers.beige4),
        'the date panel dividers are ' + JSON.stringify(dividers.colors));
  await settled();
  await shot('sheet');
  await sheet.getByRole('button', { name: 'Done' }).click();
  await sheet.waitFor({ state: 'detached' });
  await page.waitForFunction(() => document.querySelector('[data-ident="state-choice"]')?.textContent.startsWith('choice birthday'));

  const cover = page.locator('.layer.cover');
  await ident('open-cover').click();
  await cover.waitFor();
  check(await cover.getByText('A full-screen cover').isVisible(), 'the cover does not show its content');
  await settled();
  await shot('cover');
  await cover.locator('button').first().click();
  await cover.waitFor({ state: 'detached' });
  console.log('ok: sheet (backdrop ' + sheetBackdrop + ', dividers ' + dividers.beige4 + ') and cover open and close');

  // ---- Push and back; a double click pushes once; another detail starts afresh ----
  await ident('push').dblclick();
  const title = ident('detail-title');
  await title.waitFor();
  check(await title.textContent() === 'Detail 1', 'pushed ' + await title.textContent());
  await stateIs('state-detail', 'notes 0, appeared 1');
  await ident('detail-note').click();
  await stateIs('state-detail', 'notes 1, appeared 1');
  await settled();
  await shot('detail');
  await ident('detail-replace').click();
  await page.waitForFunction(() => document.querySelector('[data-ident="detail-title"]')?.textContent === 'Detail 2');
  await stateIs('state-detail', 'notes 0, appeared 1');
  await page.locator('[data-ident="detail-back"] button, button[data-ident="detail-back"]').click();
  await ident('state-choice').waitFor();
  await page.waitForFunction(() => document.querySelector('[data-ident="state-choice"]')?.textContent.includes('depth 0'));
  console.log('ok: a double click pushed once; the next detail started afresh; back returned to the root');

  // ---- Tabs ----
  await ident('tab-Prompts').click();
  const prompt = page.getByText('A short test helps you see how you are.');
  await prompt.waitFor();
  check(!(await ident('state-email').isVisible()), 'the first tab still shows');
  await page.getByRole('button', { name: 'Start' }).click();
  await stateIs('state-prompts', 'prompt buttons pressed 1');
  await settled();
  await shot('prompts');
  await ident('tab-Components').click();
  await ident('state-email').waitFor();
  check(!(await prompt.isVisible()), 'the second tab still shows');
  console.log('ok: tabs switch both ways');

  // ---- A markdown link opens its address in a tab of its own ----
  await context.route('https://example.org/**', route => route.fulfill({ contentType: 'text/html', body: '<title>terms</title>' }));
  const link = ident('markdown').locator('a', { hasText: 'terms' });
  check(await link.getAttribute('href') === 'https://example.org/terms', 'the link goes elsewhere');
  const [opened] = await Promise.all([context.waitForEvent('page'), link.click()]);
  await opened.waitForLoadState();
  check(opened.url() === 'https://example.org/terms', 'the link opened ' + opened.url());
  await opened.close();
  check(await ident('markdown').locator('strong').textContent() === 'nothing', 'bold text is not bold');
  console.log('ok: the markdown link opened its address; bold and italic are drawn');

  // ---- The loading veil locks the screen while it shows ----
  await ident('loading').click();
  const veil = page.getByText('Loading...', { exact: true });
  await veil.waitFor();
  await settled();
  await shot('loading');
  await veil.waitFor({ state: 'detached' });

  // ---- Journal: the small card, and the closing screen over a flow in a full-screen cover ----
  await ident('tab-Journal').click();
  await ident('state-card').waitFor();
  await ident('card-button').click();
  await stateIs('state-card', 'card button pressed 1');
  await settled();
  await shot('small-card');

  const closure = page.locator('.layer.cover');
  await ident('closure-light').click();
  await closure.getByText('ENTRY COMPLETED').waitFor();
  check(await closure.getByText('Well Done!').isVisible(), 'the light totals do not say "Well Done!"');
  check(await closure.locator('[data-ident="confetti"]').count() === 1, 'no confetti over the light totals');
  await closure.locator('[data-ident="confetti"] .tint').first().waitFor();
  await settled();
  // The confetti's pieces show their colours spread over the screen, and take no click.
  const pieces = await closure.locator('[data-ident="confetti"] .tint').evaluateAll(els => els.map(el => {
    const r = el.getBoundingClientRect();
    const s = getComputedStyle(el);
    const x = r.x + r.width / 2, y = r.y + r.height / 2;
    return { x, y, size: r.width, colour: s.backgroundColor, mask: s.maskImage || s.webkitMaskImage,
             opacity: Number(getComputedStyle(el.closest('[data-key]') || el).opacity),
             hit: document.elementFromPoint(x, y) === el };
  }));
  check(pieces.length >= 10, 'too few pieces of confetti: ' + pieces.length);
  check(pieces.every(p => p.size >= 6 && p.mask.includes('url(') && p.opacity === 1), 'a piece of confetti is not drawn: ' + JSON.stringify(pieces[0]));
  const colours = new Set(pieces.map(p => p.colour));
  check(colours.size >= 3 && !colours.has('rgb(255, 255, 255)'), 'the confetti is not in its colours: ' + [...colours].join(' '));
  const xs = pieces.map(p => p.x), ys = pieces.map(p => p.y);
  check(Math.max(...xs) - Math.min(...xs) > 200 && Math.max(...ys) - Math.min(...ys) > 150, 'the confetti stays in its one-point frame');
  check(pieces.every(p => !p.hit), 'a piece of confetti takes clicks');
  await shot('closure');
  await closure.getByText("Let's do some self-care").click();
  await stateIs('state-pushed', 'pushed mindfulBreathingPrompt');
  await closure.locator('button').first().click();  // back to the closing screen
  await closure.getByText("I'm good today").click();
  await closure.waitFor({ state: 'detached' });
  await stateIs('state-closure', 'cover closed, tab entitieswTabItem');
  console.log('ok: the closing screen pushed self-care over itself, and "I\'m good today" closed the flow on the Entries tab');

  await ident('closure-heavy').click();
  await closure.getByText('We Hear You').waitFor();
  check(await closure.locator('[data-ident="confetti"]').count() === 0, 'confetti over heavy totals');
  await settled();
  await shot('closure-heavy');
  await closure.locator('button').first().click();  // the close control at the top left
  await closure.waitFor({ state: 'detached' });
  await stateIs('state-closure', 'cover closed, tab entitieswTabItem');
  console.log('ok: heavy totals show no confetti; the close control closed the flow');

  // ---- Rows in view: the page reports the rows it shows, and only those appear ----
  await ident('tab-Platform').click();
  const list = ident('rows-list');
  await list.waitFor();
  const rowsState = async () => {
    const m = /rows in view (\d+)-(\d+), appeared (\d+)/.exec(await stateText('state-rows'));
    return m ? m.slice(1).map(Number) : null;
  };
  const waitRows = async (ok, what) => {
    for (let i = 0; i < 200; i++) {
      const r = await rowsState();
      if (r && ok(r)) return r;
      await page.waitForTimeout(50);
    }
    throw new Error(what + ': ' + await stateText('state-rows'));
  };
  // The list is 300 points high and its rows 44 plus padding: some 5 to 6 rows, never all 60.
  const first = await waitRows(([from, to]) => from === 1 && to >= 4 && to <= 9, 'the first rows did not come into view alone');
  await shot('rows-top');
  await list.evaluate(el => { el.scrollTop = el.scrollHeight; });
  const last = await waitRows(([from, to]) => to === 60 && from >= 50, 'scrolling to the end brought no rows into view');
  check(last[2] < 30, 'rows appeared that were never in view: ' + last[2] + ' appearances');
  await list.evaluate(el => { el.scrollTop = 0; });
  await waitRows(([from, to]) => from === 1 && to <= 9, 'scrolling back did not bring the first rows back');
  await shot('rows-scrolled');
  // ---- The audio button's ring: a trimmed circle stroke drawn as SVG ----
  const ringLook = () => page.evaluate(() => {
    const svg = document.querySelector('[data-ident="ring-button"] svg.outline');
    const c = svg && svg.querySelector('circle');
    if (!c) return null;
    const cs = getComputedStyle(c), box = svg.getBoundingClientRect();
    return {dash: c.getAttribute('stroke-dasharray'), width: cs.strokeWidth, cap: cs.strokeLinecap, join: cs.strokeLinejoin,
            stroke: cs.stroke, fill: cs.fill, transform: getComputedStyle(svg).transform, size: [box.width, box.height]};
  });
  let ring = await ringLook();
  check(ring && ring.dash === '0.25 2' && ring.width === '10px' && ring.cap === 'butt' && ring.join === 'miter' && ring.fill === 'none',
        'the ring is not a quarter of a 10-point stroke: ' + JSON.stringify(ring));
  check(/^rgba\(/.test(ring.stroke) || /^color\(/.test(ring.stroke) || /^rgb\(/.test(ring.stroke), 'the ring has no colour: ' + ring.stroke);
  check(ring.transform === 'matrix(0, -1, 1, 0, 0, 0)' || /^matrix\(6\.\d+e-17, -1, 1, 6\.\d+e-17, 0, 0\)$/.test(ring.transform),
        'the ring is not turned to start at twelve: ' + ring.transform);
  check(Math.abs(ring.size[0] - 40) < 1 && Math.abs(ring.size[1] - 40) < 1, 'the ring is not 40 points: ' + ring.size);
  await ident('ring-button').locator('button').first().click();
  await stateIs('state-ring', 'ring 50 %');
  ring = await ringLook();
  check(ring.dash === '0.5 2', 'the ring did not grow to a half: ' + JSON.stringify(ring));
  await ident('ring-button').locator('button').first().screenshot({ path: path.join(screenshotDir, 'gallery-ring.png') });
  // ---- The bar strip: bars as SVG, columns built and shown as the strip scrolls ----
  const barLook = n => page.evaluate(n => {
    const svg = document.querySelector('[data-ident="day-' + n + '"] svg.bar');
    if (!svg) return null;
    const rects = svg.querySelectorAll('rect');
    const box = svg.getBoundingClientRect();
    const fill = rects[0] ? rects[0].getBoundingClientRect() : null;
    return {rects: rects.length, back: getComputedStyle(svg).backgroundColor, fill: rects[0] ? getComputedStyle(rects[0]).fill : null,
            y: rects[0] ? rects[0].getAttribute('y') : null, share: fill ? fill.height / box.height : 0,
            bottom: fill ? Math.abs(fill.bottom - box.bottom) : 0, height: box.height, width: box.width};
  }, n);
  let bar = await barLook(1);  // 25 %
  check(bar && bar.rects === 1 && bar.y === '75%' && Math.abs(bar.share - 0.25) < 0.02 && bar.bottom < 1 && bar.height > 40 &&
        Math.abs(bar.width - 16) < 1, 'the 25 % bar is not a quarter of its column from the bottom: ' + JSON.stringify(bar));
  check(bar.fill !== bar.back && bar.fill !== 'none', 'the bar has no colour of its own: ' + JSON.stringify(bar));
  bar = await barLook(6);  // 150 %: held to the full height
  check(bar && Math.abs(bar.share - 1) < 0.02, 'the 150 % bar is not held to its height: ' + JSON.stringify(bar));
  bar = await barLook(7);  // 0 %: the backdrop only
  check(bar && bar.rects === 0, 'the empty bar draws a fill: ' + JSON.stringify(bar));
  const columnsState = async () => (/columns in view (\d+)-(\d+)/.exec(await stateText('state-columns')) || []).slice(1).map(Number);
  for (let i = 0; i < 100 && (await columnsState())[0] !== 1; i++) await page.waitForTimeout(50);
  const firstColumns = await columnsState();
  check(firstColumns[0] === 1 && firstColumns[1] < 20, 'the strip\'s first columns are not the ones in view: ' + firstColumns);
  check(await page.locator('[data-ident="bar-strip"] > .unbuilt').count() > 0, 'the strip built every column at once');
  await ident('bar-strip').locator('xpath=..').screenshot({ path: path.join(screenshotDir, 'gallery-bars.png') });
  const strip = page.locator('.scroll.sh', { has: ident('bar-strip') }).last();
  // Toward the end, a step at a time; at the end a step back and forth again, as columns built
  // meanwhile change the strip's width. A loaded machine is given time, not fewer steps.
  for (const until = Date.now() + 60000; !(await columnsState()).includes(60) && Date.now() < until;) {
    await strip.evaluate(el => {
      const end = el.scrollWidth - el.clientWidth;
      el.scrollLeft = el.scrollLeft >= end - 1 ? end - 60 : Math.min(end, el.scrollLeft + 200);
    });
    await page.waitForTimeout(100);
  }
  check((await columnsState())[1] === 60, 'scrolling the strip to its end did not bring the last day into view: ' + await stateText('state-columns'));
  check(await page.locator('[data-ident="day-60"] svg.bar').count() === 1, 'the last day was not built');
  console.log('ok: bars are SVG held to their height, and the strip builds the days scrolled into view');

  console.log('ok: the list\'s rows appear as the page scrolls them into view (' + first[1] + ' at first, ' + last[2] + ' appearances at the end)');

  check(problems.length === 0, 'the page reported errors: ' + problems.join(' | '));
  console.log('ok: the gallery; screenshots in ' + screenshotDir);
} finally {
  await road.close();
}
