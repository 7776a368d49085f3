// End-to-end: Google sign-in in headless Chromium against the loopback identity provider. A
// click on "Continue with Google" opens the provider's page in a new tab, which sends the
// browser back to the app's callback; the app trades the code, checks the token and signs the
// person in. Names with markup, right-to-left text and emoji show as text.
// Usage: node signin.mjs <server executable> <screenshot.png>
import fs from 'node:fs';
import path from 'node:path';
import { Road, check, watchProblems } from './road.mjs';

const [serverPath, screenshotPath] = process.argv.slice(2);
const road = await Road.open(serverPath);

try {
  const resetLine = road.serverLine('RESET ', 'the reset link');
  const url = (await road.serverLine('URL ')).slice(4);
  const resetLink = (await resetLine).slice(6);
  check(url.startsWith('http://localhost:'), 'the address is not on localhost: ' + url);
  const context = await road.browser();
  const page = await road.newPage(context);
  page.setDefaultTimeout(60000);
  const problems = watchProblems(page, m => m.text().includes('409') && m.location().url.endsWith('/action'));
  await page.goto(url);
  const google = page.locator('[data-ident="google"]');
  await google.waitFor();

  const navigated = road.serverLine('NAVIGATION ', 'the navigation after the sign-in');
  const popup = context.waitForEvent('page');
  await google.click();
  const tab = await popup;
  await tab.waitForLoadState();
  await tab.waitForFunction(() => document.querySelector('h1')?.textContent === 'Almost done');
  check(tab.url().startsWith(url.slice(0, url.indexOf('/?')) + '/oauth/callback?code='), 'the provider did not return to the callback: ' + tab.url());
  check((await navigated) === 'NAVIGATION signup', 'the new account was not sent to onboarding: ' + await navigated);

  const outcome = page.locator('[data-ident="outcome"]');
  await page.waitForFunction(() => document.querySelector('[data-ident="outcome"]')?.textContent.startsWith('Signed in'));
  const text = await outcome.textContent();
  check(text === 'Signed in, next: signup as <b>Zoë</b> \u05e9\u05dc\u05d5\u05dd \ud83d\ude0a', 'the names are not shown as given: ' + text);
  check(await outcome.locator('b').count() === 0, 'a name became markup');

  // The same callback again (a replay) gets a clear page and signs nobody in.
  const replay = await tab.goto(tab.url());
  check(replay.status() === 400, 'a replayed callback was not refused: ' + replay.status());
  check((await tab.textContent('h1')) === 'This sign-in link is not valid', 'the replay page is not clear');

  fs.mkdirSync(path.dirname(screenshotPath), { recursive: true });
  await page.bringToFront();
  await page.screenshot({ path: screenshotPath });
  check(problems.length === 0, 'the page reported errors: ' + problems.join(' | '));
  console.log('ok: signed in with Google through the loopback provider; screenshot at ' + screenshotPath);

  // "message://" opens the outbox page, which lists the reset mail with its link.
  const mailTab = context.waitForEvent('page');
  await page.locator('[data-ident="mail"]').click();
  const outbox = await mailTab;
  await outbox.waitForLoadState();
  check(outbox.url().endsWith('/outbox'), 'the mail button did not open the outbox: ' + outbox.url());
  check((await outbox.textContent('h2')) === 'Reset your password for Tovrenna', 'the outbox does not list the reset mail');
  check((await outbox.getAttribute('a', 'href')) === resetLink, 'the outbox does not link the reset page');
  await outbox.screenshot({ path: screenshotPath.replace(/\.png$/, '-outbox.png') });

  // The password-reset mail's link: a form that posts to the app and sets the new password once.
  const reset = outbox;
  await reset.click('a');
  await reset.fill('input[name="password"]', 'new-password-1');
  await reset.fill('input[name="confirmation"]', 'new-password-1');
  await Promise.all([reset.waitForNavigation(), reset.click('button[type="submit"]')]);
  const saved = await reset.content();
  check(saved.includes('<h1>Your password is changed</h1>'), 'the reset form did not save: ' + saved);
  await reset.screenshot({ path: screenshotPath.replace(/\.png$/, '-reset.png') });
  const again = await reset.goto(resetLink);
  check(again.status() === 404 && (await reset.textContent('h1')) === 'This link is not valid', 'a used reset link was not refused');
  console.log('ok: the reset link set a new password once');
  await context.close();
} finally {
  await road.close();
}
