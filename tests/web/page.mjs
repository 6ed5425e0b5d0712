// Shared by the browser test and the benchmark: serves build/web/page over HTTP, starts Debian's
// Chromium headless through puppeteer-core and opens the page with a few probes.
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { dirname, extname, join, normalize } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const PAGE_DIR = join(ROOT, 'build', 'web', 'page');

// The menu's layout in framebuffer pixels: the HOLM_MENU_ constants of src/ui.h, read from the
// header the program is built from, as the desktop's tests read them (tests/vastrey_e2e.py).
// Each is a number or a sum of numbers and constants defined before it.
export const MENU = (() => {
  const header = readFileSync(join(ROOT, 'src', 'ui.h'), 'utf8');
  const values = {};
  for (const [, name, expression] of
    header.matchAll(/^constexpr\s+[\w:]+\s+HOLM_MENU_(\w+)\s*=\s*([^;]+);/gm)) {
    values[name] = expression.split('+').map((term) => term.trim()).reduce((total, term) => {
      const value = term.startsWith('HOLM_MENU_') ? values[term.slice(10)] : Number(term);
      if (!Number.isInteger(value)) throw new Error(`${name}: ${term} is not a whole pixel`);
      return total + value;
    }, 0);
  }
  return values;
})();
// The text x of a column of the fully shown menu, and the text y of its row-th visible item.
export const textX = (column) => MENU.TEXT_X + MENU.INDENT * column;
export const rowY = (row) => MENU.FIRST_ROW_Y + MENU.ROW_HEIGHT * row;

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// A static server for dir on a free port that counts what it sends: bytes() tells how much.
// Like the page's own server it has the browser check back each time, and answers an unchanged
// file with 304 (the service worker's second look at the files costs nothing); compressed, it
// sends the build's brotli copy to a client that accepts it, as the page's server does.
export async function serve(dir = PAGE_DIR, { compressed = false } = {}) {
  let sent = 0;
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    try {
      const file = join(dir, path === '/' ? 'index.html' : path);
      const tag = `"${(await stat(file)).mtimeMs}"`;
      if (req.headers['if-none-match'] === tag) {
        res.writeHead(304).end();
        return;
      }
      const brotli = compressed && /\bbr\b/.test(req.headers['accept-encoding'] || '');
      let body = null, coded = false;
      if (brotli) {
        body = await readFile(file + '.br').catch(() => null);
        coded = body !== null;
      }
      if (!coded) body = await readFile(file);
      res.writeHead(200, {
        'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
        ETag: tag,
        ...(coded ? { 'Content-Encoding': 'br' } : {}),
      });
      res.end(body);
      sent += body.length;
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/vastrey.html`,
    bytes: () => sent,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// The server ./run.sh --web starts (scripts/web-serve.py), on a free port.
export async function servePage() {
  const child = spawn('python3', [join(ROOT, 'scripts', 'web-serve.py'), '--port', '0', PAGE_DIR],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  const line = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once('line', resolve);
    child.once('exit', (code) => reject(new Error(`web-serve.py ended with ${code}`)));
  });
  const port = line.match(/localhost:(\d+)/)[1];
  return {
    root: `http://127.0.0.1:${port}/`,
    url: `http://127.0.0.1:${port}/vastrey.html`,
    close: () => new Promise((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null) return resolve();
      child.once('exit', resolve);
      child.kill();
    }),
  };
}

export function launch() {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless=new', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run',
    ],
  });
}

// Runs in the page before its scripts: counts the frames the program composes onto the canvas
// (its draws while the default framebuffer is bound) and notes when the first one came.
function installFrameProbe() {
  const gl = WebGL2RenderingContext.prototype;
  const bind = gl.bindFramebuffer;
  const draw = gl.drawArrays;
  window.__frames = 0;
  window.__firstFrame = null;
  let onScreen = true;
  gl.bindFramebuffer = function (target, framebuffer) {
    onScreen = framebuffer === null;
    return bind.call(this, target, framebuffer);
  };
  gl.drawArrays = function (...args) {
    if (onScreen) {
      window.__frames += 1;
      if (window.__firstFrame === null) window.__firstFrame = performance.now();
    }
    return draw.apply(this, args);
  };
}

// Opens the page in a browser or a browser context, by default at a size that holds the
// canvas at scale 2; console errors, page errors and failed requests are collected in
// page.problems. prepare(page), when given, runs before the page is loaded.
export async function open(target, url, viewport = { width: 1000, height: 560 }, prepare = null) {
  const page = await target.newPage();
  if (prepare) await prepare(page);
  await page.setViewport(viewport);
  page.problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error') page.problems.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (e) => page.problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => page.problems.push(`request failed: ${r.url()}`));
  await page.evaluateOnNewDocument(installFrameProbe);
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

// Waits until the browser has run n animation frames since the call, so that the program's
// loop, which runs in them, has made at least n - 1 passes.
export async function passes(page, n) {
  await page.evaluate((k) => new Promise((done) => {
    const next = (left) => (left === 0 ? done() : requestAnimationFrame(() => next(left - 1)));
    next(k);
  }), n);
}

// Waits until the program has drawn n frames since the call.
export async function frames(page, n, timeout = 30000) {
  const start = await page.evaluate(() => window.__frames);
  await page.waitForFunction((s, k) => window.__frames >= s + k, { timeout, polling: 10 },
                             start, n);
}

// The data's pictures as the page's program has them (the browser decodes them:
// src/tarngl/sys/png_web.js) and as the files hold them (decoded by Pillow): RGBA bytes of each.
export async function dataPictures(page) {
  const result = [];
  for (const name of ['image/font.png', 'image/dither.png']) {
    const got = Buffer.from(await page.evaluate((path) => {
      const { rgba } = Module.tarnglPictures[path];
      let text = '';
      for (let i = 0; i < rgba.length; i += 8192)
        text += String.fromCharCode.apply(null, rgba.subarray(i, i + 8192));
      return btoa(text);
    }, `/data/${name}`), 'base64');
    const want = execFileSync('/usr/bin/python3', ['-c',
      'import sys; from PIL import Image; ' +
      'sys.stdout.buffer.write(Image.open(sys.argv[1]).convert("RGBA").tobytes())',
      join(ROOT, 'data', name)]);
    result.push({ name, got, want });
  }
  return result;
}
