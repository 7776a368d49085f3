// End-to-end: the recording flow in headless Chromium. The test app opens the flow on a new
// entry (as a tab's record button will); Chromium's fake microphone plays a sentence spoken by
// espeak-ng. The road picks "What went well today?" through "More questions", records 30 seconds
// of real time with one pause, saves, sees the service's emotions and topic as chips with the
// fixture's emojis, waits for the store to hold the entry (transcript, suggested "Emotions" and
// "Places", audio under "audio/"), and adds "Home" through the picker.
// Usage: node record.mjs <e2e_record_server> <screenshot folder>
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Road, check, watchProblems } from './road.mjs';

const [serverPath, screenshotDir] = process.argv.slice(2);
const sentence = 'I finally finished the garden with my sister today.';

const road = await Road.open(serverPath);
const speechDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrenna-record-speech-'));
try {
  const wav = path.join(speechDir, 'sentence.wav');
  execFileSync('espeak-ng', ['-w', wav, sentence]);
  fs.mkdirSync(screenshotDir, { recursive: true });
  const url = (await road.serverLine('URL ')).slice(4);
  const context = await road.browser(['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
                                      '--use-file-for-fake-audio-capture=' + wav]);
  const page = await road.newPage(context);
  // A loaded machine is slow, not wrong: every wait below waits on the page, at most a minute.
  page.setDefaultTimeout(60000);
  // A click on a window that changed meanwhile (the recording clock ticks every second) is
  // answered 409 and sent again: the protocol working.
  const problems = watchProblems(page, m => m.text().includes('409') && m.location().url.endsWith('/action'));
  const ident = name => page.locator('[data-ident="' + name + '"]');
  const shot = name => page.screenshot({ path: path.join(screenshotDir, 'record-' + name + '.png') });
  await page.goto(url);

  // The prompt picker: "More questions" shows the second group; pick "What went well today?".
  await page.getByText('Select topic', { exact: true }).waitFor({ timeout: 60000 });
  await ident('moreQuestions').click();
  await page.getByText('What went well today?', { exact: true }).click();
  await page.waitForFunction(() => document.querySelector('[data-ident="recordTitle"]')?.textContent === 'What went well today?');
  await shot('ready');

  // Record: the page asks for the microphone, the fake device answers, the take runs.
  const timeIs = async (seconds, within = Math.min(seconds + 30, 60)) => page.waitForFunction(s => {
    const m = /^(\d\d):(\d\d)/.exec(document.querySelector('[data-ident="recordTime"]')?.textContent || '');
    return m && Number(m[1]) * 60 + Number(m[2]) >= s;
  }, seconds, { timeout: within * 1000 });
  await ident('recordButton').click();
  await timeIs(12);
  check(await ident('recordBottomButton').isDisabled(), 'Save is on before 30 seconds');
  await ident('recordButton').click();          // pause
  // The pause has reached the app once its clock stands: the shown time has not changed for two
  // of its ticks. Reading it earlier could take a time the clock has since run past, and a
  // continue click the app dropped would then look as if it had moved the clock.
  const paused = await page.waitForFunction(() => {
    const m = /^(\d\d):(\d\d)/.exec(document.querySelector('[data-ident="recordTime"]')?.textContent || '');
    if (!m) return false;
    const shown = Number(m[1]) * 60 + Number(m[2]);
    const seen = window.__recordTimeSeen;
    if (!seen || seen.shown !== shown) {
      window.__recordTimeSeen = { shown, since: performance.now() };
      return false;
    }
    return performance.now() - seen.since >= 2000 ? shown : false;
  }, null, { polling: 100 }).then(handle => handle.jsonValue());
  // Continue, a second after the pause. A click that reaches a loaded app within its second of
  // pausing is dropped by design; then the clock stands, and the road clicks again.
  for (let tries = 0; tries < 4; ++tries) {
    await ident('recordButton').click();
    const moved = await timeIs(paused + 2, 8).then(() => true, () => false);
    if (moved) break;
  }
  await timeIs(30);
  await shot('recording');
  const save = ident('recordBottomButton');
  await page.waitForFunction(() => !document.querySelector('[data-ident="recordBottomButton"]')?.disabled);
  check((await save.textContent()).includes('Save'), 'the bottom button is not Save');
  const stored = road.serverLine('ENTRY ', 'the stored entry with its analysis and audio', 90);
  await save.click();

  // The tagging step: the service's suggestions as chips, emojis drawn as text.
  await page.getByText('Next steps', { exact: true }).waitFor({ timeout: 60000 });
  for (const word of ['Joy', 'Gratitude', 'Work'])
    await ident('chip ' + word).waitFor({ timeout: 60000 });
  for (const emoji of ['😊', '🙏'])
    check(await page.getByText(emoji, { exact: true }).count() === 1, 'no ' + emoji + ' on its chip');
  await shot('tagging');

  // The store holds the entry: transcript, suggested emotions and places, audio under "audio/".
  let line = await stored;
  const wanted = l => l.includes(sentence) && l.includes('"Emotions":"Joy, Gratitude"') && l.includes('"Places":"Work"') &&
                      /audio=[1-9]/.test(l) && l.includes('"IsAudioUpload":true');
  for (let i = 0; i < 20 && !wanted(line); ++i) line = await road.serverLine('ENTRY ', 'the entry once complete', 90);
  check(wanted(line), 'the stored entry is not complete: ' + line);
  console.log('ok: stored ' + line.slice(0, 160) + '...');

  // "Home" through the picker.
  await ident('add Topics').click();
  const sheet = page.locator('.layer.sheet');
  await sheet.waitFor();
  await ident('add Home').click();
  await ident('remove Home').waitFor();
  await shot('picker');
  const box = await sheet.locator('.backdrop').boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + 5);
  await sheet.waitFor({ state: 'detached' });
  await ident('chip Home').waitFor();
  await shot('home-added');

  // "Next": the entry's details. A new title, publishing and its Undo, then Save leads on to the
  // closing screen.
  await page.getByRole('button', { name: 'Next', exact: true }).click();
  await ident('entryDetails.title').waitFor({ timeout: 30000 });
  await shot('details');
  await ident('entryDetails.title').fill('Morning <b>walk</b> 🌤');
  await ident('share.publish').locator('[data-tap]').first().click();
  const toast = page.getByText('Published to community', { exact: true });
  await toast.waitFor();
  await shot('details-published');
  await page.getByText('Undo', { exact: true }).click();
  await toast.waitFor({ state: 'detached' });
  await ident('entryDetails.save').click();
  await page.getByText('ENTRY COMPLETED', { exact: true }).waitFor({ timeout: 60000 });
  await shot('closure');
  await page.getByText("I'm good today", { exact: true }).click();
  await page.getByText('ENTRY COMPLETED', { exact: true }).waitFor({ state: 'detached' });
  check(problems.length === 0, 'the page reported errors: ' + problems.join(' | '));
  console.log('ok: prompt, 30 s with a pause, Save, chips, stored entry, Home added; screenshots in ' + screenshotDir);
} finally {
  await road.close();
  fs.rmSync(speechDir, { recursive: true, force: true });
}
