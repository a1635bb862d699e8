// Answers a table of rows (NAME,ARG,... with every argument in exact hexadecimal
// floating point, as the native table generator writes it) through the package: each row
// one call of its function, each answer printed as the 16 hexadecimal digits of its
// bits. With "array", the same rows go through the array forms, a function's rows at a
// time; with "script", one call a row through the plain-script build, run as a classic
// script in a context of its own. Warnings are silenced: only the answers are compared.
//
//   node same_bits_answer.mjs [array|script] ROWS
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import vm from 'node:vm';
import { packageDir, packageUrl } from './support.mjs';

const args = process.argv.slice(2);
const mode = args.length > 1 ? args[0] : 'single';
if (!['single', 'array', 'script'].includes(mode)) throw new Error(`unknown mode ${mode}`);
const arrays = mode === 'array';
const path = args[args.length - 1];

async function load() {
  if (mode !== 'script') return import(packageUrl('talpiren.js'));
  const host = vm.createContext({});
  vm.runInContext(readFileSync(join(packageDir, 'talpiren.global.js'), 'utf8'), host);
  return host.TALPIREN;
}
const t = await load();
t.SET_WARNING_HANDLER(() => {});

// [-]0x1.hhhp±e, [-]0x0.hhhp-1022, 0x0p+0, inf, -inf, nan: read exactly. The significand
// has at most 13 fraction digits, so it is a whole number below 2^53, and the power of
// two it is scaled by is at least 2^-1074: the product is the double the text names.
export function fromHex(text) {
  if (text === 'nan') return NaN;
  if (text === 'inf') return Infinity;
  if (text === '-inf') return -Infinity;
  const m = /^(-?)0x([01])(?:\.([0-9a-f]{1,13}))?p([-+]\d+)$/i.exec(text);
  if (m === null) throw new Error(`not an exact hexadecimal double: ${text}`);
  const fraction = m[3] ?? '';
  const significand = Number(BigInt(`0x${m[2]}${fraction}`));
  const value = significand * 2 ** (Number(m[4]) - 4 * fraction.length);
  return m[1] === '-' ? -value : value;
}

const hex = (x) => {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, x);
  return view.getBigUint64(0).toString(16).padStart(16, '0');
};

const rows = readFileSync(path, 'ascii').split('\n').filter((l) => l.length > 0).map((line) => {
  const [name, ...values] = line.split(',');
  if (typeof t[name] !== 'function') throw new Error(`no function ${name}: ${line}`);
  return { name, values: values.map(fromHex) };
});
const answers = new Array(rows.length);
if (arrays) {
  const byName = new Map();
  rows.forEach((row, i) => {
    if (!byName.has(row.name)) byName.set(row.name, []);
    byName.get(row.name).push(i);
  });
  for (const [name, indexes] of byName) {
    const columns = rows[indexes[0]].values.map((_, j) => Float64Array.from(indexes, (i) => rows[i].values[j]));
    const results = t[`${name}_array`](...columns);
    indexes.forEach((i, k) => (answers[i] = results[k]));
  }
} else {
  rows.forEach((row, i) => (answers[i] = t[row.name](...row.values)));
}
process.stdout.write(answers.map(hex).join('\n') + '\n');
