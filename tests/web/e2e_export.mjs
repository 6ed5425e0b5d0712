// The page's other formats, asked for through Module.vastreySave (the page's own save buttons):
// each download is read by a decoder of its own and set against the GIF of the same island and
// view. MP4 and WebM (ffprobe, ffmpeg) are H.264 / VP9 at 25 frames a second, 128 frames at the
// chosen size, close to the GIF's frames by PSNR and carry the island's code; the WebP's
// frames (Pillow) are the GIF's exactly; the sprite sheet's JSON rectangles cut the GIF's frames
// out of its PNG, and Phaser (npm) loads it with load.atlas and plays its Aseprite tag through
// every frame in the GIF's 5.12 s.
//
// Run: node --test tests/web/e2e_export.mjs   (after scripts/web-build.sh; tests/web/run.sh does both)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync,
  writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { frames, launch, open, serve, servePage } from './page.mjs';

const W = 440, H = 220, FRAMES = 128;
let server, browser, page, downloads, code, gif;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits for the named files in the download folder (Chromium renames a finished download).
async function downloaded(...names) {
  const deadline = Date.now() + 120000;
  const done = () => names.every((n) => existsSync(join(downloads, n)) &&
                                        statSync(join(downloads, n)).size > 0);
  while (!done()) {
    assert.ok(Date.now() < deadline, `no ${names}, only ${readdirSync(downloads)}`);
    await sleep(200);
  }
  return names.map((n) => join(downloads, n));
}

// Records one turn in format at scale and waits for the files. The next request needs no key
// press: it may start while the notice of the last one shows.
async function save(format, scale, ...names) {
  assert.equal(await page.evaluate((f, k) => Module.vastreySave(f, k), format, scale), true);
  return downloaded(...names);
}

const python = (script, ...args) =>
  execFileSync('/usr/bin/python3', ['-c', script, ...args], { maxBuffer: 1 << 28 }).toString();

// Each frame of an image file as RGB, hashed, by Pillow: equal lists mean equal pixels.
function imageFrames(file) {
  return JSON.parse(python(`
import hashlib, json, sys
from PIL import Image
with Image.open(sys.argv[1]) as im:
    out = []
    for i in range(getattr(im, "n_frames", 1)):
        im.seek(i)
        out.append(hashlib.sha1(im.convert("RGB").tobytes()).hexdigest())
    print(json.dumps({"size": im.size, "frames": out}))
`, file));
}

function probe(file) {
  const out = JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0',
    '-count_frames', '-show_entries',
    'stream=codec_name,width,height,r_frame_rate,avg_frame_rate,nb_read_frames,pix_fmt:format_tags',
    '-of', 'json', file]).toString());
  return { ...out.streams[0], tags: out.format.tags || {} };
}

// The mean PSNR (RGB) of a video's frames against the GIF's, enlarged k times as the video is.
function meanPsnr(video, k) {
  let text = '';
  try {
    text = execFileSync('sh', ['-c', `ffmpeg -v info -nostats -i "$1" -i "$2" -lavfi ` +
      `"[0:v]format=rgb24[a];[1:v]scale=iw*$3:ih*$3:flags=neighbor,format=rgb24[b];[a][b]psnr" ` +
      `-f null - 2>&1`, 'sh', video, gif, String(k)]).toString();
  } catch (e) {
    assert.fail(`ffmpeg could not compare ${video}: ${e.stdout}`);
  }
  const m = text.match(/PSNR r:[\d.inf]+ g:[\d.inf]+ b:[\d.inf]+ average:([\d.inf]+)/);
  assert.ok(m, `no PSNR in ffmpeg's output: ${text.slice(-400)}`);
  return m[1] === 'inf' ? Infinity : Number(m[1]);
}

// In Phaser, on its own page: the sheet as a texture atlas (load.atlas) and as Aseprite's
// (load.aseprite, createFromAseprite), the tag's animation stepped through its time 10 ms at a
// time. Returns what Phaser made of it.
async function inPhaser(png, json) {
  const dir = mkdtempSync(join(tmpdir(), 'vastrey-phaser-'));
  copyFileSync(png, join(dir, 'island.png'));
  copyFileSync(json, join(dir, 'island.json'));
  copyFileSync(join(dirname(fileURLToPath(import.meta.url)), 'node_modules', 'phaser', 'dist', 'phaser.min.js'),
               join(dir, 'phaser.min.js'));
  writeFileSync(join(dir, 'vastrey.html'), `<!doctype html><link rel="icon" href="data:,">
<script src="phaser.min.js"></script>
<script>
new Phaser.Game({ type: Phaser.CANVAS, width: 64, height: 64, banner: false,
  audio: { noAudio: true }, scene: {
  preload() {
    this.load.atlas('atlas', 'island.png', 'island.json');
    this.load.aseprite('ase', 'island.png', 'island.json');
  },
  create() {
    this.game.loop.sleep(); // the steps below are the only clock
    const atlas = this.textures.get('atlas');
    const cells = atlas.getFrameNames().map((n) => {
      const f = atlas.get(n);
      return [n, f.cutX, f.cutY, f.cutWidth, f.cutHeight];
    });
    const made = this.anims.createFromAseprite('ase').map((a) => a.key);
    const sprite = this.add.sprite(0, 0, 'ase');
    let complete = null, t = 0;
    sprite.on('animationcomplete', () => { complete = t; });
    sprite.play('turn');
    const shown = []; // [frame, from ms]
    for (; t <= 6000 && complete === null; t += 10) {
      if (t > 0) sprite.anims.update(t, 10);
      const name = sprite.frame.name;
      if (!shown.length || shown[shown.length - 1][0] !== name) shown.push([name, t]);
    }
    window.result = { cells, made, shown, complete };
  } } });
</script>`);
  const server = await serve(dir);
  try {
    const p = await open(browser, server.url);
    await p.waitForFunction(() => window.result, { timeout: 30000 });
    const result = await p.evaluate(() => window.result);
    assert.deepEqual(p.problems, []);
    await p.close();
    return result;
  } finally {
    await server.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

before(async () => {
  server = await servePage();
  browser = await launch();
  page = await open(browser, server.url);
  downloads = mkdtempSync(join(tmpdir(), 'vastrey-export-'));
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await frames(page, 10);
  // The island stays as it is from here on: the camera's own turn does not enter a recording.
  code = await page.evaluate(() => Module.vastreyCode);
  [gif] = await save('gif', 1, 'island.gif');
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (downloads) rmSync(downloads, { recursive: true, force: true });
});

test('the save form offers the program\'s formats under the page\'s names, in the dialog\'s order',
     async () => {
  const offered = await page.evaluate(() =>
    [...document.querySelectorAll('#save-format option')].map((o) => [o.value, o.text]));
  assert.deepEqual(offered, [
    ['gif', 'GIF'], ['webp', 'animated WebP'], ['mp4', 'MP4 video'], ['webm', 'WebM video'],
    ['sheet', 'sprite sheet (PNG and JSON)'], ['png', 'PNG still'], ['glb', '3D model (glTF .glb)']]);
});

test('the save entry refuses what it does not know', async () => {
  for (const [format, scale] of [['bmp', 1], ['gif', 5], ['mp4', -1], ['', 1]])
    assert.equal(await page.evaluate((f, k) => Module.vastreySave(f, k), format, scale), false,
                 `${format} at ${scale}`);
});

test('MP4 and WebM: H.264 and VP9, 25 fps, every frame at the chosen size, close to the GIF',
     async () => {
  // The floor for each: Chromium's own H.264 encoder has no quantizer mode, and more bits change
  // nothing it makes; on 31 islands it gave 36.9 to 43.4 dB, where BT.601 colours for BT.709
  // give 28 dB and full range for limited 26. VP9 at quantizer 12 stays above 38.
  for (const [format, codec, k, floor] of [['mp4', 'h264', 2, 35], ['webm', 'vp9', 4, 38]]) {
    const [file] = await save(format, k, `island.${format}`);
    const info = probe(file);
    assert.equal(info.codec_name, codec, format);
    assert.equal(info.pix_fmt, 'yuv420p', format);
    assert.deepEqual([info.width, info.height], [W * k, H * k], format);
    assert.equal(info.r_frame_rate, '25/1', format);
    assert.equal(Number(info.nb_read_frames), FRAMES, format);
    const tags = Object.entries(info.tags).filter(([key]) => /comment/i.test(key));
    assert.deepEqual(tags.map(([, value]) => value), [code], `${format}'s island code`);
    const db = meanPsnr(file, k);
    assert.ok(db >= floor, `${format}: ${db} dB`);
  }
});

test('the WebP holds the GIF\'s frames exactly, and the sheet cuts them out', async () => {
  const want = imageFrames(gif);
  assert.equal(want.frames.length, FRAMES);

  // The WebP is made in a worker after the turn: the page says so until it is there.
  await page.evaluate(() => {
    window.__notices = [];
    window.addEventListener('vastrey-file', () =>
      window.__notices.push(document.getElementById('notice').textContent));
  });
  const [webp] = await save('webp', 1, 'island.webp');
  await page.waitForFunction(() => window.__notices.length === 2, { timeout: 10000 });
  assert.deepEqual(await page.evaluate(() => window.__notices),
                   ['Making island.webp…', 'island.webp is ready']);
  const got = imageFrames(webp);
  assert.deepEqual(got.size, [W, H]);
  assert.deepEqual(got.frames, want.frames, 'the WebP\'s frames differ from the GIF\'s');
  assert.ok(readFileSync(webp).includes(code), 'no island code in the WebP');

  const [png, json] = await save('sheet', 1, 'island.png', 'island.json');
  const atlas = JSON.parse(readFileSync(json, 'utf8'));
  assert.ok(readFileSync(json, 'utf8').includes(code), 'no island code in the atlas');
  const rects = (Array.isArray(atlas.frames) ? atlas.frames : Object.values(atlas.frames))
    .map((f) => [f.frame.x, f.frame.y, f.frame.w, f.frame.h]);
  assert.ok(rects.length >= 1 && rects.length <= FRAMES, `${rects.length} frames in the atlas`);
  // Frame i of n lies at turn i / n: the GIF's frame i * 128 / n.
  const cut = JSON.parse(python(`
import hashlib, json, sys
from PIL import Image
with Image.open(sys.argv[1]) as sheet:
    print(json.dumps([hashlib.sha1(sheet.convert("RGB").crop((x, y, x + w, y + h)).tobytes())
                      .hexdigest() for x, y, w, h in json.loads(sys.argv[2])]))
`, png, JSON.stringify(rects)));
  for (const [x, y, w, h] of rects) assert.deepEqual([w, h], [W, H], `a rectangle at ${x}, ${y}`);
  const step = FRAMES / rects.length;
  assert.deepEqual(cut, cut.map((_, i) => want.frames[i * step]),
                   'the sheet\'s rectangles do not hold the GIF\'s frames');

  // A game engine's importers: every frame where the atlas says, and the tag's animation
  // through all of them in order, one turn in 5.12 s.
  const phaser = await inPhaser(png, json);
  assert.deepEqual(phaser.cells.filter(([n]) => n !== '__BASE'),
                   rects.map((r, i) => [String(i), ...r]));
  assert.deepEqual(phaser.made, ['turn']);
  assert.deepEqual(phaser.shown.map(([n]) => n), rects.map((_, i) => String(i)));
  const each = 5120 / rects.length;
  phaser.shown.forEach(([n, from], i) =>
    assert.ok(Math.abs(from - i * each) <= 10, `frame ${n} shows from ${from} ms`));
  assert.ok(Math.abs(phaser.complete - 5120) <= 10, `the turn ends at ${phaser.complete} ms`);
});

test('the .glb: the island itself, made by the worker, with the page\'s code', async () => {
  const [glb] = await save('glb', 0, 'island.glb');
  const bytes = readFileSync(glb);
  assert.equal(bytes.subarray(0, 4).toString(), 'glTF');
  assert.equal(bytes.readUInt32LE(8), bytes.length);
  const json = JSON.parse(bytes.subarray(20, 20 + bytes.readUInt32LE(12)).toString());
  assert.equal(json.asset.extras.island, code);
  assert.deepEqual(json.nodes.map((n) => n.name), ['land', 'sea', 'moon'].slice(0, json.nodes.length));
  const land = json.accessors[json.meshes[json.nodes[0].mesh].primitives[0].attributes.POSITION];
  assert.ok(land.count >= 3 * 500, `${land.count} land vertices`);
  // 1 m wide: the sea disc spans it.
  const sea = json.accessors[json.meshes[json.nodes[1].mesh].primitives[0].attributes.POSITION];
  assert.ok(Math.abs(sea.max[0] - sea.min[0] - 1) < 1e-4, JSON.stringify(sea));
});

test('a worker that cannot load fails its file with a notice, and the next save makes a new one',
     async () => {
  const context = await browser.createBrowserContext();
  const dir = mkdtempSync(join(tmpdir(), 'vastrey-export-worker-'));
  try {
    const p = await open(context, server.url);
    await (await browser.target().createCDPSession()).send('Browser.setDownloadBehavior',
      { behavior: 'allow', downloadPath: dir, browserContextId: context.id });
    await frames(p, 10);
    // The worker's script is not there (a server that lacks it, or no network). The notice says
    // why, whether the worker gives up after the turn's end (a still's one frame) or during it
    // (a WebP's 128).
    await p.evaluate(() => {
      window.__Worker = Worker;
      window.Worker = function (url) { return new window.__Worker('missing-' + url); };
    });
    for (const format of ['png', 'webp']) {
      assert.equal(await p.evaluate((f) => Module.vastreySave(f, 1), format), true);
      await p.waitForFunction((f) => document.getElementById('notice').textContent
        .startsWith(`island.${f} could not be made: `), { timeout: 60000 }, format);
      assert.match(await p.$eval('#notice', (e) => e.textContent),
                   new RegExp(`^island\\.${format} could not be made: the encoders could not start`));
    }
    assert.deepEqual(readdirSync(dir), []);
    await p.evaluate(() => { window.Worker = window.__Worker; });
    // The program takes a save while the notice of the failed turn still shows.
    assert.equal(await p.evaluate(() => Module.vastreySave('png', 1)), true);
    const deadline = Date.now() + 60000;
    while (!existsSync(join(dir, 'island.png'))) {
      assert.ok(Date.now() < deadline, `no island.png, only ${readdirSync(dir)}`);
      await sleep(200);
    }
  } finally {
    await context.close();
    rmSync(dir, { recursive: true, force: true });
  }
});
