// The page's recordings in headless Chromium: for each format and size, the time from the
// request (Module.vastreySave) to the finished download, and the frames per second the page
// draws meanwhile: at 30 or more the loop's two updates a pass keep the island at 60 updates a
// second. Run through bench/web_export.sh.
import { existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { frames, launch, open, serve } from '../tests/web/page.mjs';

const RUNS = [['gif', 1, 'island.gif'], ['gif', 4, 'island.gif'], ['webp', 1, 'island.webp'],
              ['webp', 4, 'island.webp'], ['mp4', 2, 'island.mp4'], ['mp4', 4, 'island.mp4'],
              ['webm', 2, 'island.webm'], ['webm', 4, 'island.webm'], ['sheet', 1, 'island.json']];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const server = await serve();
const browser = await launch();
const downloads = mkdtempSync(join(tmpdir(), 'vastrey-bench-'));
let failed = false;
try {
  const page = await open(browser, server.url);
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await frames(page, 10);
  console.log('format  scale   to download   frames/s while recording   target >= 30');
  for (const [format, scale, name] of RUNS) {
    const file = join(downloads, name);
    rmSync(file, { force: true });
    const [f0, t0] = await page.evaluate(() => [window.__frames, performance.now()]);
    if (!(await page.evaluate((f, k) => Module.vastreySave(f, k), format, scale)))
      throw new Error(`${format} at ${scale} refused`);
    while (!existsSync(file) || statSync(file).size === 0) await sleep(20);
    const [f1, t1] = await page.evaluate(() => [window.__frames, performance.now()]);
    const fps = (f1 - f0) / ((t1 - t0) / 1000);
    failed ||= fps < 30;
    console.log(`${format.padEnd(7)} ${String(scale).padStart(5)} ${((t1 - t0) / 1000).toFixed(2)
      .padStart(11)} s ${fps.toFixed(1).padStart(26)}   ${fps >= 30 ? 'ok' : 'MISSED'}`);
    await sleep(500);
  }
  if (page.problems.length) throw new Error(page.problems.join('\n'));
} finally {
  await browser.close();
  await server.close();
  rmSync(downloads, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
