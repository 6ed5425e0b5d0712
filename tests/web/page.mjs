// Shared by the browser test and the benchmark: serves build/web over HTTP, starts Debian's
// Chromium headless through puppeteer-core and opens the page with a few probes.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import puppeteer from 'puppeteer-core';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

// A static server for dir on a free port; bytes() tells how much it has sent.
export async function serve(dir) {
  let sent = 0;
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    try {
      const body = await readFile(join(dir, path === '/' ? 'vastrey.html' : path));
      res.writeHead(200, {
        'Content-Type': TYPES[extname(path)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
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

// Opens the page at a size that holds the 880 × 440 canvas; console errors, page errors and
// failed requests are collected in page.problems.
export async function open(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 560 });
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

// Waits until the program has drawn n frames since the call.
export async function frames(page, n, timeout = 30000) {
  const start = await page.evaluate(() => window.__frames);
  await page.waitForFunction((s, k) => window.__frames >= s + k, { timeout, polling: 10 },
                             start, n);
}
