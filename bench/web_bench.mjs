// The WebAssembly build in Debian's headless Chromium: time from navigation to the first frame
// on the canvas, frames per second with the menu closed and open, and the bytes the page
// transfers (html, js, wasm and data). Run through bench/web.sh.
import { launch, open, serve } from '../tests/web/page.mjs';

const LOADS = 5;
const SECONDS = 5;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const server = await serve();
const browser = await launch();
let failed = false;
const report = (what, value, target, ok) => {
  failed ||= !ok;
  console.log(`${what.padEnd(34)} ${value.padStart(12)}   target ${target.padEnd(8)} ${ok ? 'ok' : 'MISSED'}`);
};

try {
  // Page load to first frame, a first visit each time: a new browser context has neither the
  // browser's cache nor the page's service worker.
  const firsts = [];
  let bytes = 0;
  for (let i = 0; i < LOADS; i++) {
    const before = server.bytes();
    const page = await open(await browser.createBrowserContext(), server.url);
    await page.waitForFunction(() => window.__firstFrame !== null, { timeout: 30000 });
    firsts.push(await page.evaluate(() => window.__firstFrame));
    bytes = server.bytes() - before;
    if (page.problems.length) throw new Error(page.problems.join('\n'));
    if (i < LOADS - 1) await page.browserContext().close();
  }
  const page = (await browser.pages()).at(-1);

  // Frames per second over a few seconds, after a second to settle.
  const fps = async () => {
    await sleep(1000);
    const [f0, t0] = await page.evaluate(() => [window.__frames, performance.now()]);
    await sleep(SECONDS * 1000);
    const [f1, t1] = await page.evaluate(() => [window.__frames, performance.now()]);
    return (f1 - f0) / ((t1 - t0) / 1000);
  };
  const closed = await fps();
  await page.keyboard.down('Escape');
  await sleep(120);
  await page.keyboard.up('Escape');
  const opened = await fps();

  const first = median(firsts);
  console.log(`loads to first frame (ms): ${firsts.map((t) => t.toFixed(0)).join(' ')}`);
  report('page load to first frame, median', `${(first / 1000).toFixed(2)} s`, '< 2 s', first < 2000);
  report('frames per second, menu closed', closed.toFixed(1), '>= 50', closed >= 50);
  report('frames per second, menu open', opened.toFixed(1), '>= 50', opened >= 50);
  report('transfer size (html+js+wasm+data)', `${(bytes / 1e6).toFixed(3)} MB`, '< 2 MB',
         bytes < 2e6);
} finally {
  await browser.close();
  await server.close();
}
process.exit(failed ? 1 : 0);
