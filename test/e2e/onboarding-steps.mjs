// End-to-end: the onboarding's first steps in headless Chromium. A person types a name with
// extra blanks, lets the browser share its location (Playwright's geolocation override) so the
// location step fills "Lyon, France" from the loopback geocoding service, picks a birthday in
// the bottom sheet and a gender, and reaches the goal step; after each step the kept profile
// ("LastSignUpUser") holds the answers.
// Usage: node onboarding-steps.mjs <server executable> <screenshot folder>
// Exit code 77 (skipped) when Chromium or playwright-core is not installed (a failure under CI).
import fs from 'node:fs';
import path from 'node:path';
import { Road, check, watchProblems } from './road.mjs';

const [serverPath, screenshotDir] = process.argv.slice(2);
const road = await Road.open(serverPath);

try {
  const url = (await road.serverLine('URL ')).slice(4);
  fs.mkdirSync(screenshotDir, { recursive: true });
  const context = await road.browser();
  await context.grantPermissions(['geolocation'], { origin: new URL(url).origin });
  await context.setGeolocation({ latitude: 45.764, longitude: 4.8357 });
  const page = await road.newPage(context);
  page.setDefaultTimeout(60000);
  const problems = watchProblems(page);
  const ident = name => page.locator('[data-ident="' + name + '"]');
  const profileAfter = async (step, act) => {
    const line = road.serverLine('STEP ' + step + ' ', step);
    await act();
    return JSON.parse((await line).slice(('STEP ' + step + ' ').length));
  };
  await page.goto(url);

  // Name: blanks around and between the words; the middle name is dropped.
  const name = ident('onboardingName.field').locator('input');
  await name.waitFor();
  check(await ident('onboardingName.continue').isDisabled(), '"Continue" waits for a name');
  await name.fill('  Mary   Ann  Smith ');
  await page.waitForFunction(() => !document.querySelector('[data-ident="onboardingName.continue"]')?.disabled);
  let profile = await profileAfter('location', () => ident('onboardingName.continue').click());
  check(profile.FirstName === 'Mary' && profile.LastName === 'Smith', 'the name split: ' + JSON.stringify(profile));

  // Location: the browser shares its position, the geocoding service names the place.
  const place = ident('onboardingLocation.field').locator('input');
  await page.waitForFunction(() => document.querySelector('[data-ident="onboardingLocation.field"] input')?.value === 'Lyon, France');
  await page.screenshot({ path: path.join(screenshotDir, 'onboarding-location.png') });
  profile = await profileAfter('birthDateAndAge', () => ident('onboardingLocation.continue').click());
  check(profile.Location === 'Lyon, France', 'the place: ' + JSON.stringify(profile));

  // Birthday: the field opens the sheet; the picked day shows in the field once "Done" closes it.
  await ident('onboardingBirthday.date').click();
  const sheet = page.locator('.layer.sheet');
  await sheet.locator('input[type="date"]').fill('1990-03-07');
  await page.screenshot({ path: path.join(screenshotDir, 'onboarding-birthday-sheet.png') });
  await sheet.getByText('Done', { exact: true }).click();
  await sheet.waitFor({ state: 'detached' });
  const shown = await ident('onboardingBirthday.date').locator('input').inputValue();
  check(/1990/.test(shown), 'the birthday field shows ' + JSON.stringify(shown));
  await ident('onboardingBirthday.gender.Male').click();
  await ident('onboardingBirthday.gender.Female').click();
  await page.screenshot({ path: path.join(screenshotDir, 'onboarding-birthday.png') });
  profile = await profileAfter('goal', () => ident('onboardingBirthday.continue').click());
  check(profile.Gender === 'Female', 'one gender: ' + JSON.stringify(profile));
  check(/^1990-03-0[67]T/.test(profile.BirthDate ?? ''), 'the birthday: ' + JSON.stringify(profile));
  check(profile.Location === 'Lyon, France' && profile.FirstName === 'Mary', 'earlier answers kept: ' + JSON.stringify(profile));

  check(problems.length === 0, 'the page reported problems: ' + problems.join('; '));
  console.log('PASS: name, location from the browser and the geocoder, birthday and gender');
} catch (e) {
  console.log('FAIL: ' + (e && e.stack || e));
  process.exitCode = 1;
} finally {
  await road.close();
}
