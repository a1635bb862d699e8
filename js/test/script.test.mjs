// The plain-script build as a host without ES modules runs it: a classic script, in a
// fresh context that has nothing but the language's own objects and console (no atob, no
// fetch, no require, no import), defining the one global TALPIREN with the package's
// functions and array forms, answering the ES module's bits. It is run as node runs a
// classic script; no spreadsheet host runs here.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { packageDir, packageUrl } from './support.mjs';

const top = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const example = (name) => execFileSync('python3', [join(top, 'tests', 'doc_examples.py'), name], { encoding: 'utf8' });

const talpiren = await import(packageUrl('talpiren.js'));
const text = await readFile(join(packageDir, 'talpiren.global.js'), 'utf8');
const functions = [];
for (let i = 0; talpiren.TALPIREN_FUNCTION(i) !== null; i++) functions.push(talpiren.TALPIREN_FUNCTION(i));

const hex = (x) => {
  const b = new DataView(new ArrayBuffer(8));
  b.setFloat64(0, x);
  return b.getBigUint64(0).toString(16).padStart(16, '0');
};

// A context with only the language's objects and a console that records what it is given.
function freshHost() {
  const printed = [];
  const host = { console: { log: (...a) => printed.push(a.join(' ')), warn: (...a) => printed.push(`warn ${a.join(' ')}`) } };
  vm.createContext(host);
  vm.runInContext(text, host, { filename: 'talpiren.global.js' });
  return { host, printed };
}

test('the plain-script build is a classic script that needs nothing from its host', () => {
  // A classic script cannot hold import or export statements: compiling it as one is the test.
  assert.doesNotThrow(() => new vm.Script(text, { filename: 'talpiren.global.js' }));
  assert.doesNotMatch(text, /\bimport\s*\(|import\.meta|\batob\b|\bfetch\b/, 'no module loading, no atob, no fetch');
  const { host } = freshHost();
  for (const name of ['atob', 'fetch', 'process', 'require']) {
    assert.equal(vm.runInContext(`typeof ${name}`, host), 'undefined', `${name} in the test's host`);
  }
  const global = host.TALPIREN;
  assert.ok(Object.isFrozen(global));
  assert.deepEqual(Object.keys(global).sort(), Object.keys(talpiren.default).sort());
  assert.equal(global.TALPIREN_VERSION(), talpiren.TALPIREN_VERSION());
});

test('the README example runs on the global and prints what the README says', () => {
  // The example's import statement becomes a read of the global object.
  const code = example('js').replace(/^import (\{[^}]*\}) from 'talpiren';$/m, 'var $1 = TALPIREN;');
  assert.doesNotMatch(code, /^import /m);
  const { host, printed } = freshHost();
  vm.runInContext(code, host);
  assert.equal(`${printed.join('\n')}\n`, example('js/output'), code);
  // The Quick start's worked example, to the host's 17 digits.
  assert.equal(host.TALPIREN.AIBD_VOR_STEUERN(98.5, 7, 3.25, 100, 30).toPrecision(17), '7.6973892008177627');
});

test('every function answers the ES module\'s bits, one call and array form', () => {
  const { host } = freshHost();
  const global = host.TALPIREN;
  global.SET_WARNING_HANDLER(() => {});
  talpiren.SET_WARNING_HANDLER(() => {});
  try {
    for (const f of functions) {
      // Rows of the function's arity from a fixed sequence of values, rejected ones included.
      const values = [98.5, 7, 3.25, 100, 30, 0, 6, 2.25, 90, 20, -1, NaN, 1e-300, 365];
      const rows = Array.from({ length: 6 }, (_, r) => Array.from({ length: f.arity }, (_, j) => values[(r * 5 + j * 3) % values.length]));
      const columns = Array.from({ length: f.arity }, (_, j) => rows.map((row) => row[j]));
      const arrays = global[`${f.name}_array`](...columns);
      rows.forEach((row, r) => {
        const expected = hex(talpiren[f.name](...row));
        assert.equal(hex(global[f.name](...row)), expected, `${f.name}(${row})`);
        assert.equal(hex(arrays[r]), expected, `${f.name}_array row ${r}: ${row}`);
      });
    }
  } finally {
    talpiren.SET_WARNING_HANDLER(null);
  }
});

test('warnings reach the handler set on the global', () => {
  const { host, printed } = freshHost();
  const seen = [];
  host.TALPIREN.SET_WARNING_HANDLER((message, caption, row) => seen.push([message, caption, row]));
  assert.equal(host.TALPIREN.DURATION(6, 0, 5, 100), 0);
  assert.deepEqual(seen, [['Rendite ist kleiner oder gleich 0 !!!\nBerechnung kann nicht erfolgen !', 'Achtung', undefined]]);
  host.TALPIREN.SET_WARNING_HANDLER(null);
  host.TALPIREN.DURATION_array(6, [5, 0], 5, 100);
  assert.deepEqual(printed, ['warn Achtung: Rendite ist kleiner oder gleich 0 !!! Berechnung kann nicht erfolgen ! (row 1)']);
});

test('loaded by new Function in this realm, BATCH_CALL takes this realm\'s Float64Arrays', () => {
  const global = new Function(`${text}\nreturn TALPIREN;`)();
  const args = Float64Array.of(98.5, 7, 3.25, 100, 99, 6, 2.25, 100);
  const results = new Float64Array(2);
  assert.equal(global.BATCH_CALL('AIBD_RENDITE', 2, 4, args, results), global.TALPIREN_BATCH_OK);
  assert.deepEqual(Array.from(results, hex), [hex(talpiren.AIBD_RENDITE(98.5, 7, 3.25, 100)), hex(talpiren.AIBD_RENDITE(99, 6, 2.25, 100))]);
});

test('the spreadsheet functions of docs/javascript.md answer as the package does', () => {
  const { host } = freshHost();
  vm.runInContext(example('apps-script'), host);
  assert.equal(hex(host.AIBD_RENDITE(98.5, 7, 3.25, 100)), hex(talpiren.AIBD_RENDITE(98.5, 7, 3.25, 100)));
  // A range arrives as rows of cells, a single cell as its value.
  const expected = Array.from(talpiren.AIBD_KURS_array([6, 7, 8], 7, 3.25, 100), (p) => [hex(p)]);
  // (Arrays made in the script's context, compared as this context's.)
  const column = (rows) => Array.from(rows, (r) => Array.from(r, hex));
  assert.deepEqual(column(host.AIBD_KURS_SPALTE([[6], [7], [8]], 7, 3.25, 100)), expected);
  assert.deepEqual(column(host.AIBD_KURS_SPALTE(7, 7, 3.25, 100)), [expected[1]]);
});
