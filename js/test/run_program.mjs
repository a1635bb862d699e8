// Runs a C++ program compiled to a standalone WebAssembly module (one with a main, whose
// only imports are WASI's) in node, with its standard output and its exit status:
//
//   node run_program.mjs PROGRAM.wasm [ARGUMENTS...]
import { readFileSync } from 'node:fs';
import { WASI } from 'node:wasi';

const [program, ...args] = process.argv.slice(2);
const wasi = new WASI({ version: 'preview1', args: [program, ...args], returnOnExit: true });
const module = await WebAssembly.compile(readFileSync(program));
const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi.wasiImport });
process.exitCode = wasi.start(instance);
