// The page's own island editor and its controls, in headless Chromium, as a phone user, a
// keyboard user and a screen reader would meet them: a thumb changes a bump's height and a
// colour upright, the keyboard walks the page and edits with the arrows, the accessibility tree
// names the canvas and every field with its value, the form stays usable sideways, and taps
// while the program loads do nothing. With less motion asked for, the camera keeps still, so
// that a change of the picture is the edit's.
//
// Run: node --test tests/web/e2e_editor.mjs   (after scripts/web-build.sh; tests/web/run.sh)
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { stat } from 'node:fs/promises';
import { join } from 'node:path';
import { frames, launch, open, PAGE_DIR, passes, serve, servePage } from './page.mjs';

const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const SIDEWAYS = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

let server, browser;

before(async () => {
  server = await servePage();
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// A page in a context of its own, with less motion asked for (the camera stands still).
async function openStill(viewport, hash = '#seed=7', prepare = null) {
  const context = await browser.createBrowserContext();
  const p = await open(context, server.url + hash, viewport, async (page) => {
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    if (prepare) await prepare(page);
  });
  p.context = context;
  await ready(p);
  return p;
}

const ready = (p) => p.waitForFunction(
  () => document.querySelectorAll('#editor input').length > 0, { timeout: 30000 });
const code = (p) => p.evaluate(() => Module.vastreyCode);
// The island's code once the blend and the address have settled on it.
async function settled(p) {
  await p.waitForFunction(() => location.hash === '#' + Module.vastreyCode, { timeout: 30000 });
  return code(p);
}
// An editor control by its name (a range's name goes on with its value: "bump 1 height, 0.31").
const FIELD = (name) => `#editor [aria-label="${name}"], #editor [aria-label^="${name}, "]`;
const control = (p, name) => p.$(FIELD(name));
const canvasPixels = async (p) => {
  const box = await p.$eval('canvas', (c) => c.getBoundingClientRect().toJSON());
  return p.screenshot({ clip: { x: box.x, y: box.y, width: box.width, height: box.height } });
};

// A finger on a range: down at its left part, moved right in steps a frame apart, lifted.
async function thumbDrag(p, cdp, name, from, to) {
  const handle = await control(p, name);
  await handle.scrollIntoView();
  const box = await handle.boundingBox();
  const at = (f) => ({ x: box.x + box.width * f, y: box.y + box.height / 2 });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [at(from)] });
  for (let i = 1; i <= 8; i++) {
    await passes(p, 2);
    await cdp.send('Input.dispatchTouchEvent',
                   { type: 'touchMove', touchPoints: [at(from + (to - from) * i / 8)] });
  }
  await passes(p, 2);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

test('upright, a thumb edits a bump\'s height and a colour; the canvas, undo and the address follow',
     async () => {
  const p = await openStill(PHONE);
  try {
    const cdp = await p.createCDPSession();
    await frames(p, 5);
    const start = await settled(p);
    assert.equal(await p.$eval('#undo', (b) => b.disabled), true, 'undo before any step');
    // Every target of the editor is a thumb's.
    const small = await p.$$eval('#editor summary, #editor input, #editor select', (list) =>
      list.filter((e) => e.offsetParent !== null).map((e) => e.getBoundingClientRect())
        .filter((r) => r.height < 44).length);
    assert.equal(small, 0, 'an editor target under 44 CSS px');
    const before = await canvasPixels(p);

    await thumbDrag(p, cdp, 'bump 1 height', 0.1, 0.9);
    const edited = await settled(p);
    assert.notEqual(edited, start);
    const height = await p.$eval(FIELD('bump 1 height'), (e) => +e.value);
    assert.ok(height > 0.3, `height ${height} after the drag`);
    // The program took the editor's value.
    const item = await p.$eval(FIELD('bump 1 height'), (e) => +e.id.split('-')[1]);
    assert.equal(await p.evaluate((i) => Module._holm_web_value(i), item), height);
    await frames(p, 3);
    assert.notDeepEqual(await canvasPixels(p), before, 'the canvas did not change');

    // A colour: its group opens (and the bumps' closes), a drag on its red.
    const bottom = await p.$$('#editor summary');
    const names = await p.$$eval('#editor summary', (list) => list.map((s) => s.textContent));
    await bottom[names.indexOf('bottom')].tap();
    assert.deepEqual(await p.$$eval('#editor details[open] summary', (l) => l.map((s) => s.textContent)),
                     ['bottom']);
    await thumbDrag(p, cdp, 'bottom red', 0.9, 0.05);
    const coloured = await settled(p);
    assert.notEqual(coloured, edited);

    // One drag is one step: two undos bring the start back, and undo then stops.
    await p.tap('#undo');
    await p.waitForFunction((c) => Module.vastreyCode === c, { timeout: 30000 }, edited);
    await p.tap('#undo');
    await p.waitForFunction((c) => Module.vastreyCode === c, { timeout: 30000 }, start);
    await p.waitForFunction(() => document.getElementById('undo').disabled, { timeout: 15000 });
    assert.equal(await p.$eval('#redo', (b) => b.disabled), false);
    // The editor follows the island it brought back (its figure is the program's value; the
    // range stands at the nearest of its steps).
    await p.waitForFunction((i, f) => document.querySelector(f).parentNode
      .querySelector('output').textContent === Module._holm_web_value(i).toFixed(2),
    { timeout: 15000 }, item, FIELD('bump 1 height'));
    assert.ok(Math.abs(await p.$eval(FIELD('bump 1 height'), (e) => +e.value) - height) > 0.1);
    assert.equal(await settled(p), start);
    assert.deepEqual(p.problems, []);
  } finally {
    await p.context.close();
  }
});

test('by keyboard alone: Tab to the editor, arrows change a value, Esc to the canvas, Tab on to '
     + 'save and share', async () => {
  // Scale 1 on a small window: the page's buttons are shown beside the canvas.
  const p = await openStill({ width: 800, height: 500 });
  try {
    await p.context.overridePermissions(new URL(server.url).origin,
                                        ['clipboard-read', 'clipboard-sanitized-write']);
    await frames(p, 5);
    const start = await settled(p);
    // The focused element: its id, or an editor control's name without its value.
    const focused = () => p.evaluate(() => {
      const e = document.activeElement;
      return e.closest('#editor') ? (e.getAttribute('aria-label') || '').replace(/, .*$/, '') : e.id;
    });
    // Tab until focus reaches id (at most 60 presses); the ids passed on the way.
    async function tabTo(id, shift = false) {
      const seen = [];
      for (let i = 0; i < 60; i++) {
        if (shift) await p.keyboard.down('Shift');
        await p.keyboard.press('Tab');
        if (shift) await p.keyboard.up('Shift');
        seen.push(await focused());
        if (seen.at(-1) === id) return seen;
      }
      assert.fail(`Tab never reached ${id}: ${seen.join(', ')}`);
    }
    // The canvas is the first stop; Tab leaves it.
    assert.equal((await tabTo('canvas'))[0], 'canvas');
    await tabTo('edit');
    await p.keyboard.press('Enter');
    assert.equal(await p.$eval('#edit', (b) => b.getAttribute('aria-expanded')), 'true');
    await tabTo('bump 1 radius');
    const radius = await p.$eval(FIELD('bump 1 radius'), (e) => +e.value);
    for (let i = 0; i < 4; i++) {
      await p.keyboard.press('ArrowRight');
      await passes(p, 3);
    }
    const changed = await settled(p);
    assert.notEqual(changed, start);
    assert.ok(await p.$eval(FIELD('bump 1 radius'), (e) => +e.value) > radius);
    // The arrows were the field's, not the camera's or the menu's: the menu stayed shut.
    assert.equal(await focused(), 'bump 1 radius');
    // Shift+Tab goes back, Tab forward again.
    assert.equal((await tabTo('bump 1 type', true)).length, 1);
    await tabTo('bump 1 radius');
    // Esc from the editor: the canvas, whose keys are the program's. A run of arrows was one
    // step: one Ctrl+Z there brings the start back.
    await p.keyboard.press('Escape');
    assert.equal(await focused(), 'canvas');
    await p.keyboard.down('Control');
    await p.keyboard.down('z');
    await passes(p, 4);
    await p.keyboard.up('z');
    await p.keyboard.up('Control');
    await p.waitForFunction((c) => Module.vastreyCode === c, { timeout: 30000 }, start);
    // Tab on to the form's Save: Enter saves the chosen format.
    await p.select('#save-format', 'png');
    await p.focus('canvas');
    await tabTo('save-scale');
    await p.keyboard.press('Tab');
    await p.keyboard.press('Enter');
    await p.waitForFunction(() => Module.vastreyLastFile?.name === 'island.png', { timeout: 30000 });
    // ...and to the share button, whose Enter puts the link on the clipboard.
    await tabTo('share');
    await p.keyboard.press('Enter');
    await p.waitForFunction(() => /^Link copied/.test(document.getElementById('notice').textContent),
                            { timeout: 15000 });
    assert.equal(await p.evaluate(() => navigator.clipboard.readText()), server.url + '#' + start);
    assert.deepEqual(p.problems, []);
  } finally {
    await p.context.close();
  }
});

test('undo and redo from the keyboard with focus in the editor: the island steps, focus stays',
     async () => {
  const p = await openStill({ width: 1000, height: 560 });
  try {
    await frames(p, 5);
    const start = await settled(p);
    await p.click('#edit');
    const radius = await control(p, 'bump 1 radius');
    await radius.focus();
    const before = await radius.evaluate((e) => +e.value);
    for (let i = 0; i < 3; i++) {
      await p.keyboard.press('ArrowRight');
      await passes(p, 3);
    }
    const changed = await settled(p);
    assert.notEqual(changed, start);
    // Each chord as a hand presses it, the key held a few frames.
    const chord = async (...keys) => {
      for (const k of keys) await p.keyboard.down(k);
      await passes(p, 4);
      for (const k of keys.reverse()) await p.keyboard.up(k);
    };
    const focusedName = () => p.evaluate(() =>
      (document.activeElement.getAttribute('aria-label') || document.activeElement.id)
        .replace(/, .*$/, ''));
    const steps = [
      [['Control', 'z'], start],
      [['Control', 'y'], changed],
      [['Control', 'z'], start],
      [['Control', 'Shift', 'Z'], changed],
      [['Control', 'z'], start],
    ];
    for (const [keys, want] of steps) {
      await chord(...keys);
      await p.waitForFunction((c) => Module.vastreyCode === c, { timeout: 30000 }, want);
      assert.equal(await focusedName(), 'bump 1 radius', keys.join('+'));
    }
    // The field follows the island the last undo brought back; the chords moved no range.
    await p.waitForFunction((f, v) => +document.querySelector(f).value === v, { timeout: 15000 },
                            FIELD('bump 1 radius'), before);
    assert.equal(await settled(p), start);
    assert.deepEqual(p.problems, []);
  } finally {
    await p.context.close();
  }
});

test('the accessibility tree names the canvas and every editor control with its value',
     async () => {
  const p = await openStill(PHONE);
  try {
    const cdp = await p.createCDPSession();
    await settled(p);
    const tree = async () => {
      await passes(p, 3);
      const { nodes } = await cdp.send('Accessibility.getFullAXTree');
      return nodes.filter((n) => !n.ignored).map((n) => ({
        role: n.role?.value, name: n.name?.value, value: n.value?.value,
        description: n.description?.value }));
    };
    let named = await tree();
    const canvas = named.find((n) => n.name === 'The island');
    assert.ok(canvas, 'no canvas in the tree');
    assert.equal(canvas.role, 'application');
    assert.match(canvas.description, /island .* moon/);
    // The page's buttons are in the tree by name, the groups' disclosures by theirs.
    const buttons = named.filter((n) => n.role === 'button').map((n) => n.name);
    for (const name of ['Open or close the menu', 'Randomize: a new island', 'Undo', 'Redo',
                        'Save one turn in the format chosen below', 'Share this island',
                        'Edit the island', 'Turn the camera'])
      assert.ok(buttons.includes(name), `${name}: not among ${buttons.join(', ')}`);
    const groups = named.filter((n) => /^DisclosureTriangle/.test(n.role)).map((n) => n.name);
    assert.deepEqual(groups, ['bump 1', 'bump 2', 'bump 3', 'bump 4', 'bump 5', 'bottom', 'middle',
                              'top', 'sky', 'moon']);
    // Each group opened in turn (a closed one's controls are out of the tree, as they are out
    // of sight): every control is named, with its value as shown.
    let count = 0;
    for (let g = 0; g < groups.length; g++) {
      await p.$$eval('#editor details', (list, i) => { list[i].open = true; }, g);
      named = await tree();
      const fields = await p.$$eval('#editor details[open] :is(input, select)', (list) =>
        list.map((e) => ({
          name: e.getAttribute('aria-label').replace(/, .*$/, ''), slider: e.type === 'range',
          shown: e.tagName === 'SELECT' ? e.selectedOptions[0].textContent
                                        : e.parentNode.querySelector('output').textContent })));
      count += fields.length;
      for (const { name, slider, shown } of fields) {
        assert.ok(name.startsWith(groups[g] + ' '), `${name} in ${groups[g]}`);
        // A range is named with its value as shown beside it; a list's value is its choice.
        const node = named.find((n) => n.name === (slider ? `${name}, ${shown}` : name));
        assert.ok(node, `${name} (${shown}) is not in the tree`);
        if (slider) {
          assert.equal(node.role, 'slider', name);
          assert.match(shown, /^-?\d+\.\d\d$/, name);
        } else {
          assert.equal(node.role, 'combobox', name);
          assert.equal(node.value, shown, name);
        }
      }
    }
    // Five bumps of five fields, four colours of three, the moon's three.
    assert.equal(count, 5 * 5 + 4 * 3 + 3);
    assert.deepEqual(p.problems, []);
  } finally {
    await p.context.close();
  }
});

test('sideways the form, the hint and the notes are beside the picture, and a save there uses '
     + 'its choice', async () => {
  const p = await openStill(SIDEWAYS, '#garbage');
  try {
    await frames(p, 5);
    const canvas = await p.$eval('canvas', (c) => c.getBoundingClientRect().toJSON());
    for (const id of ['save-format', 'save-scale', 'status', 'note']) {
      const box = await p.$eval('#' + id, (e) => e.getBoundingClientRect().toJSON());
      const style = await p.$eval('#' + id, (e) => getComputedStyle(e).visibility);
      assert.equal(style, 'visible', id);
      assert.ok(box.width > 0 && box.height > 0, `${id} is not shown`);
      assert.ok(box.left >= canvas.right - 0.5 && box.right <= SIDEWAYS.width && box.bottom <= SIDEWAYS.height,
                `${id} at ${JSON.stringify(box)}, the canvas at ${JSON.stringify(canvas)}`);
    }
    // The bad address's note says what happened, and the address names the island shown.
    assert.match(await p.$eval('#note', (e) => e.textContent), /^Address: .*random island/);
    const shown = await settled(p);
    // A bad address typed later keeps the island and says so; a good one takes the note away.
    await p.evaluate(() => { location.hash = '#nonsense'; });
    await p.waitForFunction(() => /the island stays as it was/.test(document.getElementById('note').textContent),
                            { timeout: 30000 });
    assert.equal(await settled(p), shown);
    await p.evaluate(() => { location.hash = '#seed=7'; });
    await p.waitForFunction(() => document.getElementById('note').textContent === '',
                            { timeout: 30000 });
    assert.notEqual(await settled(p), shown);
    await p.select('#save-format', 'png');
    await p.tap('#save');
    await p.waitForFunction(() => Module.vastreyLastFile?.name === 'island.png', { timeout: 30000 });
    assert.deepEqual(p.problems, []);
  } finally {
    await p.context.close();
  }
});

test('with less motion asked for the camera keeps still until the play button turns it',
     async () => {
  const p = await openStill({ width: 1000, height: 560 });
  try {
    await settled(p);
    await frames(p, 10);
    const still = await canvasPixels(p);
    await frames(p, 30);
    assert.deepEqual(await canvasPixels(p), still, 'the camera turned by itself');
    assert.equal(await p.$eval('#play', (b) => b.getAttribute('aria-pressed')), 'false');
    await p.click('#play');
    assert.equal(await p.$eval('#play', (b) => b.getAttribute('aria-pressed')), 'true');
    await frames(p, 30);
    assert.notDeepEqual(await canvasPixels(p), still, 'play did not turn the camera');
    assert.deepEqual(p.problems, []);
  } finally {
    await p.context.close();
  }
});

test('taps while the program loads do nothing: the opened island stays and nothing is saved',
     async () => {
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const p = await (async () => {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    page.context = context;
    await page.setRequestInterception(true);
    page.on('request', async (r) => {
      if (r.url().endsWith('/vastrey.js')) await held; // the program's script
      r.continue();
    });
    await page.setViewport(PHONE);
    page.problems = [];
    page.on('pageerror', (e) => page.problems.push(`page error: ${e.message}`));
    page.goto(server.url + '#seed=7');
    return page;
  })();
  try {
    await p.waitForSelector('#randomize');
    const disabled = await p.$$eval('#controls button', (l) => l.map((b) => b.disabled));
    assert.deepEqual(disabled, disabled.map(() => true), 'a control is live before the program');
    for (const id of ['randomize', 'save', 'undo', 'menu']) await p.tap('#' + id);
    release();
    await ready(p);
    await passes(p, 30);
    const start = await settled(p);
    await p.goto(server.url + '#seed=7');
    await ready(p);
    assert.equal(start, await settled(p), 'the opened island was replaced');
    assert.equal(await p.evaluate(() => Module.vastreyLastFile), undefined);
    assert.deepEqual(p.problems, []);
  } finally {
    release();
    await p.context.close();
  }
});

test('a browser that cannot decompress a stream fetches the WebAssembly file and runs the same',
     async () => {
  const context = await browser.createBrowserContext();
  try {
    const names = [];
    const p = await open(context, server.url + '#seed=7', { width: 1000, height: 560 },
                         async (page) => {
      page.on('request', (r) => names.push(new URL(r.url()).pathname));
      await page.evaluateOnNewDocument(() => { delete window.DecompressionStream; });
    });
    await ready(p);
    await frames(p, 5);
    assert.deepEqual(names.filter((n) => n === '/vastrey.wasm'), ['/vastrey.wasm']);
    const shown = await settled(p);
    // The same island as the page that holds its WebAssembly opens from the same address.
    const q = await open(context, server.url + '#seed=7', { width: 1000, height: 560 });
    await ready(q);
    assert.equal(await settled(q), shown);
    assert.deepEqual([...p.problems, ...q.problems], []);
  } finally {
    await context.close();
  }
});

// Its fetch of the file comes before the service worker runs, so the worker does not see it go
// by: the page asks for it to be kept, or an offline visit would have no WebAssembly.
test('a browser that cannot decompress a stream opens offline after a first visit', async () => {
  const own = await servePage();
  const context = await browser.createBrowserContext();
  try {
    const p = await open(context, own.url, { width: 1000, height: 560 }, (page) =>
      page.evaluateOnNewDocument(() => { delete window.DecompressionStream; }));
    await ready(p);
    await p.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
    await p.waitForFunction(async () => {
      for (const name of await caches.keys())
        if (await (await caches.open(name)).match('vastrey.wasm')) return true;
      return false;
    }, { timeout: 30000, polling: 200 }).catch(() => assert.fail('vastrey.wasm was not kept'));
    await own.close();
    await p.reload({ waitUntil: 'load' });
    await ready(p);
    await frames(p, 5);
    assert.match(await code(p), /^vy1/);
    assert.deepEqual(p.problems, []);
  } finally {
    await context.close();
    await own.close();
  }
});

test('a first visit downloads only what its frame needs, the page once, and a save fetches the rest',
     async () => {
  const counted = await serve(undefined, { compressed: true });
  const context = await browser.createBrowserContext();
  try {
    const names = [];
    let inFlight = 0;
    const p = await open(context, counted.url, PHONE, async (page) => {
      page.on('request', (r) => {
        names.push(new URL(r.url()).pathname);
        inFlight++;
      });
      page.on('requestfinished', () => inFlight--);
      page.on('requestfailed', () => inFlight--);
    });
    await ready(p);
    await frames(p, 10);
    // The worker has kept the page's files once it controls the page; what it fetched for that
    // and the page's own requests are all answered before the bytes are counted.
    await p.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
    await p.waitForFunction(() => navigator.serviceWorker.controller.state === 'activated',
                            { timeout: 30000 });
    const deadline = Date.now() + 30000;
    while (inFlight > 0) {
      assert.ok(Date.now() < deadline, `${inFlight} requests never ended: ${names.join(' ')}`);
      await frames(p, 2);
    }
    // What it comes to is bench/web.sh's figure; here, what it is made of.
    const bytes = counted.bytes();
    assert.deepEqual(names.filter((n) => /vastrey-(export|mux)/.test(n)), []);
    const wasm = (await stat(join(PAGE_DIR, 'vastrey.wasm.br'))).size;
    assert.ok(bytes < wasm + 120000, `a first visit of ${bytes} bytes, the program's ${wasm}`);
    // The page's HTML once, from the server; its WebAssembly is inside it, and the head's
    // preloads are the fetches the program takes (each file asked for once).
    assert.equal(names.filter((n) => /\.html$|\/$/.test(n)).length, 1, names.join(' '));
    assert.deepEqual(names.filter((n) => /\/vastrey\.(wasm|js|data)$/.test(n)).sort(),
                     ['/vastrey.data', '/vastrey.js']);
    assert.equal(await p.evaluate(() => document.querySelectorAll('.wasm-part').length), 0);
    assert.equal(await p.evaluate(() => Module.vastreySave('webp', 1)), true);
    await p.waitForFunction(() => Module.vastreyLastFile?.name === 'island.webp', { timeout: 60000 });
    assert.ok(names.some((n) => n.endsWith('/vastrey-export.wasm')), names.join(' '));
    assert.deepEqual(p.problems, []);
  } finally {
    await context.close();
    await counted.close();
  }
});
