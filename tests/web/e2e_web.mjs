// The WebAssembly build in Debian's headless Chromium, driven like a person would: the island
// draws in large pixels and moves, Esc opens the menu, "randomize" brings a new island and
// "save gif" downloads a looping 128-frame GIF. No console errors along the way. The page fits
// phones and desktops at whole scales (a window too small for scale 1 smaller), gives a phone
// thumb-sized buttons, explains a browser without WebGL 2, opens offline after a first visit,
// and its server sends compressed copies and shows nothing of the build but the page.
//
// Run: node --test tests/web/e2e_web.mjs   (after scripts/web-build.sh; tests/web/run.sh does both)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, symlinkSync, unlinkSync }
  from 'node:fs';
import { request } from 'node:http';
import { createConnection } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { dataPictures, frames, launch, MENU, open, PAGE_DIR, rowY, servePage, textX }
  from './page.mjs';

const W = 440, H = 220, SCALE = 2;
const WHITE = 0xffffff;
// Framebuffer boxes [x0, y0, x1, y1): the menu's "VASTREY" header, its rows (the menu draws
// only in pure white, which the scene cannot produce) and the scene right of the menu.
const HEADER = [24, 8, 66, 20];
const ROWS = [textX(0) - 12, rowY(0) - 1, 170, rowY(7)];
const SCENE = [170, 0, 440, 220];
// The closed menu's tab stays at the top left, in white and black.
const TAB = [0, 0, 40, 30];
const row_y = rowY;
// What "save gif" writes.
const GIF = { format: 'GIF', frames: 128, size: [W, H], loop: 0, delays: [40] };
// The line above the progress bar that says how a recording ended ("gif saved", "gif failed").
const NOTICE = [180, 150, 260, 166];

let server, browser, page, downloads;
let savedNotice; // the notice's white pixels after a GIF was saved

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A key held over a few frames, as a hand would, then let go for as many: the press and the
// release each reach an update of their own however slowly a busy machine draws.
async function tap(key) {
  await page.keyboard.down(key);
  await frames(page, 2);
  await page.keyboard.up(key);
  await frames(page, 2);
}

// The canvas as a page shows it at a device scale of 1, each framebuffer pixel scale x scale
// screen pixels (or at its own device scale, scale then being in device pixels): rgb(x, y) in
// framebuffer pixels, plus the raw picture.
async function picture(p = page, scale = SCALE) {
  // The whole viewport, in device pixels, cut where the canvas lies: a clip of the screenshot
  // would be rounded to whole CSS pixels.
  const png = await p.screenshot({ encoding: 'base64' });
  // The browser decodes its own screenshot.
  const raw = await p.evaluate(async (data, w, h) => {
    const box = document.querySelector('canvas').getBoundingClientRect();
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const canvas = new OffscreenCanvas(w, h);
    const context = canvas.getContext('2d');
    const x = Math.round(box.left * devicePixelRatio), y = Math.round(box.top * devicePixelRatio);
    context.drawImage(image, x, y, w, h, 0, 0, w, h);
    const rgba = context.getImageData(0, 0, w, h).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 8192)
      text += String.fromCharCode.apply(null, rgba.subarray(i, i + 8192));
    return btoa(text);
  }, png, W * scale, H * scale);
  const px = Buffer.from(raw, 'base64');
  const at = (x, y) => {
    const i = (y * W * scale + x) * 4;
    return (px[i] << 16) | (px[i + 1] << 8) | px[i + 2];
  };
  return {
    at,
    rgb: (x, y) => at(x * scale, y * scale),
    // Colours and their counts over a framebuffer box.
    colours([x0, y0, x1, y1] = [0, 0, W, H]) {
      const seen = new Map();
      for (let y = y0 * scale; y < y1 * scale; y++)
        for (let x = x0 * scale; x < x1 * scale; x++) {
          const c = at(x, y);
          seen.set(c, (seen.get(c) || 0) + 1);
        }
      return seen;
    },
    differs(other) {
      let n = 0;
      for (let y = 0; y < H; y++)
        for (let x = 0; x < W; x++) n += this.rgb(x, y) !== other.rgb(x, y);
      return n / (W * H);
    },
    // The first framebuffer pixel whose scale x scale block is not of one colour, or null.
    brokenBlock() {
      for (let y = 0; y < H * scale; y++)
        for (let x = 0; x < W * scale; x++)
          if (at(x, y) !== at(x - (x % scale), y - (y % scale)))
            return [Math.floor(x / scale), Math.floor(y / scale)];
      return null;
    },
  };
}

const whites = (pic, box) => pic.colours(box).get(WHITE) || 0;
// Where a box is white, as a string of 0s and 1s: the menu and the notices draw only in white.
function whiteMask(pic, [x0, y0, x1, y1]) {
  let mask = '';
  for (let y = y0; y < y1; y++)
    for (let x = x0; x < x1; x++) mask += pic.rgb(x, y) === WHITE ? '1' : '0';
  return mask;
}
const sceneColours = (pic) => new Set([...pic.colours(SCENE).keys()].filter((c) => c !== WHITE));

// The sea's colour: the one filling most of the bottom rows of the pictures, which are taken with
// the camera level (tilted down, the island may fill most of the bottom row, as it may fill most
// of the scene right of the menu).
function seaOf(...pics) {
  const counts = new Map();
  for (const pic of pics)
    for (const [c, n] of pic.colours([0, H - 1, W, H])) counts.set(c, (counts.get(c) || 0) + n);
  return [...counts.keys()].reduce((a, b) => (counts.get(a) >= counts.get(b) ? a : b));
}
// The horizon: the first row that is a fifth or more sea across the whole picture (with the menu
// closed). It is level, so the camera's turning leaves it where it is; the island and the moon
// cover at most part of it.
function horizon(pic, sea) {
  for (let y = 0; y < H; y++)
    if ((pic.colours([0, y, W, y + 1]).get(sea) || 0) >= W / 5) return y;
  return H;
}

// Takes pictures a few frames apart until check(picture) holds and returns that picture: the
// program's own pace decides how long a change takes, not the clock (a busy machine draws
// few frames a second).
async function until(check, what, p = page, scale = SCALE) {
  const deadline = Date.now() + 60000;
  for (;;) {
    const pic = await picture(p, scale);
    if (check(pic)) return pic;
    assert.ok(Date.now() < deadline, `timed out waiting for ${what}`);
    await frames(p, 2);
  }
}

// As until, and the white pixels of box are the same in three pictures in a row: whatever
// slides there (the menu, a notice) has come to rest.
async function untilAtRest(box, check, what, p = page, scale = SCALE) {
  const masks = [];
  return until((pic) => {
    masks.push(whiteMask(pic, box));
    const n = masks.length;
    return check(pic) && n >= 3 && masks[n - 1] === masks[n - 2] && masks[n - 2] === masks[n - 3];
  }, what, p, scale);
}

const menuShown = (pic) => whites(pic, HEADER) > 40;

// The scene shows a new island: none of the colours before. Then the rest of the blend (25
// updates) goes by.
async function newIsland(before, what) {
  await until((pic) => ![...sceneColours(pic)].some((c) => before.has(c)), what);
  await frames(page, 40);
  return picture();
}

// Waits for island.gif in dir: Chromium writes to a temporary name and renames when the
// download is complete.
async function downloaded(dir) {
  const file = join(dir, 'island.gif');
  const deadline = Date.now() + 60000;
  while (!readdirSync(dir).includes('island.gif') || statSync(file).size === 0) {
    assert.ok(Date.now() < deadline, `no download, only ${readdirSync(dir)}`);
    await sleep(200);
  }
  return file;
}

// What a GIF file holds: format, frame count, size, loop count and frame delays.
function gifInfo(file) {
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', `
import json, sys
from PIL import Image
with Image.open(sys.argv[1]) as gif:
    delays = set()
    for i in range(gif.n_frames):
        gif.seek(i)
        delays.add(gif.info.get("duration"))
    print(json.dumps({"format": gif.format, "frames": gif.n_frames, "size": gif.size,
                      "loop": gif.info.get("loop"), "delays": sorted(delays)}))
`, file]).toString());
}

before(async () => {
  server = await servePage();
  browser = await launch();
  page = await open(browser, server.url);
  downloads = mkdtempSync(join(tmpdir(), 'vastrey-web-'));
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await frames(page, 10);
  const box = await (await page.$('canvas')).boundingBox();
  await page.mouse.move(box.x + 860, box.y + 420); // far from every menu row
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (downloads) rmSync(downloads, { recursive: true, force: true });
});

test('the island draws in 2 x 2 blocks of at most 16 colours, and it moves', async () => {
  const first = await picture();
  assert.equal(first.brokenBlock(), null, 'a block is not one colour');
  const colours = first.colours([TAB[2], 0, W, H]);
  for (const [c, n] of first.colours([0, TAB[3], TAB[2], H])) colours.set(c, n);
  assert.ok(colours.size >= 4 && colours.size <= 16, `${colours.size} colours`);
  assert.equal(whites(first, ROWS), 0, 'menu rows show before the menu was opened');
  await frames(page, 20);
  const later = await picture();
  assert.ok(first.differs(later) > 0.001, 'the picture stands still');
});

// The page reads its pictures through the browser's decoder, which works in premultiplied alpha
// unless told otherwise: each pixel must still come out as the file has it.
test('the browser decodes the data\'s pictures to the files\' own pixels', async () => {
  for (const { name, got, want } of await dataPictures(page))
    assert.ok(got.equals(want), `${name}: the page has other pixels than the file`);
  // A browser without ImageBitmap decodes them through a picture element.
  const context = await browser.createBrowserContext();
  try {
    const p = await open(context, server.url, undefined, (q) =>
      q.evaluateOnNewDocument(() => { delete window.createImageBitmap; }));
    await frames(p, 5);
    for (const { name, got, want } of await dataPictures(p))
      assert.ok(got.equals(want), `${name}: other pixels through a picture element`);
    assert.deepEqual(p.problems, []);
  } finally {
    await context.close();
  }
});

test('Esc opens the menu, and "randomize" by key and by click blends to a new island',
     async () => {
  const closed = await picture();
  assert.equal(whites(closed, HEADER), 0, 'the header shows while the menu is closed');
  await tap('Escape');
  const opened = await untilAtRest(ROWS, menuShown, 'the menu to slide in');
  assert.ok(whites(opened, HEADER) > 40, 'no "VASTREY" header after Esc');
  // Five rows, "randomize" first; a page has no window to close, so no "quit" row.
  for (let row = 0; row < 5; row++)
    assert.ok(whites(opened, [textX(0), row_y(row), 90, row_y(row) + 12]) > 0,
              `row ${row} is empty`);
  assert.equal(whites(opened, [textX(0), row_y(5), 170, row_y(8)]), 0, 'a sixth root row');

  const before = sceneColours(opened);
  await tap('ArrowDown'); // "randomize"
  await tap('Enter');
  const after = sceneColours(await newIsland(before, 'the blend to a new island'));
  assert.ok(after.size >= 4, `too few colours after randomize: ${after.size}`);
  const kept = [...after].filter((c) => before.has(c));
  assert.equal(kept.length, 0, `colours kept: ${kept.map((c) => c.toString(16))}`);

  // A click, pressed and released within one frame: the button's press must not be lost.
  const box = await (await page.$('canvas')).boundingBox();
  await page.mouse.click(box.x + (textX(0) + 10) * SCALE, box.y + (row_y(0) + 5) * SCALE);
  const clicked = sceneColours(await newIsland(after, 'the blend after the click'));
  const again = [...clicked].filter((c) => after.has(c));
  assert.ok(clicked.size >= 4, `too few colours after the click: ${clicked.size}`);
  assert.equal(again.length, 0, `colours kept after the click: ${again.map((c) => c.toString(16))}`);
});

test('"save gif" downloads island.gif: 128 looping frames of 440 x 220, 4 hundredths each',
     async () => {
  const box = await (await page.$('canvas')).boundingBox();
  await page.mouse.click(box.x + (textX(0) + 10) * SCALE, box.y + (row_y(1) + 5) * SCALE);
  const file = await downloaded(downloads);
  assert.deepEqual(gifInfo(file), GIF);
  // The notice comes up once the file is done; any key brings the menu back.
  savedNotice = whiteMask(await untilAtRest(NOTICE, (pic) => whites(pic, NOTICE) > 0,
                                            'the notice after the download'), NOTICE);
  await tap('Enter');
  await until(menuShown, 'the menu to come back');
});

test('a GIF that cannot be written shows "gif failed" and downloads nothing', async () => {
  const lines = [];
  const listen = (m) => lines.push(m.text());
  page.on('console', listen);
  // A folder where the file would go: the encoder cannot open it.
  await page.evaluate(() => FS.mkdir('/tmp/island.gif'));
  const before = readdirSync(downloads).sort();
  const box = await (await page.$('canvas')).boundingBox();
  await page.mouse.click(box.x + (textX(0) + 10) * SCALE, box.y + (row_y(1) + 5) * SCALE);
  const notice = whiteMask(await untilAtRest(NOTICE, (pic) => whites(pic, NOTICE) > 0,
                                             'the notice after the failed save'), NOTICE);
  assert.notEqual(notice, savedNotice, 'the notice says the GIF was saved');
  await until(() => lines.some((l) => l.includes('Failed to open given file')),
              'the failure in the log').catch(() => {});
  page.off('console', listen);
  assert.ok(lines.some((l) => l.includes('Failed to open given file')),
            `no failure in the log:\n${lines.join('\n')}`);
  // The recording is over (its notice shows): a download, had one started, would be there.
  await frames(page, 30);
  assert.deepEqual(readdirSync(downloads).sort(), before, 'a download started');
  await page.evaluate(() => FS.rmdir('/tmp/island.gif'));
  await tap('Enter');
  await until(menuShown, 'the menu to come back');
});

// A phone held upright, driven by touch alone (CDP's touch events, as a touch screen sends).
test('on a phone every control works by touch, and a GIF can be saved', async () => {
  const context = await browser.createBrowserContext();
  const dir = mkdtempSync(join(tmpdir(), 'vastrey-web-touch-'));
  try {
    const p = await open(context, server.url,
                         { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    const cdp = await p.createCDPSession();
    await (await browser.target().createCDPSession()).send('Browser.setDownloadBehavior',
      { behavior: 'allow', downloadPath: dir, browserContextId: context.id });
    await frames(p, 10);
    assert.match(await p.$eval('#status', (e) => e.textContent), /^Tap /);
    const box = await p.$eval('canvas', (c) => c.getBoundingClientRect().toJSON());
    // Framebuffer pixel (x, y) to the page's CSS pixels, at its middle.
    const css = ([x, y]) => ({ x: box.left + (x + 0.5) * box.width / W,
                              y: box.top + (y + 0.5) * box.height / H });
    const touch = (type, points) =>
      cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(css) });
    const tapAt = async (point) => {
      await touch('touchStart', [point]);
      await frames(p, 2);
      await touch('touchEnd', []);
      await frames(p, 75); // the menu's slide, a blend: about as long as a look at the screen
    };
    // Each step of a drag reaches the program in a frame of its own, as a finger's does: on a
    // busy machine a whole drag sent between two frames would be seen as a tap. The finger
    // lifts right after its last step, as in a flick (a finger held still brakes the camera).
    const drag = async (from, to, steps = 12) => {
      await touch('touchStart', [from]);
      for (let i = 1; i <= steps; i++) {
        await frames(p, 1);
        await touch('touchMove', [[from[0] + (to[0] - from[0]) * i / steps,
                                   from[1] + (to[1] - from[1]) * i / steps]]);
      }
      await touch('touchEnd', []);
    };
    const pic = () => picture(p, 2);
    const row = (r, x = textX(0) + 10) => [x, row_y(r) + 5];

    await tapAt([16, 14]);
    assert.ok(whites(await pic(), HEADER) > 40, 'the tab did not open the menu');
    const before = sceneColours(await pic());
    await tapAt(row(0)); // "randomize"
    const after = sceneColours(await pic());
    assert.deepEqual([...after].filter((c) => before.has(c)), [], 'randomize kept the island');

    // "moon" opens its sliders; dragging "size" along its track moves it.
    await tapAt(row(4));
    const track = (x) => [textX(1) + MENU.CONTROL_X + x, row_y(5) + 5];
    const slider = [textX(1), row_y(5), textX(1) + MENU.ROW_END, row_y(5) + 11];
    const was = whiteMask(await pic(), slider);
    await drag(track(5), track(50));
    await frames(p, 30);
    assert.notEqual(whiteMask(await pic(), slider), was, 'the slider did not move');
    assert.ok(whites(await pic(), HEADER) > 40, 'the slider drag closed the menu');

    // A tap beside the menu closes it, as Esc does.
    await tapAt([380, 150]);
    assert.equal(whites(await pic(), HEADER), 0, 'a tap on the scene left the menu open');

    // An upward drag on the scene tilts the camera, which stays tilted: the horizon rises. It
    // is taken as the median of five pictures, so that one picture with something passing does
    // not count; the sea's colour is the level camera's.
    const levels = [];
    for (let i = 0; i < 5; i++) {
      if (i) await frames(p, 9);
      levels.push(await pic());
    }
    const sea = seaOf(...levels);
    const median = (rows) => rows.sort((a, b) => a - b)[2];
    const rowBefore = median(levels.map((l) => horizon(l, sea)));
    const horizonNow = async () => {
      const rows = [];
      for (let i = 0; i < 5; i++) {
        if (i) await frames(p, 9);
        rows.push(horizon(await pic(), sea));
      }
      return median(rows);
    };
    // How far one flick tilts depends on how the updates fall between its steps: a person who
    // sees too little tilt flicks again, and so does the test (at most four times), once the
    // camera has coasted to a stop (its tilting slows to a twentieth in 60 updates).
    const level = levels[0];
    let rowAfter = rowBefore;
    for (let flicks = 0; flicks < 4 && rowBefore - rowAfter < 12; flicks++) {
      await drag([300, 200], [300, 20]);
      await frames(p, 60);
      rowAfter = await horizonNow();
    }
    assert.ok(rowBefore - rowAfter >= 12,
              `the drag did not tilt the camera: the horizon at row ${rowAfter}, ${rowBefore} before`);
    await frames(p, 60);
    const rowLater = await horizonNow();
    assert.ok(rowBefore - rowLater >= 12,
              `the camera did not stay tilted: the horizon back at row ${rowLater}, ${rowBefore} before`);
    const tilted = await pic();
    const now = sceneColours(tilted);
    assert.ok([...now].filter((c) => sceneColours(level).has(c)).length >= now.size / 2,
              'the drag changed the island');

    await tapAt([16, 14]);
    await tapAt(row(1)); // "save gif"
    assert.deepEqual(gifInfo(await downloaded(dir)), GIF);
    assert.deepEqual(p.problems, []);
  } finally {
    await context.close();
    rmSync(dir, { recursive: true, force: true });
  }
});

// The finger's travel while the menu is shown is the menu's: the tap beside the menu that
// closes it (the finger lands far from where it last was) does not tilt the camera.
test('a tap beside the open menu leaves the view as it was before the menu', async () => {
  const context = await browser.createBrowserContext();
  try {
    const p = await open(context, server.url,
                         { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    const cdp = await p.createCDPSession();
    await frames(p, 10);
    const box = await p.$eval('canvas', (c) => c.getBoundingClientRect().toJSON());
    const css = ([x, y]) => ({ x: box.left + (x + 0.5) * box.width / W,
                              y: box.top + (y + 0.5) * box.height / H });
    const tapAt = async (point) => {
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [css(point)] });
      await frames(p, 2);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    };
    // The row where the sea begins, once three pictures in a row agree (the camera glides
    // back from the menu's side view).
    const sea = seaOf(await picture(p, 2));
    const settledHorizon = async () => {
      const rows = [];
      while (rows.length < 3 || rows.at(-1) !== rows.at(-2) || rows.at(-2) !== rows.at(-3)) {
        assert.ok(rows.length < 100, `the horizon never settled: ${rows}`);
        await frames(p, 9);
        rows.push(horizon(await picture(p, 2), sea));
      }
      return rows.at(-1);
    };
    const before = await settledHorizon();
    await tapAt([16, 14]); // the tab
    await until(menuShown, 'the tab to open the menu', p, 2);
    await frames(p, 30, 60000);
    await tapAt([400, 200]); // beside the menu, far from the tab
    await until((pic) => whites(pic, HEADER) === 0, 'the tap beside the menu to close it', p, 2);
    const after = await settledHorizon();
    // The sea's edge is the low-poly sky sphere's: it moves by a pixel as the camera turns. The
    // finger's travel read as a drag tilts it by dozens of rows.
    assert.ok(Math.abs(after - before) <= 1,
              `the tap beside the menu moved the horizon from row ${before} to ${after}`);
    assert.deepEqual(p.problems, []);
  } finally {
    await context.close();
  }
});

// [width, height, device scale]: a phone upright and on its side, a small and a large desktop,
// and a screen at 125 %.
// [width, height, device scale, the picture's scale]: the largest whole one, except sideways on
// a phone, where the form and the hint take a column beside the picture (a scale less).
const VIEWPORTS = [[390, 844, 3, 2], [844, 390, 3, 4], [800, 500, 1, 1], [1920, 1080, 1, 4],
                   [1280, 800, 1.25, 3]];

test('the canvas fits each viewport at the largest whole scale, the menu tab on screen',
     async () => {
  const context = await browser.createBrowserContext();
  const p = await open(context, server.url);
  await frames(p, 5);
  for (const [width, height, dpr, k] of VIEWPORTS) {
    const at = `${width} x ${height} at ${dpr}`;
    await p.setViewport({ width, height, deviceScaleFactor: dpr });
    await frames(p, 5);
    const r = await p.$eval('canvas', (c) => c.getBoundingClientRect().toJSON());
    assert.ok(r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height,
              `${at}: the canvas at ${JSON.stringify(r)} leaves the viewport`);
    // The layout keeps sizes in fractions of a CSS pixel; the screen has whole device pixels.
    assert.deepEqual([r.width * dpr, r.height * dpr].map(Math.round), [W * k, H * k],
                     `${at}: not ${W * k} x ${H * k} device pixels`);
    const pic = await picture(p, k);
    assert.equal(pic.brokenBlock(), null, `${at}: a pixel is not ${k} x ${k} of one colour`);
    assert.ok(whites(pic, TAB) > 0, `${at}: no menu tab`);
  }
  // Too narrow for scale 1: the whole picture, smaller, centred.
  await p.setViewport({ width: 320, height: 480, deviceScaleFactor: 1 });
  await frames(p, 5);
  const r = await p.$eval('canvas', (c) => c.getBoundingClientRect().toJSON());
  assert.ok(r.left >= 0 && r.top >= 0 && r.right <= 320 && r.bottom <= 480,
            `320 x 480: the canvas at ${JSON.stringify(r)} leaves the viewport`);
  assert.ok(Math.abs(r.width - 320) < 1 && Math.abs(r.height / r.width - H / W) < 0.01,
            `320 x 480: the canvas is ${r.width} x ${r.height}, not the whole width`);
  // Up from the middle just as far as keeps the form in sight above the buttons.
  assert.ok(r.top + r.bottom <= 480 - 60 + 2, '320 x 480: under the middle');
  const form = await p.$eval('#save-form', (f) => f.getBoundingClientRect().toJSON());
  assert.ok(form.top >= r.bottom && form.bottom <= 480 - 60 && form.height > 0,
            `320 x 480: the form at ${JSON.stringify(form)}`);
  assert.deepEqual(p.problems, []);
  await context.close();
});

test('without WebGL 2 the page says so in place of the canvas, and starts nothing',
     async () => {
  const context = await browser.createBrowserContext();
  const p = await context.newPage();
  await p.evaluateOnNewDocument(() => {
    const get = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
      return type === 'webgl2' ? null : get.call(this, type, ...rest);
    };
  });
  const requests = [], errors = [];
  p.on('request', (r) => requests.push(new URL(r.url()).pathname));
  p.on('pageerror', (e) => errors.push(e.message));
  await p.goto(server.url, { waitUntil: 'load' });
  await p.waitForFunction(() => [...document.querySelectorAll('p')].some(
    (e) => e.offsetHeight > 0 && e.textContent.includes('WebGL 2')), { timeout: 30000 })
    .catch(() => {}); // the checks below say what shows instead
  const shown = await p.evaluate(() => ({
    canvas: document.querySelector('canvas') !== null,
    text: [...document.querySelectorAll('p')].filter((e) => e.offsetHeight > 0)
      .map((e) => e.textContent.replace(/\s+/g, ' ')),
  }));
  assert.equal(shown.canvas, false);
  assert.equal(shown.text.length, 1, shown.text.join(' | '));
  assert.match(shown.text[0], /^This page needs WebGL 2/);
  // The head's preloads of the program's files are asked for before the page can know; nothing
  // else is (the WebAssembly is inside the page), and the program never starts.
  assert.deepEqual(requests.filter((r) => r.startsWith('/vastrey') && r !== '/vastrey.html').sort(),
                   ['/vastrey.data', '/vastrey.js']);
  assert.equal(await p.evaluate(() => typeof window.Module), 'undefined');
  // The WebAssembly's parts in the page are dropped without a word.
  assert.equal(await p.evaluate(() => document.querySelectorAll('.wasm-part').length), 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the server answers with the page and its own files only', async () => {
  const status = async (path) => (await fetch(server.root + path)).status;
  for (const path of ['CMakeCache.txt', 'compile_commands.json', 'build.ninja', 'libtarngl.a',
                      'page/vastrey.html', 'icon/'])
    assert.equal(await status(path), 404, path);
  const html = await (await fetch(server.root)).text();
  // The icons, the manifest and the preloads of the program's two files beside the page.
  const links = [...html.matchAll(/<link [^>]*href="([^"]+)"/g)].map((m) => m[1]);
  assert.equal(links.length, 6, links.join(' '));
  for (const path of [...links, 'vastrey.js', 'vastrey.wasm', 'vastrey.data', 'sw.js'])
    assert.equal(await status(path), 200, path);
  // "Add to home screen" takes the icons the manifest names, at the sizes it claims.
  const manifest = await (await fetch(server.root + 'manifest.webmanifest')).json();
  assert.equal(manifest.display, 'fullscreen');
  assert.ok(manifest.icons.some((i) => i.sizes === '512x512'), 'no 512 x 512 icon');
  for (const icon of manifest.icons) {
    const png = Buffer.from(await (await fetch(server.root + icon.src)).arrayBuffer());
    assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, icon.sizes, icon.src);
  }
});

// A request of the raw path, as sent (node's fetch would mend it), on a connection of its own:
// the status line's code, or 'none' when the server closed without an answer.
function rawStatus(root, path) {
  const { hostname, port } = new URL(root);
  return new Promise((resolve, reject) => {
    const socket = createConnection({ host: hostname, port }, () => {
      socket.end(`GET ${path} HTTP/1.1\r\nHost: ${hostname}\r\nConnection: close\r\n\r\n`);
    });
    let text = '';
    socket.on('data', (b) => { text += b.toString('latin1'); });
    socket.on('end', () => resolve(text.match(/^HTTP\/1\.\d (\d{3})/)?.[1] ?? 'none'));
    socket.on('error', reject);
  });
}

test('the server answers odd paths, serves 200 clients at once and names no version', async () => {
  // [path, status]: what cannot be a name is 400, a name no file has 404; never no answer.
  const long = 'a'.repeat(5000);
  for (const [path, want] of [
    ['/vastrey.js%00.png', '400'], ['/%00', '400'], ['/vastrey.js\x00', '400'],
    ['/%ff%fe.js', '400'], ['/%zz.js', '404'], ['/%', '404'], [`/${long}.js`, '404'],
    [`/${'x/'.repeat(600)}a.png`, '404'], ['/../../etc/passwd', '404'], ['/vastrey.js?%00', '200'],
    ['/vastrey.js', '200'],
  ])
    assert.equal(await rawStatus(server.root, path), want, path.slice(0, 40));
  const answer = await get(server.root + 'vastrey.js');
  assert.equal(answer.headers.server, 'web-serve');
  // Two hundred at once, each whole, on loopback.
  const sizes = await Promise.all(Array.from({ length: 200 }, () =>
    get(server.root + 'vastrey.js').then((r) => [r.status, r.body.length])));
  assert.deepEqual(new Set(sizes.map(([s, n]) => `${s} ${n}`)), new Set([`200 ${answer.body.length}`]));
});

// One raw answer (node's fetch would undo the compression): status, headers and body bytes.
function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    request(url, { headers }, (res) => {
      const parts = [];
      res.on('data', (b) => parts.push(b));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers,
                                    body: Buffer.concat(parts) }));
    }).on('error', reject).end();
  });
}

test('the server sends the compressed copy a client accepts, with validators, and no link out',
     async () => {
  // [Accept-Encoding, the coding sent]: brotli first, gzip where only that is taken.
  for (const [accept, coding] of [['br, gzip', 'br'], ['gzip', 'gzip'], ['gzip;q=0, br', 'br'],
                                  ['identity', undefined], [undefined, undefined]]) {
    const headers = accept === undefined ? {} : { 'Accept-Encoding': accept };
    for (const file of ['vastrey.wasm', 'vastrey.data', 'vastrey.js']) {
      const res = await get(server.root + file, headers);
      const at = `${file} for ${accept}`;
      assert.equal(res.status, 200, at);
      assert.equal(res.headers['content-encoding'], coding, at);
      const suffix = { br: '.br', gzip: '.gz' }[coding] || '';
      assert.ok(res.body.equals(readFileSync(join(PAGE_DIR, file + suffix))), `${at}: other bytes`);
      assert.match(res.headers.vary, /Accept-Encoding/, at);
      assert.equal(res.headers['x-content-type-options'], 'nosniff', at);
      assert.match(res.headers['content-security-policy'], /script-src 'self' 'wasm-unsafe-eval'/, at);
      assert.ok(res.headers['last-modified'], at);
      // The tag names the coding: a cache never answers one client with another's bytes.
      const again = await get(server.root + file, { ...headers, 'If-None-Match': res.headers.etag });
      assert.equal(again.status, 304, `${at}: not 304 for its own ETag`);
      assert.equal(again.body.length, 0, at);
    }
  }
  const br = await get(server.root + 'vastrey.data', { 'Accept-Encoding': 'br' });
  const plain = await get(server.root + 'vastrey.data');
  assert.notEqual(br.headers.etag, plain.headers.etag);
  assert.ok(br.body.length < plain.body.length / 4, `brotli: ${br.body.length} of ${plain.body.length}`);

  // A link inside the folder that leads out of it is not followed.
  const link = join(PAGE_DIR, 'outside.html');
  symlinkSync('/etc/hostname', link);
  try {
    assert.equal((await get(server.root + 'outside.html')).status, 404);
  } finally {
    unlinkSync(link);
  }
});

test('on a phone upright the page has thumb-sized buttons that act', async () => {
  const context = await browser.createBrowserContext();
  await context.overridePermissions(new URL(server.url).origin,
                                    ['clipboard-read', 'clipboard-sanitized-write']);
  try {
    const width = 390, height = 844;
    // The progress bar's values as the page sets them, from the one in the page on. The changes
    // of one task come in one call (a busy machine hands over several pieces at once): each
    // change's old value, and the value after the last.
    const watchProgress = (page) => page.evaluateOnNewDocument(() => {
      window.__progress = [];
      document.addEventListener('DOMContentLoaded', () => {
        const bar = document.getElementById('progress');
        new MutationObserver((changes) => {
          for (const change of changes) window.__progress.push(Number(change.oldValue));
          window.__progressNow = Number(bar.getAttribute('aria-valuenow'));
        }).observe(bar, { attributes: true, attributeFilter: ['aria-valuenow'],
                          attributeOldValue: true });
      });
    });
    const p = await open(context, server.url,
                         { width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
                         watchProgress);
    const seeds = [];
    p.on('console', (m) => {
      const seed = m.text().match(/Island seed (-?\d+)/);
      if (seed) seeds.push(BigInt(seed[1]));
    });
    await frames(p, 10);
    // The bar went up with the download, reached the end and made room for the picture.
    const progress = await p.evaluate(() => [...window.__progress, window.__progressNow]);
    assert.ok(progress.length >= 2 && progress.at(-1) === 100, `progress ${progress}`);
    assert.ok(progress.every((v, i) => i === 0 || v >= progress[i - 1]), `progress ${progress}`);
    assert.equal(await p.$('#progress'), null, 'the bar stays over the picture');
    const buttons = await p.$$eval('#controls button', (list) => list.map((b) => ({
      id: b.id, label: b.getAttribute('aria-label'), box: b.getBoundingClientRect().toJSON() })));
    assert.deepEqual(buttons.map((b) => b.id), ['menu', 'randomize', 'undo', 'redo', 'save', 'share']);
    const canvas = await p.$eval('canvas', (c) => c.getBoundingClientRect().toJSON());
    for (const { id, label, box } of buttons) {
      assert.ok(label && label.length > 3, `${id}: no label for a screen reader`);
      assert.ok(box.width >= 44 && box.height >= 44, `${id}: ${box.width} x ${box.height}`);
      assert.ok(box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height,
                `${id} at ${JSON.stringify(box)} leaves the viewport`);
      assert.ok(box.top >= canvas.bottom, `${id} covers the canvas`);
    }
    // Upright the island is edited in the page's editor (e2e_editor.mjs), not by turning the
    // phone; sideways the buttons stay on screen, beside the picture.
    assert.doesNotMatch(await p.$eval('#status', (e) => e.textContent), /sideways/);
    await p.setViewport({ width: height, height: width, deviceScaleFactor: 3, isMobile: true,
                          hasTouch: true });
    await frames(p, 5);
    const side = await p.$eval('canvas', (c) => c.getBoundingClientRect().toJSON());
    for (const b of await p.$$eval('#controls button',
                                   (list) => list.map((e) => e.getBoundingClientRect().toJSON())))
      assert.ok(b.right <= height && b.bottom <= width && b.left >= side.right, JSON.stringify(b));
    await p.setViewport({ width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    // The start seed comes from the browser's random source, over the whole 64-bit range (the
    // clock gave numbers under 2^48); it stays random across loads.
    await p.reload({ waitUntil: 'load' });
    await frames(p, 10);
    assert.equal(seeds.length, 2, seeds.join(' '));
    assert.notEqual(seeds[0], seeds[1]);
    assert.ok(seeds.some((s) => s > 2n ** 48n || s < -(2n ** 48n)), `seeds ${seeds.join(' ')}`);

    const code = () => p.evaluate(() => Module.vastreyCode);
    const first = await code();
    await p.tap('#randomize');
    await p.waitForFunction((c) => Module.vastreyCode !== c, { timeout: 15000 }, first);
    // The blend ends on a new island's code.
    await frames(p, 60);
    const second = await code();
    assert.match(second, /^vy1i/);
    // Undo brings the first island back, redo the second again.
    await p.tap('#undo');
    await p.waitForFunction((c) => Module.vastreyCode === c, { timeout: 15000 }, first);
    await p.tap('#redo');
    await p.waitForFunction((c) => Module.vastreyCode === c, { timeout: 15000 }, second);

    // The menu button opens the canvas's menu, as Esc does.
    await p.tap('#menu');
    await until(menuShown, 'the menu button to open the menu', p, 2);

    // Share: the system's sheet where there is one, with the island's link...
    await p.evaluate(() => {
      window.__shared = [];
      navigator.share = (data) => { window.__shared.push(data); return Promise.resolve(); };
      navigator.canShare = (data) => !data.files || data.files.every((f) => f.type === 'image/gif');
    });
    await p.tap('#share');
    const shared = await p.evaluate(() => window.__shared.map((d) => [d.url, !!d.files]));
    assert.deepEqual(shared, [[server.url + '#' + second, false]]);
    // ...and the GIF once one of this island is saved.
    await p.tap('#save');
    await p.waitForFunction(() => Module.vastreyLastFile, { timeout: 60000 });
    await p.tap('#share');
    const files = await p.evaluate(async () => Promise.all(window.__shared[1].files.map(
      async (f) => [f.name, f.type, new Uint8Array(await f.arrayBuffer()).subarray(0, 6).join()])));
    assert.deepEqual(files, [['island.gif', 'image/gif', [...Buffer.from('GIF89a')].join()]]);
    // The notice waits for a press: a tap on any of the buttons is one, and does nothing more.
    assert.ok(whites(await picture(p, 2), NOTICE) > 0, 'no notice after the save');
    await p.tap('#save');
    await until((pic) => whites(pic, NOTICE) === 0, 'the tap to take the notice away', p, 2);
    assert.equal(await p.evaluate(() => window.__shared.length), 2);
    // ...else the link on the clipboard, and a notice that says so.
    await p.evaluate(() => { delete navigator.share; });
    await p.evaluate(() => { navigator.share = undefined; });
    await p.tap('#share');
    await p.waitForFunction(() => document.getElementById('notice').textContent !== '',
                            { timeout: 5000 });
    assert.equal(await p.evaluate(() => navigator.clipboard.readText()), server.url + '#' + second);
    assert.match(await p.$eval('#notice', (e) => e.textContent), /^Link copied/);
    assert.deepEqual(p.problems, []);
  } finally {
    await context.close();
  }
});

test('after a first visit the page opens and saves with the server gone', async () => {
  const own = await servePage();
  const context = await browser.createBrowserContext();
  try {
    const p = await open(context, own.url);
    await frames(p, 5);
    // The worker takes the page over once it has kept the page's files, and keeps those only
    // a save needs once the page has been idle a while.
    await p.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
    await p.waitForFunction(async () => {
      for (const name of await caches.keys())
        if (await (await caches.open(name)).match('vastrey-export.wasm')) return true;
      return false;
    }, { timeout: 60000, polling: 500 });
    await own.close();
    await p.reload({ waitUntil: 'load' });
    await frames(p, 10);
    assert.ok(sceneColours(await picture(p)).size >= 4, 'no island after the offline reload');
    // The worker of the other formats comes from the kept copy too.
    assert.equal(await p.evaluate(() => Module.vastreySave('png', 1)), true);
    await p.waitForFunction(() => Module.vastreyLastFile?.name === 'island.png', { timeout: 30000 });
    assert.deepEqual(p.problems, []);
  } finally {
    await context.close();
    await own.close();
  }
});

// A page that came while its worker was being installed (a reload as the first visit's page
// registered it) or past it (a reload that bypasses the cache) is taken over once it runs, so
// that its files come from the kept copy when the network goes.
test('a page loaded past the service worker is taken over by it', async () => {
  const own = await servePage();
  const context = await browser.createBrowserContext();
  try {
    const p = await open(context, own.url);
    await frames(p, 5);
    await p.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
    const cdp = await p.createCDPSession();
    await Promise.all([p.waitForNavigation({ waitUntil: 'load' }),
                       cdp.send('Page.reload', { ignoreCache: true })]);
    await frames(p, 5);
    await p.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 })
      .catch(() => assert.fail('the page is not the worker\'s'));
    await own.close();
    assert.equal(await p.evaluate(() => fetch('vastrey.data').then((r) => r.ok, () => false)), true,
                 'the page\'s files are not taken from the kept copy');
    assert.deepEqual(p.problems, []);
  } finally {
    await context.close();
    await own.close();
  }
});

test('no console errors, page errors or failed requests', () => {
  assert.deepEqual(page.problems, []);
});
