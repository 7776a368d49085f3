// End-to-end: starts the test screen server, drives it in headless Chromium and saves a
// screenshot. Usage: node browser.mjs <server executable> <screenshot.png>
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
const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrenna-e2e-'));
let context;
try {
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the server printed no URL')), 10000);
    readline.createInterface({ input: server.stdout }).on('line', line => {
      if (line.startsWith('URL ')) { clearTimeout(timer); resolve(line.slice(4)); }
    });
    server.on('exit', code => reject(new Error('the server exited with ' + code)));
  });

  context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumPath,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run'],
    viewport: { width: 430, height: 860 },
  });
  const page = context.pages()[0] ?? await context.newPage();
  const problems = [];
  page.on('console', m => { if (m.type() === 'error') problems.push(m.text()); });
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
} finally {
  if (context) await context.close();
  server.stdin.end();
  server.kill('SIGTERM');
  fs.rmSync(userDataDir, { recursive: true, force: true });
}
