// End-to-end: the Insights tab of the real tovrenna executable on a data folder the fixture maker
// seeds (five recorded entries over three days with their scores and the two analysis models, a
// user with a current streak of 3 and a best of 5). The counter cards read 3 days, 5 and 5 days;
// the chart draws three days as SVG bars; a tap on the newest day opens its sheet, whose two rows
// read their stored sums ("6 / 21", "5 / 27" ...) and whose first row plays in the page (its
// <audio> advances); its "Anxiety" line opens the report screen, back returns to the sheet, and
// closing the sheet leaves the tab.
// Usage: node insights.mjs <tovrenna> <fixture maker> <screenshot folder>
// Exit code 77 (skipped) when Chromium or playwright-core is not installed (a failure under CI).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { check, loadChromium, startApp, launchPersistent, watchProblems } from './road.mjs';

const [appPath, fixturePath, screenshots] = process.argv.slice(2);
const chromium = await loadChromium();

const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrenna-insights-data-'));
const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrenna-insights-browser-'));
let app;
let context;
const appErrors = [];
try {
  const made = execFileSync(fixturePath, [dataDir], { encoding: 'utf8' });
  check(made.startsWith('ENTRIES 5'), 'the fixture maker said: ' + made);
  const started = startApp(appPath, dataDir, appErrors);
  app = started.app;
  const url = await started.url;

  context = await launchPersistent(chromium, userDataDir);
  const page = context.pages()[0] ?? await context.newPage();
  page.setDefaultTimeout(60000);  // a loaded machine is slow, not wrong
  const problems = watchProblems(page, m => /status of 409/.test(m.text()));
  const media = [];
  page.on('response', r => {
    if (/\/media\/[0-9a-f]{32}$/.test(new URL(r.url()).pathname)) media.push(r.status());
  });
  fs.mkdirSync(screenshots, { recursive: true });
  const shot = name => page.screenshot({ path: path.join(screenshots, 'insights-' + name + '.png') });
  const ident = name => page.locator('[data-ident="' + name + '"]');

  await page.goto(url);
  await ident('tab.insightsTabItem').click();
  await ident('insights').waitFor();

  // The counters: the user's streaks and the five listed entries.
  await page.waitForFunction(() => (document.querySelector('[data-ident="insights.smallCards"]')?.innerText || '')
    .replace(/\s+/g, ' ').trim() === '3 days Current streak 5 Entries total 5 days Best streak');

  // The chart: three days, newest first, the legend above; voice analysis is on.
  const days = page.locator('[data-ident^="insightsChart.day."]');
  await page.waitForFunction(() => document.querySelectorAll('[data-ident^="insightsChart.day."]').length === 3);
  await page.getByText('Stressed', { exact: true }).waitFor();
  check(await ident('insights.switchOnLayer').count() === 0, 'voice analysis is on, yet the switch-on layer shows');
  const svgBars = await ident('insightsChart').locator('svg').count();
  check(svgBars >= 6, 'the three days draw ' + svgBars + ' SVG bars, not two each');
  await shot('tab');

  // The newest day's sheet: its two entries; the first plays in the page.
  await days.first().click();
  const sheet = ident('insightsDetail');
  await sheet.waitFor();
  await page.waitForFunction(() => document.querySelectorAll('[data-ident^="insightsDetail.row."]').length === 2);
  // Each row reads its entry's stored sums: anxiety of seven answers, depression of nine.
  const scores = (await sheet.locator('[data-ident="insightsDetail.score"]').allInnerTexts()).map(t => t.trim()).sort();
  check(JSON.stringify(scores) === JSON.stringify(['2 / 27', '3 / 21', '5 / 27', '6 / 21']),
        'the rows read the scores ' + JSON.stringify(scores));
  const play = sheet.locator('[data-ident^="insightsDetail.play."]').first();
  await play.click();
  await page.waitForFunction(() => {
    const a = document.querySelector('#media audio');
    return a && !a.paused && a.currentTime > 1;
  });
  check(media.includes(206), 'no byte range of the recording was served (statuses: ' + media.join(',') + ')');
  await shot('sheet');

  // "Anxiety" opens the report screen (not built yet: it says so); back returns to the day.
  await sheet.locator('[data-ident^="insightsDetail.anxiety."]').first().click();
  await page.getByText('Anxiety report', { exact: true }).waitFor();
  await shot('report');
  await ident('navigation.back').click();
  await page.waitForFunction(() => document.querySelectorAll('[data-ident^="insightsDetail.row."]').length === 2);
  check(await page.getByText('Anxiety report', { exact: true }).count() === 0, 'back left the report on screen');

  // Closing the sheet (a swipe: a click on the backdrop above it) stops the sound.
  const box = await page.locator('.layer .backdrop').last().boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + 5);
  await sheet.waitFor({ state: 'detached' });
  await page.waitForFunction(() => !document.querySelector('#media audio') || document.querySelector('#media audio').paused);
  await ident('insights').waitFor();

  check(problems.length === 0, 'the page reported errors: ' + problems.join(' | '));
  console.log('ok: counters, chart of three days (' + svgBars + ' SVG bars), the newest day played (ranges ' + media.join(',') + '), Anxiety and back, closed; screenshots in ' + screenshots);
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
