// The WebAssembly build in Debian's headless Chromium, served as ./run.sh --web serves it
// (scripts/web-serve.py, compressed): time from navigation to the first frame on the canvas,
// on a fast network and on a phone's (DevTools' "slow 4G" with the CPU 4 x slower), frames per
// second with the menu closed and open, the bytes the first visit transfers, and Lighthouse's
// mobile scores. Each against its target. Run through bench/web.sh.
import { execFile } from 'node:child_process';
import { availableParallelism } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { launch, open, serve, servePage } from '../tests/web/page.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const LOADS = 5;
const PHONE_LOADS = 5;
const LIGHTHOUSE_RUNS = 3;
const SECONDS = 5;
// DevTools' "Slow 4G" preset, as CDP takes it: bytes a second and milliseconds.
const SLOW_4G = { offline: false, latency: 562.5, downloadThroughput: 180000,
                  uploadThroughput: 84375 };
const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const server = await servePage();
const browser = await launch();
let failed = false;
const report = (what, value, target, ok) => {
  failed ||= !ok;
  console.log(`${what.padEnd(40)} ${value.padStart(12)}   target ${target.padEnd(8)} ${ok ? 'ok' : 'MISSED'}`);
};

// A first visit (a new browser context has neither the browser's cache nor the page's service
// worker) until the first frame: its time from navigation, and the bytes that came over the
// network, compressed as they were sent.
async function firstVisit(viewport, slow) {
  const context = await browser.createBrowserContext();
  let bytes = 0;
  const page = await open(context, server.url, viewport, async (p) => {
    const cdp = await p.createCDPSession();
    await cdp.send('Network.enable');
    cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
    if (!slow) return;
    await cdp.send('Network.emulateNetworkConditions', SLOW_4G);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  });
  await page.waitForFunction(() => window.__firstFrame !== null, { timeout: 60000, polling: 50 });
  const first = await page.evaluate(() => window.__firstFrame);
  if (page.problems.length) throw new Error(page.problems.join('\n'));
  return { first, bytes, page, context };
}

// Everything a first visit on a phone costs before its first save, the service worker's own
// fetches included: counted by a server that sends the build's brotli copies, once the worker
// has the page (and before it keeps the save-only files, 15 s after the start).
async function visitBeforeSave() {
  const counted = await serve(undefined, { compressed: true });
  const context = await browser.createBrowserContext();
  try {
    const page = await open(context, counted.url, PHONE);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null,
                               { timeout: 60000, polling: 100 });
    await sleep(2000);
    return counted.bytes();
  } finally {
    await context.close();
    await counted.close();
  }
}

async function lighthouse() {
  const cli = join(HERE, 'lighthouse', 'node_modules', 'lighthouse', 'cli', 'index.js');
  const flags = ['--headless=new', '--no-sandbox', '--use-angle=swiftshader',
                 '--enable-unsafe-swiftshader', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update',
                 '--disable-sync'];
  const { stdout } = await promisify(execFile)(process.execPath, [
    cli, server.url, '--quiet', '--output=json', '--output-path=stdout',
    '--only-categories=performance,accessibility,best-practices,seo',
    `--chrome-flags=${flags.join(' ')}`,
  ], { env: { ...process.env, CHROME_PATH: process.env.CHROMIUM || '/usr/bin/chromium' },
       maxBuffer: 64 << 20 });
  const result = JSON.parse(stdout);
  const score = (c) => Math.round(result.categories[c].score * 100);
  const failing = Object.values(result.audits)
    .filter((a) => a.score !== null && a.score < 1 && a.scoreDisplayMode === 'binary')
    .map((a) => a.id);
  return { performance: score('performance'), accessibility: score('accessibility'),
           practices: score('best-practices'), seo: score('seo'),
           lcp: result.audits['largest-contentful-paint'].numericValue,
           lcpElement: result.audits['largest-contentful-paint-element']?.details?.items?.[0]
             ?.items?.[0]?.node?.nodeLabel ?? '?',
           tbt: result.audits['total-blocking-time'].numericValue, failing };
}

try {
  const firsts = [];
  let bytes = 0;
  let last;
  for (let i = 0; i < LOADS; i++) {
    last = await firstVisit({ width: 1000, height: 560 }, false);
    firsts.push(last.first);
    bytes = last.bytes;
    if (i < LOADS - 1) await last.context.close();
  }
  const page = last.page;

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
  await last.context.close();

  const phone = [];
  for (let i = 0; i < PHONE_LOADS; i++) {
    const visit = await firstVisit(PHONE, true);
    phone.push(visit.first);
    await visit.context.close();
  }

  const beforeSave = await visitBeforeSave();

  const runs = [];
  for (let i = 0; i < LIGHTHOUSE_RUNS; i++) runs.push(await lighthouse());
  const mid = (key) => median(runs.map((r) => r[key]));

  const first = median(firsts);
  console.log(`loads to first frame (ms): ${firsts.map((t) => t.toFixed(0)).join(' ')}`);
  console.log(`slow 4G, CPU x 4 (ms): ${phone.map((t) => t.toFixed(0)).join(' ')}`);
  console.log(`Lighthouse performance: ${runs.map((r) => r.performance).join(' ')}; largest paint ` +
              `${runs.map((r) => r.lcp.toFixed(0)).join(' ')} ms; blocking ` +
              `${runs.map((r) => r.tbt.toFixed(0)).join(' ')} ms; largest paint's element ` +
              `${[...new Set(runs.map((r) => r.lcpElement))].join(' | ')}`);
  const failing = [...new Set(runs.flatMap((r) => r.failing))];
  if (failing.length) console.log(`Lighthouse audits not passed: ${failing.join(' ')}`);
  report('page load to first frame, median', `${(first / 1000).toFixed(2)} s`, '< 2 s', first < 2000);
  const slow = median(phone);
  // Held to two cores (taskset), the browser's software GL shares them with the page.
  const cores = availableParallelism();
  const slowTarget = cores <= 2 ? 2300 : 2000;
  report(`first frame on slow 4G, CPU x 4, median (${cores} cores)`, `${(slow / 1000).toFixed(2)} s`,
         `<= ${(slowTarget / 1000).toFixed(1)} s`, slow <= slowTarget);
  report('frames per second, menu closed', closed.toFixed(1), '>= 50', closed >= 50);
  report('frames per second, menu open', opened.toFixed(1), '>= 50', opened >= 50);
  report('transfer size, first visit', `${(bytes / 1e3).toFixed(0)} kB`, '< 2 MB', bytes < 2e6);
  report('first visit until the first save', `${(beforeSave / 1e3).toFixed(0)} kB`, '<= 160 kB',
         beforeSave <= 160e3);
  report('Lighthouse mobile performance, median', String(mid('performance')), '>= 95',
         mid('performance') >= 95);
  report('Lighthouse accessibility, median', String(mid('accessibility')), '100',
         mid('accessibility') === 100);
  report('Lighthouse best practices, median', String(mid('practices')), '100',
         mid('practices') === 100);
  report('Lighthouse SEO, median', String(mid('seo')), '100', mid('seo') === 100);
} finally {
  await browser.close();
  await server.close();
}
process.exit(failed ? 1 : 0);
