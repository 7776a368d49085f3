// End-to-end: starts the test screen server, drives it in headless Chromium and saves a
// screenshot; then turns the page's microphone (Chromium's fake device) on and off and checks the
// PCM reached the server, and that a browser refused the microphone says so.
// Usage: node browser.mjs <server executable> <screenshot.png>
// Exit code 77 (skipped) when Chromium or playwright-core is not installed.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const [serverPath, screenshotPath] = process.argv.slice(2);
const chromiumPath = '/usr/bin/chromium';

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  console.log('SKIP: playwright-core is not installed (run scripts/install-deps)');
  process.exit(77);
}
if (!fs.existsSync(chromiumPath)) {
  console.log('SKIP: ' + chromiumPath + ' is not installed (run scripts/install-deps)');
  process.exit(77);
}

function check(condition, message) {
  if (!condition) throw new Error(message);
}

const server = spawn(serverPath, [], { stdio: ['pipe', 'pipe', 'inherit'] });
const userDataDirs = [];
const contexts = [];

// Waits for the next line of the server's output that starts with a prefix.
const waiting = [];
readline.createInterface({ input: server.stdout }).on('line', line => {
  for (const w of waiting.splice(0)) {
    if (!w.settle(line)) waiting.push(w);
  }
});
function serverLine(prefix, seconds = 10) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the server never printed ' + prefix)), seconds * 1000);
    waiting.push({ settle: line => {
      if (!line.startsWith(prefix)) return false;
      clearTimeout(timer);
      resolve(line);
      return true;
    } });
    server.on('exit', code => reject(new Error('the server exited with ' + code)));
  });
}

async function browser(extraArgs) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrenna-e2e-'));
  userDataDirs.push(dir);
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: chromiumPath,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run', ...extraArgs],
    viewport: { width: 430, height: 860 },
  });
  contexts.push(context);
  return context;
}

try {
  const url = (await serverLine('URL ')).slice(4);
  const context = await browser(['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream']);
  const page = context.pages()[0] ?? await context.newPage();
  const problems = [];
  page.on('console', m => {
    // A page reloaded mid-stream may start on the stream the old page just ended and is told so
    // with a 409; the browser logs that refusal, which is the protocol working.
    if (m.type() === 'error' && !(m.text().includes('409') && m.location().url.endsWith('/microphone'))) {
      problems.push(m.text() + ' (' + m.location().url + ')');
    }
  });
  page.on('pageerror', e => problems.push(String(e)));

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

  // The microphone: Chromium's fake device plays a tone, which must reach the server.
  const microphone = page.locator('[data-ident="microphone"]');
  // Waits until the stream after `ends` ended streams has brought `seconds` of audio.
  const heard = (ends, seconds) => page.waitForFunction(([ends, seconds]) => {
    const text = document.querySelector('[data-ident="heard"]')?.textContent || '';
    const m = /^heard (\d+) bytes at (\d+) Hz after (\d+) ends$/.exec(text);
    return m && Number(m[3]) === ends && Number(m[1]) >= 2 * seconds * Number(m[2]);
  }, [ends, seconds], { timeout: 10000 });
  await microphone.click();
  await heard(0, 0.5);
  // Reloading mid-stream ends that stream with an error, and the reloaded page takes up the next.
  const closed = serverLine('MICROPHONE END ');
  await page.reload();
  check((await closed).startsWith('MICROPHONE END the page using the microphone was closed'), 'no close: ' + await closed);
  await heard(1, 1);
  const ended = serverLine('MICROPHONE END ');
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
  const refusing = await browser(['--use-fake-device-for-media-stream', '--deny-permission-prompts']);
  const page2 = refusing.pages()[0] ?? await refusing.newPage();
  await page2.goto(url);
  await page2.locator('[data-ident="microphone"]').click();
  const refused = await serverLine('MICROPHONE END ');
  check(refused.startsWith('MICROPHONE END the microphone was not allowed in the browser'), 'no refusal: ' + refused);
  check(refused.includes(' bytes=0 '), 'a refused microphone sent audio: ' + refused);
  console.log('ok: a refused microphone is reported to the app');
} finally {
  for (const c of contexts) await c.close().catch(() => {});
  server.stdin.end();
  server.kill('SIGTERM');
  for (const dir of userDataDirs) fs.rmSync(dir, { recursive: true, force: true });
}
