// Where the tests find what the wasm build staged: the package (TALPIREN_JS_PACKAGE) and
// the page (TALPIREN_WEB), by default in build/wasm of this checkout.
import { fileURLToPath, pathToFileURL } from 'node:url';
import { dirname, join, resolve } from 'node:path';

const top = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const packageDir = resolve(process.env.TALPIREN_JS_PACKAGE ?? join(top, 'build', 'wasm', 'js'));
export const webDir = resolve(process.env.TALPIREN_WEB ?? join(top, 'build', 'wasm', 'web'));
export const webSource = join(top, 'web');
export const packageUrl = (file) => pathToFileURL(join(packageDir, file)).href;
