// End-to-end: an entry opened from the tab shell's entryDetails cover, as a person uses it. The
// text note shows no player and closes with Cancel; the recorded entry plays in the page (its
// <audio> advances, the file arrives in byte ranges), takes a new title, is published and taken
// back with Undo, and is saved on to the closing screen, whose "I'm good today" closes the flow.
// Opened again it shows the saved title and is deleted after the confirmation: the cover closes
// and the stored entry is marked "IsDeleted".
// Usage: node entry-details.mjs <server executable> <screenshot folder>
// Exit code 77 (skipped) when Chromium or playwright-core is not installed (a failure under CI).
import fs from 'node:fs';
import path from 'node:path';
import { Road, check, watchProblems } from './road.mjs';

const [serverPath, screenshots] = process.argv.slice(2);
const road = await Road.open(serverPath);
const recordedID = 'roadVoiceEntry1';
const newTitle = 'River walk at dusk';

try {
  // Every stored entry the server reports, newest last.
  const stored = {};
  road.waiting.push({
    settle: line => {
      const m = /^ENTRY (\S+) (.*)$/.exec(line);
      if (m) stored[m[1]] = JSON.parse(m[2]);
      return false;
    },
    fail: () => {},
  });
  const url = (await road.serverLine('URL ')).slice(4);
  const context = await road.browser();
  const page = await road.newPage(context);
  page.setDefaultTimeout(60000);  // a loaded machine is slow, not wrong
  // A click the window refused as stale is sent again: the protocol working, not a fault.
  const problems = watchProblems(page, m => /status of 409/.test(m.text()));
  const media = [];
  page.on('response', r => {
    if (/\/media\/[0-9a-f]{32}$/.test(new URL(r.url()).pathname)) media.push(r.status());
  });
  fs.mkdirSync(screenshots, { recursive: true });
  const shot = name => page.screenshot({ path: path.join(screenshots, 'entry-details-' + name + '.png') });
  const ident = name => page.locator('[data-ident="' + name + '"]');
  const until = async (what, test, seconds = 60) => {
    const end = Date.now() + seconds * 1000;
    while (!test()) {
      if (Date.now() > end) throw new Error('timed out: ' + what);
      await new Promise(r => setTimeout(r, 100));
    }
  };
  const storedField = (id, key) => stored[id]?.[key];

  await page.goto(url);
  await ident('road.openNote').waitFor();
  await until('the seeded entries are reported', () => stored[recordedID] && Object.keys(stored).length === 2);
  await shot('shell');

  // The text note: its title and text, no player; Cancel closes the cover.
  await ident('road.openNote').click();
  await ident('entryDetails.title').waitFor();
  check(await ident('playerView').count() === 0, 'a text note shows a player');
  check(await ident('entryDetails.title').inputValue() === 'Grocery thoughts', 'the note\'s title is not shown');
  await shot('note');
  await ident('entryDetails.cancel').click();
  await ident('entryDetails').waitFor({ state: 'detached' });

  // The recorded entry plays in the page.
  await ident('road.openRecorded').click();
  await ident('entryDetails.title').waitFor();
  check(await ident('entryDetails.title').inputValue() === 'River walk', 'the entry\'s title is not shown');
  await page.waitForFunction(() => document.querySelectorAll('#media audio').length === 1);
  await shot('recorded');
  await ident('entryDetails').locator('[data-ident="playButton"]').click();
  await page.waitForFunction(() => {
    const a = document.querySelector('#media audio');
    return a && !a.paused && a.currentTime > 1;
  });
  check(media.includes(206), 'no byte range of the recording was served (statuses: ' + media.join(',') + ')');
  await shot('playing');

  // A new title, published and taken back: nothing is written until Save.
  await ident('entryDetails.title').fill(newTitle);
  await ident('share.publish').locator('[data-tap]').first().click();
  const toast = page.getByText('Published to community', { exact: true });
  await toast.waitFor();
  await shot('published');
  await page.getByText('Undo', { exact: true }).click();
  await toast.waitFor({ state: 'detached' });
  check(storedField(recordedID, 'Tag') !== newTitle, 'the title was written before Save');

  // Save stops playback and leads on to the closing screen; "I'm good today" closes the flow.
  await ident('entryDetails.save').click();
  await page.getByText('ENTRY COMPLETED', { exact: true }).waitFor();
  await page.waitForFunction(() => !document.querySelector('#media audio') || document.querySelector('#media audio').paused);
  await shot('closure');
  await page.getByText("I'm good today", { exact: true }).click();
  await page.getByText('ENTRY COMPLETED', { exact: true }).waitFor({ state: 'detached' });
  await until('the new title is stored', () => storedField(recordedID, 'Tag') === newTitle);
  check(storedField(recordedID, 'Inspiration_PublicFlag') !== true, 'the entry stayed published after Undo');
  await shot('closed');

  // Opened again: the saved title; Delete asks first (Cancel keeps the entry), then marks the
  // entry deleted and closes.
  await ident('road.openRecorded').click();
  await ident('entryDetails.title').waitFor();
  check(await ident('entryDetails.title').inputValue() === newTitle, 'the saved title is not shown on reopening');
  await ident('entryDetails.delete').click();
  const alert = page.locator('.layer.alert');
  await alert.waitFor();
  check((await alert.textContent()).includes('Are you sure you want to delete?'), 'the confirmation does not ask');
  await shot('delete-confirm');
  // Cancel closes the question and keeps the entry; asked again, "Delete" deletes it.
  await alert.getByRole('button', { name: 'Cancel', exact: true }).click();
  await alert.waitFor({ state: 'detached' });
  check(await ident('entryDetails').count() === 1, 'Cancel closed the entry');
  await ident('entryDetails.delete').click();
  await alert.waitFor();
  await alert.getByRole('button', { name: 'Delete', exact: true }).click();
  await ident('entryDetails').waitFor({ state: 'detached' });
  await until('the entry is stored as deleted', () => storedField(recordedID, 'IsDeleted') === true);
  check(storedField('roadTextNote1', 'IsDeleted') === false, 'the note was deleted too');
  await shot('deleted');
  check(problems.length === 0, 'the page reported errors: ' + problems.join(' | '));
  console.log('ok: note opened and closed; entry played (ranges ' + media.join(',') + '), retitled, published and undone, saved, closed; reopened and deleted');
} finally {
  await road.close();
}
