// The JavaScript side of the benchmark (compare.mjs runs it in its own process): the same
// cases on the same inputs as calls.c, through the package, in processor time. Prints
// "case nanoseconds".
//
//   node calls.mjs PACKAGE_DIR SECONDS_PER_CASE
import { pathToFileURL } from 'node:url';
import { join } from 'node:path';

const [packageDir, secondsText] = process.argv.slice(2);
const t = await import(pathToFileURL(join(packageDir, 'talpiren.js')).href);
const seconds = Number(secondsText ?? 0.3);
const distinct = 1024;
const arrayRows = 100000;

// The inputs of row i, as calls.c computes them; the distinct rows one after another in
// one Float64Array, as calls.c keeps them in arrays of doubles.
const bondRow = (i) => [90 + (i % 201) * 0.1, i % 9, 0.25 + (i % 37) * 0.5, 100];
const optionRow = (i) => [80 + (i % 101) * 0.4, 100, 10 + (i % 53) * 7, 3, 10 + (i % 31), 0, 0];
const bonds = Float64Array.from({ length: 4 * distinct }, (_, k) => bondRow(k >> 2)[k & 3]);
const options = Float64Array.from({ length: 7 * distinct }, (_, k) => optionRow(Math.floor(k / 7))[k % 7]);
const column = (row, j, n) => Float64Array.from({ length: n }, (_, i) => row(i)[j]);
const optionColumns = [0, 1, 2, 3, 4, 5, 6].map((j) => column(optionRow, j, arrayRows));
const bondColumns = [0, 1, 2, 3].map((j) => column(bondRow, j, arrayRows));
bondColumns[0] = Float64Array.from({ length: arrayRows }, (_, i) => 1 + (i % 90) * 0.1); // rendite

// The process's processor time in nanoseconds (calls.c takes its own the same way): time
// the machine spends on other work is not counted, time node spends on this process's
// garbage collection and compilation is.
const now = () => {
  const { user, system } = process.cpuUsage();
  return (user + system) * 1000;
};

// Warm-up before each case, in processor time: long enough that the block and the
// module's code have reached their steady speed when timing starts. In node 20 the rows
// of an array form ran about a quarter slower for their first 0.3 s or so (some 25 arrays
// of 100,000 rows) than from then on, which a warm-up of a tenth of the timed span
// measured as part of the case.
const warmUp = 1e9;

let sink = 0;
// Each case passes its own block of calls, so that, as in calls.c's expansions, each call
// site sees one function and the answers add up in a local number.
function timeCalls(label, block) {
  for (const warm = now(); now() - warm < warmUp;) sink += block();
  let calls = 0;
  const start = now();
  let elapsed = 0;
  do {
    sink += block();
    calls += distinct;
    elapsed = now() - start;
  } while (elapsed < 1e9 * seconds);
  console.log(`${label} ${(elapsed / calls).toFixed(3)}`);
}
function timeRows(label, call) {
  for (const warm = now(); now() - warm < warmUp;) sink += call()[arrayRows >> 1];
  let rows = 0;
  const start = now();
  let elapsed = 0;
  do {
    sink += call()[arrayRows >> 1];
    rows += arrayRows;
    elapsed = now() - start;
  } while (elapsed < 1e9 * seconds);
  console.log(`${label} ${(elapsed / rows).toFixed(3)}`);
}

const { STUECKZINS, AIBD_RENDITE, CALLVALUE, CALLVALUE_array, AIBD_KURS_array } = t;
const b = bonds;
const o = options;
timeCalls('call STUECKZINS', () => {
  let sum = 0;
  for (let i = 0; i < distinct; i++) sum += STUECKZINS(b[4 * i + 1], b[4 * i + 2]);
  return sum;
});
timeCalls('call AIBD_RENDITE', () => {
  let sum = 0;
  for (let i = 0; i < distinct; i++) sum += AIBD_RENDITE(b[4 * i], b[4 * i + 1], b[4 * i + 2], b[4 * i + 3]);
  return sum;
});
timeCalls('call CALLVALUE', () => {
  let sum = 0;
  for (let i = 0, k = 0; i < distinct; i++, k += 7) sum += CALLVALUE(o[k], o[k + 1], o[k + 2], o[k + 3], o[k + 4], o[k + 5], o[k + 6]);
  return sum;
});
timeRows('row CALLVALUE', () => CALLVALUE_array(...optionColumns));
timeRows('row AIBD_KURS', () => AIBD_KURS_array(...bondColumns));
if (Number.isNaN(sink)) console.error('unexpected NaN');
