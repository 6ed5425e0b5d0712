// Renders a .glb with Three.js (its GLTFLoader) in headless Chromium from the program's camera
// at a recording's first angle, and writes two PNGs: the whole scene, and the land alone on a
// clear background (its opaque pixels are the land's).
//   node render.mjs MODEL.glb WIDTH HEIGHT EYE_X EYE_Y EYE_Z OUT_SCENE.png OUT_LAND.png
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const [model, width, height, ex, ey, ez, outScene, outLand] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const three = path.join(here, 'node_modules', 'three');

const page_html = `<!doctype html><html><body style="margin:0">
<script type="importmap">{"imports": {"three": "/three/build/three.module.js",
  "three/addons/": "/three/examples/jsm/"}}</script>
<script type="module">
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
const W = ${Number(width)}, H = ${Number(height)};
const renderer = new THREE.WebGLRenderer({ antialias: false, alpha: true,
                                           preserveDrawingBuffer: true });
renderer.setPixelRatio(1);
renderer.setSize(W, H);
renderer.outputColorSpace = THREE.SRGBColorSpace;
document.body.appendChild(renderer.domElement);
// The program's camera: 72 degrees high, near 0.1, far 20, looking at the centre.
const camera = new THREE.PerspectiveCamera(72, W / H, 0.1, 20);
camera.position.set(${Number(ex)}, ${Number(ey)}, ${Number(ez)});
camera.up.set(0, 1, 0);
camera.lookAt(0, 0, 0);
new GLTFLoader().load('/model.glb', (gltf) => {
  const scene = gltf.scene;
  renderer.setClearColor(0x000000, 1);
  renderer.render(scene, camera);
  const whole = renderer.domElement.toDataURL('image/png');
  for (const child of scene.children) child.visible = child.name === 'land';
  renderer.setClearColor(0x000000, 0);
  renderer.render(scene, camera);
  const land = renderer.domElement.toDataURL('image/png');
  const names = scene.children.map((c) => c.name);
  const material = scene.getObjectByName('land').material;
  window.__done = { whole, land, names, materialType: material.type,
                    filter: material.map.magFilter === THREE.NearestFilter };
}, undefined, (e) => { window.__done = { error: String(e) }; });
</script></body></html>`;

const server = http.createServer((req, res) => {
  const url = decodeURIComponent(req.url.split('?')[0]);
  let file = null;
  if (url === '/') return res.end(page_html);
  if (url === '/model.glb') file = model;
  else if (url.startsWith('/three/')) file = path.join(three, url.slice('/three/'.length));
  if (!file || !file.startsWith(url === '/model.glb' ? model : three) || !fs.existsSync(file)) {
    res.statusCode = 404;
    return res.end();
  }
  res.setHeader('Content-Type', file.endsWith('.js') ? 'text/javascript' : 'application/octet-stream');
  res.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--headless=new', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
         '--disable-background-networking', '--disable-component-update', '--no-first-run'],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: Number(width), height: Number(height) });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction('window.__done', { timeout: 120000 });
  const done = await page.evaluate(() => window.__done);
  if (done.error) throw new Error(done.error);
  const png = (url) => Buffer.from(url.slice(url.indexOf(',') + 1), 'base64');
  fs.writeFileSync(outScene, png(done.whole));
  fs.writeFileSync(outLand, png(done.land));
  console.log(JSON.stringify({ names: done.names, material: done.materialType,
                               nearest: done.filter }));
} finally {
  await browser.close();
  server.close();
}
