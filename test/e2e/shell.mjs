// End-to-end: the app shell in the real tovrenna executable. A data folder is prepared by the
// fixture maker (a signed-in account, its "Users" document, the sentiment check-in due a few
// seconds after start, notification permission undecided); the app is started on it and driven
// in headless Chromium: the permission question is answered "Allow"; the splash gives way to the
// tab shell on Today, and the tabs not built yet say so; the check-in arrives as a banner, a
// click on it shows the "Tovrenna" alert with its text, and "Onward" leads to Entries. Then the
// browser allows notifications: the daily reminder goes to the browser's own notification, whose
// click opens its alert.
// Usage: node shell.mjs <tovrenna> <fixture maker> <screenshot folder>
// Exit code 77 (skipped) when Chromium or playwright-core is not installed (a failure under CI).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { loadChromium, startApp, launchPersistent } from './road.mjs';

const [appPath, fixturePath, screenshotDir] = process.argv.slice(2);

// Skipped without a browser, but a failure under CI (see road.mjs).
const chromium = await loadChromium();

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// Seconds from the fixture to the check-in: enough for the app and the browser to start and for
// the question to be answered, short enough for a quick road.
const checkInDelay = 12;

const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrenna-shell-data-'));
const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrenna-shell-browser-'));
let app;
let context;
const appErrors = [];
try {
  const made = execFileSync(fixturePath, [dataDir, String(checkInDelay)], { encoding: 'utf8' });
  check(made.startsWith('CHECK-IN '), 'the fixture maker said: ' + made);

  // No service settings: the app runs on its local stores alone.
  const started = startApp(appPath, dataDir, appErrors);
  app = started.app;
  const url = await started.url;

  context = await launchPersistent(chromium, userDataDir);
  const page = context.pages()[0] ?? await context.newPage();
  const problems = [];
  page.on('console', m => { if (m.type() === 'error') problems.push(m.text() + ' (' + m.location().url + ')'); });
  page.on('pageerror', e => problems.push(String(e)));
  // Records, from the first window on, what the page has shown.
  await page.addInitScript(() => {
    window.__seen = [];
    const note = what => { if (window.__seen[window.__seen.length - 1] !== what) window.__seen.push(what); };
    const look = () => {
      if (document.querySelector('[data-ident="splash"]')) note('splash');
      if (document.querySelector('[data-ident="tab.todayTabItem"]') && !document.querySelector('[data-ident="splash"]')) note('shell');
    };
    new MutationObserver(look).observe(document, { childList: true, subtree: true, attributes: true });
  });
  await page.goto(url);

  const fs1 = path.join(screenshotDir, 'shell-question.png');
  fs.mkdirSync(screenshotDir, { recursive: true });
  // The permission question, asked in the page.
  const question = page.locator('.layer.alert', { hasText: 'Would Like to Send You Notifications' });
  await question.waitFor({ timeout: 10000 });
  await page.screenshot({ path: fs1 });
  await question.getByRole('button', { name: 'Allow', exact: true }).click();
  await question.waitFor({ state: 'detached' });

  // The shell on Today, under no splash; every tab not built yet says so.
  const visibleTitle = page.locator('[data-ident="notBuilt.title"]:visible');
  await page.locator('[data-ident="splash"]').waitFor({ state: 'detached', timeout: 10000 });
  await page.waitForFunction(() => [...document.querySelectorAll('[data-ident="notBuilt.title"]')]
    .some(e => e.offsetParent !== null && e.textContent === 'Today'));
  const seen = await page.evaluate(() => window.__seen);
  check(seen[seen.length - 1] === 'shell', 'the page did not end on the shell: ' + seen.join(' > '));
  await page.locator('[data-ident="tab.insightsTabItem"]').click();
  await page.locator('[data-ident="insights"]:visible').waitFor();
  for (const [tab, title] of [['communityTabItem', 'Community'],
                              ['accountTabItem', 'Account'], ['todayTabItem', 'Today']]) {
    await page.locator(`[data-ident="tab.${tab}"]`).click();
    await page.waitForFunction(t => [...document.querySelectorAll('[data-ident="notBuilt.title"]')]
      .some(e => e.offsetParent !== null && e.textContent === t), title);
    check((await page.locator(':text-is("Not available yet"):visible').count()) >= 1, title + ' does not say it is not available');
  }
  check(await visibleTitle.count() === 1, 'more than one tab root is visible');
  console.log('ok: allowed notifications; the page showed ' + seen.join(' > ') + '; unbuilt tabs say so');

  // The check-in falls due: a banner in the page (the browser has not allowed notifications).
  const banner = page.locator('[data-ident="banner.open"]');
  await banner.waitFor({ timeout: (checkInDelay + 10) * 1000 });
  check((await banner.textContent()).includes('How do you feel today?'), 'the banner has not the check-in title');
  check((await banner.textContent()).includes("Let's talk it out."), 'the banner has not the check-in text');
  await page.screenshot({ path: path.join(screenshotDir, 'shell-banner.png') });
  await banner.click();
  await banner.waitFor({ state: 'detached' });

  // Half a second later, the alert with the notification's text; "Onward" opens Entries.
  const alert = page.locator('.layer.alert', { hasText: "Let's talk it out." });
  await alert.waitFor({ timeout: 5000 });
  check((await alert.textContent()).includes('Tovrenna'), 'the alert is not titled Tovrenna');
  await page.screenshot({ path: path.join(screenshotDir, 'shell-alert.png') });
  await alert.getByRole('button', { name: 'Onward' }).click();
  await alert.waitFor({ state: 'detached' });
  await page.locator('[data-ident="entriesTab"]').waitFor();
  const entries = path.join(screenshotDir, 'shell-entries.png');
  await page.screenshot({ path: entries });
  check(problems.length === 0, 'the page reported errors: ' + problems.join(' | '));
  console.log('ok: banner, alert, Onward to Entries; screenshots in ' + screenshotDir);

  // The browser now lets the page show notifications: the daily reminder goes to the browser's
  // own notification (kept by the page for the road to click), and its click opens the alert.
  await context.grantPermissions(['notifications'], { origin: new URL(url).origin });
  await page.addInitScript(() => {
    const Real = window.Notification;
    if (!Real) return;
    window.__notes = [];
    function Kept(title, options) {
      const made = new Real(title, options);
      window.__notes.push({ title, body: options && options.body, made });
      return made;
    }
    Object.defineProperty(Kept, 'permission', { get: () => Real.permission });
    Kept.requestPermission = (...args) => Real.requestPermission(...args);
    window.Notification = Kept;
  });
  await page.reload();
  await page.waitForFunction(() => (window.__notes || []).length > 0, null, { timeout: (checkInDelay + 15) * 1000 });
  const note = await page.evaluate(() => ({ title: window.__notes[0].title, body: window.__notes[0].body }));
  check(note.title === 'Mindful check-in', 'the browser was given ' + JSON.stringify(note));
  check(note.body === "Checking in to see how you're doing", 'the browser was given ' + JSON.stringify(note));
  check(await page.locator('[data-ident="banner.open"]').count() === 0, 'a banner was shown as well');
  await page.evaluate(() => window.__notes[0].made.onclick());
  const reminder = page.locator('.layer.alert', { hasText: "Checking in to see how you're doing" });
  await reminder.waitFor({ timeout: 5000 });
  await reminder.getByRole('button', { name: 'Onward' }).click();
  await reminder.waitFor({ state: 'detached' });
  check(problems.length === 0, 'the page reported errors: ' + problems.join(' | '));
  console.log('ok: the browser showed the reminder; its click opened the alert');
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
