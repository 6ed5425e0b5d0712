// Island codes in the page: the address names the island it opens on ("#<code>", "#seed=N"),
// follows the island while it is edited without adding history entries, a bad code opens a
// random island with the reason under the canvas, and Ctrl+C / Ctrl+V go through the browser's
// clipboard.
//
// Run: node --test tests/web/e2e_code.mjs   (after scripts/web-build.sh and the native build)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { frames, launch, MENU, open, rowY, serve, textX } from './page.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const NATIVE = process.env.VASTREY_NATIVE || join(ROOT, 'build', 'release', 'vastrey');
const W = 440, H = 220, SCALE = 2;
const SCENE = [170, 0, 440, 220]; // right of the menu

let server, browser, work;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The native program on the same code: its code, and its GIF's colour table (the 16 palette
// entries), which holds every colour the island's scene can show.
function native(...args) {
  return execFileSync(NATIVE, args, { env: { ...process.env, VASTREY_DATA: join(ROOT, 'data') } })
    .toString().trim();
}
function paletteOf(code) {
  const file = join(work, 'x.gif');
  native('--island', code, '--record', file);
  const gif = readFileSync(file);
  const table = new Set();
  for (let i = 1; i < 16; i++) {
    const at = 13 + 3 * i;
    table.add((gif[at] << 16) | (gif[at + 1] << 8) | gif[at + 2]);
  }
  return table;
}

async function sceneColours(page) {
  const box = await (await page.$('canvas')).boundingBox();
  const png = await page.screenshot({
    clip: { x: box.x + SCENE[0] * SCALE, y: box.y, width: (SCENE[2] - SCENE[0]) * SCALE,
            height: H * SCALE }, encoding: 'base64' });
  return new Set(await page.evaluate(async (data) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const rgba = context.getImageData(0, 0, image.width, image.height).data;
    const seen = new Set();
    for (let i = 0; i < rgba.length; i += 4)
      if (rgba[i] !== 255 || rgba[i + 1] !== 255 || rgba[i + 2] !== 255)
        seen.add((rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]);
    return [...seen];
  }, png));
}

const hash = (page) => page.evaluate(() => decodeURIComponent(location.hash.slice(1)));

// A key held until the program has drawn two frames, then let go for two more: each press and
// release is seen by an update of its own however slowly a busy machine draws.
async function tap(page, key) {
  await page.keyboard.down(key);
  await frames(page, 2, 60000);
  await page.keyboard.up(key);
  await frames(page, 2, 60000);
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'vastrey-web-code-'));
  server = await serve();
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

test('#<code> opens on that island, and the address follows an edit', async () => {
  const code = native('--seed', '7', '--print-code');
  const other = native('--seed', '8', '--print-code');
  const page = await open(browser, `${server.url}#${code}`);
  await frames(page, 10);
  const shown = await sceneColours(page);
  const palette = paletteOf(code);
  const stray = [...shown].filter((c) => !palette.has(c));
  assert.ok(shown.size >= 4, `only ${shown.size} colours`);
  assert.deepEqual(stray.map((c) => c.toString(16)), [], 'colours not of the code\'s island');
  const foreign = [...shown].filter((c) => !paletteOf(other).has(c));
  assert.ok(foreign.length > 0, 'seed 8\'s palette would do as well: the check proves nothing');
  assert.equal(await hash(page), code, 'the untouched start island changed the address');

  // An edit: a click on the moon's size slider. The address changes, still one history entry.
  const entries = await page.evaluate(() => history.length);
  const box = await (await page.$('canvas')).boundingBox();
  const click = (x, y) => page.mouse.click(box.x + x * SCALE, box.y + y * SCALE);
  await page.mouse.move(box.x + 860, box.y + 420); // far from every menu row
  await tap(page, 'Escape');
  // The menu slides in over a number of updates, however slowly a busy machine draws them.
  await frames(page, 90, 60000);
  await click(textX(0) + 10, rowY(4) + 5); // "moon"
  await frames(page, 60, 60000);
  await click(textX(1) + MENU.CONTROL_X + 52, rowY(5) + 5); // its "size" track, near the right end
  // The pointer leaves at once, often before the program's next update: the click still acts
  // where it was made.
  await page.mouse.move(box.x + 860, box.y + 420);
  // The address is updated at most four times a second.
  await page.waitForFunction((start) => location.hash.slice(1) !== start, { timeout: 15000 },
                             code).catch(() => {});
  const edited = await hash(page);
  assert.match(edited, /^vy1i[-\w]+$/);
  assert.equal(await page.evaluate(() => history.length), entries, 'the edit added history');
  // The address is a code the program takes back, exactly.
  assert.equal(native('--island', edited, '--print-code'), edited);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('#seed=N opens on that seed\'s start island', async () => {
  const page = await open(browser, `${server.url}#seed=7`);
  const want = native('--seed', '7', '--print-code');
  // The address is the seed's until the program writes its code there.
  await page.waitForFunction((c) => location.hash.slice(1) === c, { timeout: 30000 }, want)
    .catch(() => {});
  assert.equal(await hash(page), want);
  await page.close();
});

test('a bad code opens a random island and says why under the canvas', async () => {
  const code = native('--seed', '7', '--print-code');
  const broken = code.slice(0, 6) + (code[6] === 'A' ? 'B' : 'A') + code.slice(7);
  const page = await open(browser, `${server.url}#${broken}`);
  await frames(page, 10);
  const note = await page.$eval('#note', (p) => p.textContent);
  assert.match(note, /bad check: mistyped or cut; showing a random island instead/);
  assert.match(await hash(page), /^vy1s[-\w]+$/); // the random island's own code
  assert.notEqual(await hash(page), code);
  assert.ok((await sceneColours(page)).size >= 4, 'no island drawn');
  await page.close();
});

test('Ctrl+V takes a code from the clipboard, Ctrl+C puts the island\'s code there', async () => {
  const code7 = native('--seed', '7', '--print-code');
  const code8 = native('--seed', '8', '--print-code');
  const context = await browser.createBrowserContext();
  // Chromium asks for the sanitized write for writeText.
  await context.overridePermissions(new URL(server.url).origin,
                                    ['clipboard-read', 'clipboard-sanitized-write']);
  const page = await open(context, `${server.url}#seed=7`);
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  await frames(page, 10);
  const write = (text) => page.evaluate((t) => navigator.clipboard.writeText(t), text);
  const read = () => page.evaluate(() => navigator.clipboard.readText());
  async function ctrl(key) {
    await page.keyboard.down('Control');
    await page.keyboard.down(key);
    await frames(page, 2, 60000);
    await page.keyboard.up(key);
    await page.keyboard.up('Control');
  }

  // Text that is no code: refused, the island and the address stay.
  await write('shopping: eggs, flour');
  await ctrl('v');
  const refusal = 'Pasted text: not an island code (it does not start with "vy1")';
  for (let i = 0; i < 100 && !log.some((l) => l.includes('Pasted text: ')); i++) await sleep(100);
  assert.ok(log.some((l) => l.endsWith(refusal)), log.join('\n'));
  await frames(page, 30);
  assert.equal(await hash(page), code7);

  // Another seed's code: the page blends to that island and the address follows.
  await write(code8);
  await ctrl('v');
  await page.waitForFunction((c) => location.hash.slice(1) === c, { timeout: 15000 }, code8);
  assert.ok(log.some((l) => l.endsWith('Island code ' + code8)), log.join('\n'));

  // Ctrl+C puts the island's code on the clipboard.
  await write('something else');
  await ctrl('c');
  let copied = '';
  for (let i = 0; i < 100 && copied !== code8; i++) {
    await sleep(100);
    copied = await read();
  }
  assert.equal(copied, code8);
  assert.deepEqual(page.problems, []);
  await context.close();
});

test('Back after "randomize" brings the island back, Forward the new one, a typed address its '
     + 'island, and Ctrl+Z / Ctrl+Shift+Z walk the same steps', async () => {
  const code7 = native('--seed', '7', '--print-code');
  const code8 = native('--seed', '8', '--print-code');
  const page = await open(browser, `${server.url}#${code7}`);
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  await frames(page, 10);
  const entries = await page.evaluate(() => history.length);
  // The code of every island shown is logged, the start island's first; waits for the n-th.
  const codes = () => log.map((l) => l.match(/Island code (vy1\S+)$/)).filter(Boolean)
    .map((m) => m[1]);
  const nth = async (n, what) => {
    for (let i = 0; i < 300 && codes().length < n; i++) await sleep(100);
    assert.ok(codes().length >= n, `no island code for ${what}:\n${log.join('\n')}`);
    const code = codes()[n - 1];
    await page.waitForFunction((c) => location.hash.slice(1) === c, { timeout: 15000 }, code)
      .catch(() => assert.fail(`the address is not ${code} after ${what}`));
    return code;
  };
  assert.equal(await nth(1, 'the start'), code7, 'the start');

  const box = await (await page.$('canvas')).boundingBox();
  await page.mouse.move(box.x + 860, box.y + 420); // far from every menu row
  await tap(page, 'Escape');
  await frames(page, 90, 60000);
  await tap(page, 'ArrowDown'); // "randomize"
  await tap(page, 'Enter');
  const randomized = await nth(2, 'randomize');
  assert.match(randomized, /^vy1i/);
  assert.equal(await page.evaluate(() => history.length), entries + 1, 'randomize made no entry');

  await page.goBack();
  assert.equal(await nth(3, 'Back'), code7, 'Back');
  await page.goForward();
  assert.equal(await nth(4, 'Forward'), randomized, 'Forward');

  // An address typed into the open tab: its island, in the entry the browser made for it.
  await page.evaluate((c) => { location.hash = c; }, code8);
  assert.equal(await nth(5, 'a typed address'), code8, 'a typed address');
  assert.equal(await page.evaluate(() => history.length), entries + 2);
  await page.goBack();
  assert.equal(await nth(6, 'Back from the typed address'), randomized, 'Back from the typed address');

  // Undo and redo from the keyboard, as the page's own buttons send them (each waits for the
  // blend before it to end, as "randomize" does).
  await frames(page, 60, 60000);
  await page.keyboard.down('Control');
  await tap(page, 'z');
  await page.keyboard.up('Control');
  assert.equal(await nth(7, 'Ctrl+Z'), code7, 'Ctrl+Z');
  await frames(page, 60, 60000);
  await page.keyboard.down('Control');
  await page.keyboard.down('Shift');
  await tap(page, 'Z');
  await page.keyboard.up('Shift');
  await page.keyboard.up('Control');
  assert.equal(await nth(8, 'Ctrl+Shift+Z'), randomized, 'Ctrl+Shift+Z');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('A new visit opens on its address, and Ctrl+Z walks back into the islands of the visit '
     + 'before, which the browser kept', async () => {
  const code7 = native('--seed', '7', '--print-code');
  const code8 = native('--seed', '8', '--print-code');
  const code9 = native('--seed', '9', '--print-code');
  const context = await browser.createBrowserContext(); // storage of its own
  const kept = (p) => p.evaluate(() => localStorage.getItem('vastrey-history') || '');
  const first = await open(context, `${server.url}#${code7}`);
  await frames(first, 10);
  await first.evaluate((c) => { location.hash = c; }, code8);
  for (let i = 0; i < 150 && !(await kept(first)).includes(' ' + code8 + '\n'); i++)
    await sleep(100);
  assert.match(await kept(first), new RegExp(`^vastrey history 1\n\\d+ ${code7}\n\\d+ ${code8}\n$`));
  await first.close();

  const second = await open(context, `${server.url}#${code9}`);
  await frames(second, 10);
  assert.equal(await second.evaluate(() => location.hash.slice(1)), code9, 'the address decides');
  for (const expected of [code8, code7]) {
    await frames(second, 40, 60000);
    await second.keyboard.down('Control');
    await tap(second, 'z');
    await second.keyboard.up('Control');
    await second.waitForFunction((c) => location.hash.slice(1) === c, { timeout: 15000 }, expected)
      .catch(() => assert.fail(`Ctrl+Z did not bring ${expected}`));
  }
  assert.deepEqual(second.problems, []);
  await context.close();
});
