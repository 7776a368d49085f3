// End-to-end: the quick re-login's device-owner check through WebAuthn in headless Chromium.
// Without an authenticator the page says so and nothing is asked; with Chromium's virtual platform
// authenticator (DevTools Protocol, WebAuthn domain) the first check registers and the second
// asserts; an authenticator that cannot verify the person ends as a cancel.
// Usage: node biometric.mjs <server executable> <screenshot folder>
import fs from 'node:fs';
import path from 'node:path';
import { Road, check, watchProblems } from './road.mjs';

const [serverPath, screenshotDir] = process.argv.slice(2);
const road = await Road.open(serverPath);

let checks = 0;  // the server counts every check, whichever page asked
async function runCheck(page) {
  const count = ++checks;
  const line = road.serverLine('CHECK ');
  await page.locator('[data-ident="check"]').click();
  const printed = await line;
  await page.waitForFunction(n => (document.querySelector('[data-ident="outcome"]')?.textContent || '').startsWith(n + ': '),
                             count, { timeout: 60000 });
  return printed;
}

try {
  const url = (await road.serverLine('URL ')).slice(4);
  check(url.startsWith('http://localhost:'), 'WebAuthn needs the page opened by name, not ' + url);
  fs.mkdirSync(screenshotDir, { recursive: true });

  // 1. No authenticator: not available, and the page is never asked.
  {
    const context = await road.browser();
    const page = await road.newPage(context);
    page.setDefaultTimeout(60000);
    const problems = watchProblems(page);
    await page.goto(url);
    await page.locator('[data-ident="check"]').waitFor();
    await page.waitForFunction(() => document.querySelector('[data-ident="biometry"]')?.textContent === 'No biometrics');
    const line = await runCheck(page);
    check(line === 'CHECK failed: User has not configurated the password waiting=0', 'without an authenticator: ' + line);
    await page.screenshot({ path: path.join(screenshotDir, 'biometric-none.png') });
    check(problems.length === 0, 'the page reported errors: ' + problems.join(' | '));
    await context.close();
    console.log('ok: no authenticator, no prompt');
  }

  // 2. A virtual platform authenticator that verifies the person: register, then pass.
  const context = await road.browser();
  const page = await road.newPage(context);
  page.setDefaultTimeout(60000);
  const problems = watchProblems(page);
  const cdp = await context.newCDPSession(page);
  await cdp.send('WebAuthn.enable');
  const { authenticatorId } = await cdp.send('WebAuthn.addVirtualAuthenticator', {
    options: { protocol: 'ctap2', transport: 'internal', hasResidentKey: true, hasUserVerification: true,
               isUserVerified: true, automaticPresenceSimulation: true } });
  await page.goto(url);
  await page.waitForFunction(() => document.querySelector('[data-ident="biometry"]')?.textContent === 'Touch ID available');
  let line = await runCheck(page);
  check(line === 'CHECK passed waiting=0', 'registration: ' + line);
  const { credentials } = await cdp.send('WebAuthn.getCredentials', { authenticatorId });
  check(credentials.length === 1 && credentials[0].rpId === 'localhost', 'one credential for localhost was registered');
  line = await runCheck(page);
  check(line === 'CHECK passed waiting=0', 'assertion: ' + line);
  const after = await cdp.send('WebAuthn.getCredentials', { authenticatorId });
  check(after.credentials[0].signCount >= 1, 'the assertion was signed by the authenticator');
  await page.screenshot({ path: path.join(screenshotDir, 'biometric-passed.png') });
  console.log('ok: registered, then passed');

  // 3. The authenticator can no longer verify the person: a cancel, nothing passes.
  await cdp.send('WebAuthn.setUserVerified', { authenticatorId, isUserVerified: false });
  line = await runCheck(page);
  check(line === 'CHECK failed: The user has cancelled the login process waiting=0', 'unverified: ' + line);
  await page.screenshot({ path: path.join(screenshotDir, 'biometric-unverified.png') });
  check(problems.length === 0, 'the page reported errors: ' + problems.join(' | '));
  console.log('ok: unverified is a cancel');
} catch (e) {
  console.error('FAIL:', e.message);
  process.exitCode = 1;
} finally {
  await road.close();
}
