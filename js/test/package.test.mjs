// The package as a caller sees it: the library's names and order, the array forms
// through BATCH_CALL, warnings to the caller's handler, answers for every bad input, the
// generated declarations and the single-file build.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { packageDir, packageUrl } from './support.mjs';

const talpiren = await import(packageUrl('talpiren.js'));
const embedded = await import(packageUrl('talpiren.embedded.js'));
const functions = [];
for (let i = 0; talpiren.TALPIREN_FUNCTION(i) !== null; i++) functions.push(talpiren.TALPIREN_FUNCTION(i));

const hex = (x) => {
  const b = new DataView(new ArrayBuffer(8));
  b.setFloat64(0, x);
  return b.getBigUint64(0).toString(16).padStart(16, '0');
};

// A few rows per function: ordinary, a rejected input, and values at the edges.
const ROWS = {
  4: [[98.5, 7, 3.25, 100], [0, 7, 3.25, 100], [6, 7, 0.5, 100], [7, 6, 5, 100], [NaN, 6, 2.25, 100]],
  5: [[98.5, 7, 3.25, 100, 30], [0, 7, 3.25, 100, 30], [98.5, 7, 3.25, 100, 120], [101, 6, 7.4, 100, 25]],
  2: [[6, 2.25], [7, 3], [0, 0.5], [-1, 1e300]],
  7: [
    [100, 100, 90, 5, 20, 0, 0],
    [100, 100, 90 / 365, 0.05, 0.2, 0, 0],
    [92.191754, 89.4367, 869.571151, 3.0538, 0.792315, 0, 3.4716],
    [100, 110, 30, 3, 35, 2, 10],
    [0, 100, 90, 5, 20, 0, 0],
    [100, 100, 90, 5, 4.5, 0, 0],
  ],
};

test('the README examples answer the command-line host\'s digits', () => {
  // README.md: the Quick start prints 7.6973892008177627, the host 7.5201521360039063.
  assert.equal(talpiren.AIBD_VOR_STEUERN(98.5, 7, 3.25, 100, 30).toPrecision(17), '7.6973892008177627');
  assert.equal(talpiren.AIBD_RENDITE(98.5, 7, 3.25, 100).toPrecision(17), '7.5201521360039063');
  assert.equal(talpiren.STUECKZINS(6, 2.25), 4.5);
  assert.equal(talpiren.AIBD_KURS(7, 7, 3.25, 100).toPrecision(17), '99.955351874720691');
  // README: 90 days and 90/365 years, 5 and 0.05, are the same option and the same bits.
  assert.equal(hex(talpiren.CALLVALUE(100, 100, 90, 5, 20, 0, 0)), hex(talpiren.CALLVALUE(100, 100, 90 / 365, 0.05, 0.2, 0, 0)));
  assert.equal(talpiren.WEP(0), 1);
});

test('the package carries the library\'s version', async () => {
  const manifest = JSON.parse(await readFile(join(packageDir, 'package.json'), 'utf8'));
  assert.equal(manifest.version, talpiren.TALPIREN_VERSION());
});

test('every function of the library\'s list is exported under its name, scalar and array', () => {
  assert.ok(functions.length >= 19, `${functions.length} functions listed`);
  // Ordinals rise along the list; they need not be consecutive (the library's other
  // exports hold some of the numbers between them).
  functions.forEach((f, i) => {
    if (i > 0) assert.ok(f.ordinal > functions[i - 1].ordinal, `${f.name}: ordinal ${f.ordinal}`);
    assert.equal(typeof talpiren[f.name], 'function', f.name);
    assert.equal(talpiren[f.name].length, f.arity, `${f.name} declares ${f.arity} parameters`);
    assert.equal(talpiren[f.name].name, f.name);
    assert.equal(typeof talpiren[`${f.name}_array`], 'function', `${f.name}_array`);
    assert.equal(f.parameters.length, f.arity);
    assert.equal(f.parameter_descriptions.length, f.arity);
  });
  assert.equal(talpiren.TALPIREN_FUNCTION(-1), null);
  assert.equal(talpiren.TALPIREN_FUNCTION(functions.length), null);
  assert.equal(talpiren.TALPIREN_FUNCTION(0.5), null);
  assert.equal(talpiren.default.AIBD_RENDITE, talpiren.AIBD_RENDITE, 'the default export holds the same functions');
});

test('the TypeScript declarations name every parameter with its description and unit', async () => {
  const text = await readFile(join(packageDir, 'talpiren.d.ts'), 'utf8');
  for (const f of functions) {
    const scalar = `export declare function ${f.name}(${f.parameters.map((p) => `${p}: number`).join(', ')}): number;`;
    assert.ok(text.includes(scalar), `declared: ${scalar}`);
    assert.ok(text.includes(`export declare function ${f.name}_array(`), `${f.name}_array declared`);
    f.parameters.forEach((p, i) => {
      const line = ` * @param ${p} ${f.parameter_descriptions[i]}`;
      assert.ok(text.includes(line), `${f.name}: ${line}`);
    });
    assert.ok(text.includes(` * @returns ${f.description}`), `${f.name} returns: ${f.description}`);
  }
  assert.equal(await readFile(join(packageDir, 'talpiren.embedded.d.ts'), 'utf8'), text);
});

test('array forms answer each row as the single call does, bit for bit, across chunks', () => {
  for (const f of functions) {
    const rows = ROWS[f.arity];
    assert.ok(rows, `rows for ${f.arity} parameters`);
    // 9,001 rows: more than eight of the module's 1,024-row chunks, with a partial last one.
    const n = 9001;
    const columns = f.parameters.map((_, j) => Float64Array.from({ length: n }, (_, r) => rows[r % rows.length][j] * (1 + (r % 7) * 1e-3)));
    const previous = talpiren.SET_WARNING_HANDLER(() => {});
    try {
      const answers = talpiren[`${f.name}_array`](...columns);
      assert.equal(answers.length, n);
      for (let r = 0; r < n; r += 97) {
        const args = columns.map((c) => c[r]);
        assert.equal(hex(answers[r]), hex(talpiren[f.name](...args)), `${f.name}(${args.join(', ')}) row ${r}`);
      }
      // Numbers stand for every row; plain arrays are taken as Float64Arrays.
      const first = rows[0];
      const mixed = talpiren[`${f.name}_array`](...first.map((v, j) => (j === 0 ? [v, v] : v)));
      assert.deepEqual(Array.from(mixed, hex), [hex(talpiren[f.name](...first)), hex(talpiren[f.name](...first))], f.name);
      assert.deepEqual(Array.from(talpiren[`${f.name}_array`](...first), hex), [hex(talpiren[f.name](...first))]);
      assert.equal(talpiren[`${f.name}_array`](...first.map(() => [])).length, 0);
    } finally {
      talpiren.SET_WARNING_HANDLER(previous);
    }
  }
});

test('BATCH_CALL answers the C statuses and writes results only when it answers every row', () => {
  const { BATCH_CALL } = talpiren;
  const args = new Float64Array([98.5, 7, 3.25, 100, 99, 7, 3.25, 100]);
  const results = new Float64Array(2);
  assert.equal(BATCH_CALL('AIBD_RENDITE', 2, 4, args, results), talpiren.TALPIREN_BATCH_OK);
  assert.deepEqual(Array.from(results, hex), [hex(talpiren.AIBD_RENDITE(98.5, 7, 3.25, 100)), hex(talpiren.AIBD_RENDITE(99, 7, 3.25, 100))]);
  const shared = new Float64Array(10);
  const cases = [
    ['unknown name', ['AIBD_RENDITEX', 2, 4, args, results], talpiren.TALPIREN_BATCH_UNKNOWN_NAME],
    ['a name in another case', ['aibd_rendite', 2, 4, args, results], talpiren.TALPIREN_BATCH_UNKNOWN_NAME],
    ['no name', [null, 2, 4, args, results], talpiren.TALPIREN_BATCH_NULL_POINTER],
    ['no args', ['AIBD_RENDITE', 2, 4, null, results], talpiren.TALPIREN_BATCH_NULL_POINTER],
    ['no results', ['AIBD_RENDITE', 2, 4, args, undefined], talpiren.TALPIREN_BATCH_NULL_POINTER],
    ['columns not the arity', ['AIBD_RENDITE', 2, 5, args, results], talpiren.TALPIREN_BATCH_WRONG_COUNT],
    ['more rows than args holds', ['AIBD_RENDITE', 3, 4, args, new Float64Array(3)], talpiren.TALPIREN_BATCH_WRONG_COUNT],
    ['more rows than results holds', ['AIBD_RENDITE', 2, 4, args, new Float64Array(1)], talpiren.TALPIREN_BATCH_WRONG_COUNT],
    ['negative rows', ['AIBD_RENDITE', -1, 4, args, results], talpiren.TALPIREN_BATCH_WRONG_COUNT],
    ['fractional rows', ['AIBD_RENDITE', 1.5, 4, args, results], talpiren.TALPIREN_BATCH_WRONG_COUNT],
    ['NaN rows', ['AIBD_RENDITE', NaN, 4, args, results], talpiren.TALPIREN_BATCH_WRONG_COUNT],
    ['results over args', ['STUECKZINS', 2, 2, shared.subarray(0, 4), shared.subarray(3, 5)], talpiren.TALPIREN_BATCH_OVERLAP],
    ['in place', ['STUECKZINS', 2, 2, shared.subarray(0, 4), shared.subarray(0, 2)], talpiren.TALPIREN_BATCH_OVERLAP],
    ['rows 0 without arrays', ['STUECKZINS', 0, 2, null, null], talpiren.TALPIREN_BATCH_OK],
  ];
  for (const [why, call, status] of cases) {
    const untouched = call[4] instanceof Float64Array ? call[4].fill(-7).slice() : null;
    assert.equal(BATCH_CALL(...call), status, `${why}: BATCH_CALL(${call.map((a) => (ArrayBuffer.isView(a) ? `[${a.length}]` : String(a))).join(', ')})`);
    if (untouched) assert.deepEqual(call[4], untouched, `${why}: results untouched`);
  }
  // Side by side in one buffer without sharing a byte is no overlap.
  shared.set([6, 2.25, 7, 3]);
  assert.equal(BATCH_CALL('STUECKZINS', 2, 2, shared.subarray(0, 4), shared.subarray(4, 6)), talpiren.TALPIREN_BATCH_OK);
  assert.deepEqual(Array.from(shared.subarray(4, 6)), [4.5, 0]);
  assert.throws(() => BATCH_CALL('STUECKZINS', 1, 2, [6, 2.25], new Float64Array(1)), TypeError);
  assert.throws(() => BATCH_CALL(7, 1, 2, new Float64Array(2), new Float64Array(1)), TypeError);
});

test('wrong arguments are refused with the parameter named, never computed', () => {
  const cases = [
    [() => talpiren.AIBD_RENDITE(98.5, 7, 3.25), TypeError, /AIBD_RENDITE takes 4 numbers \(kurs, kupon, laufzeit, rueckzahlung\), not 3/],
    [() => talpiren.AIBD_RENDITE(98.5, 7, 3.25, 100, 1), TypeError, /not 5/],
    [() => talpiren.AIBD_RENDITE('98.5', 7, 3.25, 100), TypeError, /kurs must be a number, not string 98.5/],
    [() => talpiren.STUECKZINS(6, 10n), TypeError, /laufzeit must be a number/],
    [() => talpiren.CALLVALUE(100, 100, 90, 5, 20, 0, undefined), TypeError, /dividend_time must be a number/],
    [() => talpiren.AIBD_KURS_array([6, 7], 7, [3, 4, 5], 100), RangeError, /laufzeit has 3 elements where an earlier parameter has 2/],
    [() => talpiren.AIBD_KURS_array([6, 7], 7, 3.25), TypeError, /takes 4 parameters/],
    [() => talpiren.AIBD_KURS_array('6', 7, 3.25, 100), TypeError, /rendite must be a number or an array of numbers/],
    [() => talpiren.SET_WARNING_HANDLER('console.log'), TypeError, /a function or null/],
  ];
  for (const [call, type, message] of cases) assert.throws(call, (e) => e instanceof type && message.test(e.message), String(call));
  // NaN is a number: the library answers it as it does in C.
  assert.equal(talpiren.CALLVALUE(NaN, 100, 90, 5, 20, 0, 0), 0, 'a spot that is not a number counts as zero: rejected, 0');
});

test('warnings reach the handler the caller set, in German, with their row in arrays', () => {
  const seen = [];
  const previous = talpiren.SET_WARNING_HANDLER((...args) => seen.push(args));
  const rendite = 'Rendite ist kleiner oder gleich 0 !!!\nBerechnung kann nicht erfolgen !';
  try {
    assert.equal(talpiren.DURATION(6, 0, 5, 100), 0);
    assert.equal(talpiren.AIBD_VOR_STEUERN(0, 7, 3.25, 100, 120), 0);
    talpiren.MOD_DURATION_array(6, [5, 0, -1], 5, 100);
    // Rows past the exchange area's first chunks keep their place in the whole array.
    const yields = new Float64Array(9001).fill(5);
    yields[4095] = 0;
    yields[9000] = 0;
    talpiren.DURATION_array(6, yields, 5, 100);
    assert.equal(talpiren.BATCH_CALL('DURATION', 2, 4, new Float64Array([6, 5, 5, 100, 6, 0, 5, 100]), new Float64Array(2)), 0);
    assert.deepEqual(seen, [
      [rendite, 'Achtung'],
      ['Steuersatz liegt nicht im Bereich 0-100% !!!\nBitte überprüfen Sie die Eingabewerte', 'Achtung'],
      ['Kurs ist gleich 0 !!!\nBerechnung kann nicht erfolgen !', 'Achtung'],
      [rendite, 'Achtung', 1],
      [rendite, 'Achtung', 2],
      [rendite, 'Achtung', 4095],
      [rendite, 'Achtung', 9000],
      [rendite, 'Achtung', 1],
    ]);
  } finally {
    const mine = talpiren.SET_WARNING_HANDLER(previous);
    assert.equal(typeof mine, 'function', 'SET_WARNING_HANDLER answers the handler it replaces');
  }
});

test('without a handler a warning goes to console.warn', (t) => {
  const warn = t.mock.method(console, 'warn', () => {});
  const previous = talpiren.SET_WARNING_HANDLER(null);
  try {
    talpiren.DURATION(6, 0, 5, 100);
  } finally {
    talpiren.SET_WARNING_HANDLER(previous);
  }
  assert.deepEqual(warn.mock.calls.map((c) => c.arguments), [
    ['Achtung: Rendite ist kleiner oder gleich 0 !!! Berechnung kann nicht erfolgen !'],
  ]);
  talpiren.SET_WARNING_HANDLER(null);
  try {
    talpiren.DURATION_array(6, [1, 0], 5, 100);
  } finally {
    talpiren.SET_WARNING_HANDLER(previous);
  }
  assert.deepEqual(warn.mock.calls[1].arguments, ['Achtung: Rendite ist kleiner oder gleich 0 !!! Berechnung kann nicht erfolgen ! (row 1)']);
});

test('a handler that throws, or calls the library again, fails the call only once it has ended', () => {
  const previous = talpiren.SET_WARNING_HANDLER(() => {
    throw new Error('the user cancelled');
  });
  try {
    assert.throws(() => talpiren.DURATION(6, 0, 5, 100), /the user cancelled/);
    assert.throws(() => talpiren.DURATION_array([6, 6], 0, 5, 100), /the user cancelled/);
    talpiren.SET_WARNING_HANDLER(() => talpiren.STUECKZINS(6, 2.25));
    assert.throws(() => talpiren.DURATION(6, 0, 5, 100), /while another TALPIREN call was running/);
    talpiren.SET_WARNING_HANDLER(() => talpiren.BATCH_CALL('STUECKZINS', 0, 2, null, null));
    assert.throws(() => talpiren.MOD_DURATION(6, 0, 5, 100), /BATCH_CALL was called while another/);
  } finally {
    talpiren.SET_WARNING_HANDLER(previous);
  }
  // The library serves the next call as ever.
  assert.equal(talpiren.STUECKZINS(6, 2.25), 4.5);
  assert.deepEqual(Array.from(talpiren.STUECKZINS_array(6, [2.25, 3])), [4.5, 0]);
});

test('the single-file build is one module with the same answers', async () => {
  const text = await readFile(join(packageDir, 'talpiren.embedded.js'), 'utf8');
  assert.doesNotMatch(text, /^\s*import\s/m, 'no import statement');
  assert.doesNotMatch(text, /talpiren\.wasm['"]/, 'no second file');
  for (const f of functions) {
    const row = ROWS[f.arity][0];
    assert.equal(hex(embedded[f.name](...row)), hex(talpiren[f.name](...row)), `${f.name}(${row})`);
  }
  assert.equal(embedded.TALPIREN_BATCH_OVERLAP, 4);
});

test('instantiate gives a copy of the library with its own result cell and handler', async () => {
  const bytes = await readFile(join(packageDir, 'talpiren.wasm'));
  const copy = await talpiren.instantiate(bytes);
  assert.equal(copy.AIBD_RENDITE(98.5, 7, 3.25, 100), talpiren.AIBD_RENDITE(98.5, 7, 3.25, 100));
  const seen = [];
  copy.SET_WARNING_HANDLER((text) => seen.push(text));
  const previous = talpiren.SET_WARNING_HANDLER(() => assert.fail('the first copy\'s handler'));
  try {
    copy.DURATION(6, 0, 5, 100);
  } finally {
    talpiren.SET_WARNING_HANDLER(previous);
  }
  assert.equal(seen.length, 1);
  assert.ok(Object.isFrozen(copy));
});
