// End-to-end: creating an account by e-mail in the real tovrenna executable in headless Chromium,
// by mouse and keyboard. On a fresh data folder the welcome screen's "Create account" shows the
// sign-up screen; the privacy link's sheet says which setting its page needs (none is set here);
// the person types an address and a password (the password never shows), signs up, sees "Verify
// your email", and "Open mail app" returns the window to the welcome screen and opens the outbox
// page, where the verification mail waits with its link.
// Usage: node signup.mjs <tovrenna> <screenshot folder>
// Exit code 77 (skipped) when Chromium or playwright-core is not installed (a failure under CI).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { loadChromium, check, watchProblems, startApp, launchPersistent } from './road.mjs';

const [appPath, screenshotDir] = process.argv.slice(2);
const chromium = await loadChromium();

const address = 'sam@example.org';
const password = 'Sign-up-Secret-7';

const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrenna-signup-data-'));
const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrenna-signup-browser-'));
let app;
let context;
const appErrors = [];
try {
  // No service settings: the app runs on its local stores alone, its mails go to the outbox.
  const started = startApp(appPath, dataDir, appErrors);
  app = started.app;
  const url = await started.url;

  context = await launchPersistent(chromium, userDataDir);
  const page = context.pages()[0] ?? await context.newPage();
  page.setDefaultTimeout(60000);
  // A click the window has moved on from is refused (409) and sent again by the page: the protocol working.
  const problems = watchProblems(page, m => m.text().includes('409') && m.location().url.endsWith('/action'));
  fs.mkdirSync(screenshotDir, { recursive: true });
  const shot = name => page.screenshot({ path: path.join(screenshotDir, 'signup-' + name + '.png') });
  const ident = name => page.locator(`[data-ident="${name}"]`);

  await page.goto(url);
  const question = page.locator('.layer.alert', { hasText: 'Would Like to Send You Notifications' });
  await question.waitFor();
  await question.getByRole('button', { name: "Don't Allow", exact: true }).click();
  await question.waitFor({ state: 'detached' });

  await ident('welcome.createAccount').click();
  await ident('signUp').waitFor();
  check((await ident('header.title').textContent()) === 'Create account', 'the sign-up screen has not its title');

  // The consent line's privacy link: the sheet names the setting the page needs.
  await page.getByText('Privacy Policy', { exact: true }).click();
  const sheet = page.locator('.layer.sheet');
  await sheet.waitFor();
  check((await sheet.textContent()).includes('websiteURL (TOVRENNA_WEBSITE_URL)'), 'the sheet does not name the setting');
  await page.screenshot({ path: path.join(screenshotDir, 'signup-sheet.png') });
  await page.mouse.click(200, 10);  // the dimmed backdrop above the sheet closes it
  await sheet.waitFor({ state: 'detached' });

  // Empty fields first: the address is asked for, and nothing else happens.
  await page.getByRole('button', { name: 'Sign up with email' }).click();
  const error = page.locator('.layer.alert', { hasText: 'Please enter email address.' });
  await error.waitFor();
  await error.getByRole('button', { name: 'Ok' }).click();
  await error.waitFor({ state: 'detached' });

  // Typed by keyboard: the address, then Tab to the password.
  await ident('signUp.email').locator('input').click();
  await page.keyboard.type(address);
  await ident('signUp.password').locator('input[type="password"]').click();
  await page.keyboard.type(password);
  const masked = ident('signUp.password').locator('input[type="password"]');
  check(await masked.inputValue() === password, 'the password field does not hold what was typed');
  check(!(await page.locator('body').innerText()).includes(password), 'the password is visible on the page');
  await shot('screen');

  await page.getByRole('button', { name: 'Sign up with email' }).click();
  await ident('verifyEmail').waitFor();
  check((await page.getByText('Verify your email', { exact: true }).count()) === 1, 'the verify screen has not its title');
  await shot('verify');
  console.log('ok: signed up by e-mail and reached the verify screen');

  const mailTab = context.waitForEvent('page');
  await page.getByRole('button', { name: 'Open mail app' }).click();
  const outbox = await mailTab;
  await outbox.waitForLoadState();
  check(outbox.url().endsWith('/outbox'), 'the mail app is not the outbox page: ' + outbox.url());
  const mail = await outbox.textContent('body');
  check(mail.includes(address), 'the outbox does not hold the mail to ' + address);
  check(await outbox.locator('a[href*="/account/verify?code="]').count() === 1, 'the outbox has not the verification link');
  await outbox.screenshot({ path: path.join(screenshotDir, 'signup-outbox.png') });
  await ident('welcome.createAccount').waitFor();
  check(await ident('signUp').count() === 0, 'the window did not return to the welcome screen');
  check(problems.length === 0, 'the page reported errors: ' + problems.join(' | '));
  console.log('ok: Open mail app returned to the welcome screen and opened the outbox; screenshots in ' + screenshotDir);
} finally {
  if (context) await context.close().catch(() => {});
  if (app) app.kill('SIGTERM');
  fs.rmSync(userDataDir, { recursive: true, force: true });
  fs.rmSync(dataDir, { recursive: true, force: true });
}
