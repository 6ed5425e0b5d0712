// Where a phone's first visit spends its time until the first frame (DevTools' "slow 4G", the
// CPU 4 x slower): each request's start, first byte and end from navigation, with its bytes on
// the wire, and the first frame. Run through bench/web.sh --trace (LOADS=n, 3 unless given).
import { launch, open, servePage } from '../tests/web/page.mjs';

const LOADS = Number(process.env.LOADS || 3);
const SLOW_4G = { offline: false, latency: 562.5, downloadThroughput: 180000,
                  uploadThroughput: 84375 };
const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

const server = await servePage();
const browser = await launch();
try {
  const firsts = [];
  for (let i = 0; i < LOADS; i++) {
    const context = await browser.createBrowserContext();
    const requests = new Map();
    let origin = null;
    const page = await open(context, server.url, PHONE, async (p) => {
      const cdp = await p.createCDPSession();
      await cdp.send('Network.enable');
      await cdp.send('Network.emulateNetworkConditions', SLOW_4G);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
      cdp.on('Network.requestWillBeSent', (e) => {
        origin ??= e.timestamp;
        requests.set(e.requestId, { url: e.request.url.replace(/^.*\//, ''), start: e.timestamp });
      });
      cdp.on('Network.responseReceived', (e) => {
        const r = requests.get(e.requestId);
        if (r) { r.first = e.timestamp; r.cached = e.response.fromDiskCache || e.response.fromServiceWorker; }
      });
      cdp.on('Network.loadingFinished', (e) => {
        const r = requests.get(e.requestId);
        if (r) { r.end = e.timestamp; r.bytes = e.encodedDataLength; }
      });
    });
    await page.waitForFunction(() => window.__firstFrame !== null, { timeout: 60000, polling: 50 });
    const first = await page.evaluate(() => window.__firstFrame);
    firsts.push(first);
    if (page.problems.length) throw new Error(page.problems.join('\n'));
    console.log(`load ${i + 1}: first frame ${first.toFixed(0)} ms`);
    const ms = (t) => (t === undefined ? '-' : ((t - origin) * 1000).toFixed(0)).padStart(6);
    for (const r of requests.values()) {
      console.log(`  ${r.url.padEnd(28)} start ${ms(r.start)} first byte ${ms(r.first)} end ` +
                  `${ms(r.end)}  ${String(r.bytes ?? '-').padStart(7)} B${r.cached ? ' (cached)' : ''}`);
    }
    await context.close();
  }
  firsts.sort((a, b) => a - b);
  console.log(`first frame median ${firsts[Math.floor(firsts.length / 2)].toFixed(0)} ms`);
} finally {
  await browser.close();
  await server.close();
}
