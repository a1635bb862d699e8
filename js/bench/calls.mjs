// The JavaScript side of the benchmark (compare.mjs runs it in its own process): the same
// cases on the same inputs as calls.c, through the package. Prints "case nanoseconds".
//
//   node calls.mjs PACKAGE_DIR SECONDS_PER_CASE
import { pathToFileURL } from 'node:url';
import { join } from 'node:path';

const [packageDir, secondsText] = process.argv.slice(2);
const t = await import(pathToFileURL(join(packageDir, 'talpiren.js')).href);
const seconds = Number(secondsText ?? 0.3);
const distinct = 1024;
const arrayRows = 100000;

const bondRow = (i) => [90 + (i % 201) * 0.1, i % 9, 0.25 + (i % 37) * 0.5, 100];
const optionRow = (i) => [80 + (i % 101) * 0.4, 100, 10 + (i % 53) * 7, 3, 10 + (i % 31), 0, 0];
const bonds = Array.from({ length: distinct }, (_, i) => bondRow(i));
const options = Array.from({ length: distinct }, (_, i) => optionRow(i));
const column = (row, j, n) => Float64Array.from({ length: n }, (_, i) => row(i)[j]);
const optionColumns = [0, 1, 2, 3, 4, 5, 6].map((j) => column(optionRow, j, arrayRows));
const bondColumns = [0, 1, 2, 3].map((j) => column(bondRow, j, arrayRows));
bondColumns[0] = Float64Array.from({ length: arrayRows }, (_, i) => 1 + (i % 90) * 0.1); // rendite

let sink = 0;
function timeCalls(label, call) {
  // A first pass so that the calling function is compiled before it is timed.
  for (let k = 0; k < 20; k++) for (let i = 0; i < distinct; i++) sink += call(i);
  let calls = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  do {
    for (let i = 0; i < distinct; i++) sink += call(i);
    calls += distinct;
    elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  } while (elapsed < seconds);
  console.log(`${label} ${((1e9 * elapsed) / calls).toFixed(3)}`);
}
function timeRows(label, call) {
  call();
  let rows = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  do {
    sink += call()[arrayRows >> 1];
    rows += arrayRows;
    elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  } while (elapsed < seconds);
  console.log(`${label} ${((1e9 * elapsed) / rows).toFixed(3)}`);
}

const { STUECKZINS, AIBD_RENDITE, CALLVALUE, CALLVALUE_array, AIBD_KURS_array } = t;
timeCalls('call STUECKZINS', (i) => STUECKZINS(bonds[i][1], bonds[i][2]));
timeCalls('call AIBD_RENDITE', (i) => AIBD_RENDITE(bonds[i][0], bonds[i][1], bonds[i][2], bonds[i][3]));
timeCalls('call CALLVALUE', (i) => {
  const o = options[i];
  return CALLVALUE(o[0], o[1], o[2], o[3], o[4], o[5], o[6]);
});
timeRows('row CALLVALUE', () => CALLVALUE_array(...optionColumns));
timeRows('row AIBD_KURS', () => AIBD_KURS_array(...bondColumns));
if (Number.isNaN(sink)) console.error('unexpected NaN');
