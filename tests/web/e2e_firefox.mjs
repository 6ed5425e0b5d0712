// The page in a second browser engine: Debian's Firefox ESR, not headless but on the test's own
// Xvfb display (tests/with-xvfb), where it draws WebGL 2 with Mesa's llvmpipe, driven by
// puppeteer-core over WebDriver BiDi. The page loads without errors, the island draws, and
// "save gif" downloads the same bytes as the native program's `--island <code> --record`.
//
// Run: tests/with-xvfb node --test tests/web/e2e_firefox.mjs   (tests/web/run.sh does it)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { dataPictures, passes, servePage } from './page.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const NATIVE = process.env.VASTREY_NATIVE || join(ROOT, 'build', 'release', 'vastrey');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let server, browser, page, work, downloads;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'vastrey-firefox-'));
  downloads = join(work, 'downloads');
  execFileSync('mkdir', [downloads]);
  server = await servePage();
  browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
    headless: false, // on Xvfb: headless Firefox has no WebGL on this machine
    userDataDir: join(work, 'profile'),
    extraPrefsFirefox: {
      // Downloads go to the test's folder without asking.
      'browser.download.dir': downloads,
      'browser.download.folderList': 2,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.helperApps.neverAsk.saveToDisk': 'image/gif',
      'browser.download.panel.shown': true,
      'webgl.force-enabled': true,
    },
  });
  page = (await browser.pages())[0] || await browser.newPage();
  page.problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error') page.problems.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (e) => page.problems.push(`page error: ${e.message}`));
  // Scale 1: the page shows its own buttons beside the canvas.
  await page.setViewport({ width: 600, height: 500 });
  await page.goto(server.url, { waitUntil: 'load' });
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

test('Firefox draws the island from the data\'s own pixels and downloads the GIF the native program writes', async () => {
  // The program runs once its code follows the island in the page.
  await page.waitForFunction(() => window.Module && Module.vastreyCode, { timeout: 60000 });
  await passes(page, 10);
  // The canvas as the screen shows it (WebGL keeps no copy of a shown frame to read back).
  const box = await page.$eval('canvas', (c) => c.getBoundingClientRect().toJSON());
  const png = join(work, 'shown.png');
  await page.screenshot({ path: png, clip: { x: box.x, y: box.y, width: box.width, height: box.height } });
  const shown = Number(execFileSync('/usr/bin/python3', ['-c',
    'import sys; from PIL import Image; print(len(Image.open(sys.argv[1]).convert("RGB").getcolors(1 << 24)))',
    png]).toString());
  assert.ok(shown >= 4, `only ${shown} colours on the canvas`);
  for (const { name, got, want } of await dataPictures(page))
    assert.ok(got.equals(want), `${name}: the page has other pixels than the file`);

  const code = await page.evaluate(() => Module.vastreyCode);
  await page.click('#save');
  const file = join(downloads, 'island.gif');
  const deadline = Date.now() + 120000;
  // Firefox writes beside the name (island.gif.part) and renames when done.
  while (!readdirSync(downloads).includes('island.gif') || statSync(file).size === 0) {
    assert.ok(Date.now() < deadline, `no download, only ${readdirSync(downloads)}`);
    await sleep(200);
  }
  const native = join(work, 'native.gif');
  execFileSync(NATIVE, ['--island', code, '--record', native],
               { env: { ...process.env, VASTREY_DATA: join(ROOT, 'data') } });
  assert.ok(readFileSync(file).equals(readFileSync(native)),
            `the page's GIF differs from --island ${code} --record`);
  assert.deepEqual(page.problems, []);
});

test('Firefox: the editor changes the island, undo and redo work from it, and a WebP save is '
     + 'downloaded as a file', async () => {
  await page.waitForFunction(() => window.Module && Module.vastreyCode, { timeout: 60000 });
  // The notice of the GIF before waits for a press; the page's buttons are one.
  await page.click('#randomize');
  await page.waitForFunction(() => location.hash === '#' + Module.vastreyCode, { timeout: 30000 });
  const before = await page.evaluate(() => Module.vastreyCode);
  await page.click('#edit');
  await page.waitForSelector('#editor input', { visible: true });
  const range = await page.$('#editor details[open] input[type=range]');
  await range.focus();
  const old = await range.evaluate((e) => +e.value);
  // The program takes no edit while the island still blends in: a person who sees nothing
  // change presses on, and so does the test, until the island's code is another.
  const changed = () => page.evaluate((c) => Module.vastreyCode !== c, before);
  for (let i = 0; i < 5 || (i < 40 && !(await changed())); i++) {
    await page.keyboard.press(old > 0.5 ? 'ArrowLeft' : 'ArrowRight');
    await passes(page, 3);
  }
  await page.waitForFunction((c) => Module.vastreyCode !== c &&
                                    location.hash === '#' + Module.vastreyCode,
                             { timeout: 30000 }, before);
  assert.notEqual(await range.evaluate((e) => +e.value), old);
  // Ctrl+Z with focus still on the range takes the run of arrows back, as on the canvas.
  const edited = await page.evaluate(() => Module.vastreyCode);
  await page.keyboard.down('Control');
  await page.keyboard.down('z');
  await passes(page, 4);
  await page.keyboard.up('z');
  await page.keyboard.up('Control');
  await page.waitForFunction((c) => Module.vastreyCode === c, { timeout: 30000 }, before);
  assert.equal(await page.evaluate(() => document.activeElement.type), 'range');
  await page.keyboard.down('Control');
  await page.keyboard.down('y');
  await passes(page, 4);
  await page.keyboard.up('y');
  await page.keyboard.up('Control');
  await page.waitForFunction((c) => Module.vastreyCode === c, { timeout: 30000 }, edited);
  await page.select('#save-format', 'webp');
  // Brought into the column's sight first: the driver's own scroll puts it mid-screen, where
  // the column does not reach.
  const submit = await page.$('#save-form button[type=submit]');
  await submit.evaluate((b) => b.scrollIntoView({ block: 'nearest' }));
  const box = await submit.boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  const file = join(downloads, 'island.webp');
  const deadline = Date.now() + 120000;
  while (!readdirSync(downloads).includes('island.webp') || statSync(file).size === 0) {
    assert.ok(Date.now() < deadline, `no download, only ${readdirSync(downloads)}`);
    await sleep(200);
  }
  assert.equal(readFileSync(file).subarray(8, 12).toString(), 'WEBP');
  // Firefox then opens the saved file (file://) in a tab of its own: its default for WebP is
  // "Open in Firefox" (handlers.json, image/webp: action 3), whatever the blob's type or a
  // server's Content-Disposition says, which a page cannot change. The page's tab stays as it
  // was, and so does its loop.
  const pages = await browser.pages();
  assert.ok(pages.some((q) => q.url().startsWith(server.url)), 'the page is gone');
  await passes(page, 5);
  assert.deepEqual(page.problems, []);
});
