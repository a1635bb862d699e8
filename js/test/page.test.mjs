// The calculator page's number formatting, which must print what the command-line host
// prints (C's %.17g), so that a number read off the page gives back the same bits.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pathToFileURL } from 'node:url';
import { join } from 'node:path';
import { webSource } from './support.mjs';

const { format17 } = await import(pathToFileURL(join(webSource, 'app.js')).href);

test('numbers are shown as %.17g shows them', () => {
  // Expected strings: C's printf("%.17g") of each double (glibc, through Python's
  // '%.17g' % x); a value that is not finite is shown by its JavaScript name.
  const cases = [
    [7.6973892008177627, '7.6973892008177627', 'the Quick start'],
    [7.520152136003906, '7.5201521360039063', 'README host example'],
    [99.955351874720691, '99.955351874720691', 'README host example'],
    [4.5, '4.5', 'trailing zeros dropped'],
    [0, '0', 'zero'],
    [-0, '-0', 'negative zero'],
    [100, '100', 'a whole number'],
    [1e-5, '1.0000000000000001e-05', 'below 1e-4: exponent form'],
    [0.0001, '0.0001', 'at 1e-4: fixed form'],
    [1e17, '1e+17', '17 digits: exponent form'],
    [12345678901234567, '12345678901234568', 'just below 1e17'],
    [-2.5e-300, '-2.5e-300', 'tiny negative'],
    [1.1e-7, '1.1000000000000001e-07', 'small, not exact'],
    [0.1, '0.10000000000000001', 'a decimal fraction'],
    [NaN, 'NaN', 'no value'],
    [Infinity, 'Infinity', 'infinity'],
    [-Infinity, '-Infinity', 'minus infinity'],
  ];
  for (const [x, expected, why] of cases) assert.equal(format17(x), expected, `${why}: ${x}`);
});
