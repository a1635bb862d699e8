// The calculator page in a real headless Chromium (Debian's, driven by playwright-core
// with no browser of its own), served by a plain static server from the staged page:
// the README's worked example typed in, the warning banner, both charts, a screenshot;
// and the plain-script build from a classic script tag.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { chromium } from 'playwright-core';
import { packageDir, webDir } from './support.mjs';
import { decodePng } from './png.mjs';

const executablePath = process.env.TALPIREN_CHROMIUM ?? '/usr/bin/chromium';
// A static server that knows nothing of WebAssembly: .wasm goes out as plain bytes.
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

let server;
let origin;
let profile;
let context;
let page;
const consoleErrors = [];

before(async () => {
  assert.ok(existsSync(join(webDir, 'index.html')), `the staged page in ${webDir} (build the wasm preset)`);
  server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(webDir, path.endsWith('/') ? `${path}index.html` : path);
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  profile = await mkdtemp(join(tmpdir(), 'talpiren-chromium-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    viewport: { width: 1100, height: 900 },
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
  page = context.pages()[0] ?? (await context.newPage());
  page.on('console', (m) => m.type() === 'error' && consoleErrors.push(m.text()));
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
  await page.goto(`${origin}/`);
  await page.waitForSelector('body[data-ready="1"]', { timeout: 30000 });
});

after(async () => {
  await context?.close();
  server?.close();
  if (profile) await rm(profile, { recursive: true, force: true });
});

async function typeInto(prefix, values) {
  for (const [name, value] of Object.entries(values)) {
    const field = page.locator(`#${prefix}-${name}`);
    await field.fill('');
    await field.pressSequentially(value);
  }
}

test('typing the README example shows the pre-tax yield 7.6973892008177627', async () => {
  await page.selectOption('#bond-function', 'AIBD_VOR_STEUERN');
  const values = { kurs: '98.5', kupon: '7', laufzeit: '3.25', rueckzahlung: '100', steuersatz: '30' };
  await typeInto('bond', values);
  assert.equal(await page.textContent('#bond-result'), '7.6973892008177627', `typed ${JSON.stringify(values)}`);
  // Results follow the typing: one more digit in the tax rate changes the answer.
  await page.locator('#bond-steuersatz').press('End');
  await page.locator('#bond-steuersatz').pressSequentially('.5');
  assert.notEqual(await page.textContent('#bond-result'), '7.6973892008177627', 'steuersatz 30.5');
  assert.ok(await page.isVisible('#bond-chart'));
  assert.ok(await page.locator('[data-parameter="steuersatz"] .unit').isVisible(), 'the unit beside steuersatz');
  assert.equal(await page.textContent('[data-parameter="steuersatz"] .unit'), '%');
  assert.equal(await page.isVisible('#warning'), false, 'no warning for a tax rate in range');
});

test('a duration at a yield of 0 shows the German warning, which can be dismissed', async () => {
  await page.selectOption('#bond-function', 'DURATION');
  const values = { kupon: '6', rendite: '0', laufzeit: '5', rueckzahlung: '100' };
  await typeInto('bond', values);
  assert.equal(await page.textContent('#bond-result'), '0', `typed ${JSON.stringify(values)}`);
  assert.ok(await page.isVisible('#warning'), 'the banner is shown');
  assert.equal(await page.textContent('#warning-caption'), 'Achtung');
  assert.equal(
    await page.textContent('#warning-text'),
    'Rendite ist kleiner oder gleich 0 !!!\nBerechnung kann nicht erfolgen !',
  );
  await page.click('#warning-dismiss');
  assert.equal(await page.isVisible('#warning'), false, 'dismissed');
  // The umlauts of code page 1252 arrive as letters: a tax rate out of range.
  await page.selectOption('#bond-function', 'AIBD_VOR_STEUERN');
  await typeInto('bond', { steuersatz: '120' });
  assert.match(await page.textContent('#warning-text'), /^Steuersatz liegt nicht im Bereich 0-100% !!!\nBitte überprüfen Sie die Eingabewerte$/);
  await page.click('#warning-dismiss');
  await typeInto('bond', { steuersatz: '30' });
});

test('where the library has LAUFZEIT, two dates fill the remaining life', async (t) => {
  if (!(await page.isVisible('#bond-dates'))) {
    t.skip('the library lists no LAUFZEIT');
    return;
  }
  // README: settled on 16 December 2026, maturing on 15 March 2030, laufzeit = 3 + 89/365.
  await page.selectOption('#bond-function', 'STUECKZINS');
  await page.fill('#bond-settlement', '2026-12-16');
  await page.fill('#bond-maturity', '2030-03-15');
  const laufzeit = Number(await page.inputValue('#bond-laufzeit'));
  assert.ok(Math.abs(laufzeit - (3 + 89 / 365)) < 1e-12, `laufzeit ${laufzeit}`);
  await typeInto('bond', { laufzeit: '3.25' });
});

// Pixels of a colour (within a small distance, for anti-aliasing) in an RGBA image.
function countColour({ width, height, pixels }, [r, g, b]) {
  let count = 0;
  for (let i = 0; i < width * height * 4; i += 4) {
    if (Math.abs(pixels[i] - r) + Math.abs(pixels[i + 1] - g) + Math.abs(pixels[i + 2] - b) < 40) count++;
  }
  return count;
}

test('both charts draw their curves, and a screenshot shows them', async () => {
  await page.selectOption('#option-function', 'CALLVALUE');
  await typeInto('option', { spot: '100', strike: '100', expiry: '90', rate: '5', volatility: '20' });
  for (const id of ['bond-chart', 'option-chart']) {
    assert.equal(await page.getAttribute(`#${id}`, 'data-drawn'), '1', `${id} drawn`);
  }
  // The curves are in the canvases' own pixels: blue for AIBD and the call.
  const blue = await page.evaluate(() =>
    ['bond-chart', 'option-chart'].map((id) => {
      const canvas = document.getElementById(id);
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let n = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] === 0x1f && data[i + 1] === 0x5f && data[i + 2] === 0xbf) n++;
      return n;
    }),
  );
  for (const n of blue) assert.ok(n > 200, `blue curve pixels per chart: ${blue}`);

  // The screenshot: decoded here, it holds the page at its size, the blue and orange
  // bond curves and the red put curve.
  const png = await page.screenshot({ fullPage: true });
  const out = process.env.TALPIREN_SCREENSHOT ?? join(tmpdir(), 'talpiren-page.png');
  await writeFile(out, png);
  const image = decodePng(png);
  assert.equal(image.width, 1100, `screenshot ${out}`);
  assert.ok(image.height >= 600, `screenshot ${out} height ${image.height}`);
  const counts = {
    blue: countColour(image, [0x1f, 0x5f, 0xbf]),
    orange: countColour(image, [0xd9, 0x82, 0x2b]),
    red: countColour(image, [0xb8, 0x32, 0x3a]),
  };
  for (const [colour, n] of Object.entries(counts)) assert.ok(n > 100, `${colour} pixels in ${out}: ${JSON.stringify(counts)}`);
  const chart = decodePng(await page.locator('#option-chart').screenshot());
  assert.ok(countColour(chart, [0xb8, 0x32, 0x3a]) > 100, 'the put curve in the option chart');
});

test('the plain-script build runs from a classic script tag', async () => {
  const other = await context.newPage();
  try {
    await other.setContent('<!doctype html><title>plain script</title>');
    await other.addScriptTag({ path: join(packageDir, 'talpiren.global.js') });
    const answer = await other.evaluate(() => [
      typeof TALPIREN.AIBD_KURS_array,
      TALPIREN.AIBD_VOR_STEUERN(98.5, 7, 3.25, 100, 30).toPrecision(17),
    ]);
    assert.deepEqual(answer, ['function', '7.6973892008177627']);
  } finally {
    await other.close();
  }
});

test('the page raised no error in the browser', () => {
  assert.deepEqual(consoleErrors, []);
});
