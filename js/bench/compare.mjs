// A call from JavaScript into WebAssembly, and an array of 100,000 rows, against the
// native library, in one run: calls.c (built here against the native library) and
// calls.mjs (against the package) take turns, ROUNDS times, each timing its cases in its
// process's processor time, and the medians of each case are compared.
//
//   node js/bench/compare.mjs NATIVE_LIBRARY PACKAGE_DIR [ROUNDS [SECONDS_PER_CASE]]
//   e.g. node js/bench/compare.mjs build/ci/bin/libtalpiren.so.1 build/wasm/js
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [library, packageDir, roundsText = '5', secondsText = '0.3'] = process.argv.slice(2);
if (!library || !packageDir) {
  console.error('usage: node compare.mjs NATIVE_LIBRARY PACKAGE_DIR [ROUNDS [SECONDS_PER_CASE]]');
  process.exit(2);
}
const work = mkdtempSync(join(tmpdir(), 'talpiren-bench-'));
try {
  const native = join(work, 'calls');
  const libraryPath = resolve(library);
  execFileSync('cc', ['-O2', '-std=c11', join(here, 'calls.c'), '-I', join(here, '..', '..', 'include'),
    libraryPath, `-Wl,-rpath,${dirname(libraryPath)}`, '-o', native]);
  const parse = (text) => Object.fromEntries(text.trim().split('\n').map((l) => {
    const at = l.lastIndexOf(' ');
    return [l.slice(0, at), Number(l.slice(at + 1))];
  }));
  const samples = { native: [], js: [] };
  for (let round = 0; round < Number(roundsText); round++) {
    samples.native.push(parse(execFileSync(native, [secondsText], { encoding: 'utf8' })));
    samples.js.push(parse(execFileSync(process.execPath, [join(here, 'calls.mjs'), packageDir, secondsText], { encoding: 'utf8' })));
  }
  const median = (values) => {
    const v = [...values].sort((a, b) => a - b);
    return v.length % 2 ? v[v.length >> 1] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
  };
  console.log(`node ${process.version}, ${samples.js.length} rounds of ${secondsText} s of processor time per case\n`);
  console.log('| Case | Native | JavaScript | JavaScript / native |');
  console.log('|---|---|---|---|');
  for (const name of Object.keys(samples.native[0])) {
    const n = median(samples.native.map((s) => s[name]));
    const j = median(samples.js.map((s) => s[name]));
    const [kind, fn] = name.split(' ');
    const label = kind === 'call' ? `\`${fn}\`, one call` : `\`${fn}\`, per row of 100,000`;
    console.log(`| ${label} | ${n.toFixed(1)} ns | ${j.toFixed(1)} ns | ${(j / n).toFixed(2)} |`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
