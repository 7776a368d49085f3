// End-to-end: layered stacks in headless Chromium. A later layer lies over the earlier ones and
// takes the click where they overlap: over a lower layer with a background and an overlay, and as
// a screen type of its own; a lower layer raised with zIndex lies over a later one.
// Usage: node layers.mjs <server executable> <screenshot.png>
// Exit code 77 (skipped) when Chromium or playwright-core is not installed (a failure under CI).
import fs from 'node:fs';
import path from 'node:path';
import { Road, check, watchProblems } from './road.mjs';

const [serverPath, screenshotPath] = process.argv.slice(2);
const road = await Road.open(serverPath);

try {
  const url = (await road.serverLine('URL ')).slice(4);
  const page = await road.newPage(await road.browser());
  page.setDefaultTimeout(60000);  // a loaded machine is slow, not wrong
  const problems = watchProblems(page);
  await page.goto(url);
  await page.locator('[data-ident="raised.upper"]').waitFor();

  // Clicks the middle of `under`'s box and expects `expected` to take it.
  const clickOver = async (under, expected) => {
    const box = await page.locator(`[data-ident="${under}"]`).boundingBox();
    check(box && box.width > 0 && box.height > 0, under + ' is not drawn');
    const tapped = road.serverLine('TAP ', 'the click over ' + under);
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    const line = await tapped;
    check(line === 'TAP ' + expected, 'the click over ' + under + ' reached ' + line.slice(4) + ', not ' + expected);
  };
  await clickOver('decorated.upper', 'decorated.upper');
  // Both layers share the stack's box: a screen type is not pushed beside or below its siblings.
  const lower = await page.locator('[data-ident="screen.lower"]').boundingBox();
  const upper = await page.locator('[data-ident="screen.upper"]').boundingBox();
  check(Math.abs(lower.y - upper.y) < 1 && Math.abs(lower.height - upper.height) < 1,
        'the screen layer is not over the lower one: ' + JSON.stringify({ lower, upper }));

  await clickOver('screen.lower', 'screen.upper');
  await clickOver('raised.upper', 'raised.lower');
  fs.mkdirSync(path.dirname(screenshotPath), { recursive: true });
  await page.screenshot({ path: screenshotPath });
  check(problems.length === 0, 'the page reported errors: ' + problems.join(' | '));
  console.log('ok: later layers take the clicks, zIndex raises a lower one; screenshot at ' + screenshotPath);
} finally {
  await road.close();
}
