// End-to-end: the Entries header's month calendar in headless Chromium. The card rests where the
// header's measured heights put it; the toggle opens the calendar card; the month's days with
// entries are filled ("Purple2", white numbers), the weekdays and numbers in Graphik semibold
// 10 and 15 ("Beige2", the neighbouring months' days "Beige3"); a swipe over the grid, the
// previous and next controls (by mouse and by keyboard) turn the month and the sub title follows;
// a neighbouring month's day takes no click, a day of the month is selected.
// Usage: node calendar.mjs <server executable> <screenshot folder>
// Exit code 77 (skipped) when Chromium or playwright-core is not installed (a failure under CI).
import fs from 'node:fs';
import path from 'node:path';
import { Road, check, watchProblems } from './road.mjs';

const [serverPath, shotDir] = process.argv.slice(2);
const road = await Road.open(serverPath);

const purple2 = 'rgb(74, 63, 122)';
const beige2 = 'rgb(92, 84, 75)';
const beige3 = 'rgb(133, 124, 113)';
const white = 'rgb(255, 255, 255)';

try {
  const url = (await road.serverLine('URL ')).slice(4);
  const page = await road.newPage(await road.browser([], { width: 390, height: 844 }));
  page.setDefaultTimeout(60000);  // a loaded machine is slow, not wrong
  const problems = watchProblems(page);
  await page.goto(url);
  const subTitle = page.locator('[data-ident="headerSubTitle"]');
  await subTitle.waitFor();
  const expectSubTitle = async (text) => {
    await page.waitForFunction(t => document.querySelector('[data-ident="headerSubTitle"]')?.textContent.trim() === t, text);
  };
  await expectSubTitle('All entries');

  // The months in the device's zone (the server's: Santiago).
  const months = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  const now = new Date(new Date().toLocaleString('en-US', { timeZone: 'America/Santiago' }));
  const y = now.getFullYear(), m = now.getMonth();
  const title = (yy, mm) => { const d = new Date(yy, mm, 1); return months[d.getMonth()] + ' ' + d.getFullYear(); };
  const ident = (yy, mm, dd) => { const d = new Date(yy, mm, dd); return 'day-' + d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0'); };
  const day = (yy, mm, dd) => page.locator(`[data-ident="${ident(yy, mm, dd)}"]`);

  // The card rests 10 points below the title line: the header measured its heights in the page.
  const titleBox = await page.locator('[data-ident="headerTitleLine"]').boundingBox();
  await page.waitForFunction(bottom => {
    const card = document.querySelector('[data-ident="topCard"]');
    return card && Math.abs(card.getBoundingClientRect().top - (bottom + 10)) < 2;
  }, titleBox.y + titleBox.height);

  // The toggle opens the calendar card; the card moves below the calendar.
  await page.locator('[data-ident="calendarToggle"]').click();
  await expectSubTitle(title(y, m));
  const gridBox = await page.locator('[data-ident="monthCalendarGrid"]').boundingBox();
  await page.waitForFunction(bottom => {
    const card = document.querySelector('[data-ident="topCard"]');
    return card && card.getBoundingClientRect().top >= bottom - 2;
  }, gridBox.y + gridBox.height);

  // How a day is drawn: its fill (if any) and its number's colour, font and size.
  // Read in one go by its identifier: a new window may have replaced the element meanwhile.
  const look = async (yy, mm, dd) => page.evaluate(id => {
    const el = document.querySelector(`[data-ident="${id}"]`);
    // A circle is painted as a radial gradient of its fill.
    let fill = null;
    for (const e of el.querySelectorAll('.shape')) {
      const m = /rgba?\([^)]*\)/.exec(getComputedStyle(e).backgroundImage);
      if (m) fill = m[0];
    }
    const number = [...el.querySelectorAll('*')].find(e => e.children.length === 0 && /^\d+$/.test(e.textContent.trim()));
    const s = getComputedStyle(number);
    return { fill, color: s.color, size: s.fontSize, weight: s.fontWeight, family: s.fontFamily, tag: el.tagName };
  }, ident(yy, mm, dd));
  for (const dd of [5, 12]) {
    const l = await look(y, m, dd);
    check(l.fill === purple2 && l.color === white, 'the ' + dd + 'th is not filled: ' + JSON.stringify(l));
  }
  const plain = await look(y, m, 6);
  check(plain.fill === null && plain.color === beige2, 'the 6th is not plain: ' + JSON.stringify(plain));
  check(plain.size === '15px' && plain.weight === '600' && plain.family.includes('Graphik'),
        'day numbers are not Graphik semibold 15: ' + JSON.stringify(plain));
  const weekday = await page.evaluate(() => {
    const grid = document.querySelector('[data-ident="monthCalendarGrid"]');
    const e = [...grid.querySelectorAll('span')].find(x => x.textContent === 'Sun');
    const s = getComputedStyle(e);
    return { size: s.fontSize, weight: s.fontWeight, color: s.color };
  });
  check(weekday.size === '10px' && weekday.weight === '600' && weekday.color === beige2, 'weekday labels: ' + JSON.stringify(weekday));
  // The first row holds the last days of the month before, in Beige3, and they take no click.
  const firstOfMonth = new Date(y, m, 1);
  const lead = firstOfMonth.getDay();  // Sunday-first grid
  if (lead > 0) {
    const neighbour = await look(y, m, 0);
    check(neighbour.color === beige3 && neighbour.tag !== 'BUTTON', 'a neighbouring day: ' + JSON.stringify(neighbour));
    await day(y, m, 0).click();
    check((await look(y, m, 0)).fill === null, 'a neighbouring day was selected');
  }
  fs.mkdirSync(shotDir, { recursive: true });
  await page.screenshot({ path: path.join(shotDir, 'calendar-open.png') });

  // A swipe from left to right over the grid turns back a month: last month's 20th is filled.
  const swipe = async (dx) => {
    const box = await page.locator('[data-ident="monthCalendarGrid"]').boundingBox();
    const sx = box.x + box.width / 2 - dx / 2, sy = box.y + box.height / 2;
    await page.mouse.move(sx, sy);
    await page.mouse.down();
    for (let i = 1; i <= 6; ++i) await page.mouse.move(sx + dx * i / 6, sy + 2);
    await page.mouse.up();
  };
  await swipe(160);
  await expectSubTitle(title(y, m - 1));
  check((await look(y, m - 1, 20)).fill === purple2, 'last month\'s 20th is not filled');
  // The next control twice: this month, then one without entries.
  await page.locator('[data-ident="monthCalendarNext"]').click();
  await expectSubTitle(title(y, m));
  await page.locator('[data-ident="monthCalendarNext"]').click();
  await expectSubTitle(title(y, m + 1));
  for (let dd = 1; dd <= 28; ++dd) check((await look(y, m + 1, dd)).fill === null, 'an empty month shows a filled day ' + dd);
  // By keyboard: the previous control, focused, takes Enter.
  await page.locator('[data-ident="monthCalendarPrevious"]').focus();
  await page.keyboard.press('Enter');
  await expectSubTitle(title(y, m));
  // A swipe leftwards turns on, and one back returns.
  await swipe(-160);
  await expectSubTitle(title(y, m + 1));
  await swipe(160);
  await expectSubTitle(title(y, m));

  // A day of the month is selected: it fills with Purple2.
  await day(y, m, 8).click();
  await page.waitForFunction(id => {
    const el = document.querySelector(`[data-ident="${id}"]`);
    return el && [...el.querySelectorAll('.shape')].some(e => getComputedStyle(e).backgroundImage.includes('rgb(74, 63, 122)'));
  }, ident(y, m, 8));
  await page.screenshot({ path: path.join(shotDir, 'calendar-selected.png') });
  check(problems.length === 0, 'the page reported errors: ' + problems.join(' | '));
  console.log('ok: the calendar turns by swipe and by its controls, fills the days with entries and selects a day; screenshots in ' + shotDir);
} finally {
  await road.close();
}
