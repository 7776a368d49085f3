// End-to-end: a new person's road through the real tovrenna executable in headless Chromium, with
// Chromium's virtual platform authenticator (DevTools Protocol, WebAuthn domain) standing in for
// Touch ID, the browser's location set by Playwright and a loopback geocoding service, on an empty
// data folder. The person signs up by e-mail, taps "Open mail app" and follows the verification
// link in the outbox page, logs in by typing (the authenticator refusing the quick re-login of
// the saved sign-up), walks every onboarding step (the place is filled in from the location) and
// lands in the signed-in app; logs out from the Account tab and logs in again by the
// authenticator alone, without typing; logs out, and with the authenticator refusing resets the
// password through "Forgot password?" and the mail's link in the outbox page; then, the
// authenticator accepting again, the quick re-login with the stale saved password says "Unable
// to login please try again", the old password is refused and the new one signs in.
// Usage: node onboarding.mjs <tovrenna> <screenshot folder>
// Exit code 77 (skipped) when Chromium or playwright-core is not installed (a failure under CI).
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { loadChromium, check, watchProblems, startApp, launchPersistent } from './road.mjs';

const [appPath, screenshotDir] = process.argv.slice(2);
const chromium = await loadChromium();

const address = 'robin@example.org';
const firstPassword = 'first-Password-1';
const newPassword = 'second-Password-2';

const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrenna-onboarding-data-'));
const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrenna-onboarding-browser-'));
// The loopback geocoding service: Lyon, France for any place, and what it was asked.
const geocoderAsked = [];
const geocoder = http.createServer((request, response) => {
  geocoderAsked.push(request.url);
  response.setHeader('Content-Type', 'application/json');
  response.end(JSON.stringify({ address: { city: 'Lyon', country: 'France' } }));
});
await new Promise(resolve => geocoder.listen(0, '127.0.0.1', resolve));

let app;
let context;
let page;
const appErrors = [];
try {
  // No other service settings: the app runs on its local stores alone, its mails go to the outbox.
  const started = startApp(appPath, dataDir, appErrors,
                           { TOVRENNA_GEOCODER_BASE_URL: 'http://127.0.0.1:' + geocoder.address().port });
  app = started.app;
  const url = await started.url;
  const origin = new URL(url).origin;

  context = await launchPersistent(chromium, userDataDir, { geolocation: { latitude: 45.764, longitude: 4.8357 } });
  await context.grantPermissions(['geolocation'], { origin });
  page = context.pages()[0] ?? await context.newPage();
  page.setDefaultTimeout(60000);
  // A click on a window that changed meanwhile is answered 409 and sent again: the protocol working.
  const problems = watchProblems(page, m => m.text().includes('409') && m.location().url.endsWith('/action'));
  // Counts the page's finished device-owner checks, whatever their outcome.
  await page.addInitScript(() => {
    window.__checks = 0;
    const credentials = navigator.credentials;
    for (const name of ['create', 'get']) {
      const real = credentials[name].bind(credentials);
      credentials[name] = (...args) => real(...args).finally(() => { window.__checks += 1; });
    }
  });
  const cdp = await context.newCDPSession(page);
  await cdp.send('WebAuthn.enable');
  const { authenticatorId } = await cdp.send('WebAuthn.addVirtualAuthenticator', {
    options: { protocol: 'ctap2', transport: 'internal', hasResidentKey: true, hasUserVerification: true,
               isUserVerified: false, automaticPresenceSimulation: true } });
  fs.mkdirSync(screenshotDir, { recursive: true });
  const shot = name => page.screenshot({ path: path.join(screenshotDir, 'onboarding-' + name + '.png') });

  await page.goto(url);
  const question = page.locator('.layer.alert', { hasText: 'Would Like to Send You Notifications' });
  await question.waitFor();
  await question.getByRole('button', { name: "Don't Allow", exact: true }).click();
  await question.waitFor({ state: 'detached' });

  const welcome = page.locator('[data-ident="welcome"]');
  const login = page.locator('[data-ident="login"]');
  const email = page.locator('[data-ident="login.email"] input');
  const password = page.locator('[data-ident="login.password"] input[type="password"]');
  const shell = page.locator('[data-ident="tab.todayTabItem"]');
  const checks = () => page.evaluate(() => window.__checks);
  const errorAlert = page.locator('.layer.alert', { hasText: 'Error' });

  async function openLogin() {
    await welcome.waitFor();
    await page.locator('[data-ident="welcome.logIn"]').click();
    await login.waitFor();
  }
  async function typedLogin(secret) {
    await email.fill(address);
    await password.fill(secret);
    await page.locator('[data-ident="login.submit"]').click();
  }
  async function landedInApp() {
    await shell.waitFor();
    await page.locator('[data-ident="splash"]').waitFor({ state: 'detached' });
    await welcome.waitFor({ state: 'detached' });
  }
  async function logOut(screenshot) {
    await page.locator('[data-ident="tab.accountTabItem"]').click();
    const button = page.locator('[data-ident="account.logOut"]:visible');
    await button.waitFor();
    if (screenshot) await shot(screenshot);
    await button.click();
    await welcome.waitFor();
    await shell.waitFor({ state: 'detached' });
  }

  // 1. Sign up by e-mail: the new account must verify its address first.
  await welcome.waitFor();
  await page.locator('[data-ident="welcome.createAccount"]').click();
  await page.locator('[data-ident="signUp"]').waitFor();
  await page.locator('[data-ident="signUp.email"] input').fill(address);
  await page.locator('[data-ident="signUp.password"] input[type="password"]').fill(firstPassword);
  await shot('sign-up');
  await page.locator('[data-ident="signUp.emailButton"]').click();
  await page.locator('[data-ident="verifyEmail"]').waitFor();
  // "Open mail app" opens the outbox in a tab of its own and returns the app to the welcome screen.
  const mailTab = context.waitForEvent('page');
  await page.locator('[data-ident="verifyEmail.openMailApp"]').click();
  const outbox = await mailTab;
  await outbox.waitForLoadState();
  check(outbox.url() === origin + '/outbox', '"Open mail app" did not open the outbox: ' + outbox.url());
  await outbox.locator('article', { hasText: 'Verify your email' }).first().locator('a').click();
  await outbox.waitForLoadState();
  check((await outbox.textContent('h1')) === 'Your email is verified', 'the verification link said: ' + await outbox.textContent('h1'));
  await outbox.close();
  await page.bringToFront();
  await welcome.waitFor();
  console.log('ok: signed up by e-mail, verified the address through the outbox link');

  // 2. Log in by typing: the authenticator refuses the quick re-login of the saved sign-up, which
  // stays silent.
  await openLogin();
  await page.waitForFunction(() => window.__checks === 1);
  check(await page.locator('.layer.alert').count() === 0, 'a refused check showed an alert');
  await shot('login');
  await typedLogin(firstPassword);

  // 3. The onboarding steps, then the signed-in app.
  await page.locator('[data-ident="onboardingName"]').waitFor();
  await page.locator('[data-ident="onboardingName.field"] input').fill('Robin Vale');
  await page.locator('[data-ident="onboardingName.continue"]').click();
  await page.locator('[data-ident="onboardingLocation"]').waitFor();
  await page.waitForFunction(() => document.querySelector('[data-ident="onboardingLocation.field"] input')?.value === 'Lyon, France');
  check(geocoderAsked.some(u => u.startsWith('/reverse?lat=45.76')), 'the geocoder was asked: ' + geocoderAsked.join(' '));
  await shot('location');
  await page.locator('[data-ident="onboardingLocation.continue"]').click();
  await page.locator('[data-ident="onboardingBirthday"]').waitFor();
  await page.locator('[data-ident="onboardingBirthday.date"]').click();
  const sheet = page.locator('.layer', { hasText: 'Date of Birth' });
  await sheet.locator('input[type="date"]').fill('1990-03-07');
  await sheet.getByText('Done', { exact: true }).click();
  await sheet.waitFor({ state: 'detached' });
  await page.waitForFunction(() => document.querySelector('[data-ident="onboardingBirthday.date"] input')?.value === '07 Mar 1990');
  await page.locator('[data-ident^="onboardingBirthday.gender."]').first().click();
  await page.locator('[data-ident="onboardingBirthday.continue"]').click();
  await page.locator('[data-ident="onboardingGoal"]').waitFor();
  await page.locator('[data-ident="goal.Health"]').click();
  await page.locator('[data-ident="goal.getStarted"]').click();
  await page.locator('[data-ident="onboardingRecommendation"]').waitFor();
  await page.locator('[data-ident="recommendation.waiting"]').waitFor({ state: 'detached' });
  await page.locator('[data-ident="recommendation.getStarted"]').click();
  await page.locator('[data-ident="onboardingSuccess.explore"]').click();
  await landedInApp();
  check(await checks() === 1, 'the typed log-in asked the authenticator');
  await shot('signed-in');
  await logOut('account');
  console.log('ok: logged in by typing, walked every step, landed in the app, logged out from the Account tab');

  // 4. Log in again without typing: the authenticator registers on this check and passes.
  await cdp.send('WebAuthn.setUserVerified', { authenticatorId, isUserVerified: true });
  await openLogin();
  await landedInApp();
  check(await checks() === 2, 'the quick re-login did not go through one check');
  const { credentials } = await cdp.send('WebAuthn.getCredentials', { authenticatorId });
  check(credentials.length === 1 && credentials[0].rpId === 'localhost', 'no credential for localhost was registered');
  await logOut();
  console.log('ok: the quick re-login signed in by the authenticator alone');

  // 5. The authenticator refuses: the log-in screen stays, silent; the password is reset by mail.
  await cdp.send('WebAuthn.setUserVerified', { authenticatorId, isUserVerified: false });
  await openLogin();
  await page.waitForFunction(() => window.__checks === 3);
  check(await page.locator('.layer.alert').count() === 0, 'a refused check showed an alert');
  check(await login.isVisible(), 'a refused check left the log-in screen');
  await page.locator('[data-ident="login.forgotPassword"]').click();
  await page.locator('[data-ident="forgotPassword"]').waitFor();
  await page.locator('[data-ident="forgotPassword.email"] input').fill(address);
  await page.locator('[data-ident="forgotPassword.continue"]').click();
  await page.locator('[data-ident="forgotPasswordSuccess"]').waitFor();
  const mail = await context.newPage();
  await mail.goto(origin + '/outbox');
  const resetMail = mail.locator('article', { hasText: 'Reset your password' });
  await resetMail.locator('a').click();
  await mail.fill('input[name="password"]', newPassword);
  await mail.fill('input[name="confirmation"]', newPassword);
  await Promise.all([mail.waitForNavigation(), mail.click('button[type="submit"]')]);
  check((await mail.textContent('h1')) === 'Your password is changed', 'the reset page did not save');
  await mail.close();
  await page.bringToFront();
  await page.locator('[data-ident="forgotPasswordSuccess.done"]').click();
  await welcome.waitFor();
  console.log('ok: refused check stays silent; the password was reset through the outbox link; Done led home');

  // 6. The authenticator accepts again: the saved password is stale, the quick re-login says so.
  await cdp.send('WebAuthn.setUserVerified', { authenticatorId, isUserVerified: true });
  await openLogin();
  const stale = page.locator('.layer.alert', { hasText: 'Unable to login please try again' });
  await stale.waitFor();
  check(await checks() === 4, 'the stale re-login did not go through the check');
  await shot('stale');
  await stale.getByRole('button', { name: 'Ok' }).click();
  await stale.waitFor({ state: 'detached' });
  await typedLogin(firstPassword);
  await errorAlert.waitFor();
  check((await errorAlert.textContent()).includes('The email address or password is incorrect.'),
        'the old password was not refused: ' + await errorAlert.textContent());
  await errorAlert.getByRole('button', { name: 'Ok' }).click();
  await errorAlert.waitFor({ state: 'detached' });
  await typedLogin(newPassword);
  await landedInApp();
  check(await checks() === 4, 'a typed log-in asked the authenticator');
  check(problems.length === 0, 'the page reported errors: ' + problems.join(' | '));
  console.log('ok: stale re-login alerted; the old password is refused, the new one signs in');
} catch (e) {
  // What the page showed when the road stopped, for whoever reads the failure.
  if (page) await page.screenshot({ path: path.join(screenshotDir, 'onboarding-failure.png') }).catch(() => {});
  console.error('app stderr:\n' + appErrors.join('\n'));
  throw e;
} finally {
  if (context) await context.close().catch(() => {});
  if (app && app.exitCode === null) {
    const exited = new Promise(resolve => app.on('exit', resolve));
    app.kill('SIGTERM');
    await exited;
  }
  geocoder.close();
  fs.rmSync(dataDir, { recursive: true, force: true });
  fs.rmSync(userDataDir, { recursive: true, force: true });
}
