// End-to-end: the onboarding's last steps in headless Chromium. A signed-in account without a
// profile picks "Health" and "Other" with a text of its own on the goal step, waits out the
// recommendation's three-second panel (its "Get started" cannot be reached before), asks for the
// referral code from the success screen, applies one with markup in it, and "Done" opens the
// signed-in app; the saved profile holds the three goals and the code exactly as typed.
// Usage: node onboarding-end.mjs <server executable> <screenshot folder>
// Exit code 77 (skipped) when Chromium or playwright-core is not installed (a failure under CI).
import fs from 'node:fs';
import path from 'node:path';
import { Road, check, watchProblems } from './road.mjs';

const [serverPath, screenshotDir] = process.argv.slice(2);
const road = await Road.open(serverPath);

const freeText = 'Sleep <b>better</b> \u05e9\u05dc\u05d5\u05dd \ud83d\ude0a';
const code = '<i>SPRING</i> 24';

try {
  const url = (await road.serverLine('URL ')).slice(4);
  fs.mkdirSync(screenshotDir, { recursive: true });
  const context = await road.browser();
  const page = await road.newPage(context);
  page.setDefaultTimeout(60000);
  const problems = watchProblems(page);
  await page.goto(url);

  // Goal: two chips and the free text; "Get started" waits for the text.
  const getStarted = page.locator('[data-ident="goal.getStarted"]');
  await page.locator('[data-ident="onboardingGoal"]').waitFor();
  await page.locator('[data-ident="goal.Health"]').click();
  await page.locator('[data-ident="goal.Other"]').click();
  const field = page.locator('[data-ident="goal.custom"] input');
  await field.waitFor();
  check(await getStarted.isDisabled(), '"Get started" waits for the free text');
  await field.fill(freeText);
  await page.waitForFunction(() => !document.querySelector('[data-ident="goal.getStarted"]')?.disabled);
  await page.screenshot({ path: path.join(screenshotDir, 'onboarding-goal.png') });
  await getStarted.click();

  // Recommendation: the panel covers everything for three seconds.
  const panel = page.locator('[data-ident="recommendation.waiting"]');
  await panel.waitFor();
  const shown = Date.now();
  await page.screenshot({ path: path.join(screenshotDir, 'onboarding-recommendation-waiting.png') });
  const cover = await panel.boundingBox();
  const viewport = page.viewportSize();
  check(cover && cover.y <= 1 && cover.y + cover.height >= viewport.height - 1 && cover.width >= viewport.width - 1,
        'the panel covers the whole screen: ' + JSON.stringify(cover));
  const proceed = page.locator('[data-ident="recommendation.getStarted"]');
  const early = await proceed.click({ timeout: 1000 }).then(() => true, () => false);
  check(!early, '"Get started" took a click under the panel');
  await panel.waitFor({ state: 'detached' });
  const waited = Date.now() - shown;
  check(waited >= 2500, 'the panel went after ' + waited + ' ms');
  await page.screenshot({ path: path.join(screenshotDir, 'onboarding-recommendation.png') });
  await proceed.click();

  // Success: the gradient title, then the referral branch.
  await page.locator('[data-ident="onboardingSuccess"]').waitFor();
  await page.locator('[data-ident="onboardingSuccess.title"]').waitFor();
  await page.screenshot({ path: path.join(screenshotDir, 'onboarding-success.png') });
  const titleLook = await page.locator('[data-ident="onboardingSuccess.title"]').evaluate(e => getComputedStyle(e).backgroundImage);
  check(titleLook.includes('linear-gradient'), 'the title is painted with a gradient: ' + titleLook);
  await page.locator('[data-ident="onboardingSuccess.referral"]').click();
  await page.locator('[data-ident="referralCode"]').waitFor();
  await page.locator('[data-ident="referral.code"] input').fill(code);
  await page.locator('[data-ident="referral.apply"]').click();
  await page.locator('[data-ident="referralCodeSuccess"]').waitFor();
  await page.screenshot({ path: path.join(screenshotDir, 'onboarding-referral-applied.png') });
  const signedIn = road.serverLine('SIGNED IN ');
  await page.locator('[data-ident="referralSuccess.done"]').click();
  await page.locator('[data-ident="signedIn"]').waitFor();
  const user = JSON.parse((await signedIn).slice('SIGNED IN '.length));
  check(JSON.stringify(user.CoreValues) === JSON.stringify(['Health', 'Other', freeText]), 'goals: ' + JSON.stringify(user.CoreValues));
  check(user.Referral === code, 'referral: ' + user.Referral);
  check(user.UserID && user.UserID.length > 0, 'the saved profile belongs to the account');
  check((await page.locator('[data-ident="signedIn.name"]').textContent()) === 'Robin', 'the signed-in app shows the profile');
  await page.screenshot({ path: path.join(screenshotDir, 'onboarding-signed-in.png') });
  check(problems.length === 0, 'the page reported errors: ' + problems.join(' | '));
  console.log('ok: goal, recommendation, success and referral into the signed-in app');
} catch (e) {
  console.error('FAIL:', e.message);
  process.exitCode = 1;
} finally {
  await road.close();
}
