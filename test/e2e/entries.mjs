// End-to-end: the Entries tab in the real tovrenna executable, on a data folder whose journal the
// fixture maker writes (45 spoken entries over this month and the one before, a typed note, a
// recording of 8 seconds, hostile titles and a repeated id), in a device zone away from UTC.
// The road: Entries shows month headings and the first 20 rows, hostile titles as inert text on
// one line; scrolling to the 20th row shows the loading row and then 40 rows; the calendar opens
// and turns to the older month, whose entries the list then holds and whose days are filled; a
// row plays (its ring grows, the page's audio advances); the memories card closes; a tap on a row
// opens the entry's details. Screenshots of the list and the calendar.
// Usage: node entries.mjs <tovrenna> <fixture maker> <screenshot folder>
// Exit code 77 (skipped) when Chromium or playwright-core is not installed (a failure under CI).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { check, loadChromium, startApp, launchPersistent, watchProblems } from './road.mjs';

const [appPath, fixturePath, screenshotDir] = process.argv.slice(2);
const chromium = await loadChromium();

// Months begin an hour before UTC's there.
const env = { TZ: 'Europe/Berlin' };
const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrenna-entries-data-'));
const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrenna-entries-browser-'));
let app;
let context;
const appErrors = [];
try {
  const made = execFileSync(fixturePath, [dataDir], { encoding: 'utf8', env: { ...process.env, ...env } });
  check(made.startsWith('OLDER '), 'the fixture maker said: ' + made);
  const olderMonth = made.trim().slice('OLDER '.length);

  const started = startApp(appPath, dataDir, appErrors, env);
  app = started.app;
  const url = await started.url;
  context = await launchPersistent(chromium, userDataDir);
  const page = context.pages()[0] ?? await context.newPage();
  // A refused action is the page's own business when it is stale (the page draws the new window
  // and sends a tap again) or a report of the rows in view; any other refusal is a fault.
  const problems = watchProblems(page, m => /status of (409|400) .*\/action/.test(m.text() + ' ' + m.location().url));
  const refused = [];
  page.on('response', r => {
    if (!r.url().endsWith('/action') || r.status() < 400) return;
    const action = JSON.parse(r.request().postData() || '{}');
    if (r.status() === 409 || action.kind === 'rows') return;
    refused.push(r.status() + ' ' + r.request().postData());
  });
  await page.goto(url);
  fs.mkdirSync(screenshotDir, { recursive: true });

  const question = page.locator('.layer.alert', { hasText: 'Would Like to Send You Notifications' });
  await question.waitFor({ timeout: 10000 });
  await question.getByRole('button', { name: "Don't Allow", exact: true }).click();
  await page.locator('[data-ident="splash"]').waitFor({ state: 'detached', timeout: 10000 });
  await page.locator('[data-ident="tab.entitieswTabItem"]').click();
  await page.locator('[data-ident="entriesTab"]').waitFor();

  // The first page: month headings and 20 rows; hostile titles are text, each on one line.
  const rows = page.locator('[data-ident="entryList"] [data-ident^="listRow."]');
  const headings = page.locator('[data-ident="entryList"] [data-ident="monthHeading"]');
  await page.waitForFunction(() => document.querySelectorAll('[data-ident="entryList"] [data-ident^="listRow."]').length === 20);
  check(await headings.count() >= 1, 'no month heading');
  await page.waitForTimeout(500);  // the card has settled
  await page.screenshot({ path: path.join(screenshotDir, 'entries-list.png') });
  const markup = page.locator('[data-ident="listRow.roadEntry03"] [data-ident="entryTitle"]');
  check((await markup.textContent()).startsWith("<b>Bold</b> <script>alert('x')</script>"), 'the markup title is not shown as typed');
  check(await page.locator('#root script, #root img[src="x"], #root [data-ident="entryList"] b').count() === 0,
        'a title became markup');
  const long = page.locator('[data-ident="listRow.roadEntry09"] [data-ident="entryTitle"]');
  await long.scrollIntoViewIfNeeded();
  const shape = await long.evaluate(e => {
    const s = getComputedStyle(e);
    return { height: e.getBoundingClientRect().height, line: parseFloat(s.lineHeight) || parseFloat(s.fontSize) * 1.4,
             clamp: s.webkitLineClamp, clipped: e.scrollHeight > e.clientHeight };
  });
  // One line, the rest clamped (the browser ends a clamped line with an ellipsis).
  check(shape.height < 2 * shape.line && shape.clamp === '1' && shape.clipped,
        'the long title is not one line with an ellipsis: ' + JSON.stringify(shape));
  check((await page.locator('[data-ident="listRow.roadEntry05"]').textContent()).includes('\u05e9\u05dc\u05d5\u05dd'),
        'the right-to-left title is missing');
  check(await page.locator('[data-ident="listRow.roadEntry11"]').count() === 2, 'the repeated id does not give two rows');
  console.log('ok: headings and 20 rows; hostile titles inert on one line; the repeated id two rows');

  // The second page: the 20th row comes into view, the loading row shows, then 40 rows.
  await rows.nth(19).scrollIntoViewIfNeeded();
  await page.locator('[data-ident="pageLoading"]').waitFor({ timeout: 5000 });
  await page.waitForFunction(() => document.querySelectorAll('[data-ident="entryList"] [data-ident^="listRow."]').length === 40,
                             null, { timeout: 5000 });
  check(await page.locator('[data-ident="pageLoading"]').count() === 0, 'the loading row stays after the page came');
  console.log('ok: the second page came after the loading row');

  // The calendar opens over the header and turns to the older month: its entries only, no
  // headings, its days filled.
  await page.locator('[data-ident="calendarToggle"]').click();
  await page.locator('[data-ident="monthCalendar"]').waitFor();
  await page.locator('[data-ident="monthCalendarPrevious"]').click();
  await page.waitForFunction(m => document.querySelector('[data-ident="headerSubTitle"]')?.textContent === m, olderMonth);
  await page.waitForFunction(() => document.querySelectorAll('[data-ident="entryList"] [data-ident="monthHeading"]').length === 0);
  const olderShort = olderMonth.split(' ')[0];
  await page.waitForFunction(m => {
    const subs = [...document.querySelectorAll('[data-ident="entryList"] [data-ident^="listRow."] [data-ident="entrySubtitle"]')];
    return subs.length > 0 && subs.every(s => s.textContent.startsWith(m));
  }, olderShort);
  await page.waitForTimeout(600);  // the card has moved
  await page.screenshot({ path: path.join(screenshotDir, 'entries-calendar.png') });
  console.log('ok: the calendar turned to ' + olderMonth + ' and the list holds its entries');

  // A row plays: its ring grows and the page's audio advances.
  const first = rows.first();
  const id = (await first.getAttribute('data-ident')).slice('listRow.'.length);
  await page.locator(`[data-ident="entryButton.${id}"]`).first().click();
  await page.waitForFunction(() => {
    const a = document.querySelector('#media audio');
    return a && !a.paused && a.currentTime > 1;
  }, null, { timeout: 10000 });
  const ring = page.locator(`[data-ident="entryButton.${id}"] [data-ident="progressRing"]`).first();
  await ring.waitFor();
  // The ring is an SVG outline whose one dash is the part played (its length counts as 1; a full
  // ring has no dash).
  const ringSelector = `[data-ident="entryButton.${id}"] [data-ident="progressRing"] circle`;
  // The played fraction once it is above `at` (else nothing, so the wait goes on).
  const playedAbove = ([sel, at]) => {
    const c = document.querySelector(sel);
    if (!c) return null;
    const played = c.hasAttribute('stroke-dasharray') ? parseFloat(c.getAttribute('stroke-dasharray')) : 1;
    return played > at ? { played } : null;  // an object, as a played 0 would not end a wait
  };
  const { played: before } = await (await page.waitForFunction(playedAbove, [ringSelector, -1])).jsonValue();
  await page.waitForFunction(playedAbove, [ringSelector, before], { timeout: 10000 });
  console.log('ok: ' + id + ' plays in the page, its ring growing');

  // The memories card closes; a tap on a row opens the entry's details.
  await page.locator('[data-ident="closeMemories"]').click();
  await page.locator('[data-ident="closeMemories"]').waitFor({ state: 'detached' });
  const opened = rows.nth(1);
  const openedId = (await opened.getAttribute('data-ident')).slice('listRow.'.length);
  await opened.locator('[data-ident="entrySubtitle"]').click();
  await page.locator('[data-ident="entryDetails"]').waitFor({ timeout: 5000 });
  await page.waitForFunction(() => !document.querySelector('#media audio') || document.querySelector('#media audio').paused);
  check((await page.locator('[data-ident="entryDetails"]').textContent()).includes('What I said on ' + openedId),
        'the details are not those of ' + openedId);
  await page.screenshot({ path: path.join(screenshotDir, 'entries-details.png') });
  check(problems.length === 0, 'the page reported errors: ' + problems.join(' | '));
  check(refused.length === 0, 'actions were refused: ' + refused.join(' | '));
  console.log('ok: memories closed; ' + openedId + ' opened; screenshots in ' + screenshotDir);
} catch (e) {
  console.error('app stderr:\n' + appErrors.join('\n'));
  throw e;
} finally {
  if (context) await context.close().catch(() => {});
  if (app && app.exitCode === null) {
    const exited = new Promise(resolve => app.on('exit', resolve));
    app.kill('SIGTERM');
    await exited;
  }
  fs.rmSync(dataDir, { recursive: true, force: true });
  fs.rmSync(userDataDir, { recursive: true, force: true });
}
