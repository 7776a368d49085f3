// End-to-end: starts the test screen server, drives it in headless Chromium and saves a
// screenshot; then turns the page's microphone (Chromium's fake device) on and off and checks the
// PCM reached the server, and that a browser refused the microphone says so.
// Usage: node browser.mjs <server executable> <screenshot.png>
// Exit code 77 (skipped) when Chromium or playwright-core is not installed (a failure under CI).
import fs from 'node:fs';
import path from 'node:path';
import { Road, check, watchProblems } from './road.mjs';

const [serverPath, screenshotPath] = process.argv.slice(2);
const road = await Road.open(serverPath);

try {
  const url = (await road.serverLine('URL ')).slice(4);
  const context = await road.browser(['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream']);
  const page = await road.newPage(context);
  page.setDefaultTimeout(60000);  // a loaded machine is slow, not wrong
  // A page reloaded mid-stream may start on the stream the old page just ended and is told so
  // with a 409, and a click on a window that changed meanwhile (the heard text ticks) is refused
  // and sent again; the browser logs those refusals, which is the protocol working.
  const problems = watchProblems(page, m => m.text().includes('409') &&
                                 (m.location().url.endsWith('/microphone') || m.location().url.endsWith('/action')));

  await page.goto(url);
  check(!page.url().includes('token='), 'the token stays in the address bar');
  const name = page.locator('[data-ident="name"]');
  await name.waitFor();
  const greet = page.locator('[data-ident="greet"]');
  check(await greet.isDisabled(), 'Greet is enabled before a name is typed');

  await name.pressSequentially('Ada', { delay: 20 });
  await page.waitForFunction(() => document.querySelector('[data-ident="greeting"]')?.textContent === 'Hello, Ada');
  await page.waitForFunction(() => !document.querySelector('[data-ident="greet"]')?.disabled);
  check(await name.inputValue() === 'Ada', 'the field lost what was typed');

  await greet.click();
  const alert = page.locator('.layer.alert');
  await alert.waitFor();
  check((await alert.textContent()).includes('Hello, Ada!'), 'the alert does not greet Ada');
  fs.mkdirSync(path.dirname(screenshotPath), { recursive: true });
  await page.screenshot({ path: screenshotPath });

  await alert.getByRole('button', { name: 'OK' }).click();
  await alert.waitFor({ state: 'detached' });

  const hostile = page.locator('[data-ident="hostile"]');
  check((await hostile.textContent()).startsWith('<img src=x onerror="window.pwned=1"><script>'), 'hostile text was not shown as text');
  check(await hostile.locator('img, script').count() === 0, 'hostile text became markup');
  check(await page.evaluate(() => window.pwned) === undefined, 'hostile text ran');
  check(problems.length === 0, 'the page reported errors: ' + problems.join(' | '));
  console.log('ok: typed, greeted, dismissed the alert; screenshot at ' + screenshotPath);

  // A click on a disabled field (its own tap target and input included) is the row's around it.
  await page.locator('[data-ident="row"] input').click({ force: true });
  await page.waitForFunction(() => document.querySelector('[data-ident="rowTaps"]')?.textContent === 'row taps: 1');
  console.log('ok: a click on a disabled field reached the row around it');

  // The microphone: Chromium's fake device plays a tone, which must reach the server.
  const microphone = page.locator('[data-ident="microphone"]');
  // Waits until the stream after `ends` ended streams has brought `seconds` of audio.
  const heard = (ends, seconds) => page.waitForFunction(([ends, seconds]) => {
    const text = document.querySelector('[data-ident="heard"]')?.textContent || '';
    const m = /^heard (\d+) bytes at (\d+) Hz after (\d+) ends$/.exec(text);
    return m && Number(m[3]) === ends && Number(m[1]) >= 2 * seconds * Number(m[2]);
  }, [ends, seconds], { timeout: 60000 });
  await microphone.click();
  await heard(0, 0.5);
  // Reloading mid-stream ends that stream with an error, and the reloaded page takes up the next.
  const closed = road.serverLine('MICROPHONE END ', 'the end of the stream of the reloaded page');
  await page.reload();
  check((await closed).startsWith('MICROPHONE END the page using the microphone was closed'), 'no close: ' + await closed);
  await heard(1, 1);
  const ended = road.serverLine('MICROPHONE END ', 'the end of the stream after Microphone off');
  await microphone.click();
  const end = await ended;
  const fields = Object.fromEntries(end.split(' ').filter(f => f.includes('=')).map(f => f.split('=')));
  check(end.startsWith('MICROPHONE END ok '), 'the stream did not end cleanly: ' + end);
  check(Number(fields.rate) >= 8000 && Number(fields.rate) <= 192000, 'an odd sample rate: ' + end);
  check(fields.channels === '1', 'the page did not send one channel: ' + end);
  check(Number(fields.bytes) >= 2 * Number(fields.rate) && Number(fields.bytes) % 2 === 0, 'too little audio: ' + end);
  check(Number(fields.peak) > 0, 'the fake microphone was heard as silence: ' + end);
  await page.waitForFunction(() => document.querySelector('[data-ident="heard"]')?.textContent === 'nothing heard');
  check(problems.length === 0, 'the page reported errors: ' + problems.join(' | '));
  console.log('ok: microphone on and off; the app heard ' + end.slice('MICROPHONE END ok '.length));
  await context.close();

  // A browser that refuses the microphone: the page tells the app instead of failing quietly.
  const refusing = await road.browser(['--use-fake-device-for-media-stream', '--deny-permission-prompts']);
  const page2 = await road.newPage(refusing);
  page2.setDefaultTimeout(60000);
  await page2.goto(url);
  const refusal = road.serverLine('MICROPHONE END ', 'the end of the refused stream');
  await page2.locator('[data-ident="microphone"]').click();
  const refused = await refusal;
  check(refused.startsWith('MICROPHONE END the microphone was not allowed in the browser'), 'no refusal: ' + refused);
  check(refused.includes(' bytes=0 '), 'a refused microphone sent audio: ' + refused);
  console.log('ok: a refused microphone is reported to the app');
} finally {
  await road.close();
}
