// End-to-end: an entry's recording plays in the page (its <audio> advances, the file arrives in
// byte ranges), pauses and ends; a recording the browser cannot play greys its bar as a missing
// file does; and the share sheet falls back to its own panel where the browser cannot
// share (Chromium on Linux has no Web Share): copy buttons and a download of the file.
// Usage: node playback.mjs <server executable> <screenshot folder>
// Exit code 77 (skipped) when Chromium or playwright-core is not installed (a failure under CI).
import fs from 'node:fs';
import path from 'node:path';
import { Road, check, watchProblems } from './road.mjs';

const [serverPath, screenshots] = process.argv.slice(2);
const road = await Road.open(serverPath);

try {
  const url = (await road.serverLine('URL ')).slice(4);
  const context = await road.browser();
  const page = await road.newPage(context);
  page.setDefaultTimeout(60000);  // a loaded machine is slow, not wrong
  const problems = watchProblems(page);
  const media = [];
  page.on('response', r => {
    if (/\/media\/[0-9a-f]{32}$/.test(new URL(r.url()).pathname)) media.push(r.status());
  });
  await page.goto(url);
  fs.mkdirSync(screenshots, { recursive: true });

  // The bar whose file the browser cannot play is disabled as soon as the page has tried it.
  await page.waitForFunction(() => {
    const b = document.querySelector('[data-ident="unplayable"] [data-ident="playButton"]');
    return b && (b.disabled || b.closest('.off,[disabled]'));
  });
  await page.waitForFunction(() => document.querySelectorAll('#media audio').length === 1);

  // Play: the page's own <audio> for the player advances, and the file came in ranges.
  await page.locator('[data-ident="playable"] [data-ident="playButton"]').click();
  await page.waitForFunction(() => {
    const a = document.querySelector('#media audio');
    return a && !a.paused && a.currentTime > 1;
  });
  check(media.includes(206), 'no byte range of the recording was served (statuses: ' + media.join(',') + ')');
  await page.waitForFunction(() => /^progress [1-9]/.test(document.querySelector('[data-ident="progress"]')?.textContent || ''));
  check(await page.locator('#root audio').count() === 0, 'the audio element is inside the redrawn window');
  await page.screenshot({ path: path.join(screenshots, 'playback-playing.png') });

  // Pause: the audio stops where it is.
  await page.locator('[data-ident="playable"] [data-ident="pauseButton"]').click();
  await page.waitForFunction(() => document.querySelector('#media audio')?.paused);
  const at = await page.evaluate(() => document.querySelector('#media audio').currentTime);
  await page.waitForTimeout(500);
  check(await page.evaluate(() => document.querySelector('#media audio').currentTime) === at, 'the audio went on after the pause');

  // Play to the end: the bar rewinds and the player closes, taking its <audio> with it.
  await page.locator('[data-ident="playable"] [data-ident="playButton"]').click();
  await page.waitForFunction(() => document.querySelector('[data-ident="progress"]')?.textContent === 'progress 0' &&
                                   document.querySelector('[data-ident="playable"] [data-ident="playButton"]') &&
                                   !document.querySelector('#media audio'), null, { timeout: 20000 });

  // Share: no Web Share here, so the panel with its copy buttons and the file's download.
  await page.locator('[data-ident="share"]').click();
  const sheet = page.locator('[data-ident="shareSheet"]');
  await sheet.waitFor();
  check((await sheet.textContent()).includes('I wanted to share this with you from my Tovrenna journal!'), 'the text is not in the panel');
  check(await sheet.locator('[data-ident^="shareCopy"]').count() === 2, 'a copy button per text and link, none for the empty item');
  await page.screenshot({ path: path.join(screenshots, 'playback-share.png') });
  const [download] = await Promise.all([page.waitForEvent('download'), sheet.locator('[data-ident="shareDownload3"]').click()]);
  check(download.suggestedFilename() === 'entry.wav', 'the download is named ' + download.suggestedFilename());
  const saved = path.join(path.dirname(screenshots), 'downloaded-entry.wav');
  await download.saveAs(saved);
  check(fs.readFileSync(saved).subarray(0, 4).toString() === 'RIFF', 'the download is not the recording');
  fs.rmSync(saved);
  check(problems.length === 0, 'the page reported errors: ' + problems.join(' | '));
  console.log('ok: played in the page (ranges ' + media.join(',') + '), paused, ended; shared through the panel');
} finally {
  await road.close();
}
