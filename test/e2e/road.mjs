// What every browser road shares: Chromium through playwright-core, the test server started as a
// child whose output lines the road can wait for, and a clean end.
//
//   const road = await Road.open(serverPath);        // exits 77 (skipped) without a browser
//   const url = (await road.serverLine('URL ')).slice(4);
//   const page = await road.newPage();
//   ...
//   await road.close();
//
// Without playwright-core or /usr/bin/chromium a road is skipped (exit 77), except under CI
// (CI=true), where that is a failure: CI must never pass a browser test it did not run.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

export const chromiumPath = '/usr/bin/chromium';

function missing(what) {
  if (process.env.CI === 'true') {
    console.log('FAIL: ' + what + ' is not installed, and CI must run the browser tests (run scripts/install-deps --tests)');
    process.exit(1);
  }
  console.log('SKIP: ' + what + ' is not installed (run scripts/install-deps --tests)');
  process.exit(77);
}

export function check(condition, message) {
  if (!condition) throw new Error(message);
}

// Playwright's chromium, or the exit a road without a browser takes (see above).
export async function loadChromium() {
  let chromium;
  try {
    ({ chromium } = await import('playwright-core'));
  } catch {
    missing('playwright-core');
  }
  if (!fs.existsSync(chromiumPath)) missing(chromiumPath);
  return chromium;
}

// The real app on its local stores alone: no service settings but `env` and the resources folder.
// `app` is the child (to stop it in the road's cleanup); `url` settles once it prints its address.
// Its error lines go to `appErrors`.
export function startApp(appPath, dataDir, appErrors, env = {}) {
  const appEnv = Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('TOVRENNA_') || k === 'TOVRENNA_RESOURCES'));
  Object.assign(appEnv, env);
  const app = spawn(appPath, ['--data', dataDir], { stdio: ['ignore', 'pipe', 'pipe'], env: appEnv });
  readline.createInterface({ input: app.stderr }).on('line', line => appErrors.push(line));
  const url = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the app printed no address')), 15000);
    readline.createInterface({ input: app.stdout }).on('line', line => {
      const m = /^\s+(http:\/\/localhost:\d+\/\S*)$/.exec(line);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    app.on('exit', code => reject(new Error('the app exited with ' + code + ': ' + appErrors.join(' | '))));
  });
  return { app, url };
}

// A persistent Chromium profile in `userDataDir`, headless, in a phone-sized window; `options` adds to it.
export function launchPersistent(chromium, userDataDir, options = {}) {
  return chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumPath,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run'],
    viewport: { width: 430, height: 860 },
    ...options,
  });
}

export class Road {
  static async open(serverPath) {
    return new Road(await loadChromium(), serverPath);
  }

  constructor(chromium, serverPath) {
    this.chromium = chromium;
    this.contexts = [];
    this.userDataDirs = [];
    this.waiting = [];
    this.exited = null;
    this.server = spawn(serverPath, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.server.on('exit', code => {
      this.exited = code;
      for (const w of this.waiting.splice(0)) w.fail(new Error('the server exited with ' + code));
    });
    readline.createInterface({ input: this.server.stdout }).on('line', line => {
      for (const w of this.waiting.splice(0)) {
        if (!w.settle(line)) this.waiting.push(w);
      }
    });
  }

  // The next line of the server's output that starts with `prefix`. Call it before the act that
  // makes the server print the line, so the line cannot come first. Generous: a loaded machine
  // running other tests beside this one is slow, not wrong.
  serverLine(prefix, what = prefix, seconds = 60) {
    return new Promise((resolve, reject) => {
      if (this.exited !== null) {
        reject(new Error('the server exited with ' + this.exited));
        return;
      }
      const timer = setTimeout(() => {
        this.waiting = this.waiting.filter(w => w !== waiter);
        reject(new Error('the server never printed ' + prefix + '(' + what + ')'));
      }, seconds * 1000);
      const waiter = {
        settle: line => {
          if (!line.startsWith(prefix)) return false;
          clearTimeout(timer);
          resolve(line);
          return true;
        },
        fail: e => { clearTimeout(timer); reject(e); },
      };
      this.waiting.push(waiter);
    });
  }

  // A fresh browser profile (cookies, permissions) with the given extra switches.
  async browser(extraArgs = [], viewport = { width: 430, height: 860 }) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrenna-e2e-'));
    this.userDataDirs.push(dir);
    const context = await this.chromium.launchPersistentContext(dir, {
      executablePath: chromiumPath,
      headless: true,
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
             '--disable-component-update', '--disable-sync', '--no-first-run', ...extraArgs],
      viewport,
    });
    this.contexts.push(context);
    return context;
  }

  async newPage(context) {
    return context.pages()[0] ?? await context.newPage();
  }

  async close() {
    for (const c of this.contexts) await c.close().catch(() => {});
    this.server.stdin.end();
    if (this.exited === null) this.server.kill('SIGTERM');
    for (const dir of this.userDataDirs) fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Collects what the page reports as going wrong (console errors, uncaught exceptions), so a road
// can check that none happened; `ignore` tells which console errors are the protocol working.
export function watchProblems(page, ignore = () => false) {
  const problems = [];
  page.on('console', m => {
    if (m.type() === 'error' && !ignore(m)) problems.push(m.text() + ' (' + m.location().url + ')');
  });
  page.on('pageerror', e => problems.push(String(e)));
  return problems;
}
