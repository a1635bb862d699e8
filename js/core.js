// TALPIREN in JavaScript: the library's WebAssembly module behind plain functions.
//
// Every calculation keeps the library's name and parameter order and answers the double
// the library leaves in its result cell: AIBD_RENDITE(98.5, 7, 3.25, 100). Each has an
// array form, NAME_array, that takes numbers or arrays of numbers and answers a
// Float64Array, evaluated through the library's BATCH_CALL. The module never allocates:
// array calls pass through a fixed exchange area inside it, chunk by chunk, so there is
// nothing to free. Warnings go to the handler set with SET_WARNING_HANDLER, by default
// console.warn, never to a dialog.
//
// This file has no imports, so that it runs unchanged in node, in browsers, and inlined
// into the single-file build (and, its export keywords taken out, into the plain-script
// build).

/** Status answers of BATCH_CALL, as in talpiren.h. */
export const TALPIREN_BATCH_OK = 0;
export const TALPIREN_BATCH_UNKNOWN_NAME = 1;
export const TALPIREN_BATCH_NULL_POINTER = 2;
export const TALPIREN_BATCH_WRONG_COUNT = 3;
export const TALPIREN_BATCH_OVERLAP = 4;

// Code page 1252 bytes 0x80 to 0x9F as Unicode; every other byte is its own code point.
// (0 stands for the five bytes the code page leaves undefined.)
const CP1252_HIGH = [
  0x20ac, 0, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039,
  0x0152, 0, 0x017d, 0, 0, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc,
  0x2122, 0x0161, 0x203a, 0x0153, 0, 0x017e, 0x0178,
];

function describe(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'an array';
  if (ArrayBuffer.isView(value)) return `a ${value.constructor.name}`;
  return typeof value === 'object' ? 'an object' : `${typeof value} ${String(value)}`;
}

function isArrayLike(value) {
  return (
    value !== null &&
    typeof value === 'object' &&
    typeof value.length === 'number' &&
    !(value instanceof DataView)
  );
}

/**
 * Instantiates the module from its bytes (an ArrayBuffer, a typed array or a node
 * Buffer) and answers the library as an object of functions and constants.
 */
export async function instantiate(bytes) {
  const linker = link();
  return linker.finish((await WebAssembly.instantiate(bytes, linker.imports)).instance);
}

/**
 * The same, compiled and instantiated before it returns: for hosts whose scripts cannot
 * wait for a promise before their functions are called (the plain-script build).
 */
export function instantiateSync(bytes) {
  const linker = link();
  return linker.finish(new WebAssembly.Instance(new WebAssembly.Module(bytes), linker.imports));
}

// The module's imports, and the binding of its instance into the library.
function link() {
  // The module reads the handler through this binding, set once the library exists.
  let onWarning = () => {};
  const imports = {
    env: { talpiren_warning: (text, caption, row) => onWarning(text, caption, row) },
    // A module built standalone may name these; the library never exits, so they are
    // never called, and answer as a system without a clock or files would.
    wasi_snapshot_preview1: {
      proc_exit: (code) => {
        throw new Error(`the TALPIREN module exited with ${code}`);
      },
      fd_write: () => 52,
      fd_close: () => 52,
      fd_seek: () => 52,
    },
  };
  const finish = (instance) => {
    const library = bind(instance.exports);
    onWarning = library.warningFromModule;
    delete library.warningFromModule;
    return Object.freeze(library);
  };
  return { imports, finish };
}

function bind(wasm) {
  if (typeof wasm._initialize === 'function') wasm._initialize();
  const memory = wasm.memory;
  // The module never grows its memory, so these views stay valid.
  const heapF64 = new Float64Array(memory.buffer);
  const heapU8 = new Uint8Array(memory.buffer);
  const heapU32 = new Uint32Array(memory.buffer);
  const heapI32 = new Int32Array(memory.buffer);

  function cString(address, decode) {
    let end = address;
    while (heapU8[end] !== 0) end++;
    let text = '';
    for (let i = address; i < end; i++) {
      const byte = heapU8[i];
      const code = decode && byte >= 0x80 && byte <= 0x9f ? CP1252_HIGH[byte - 0x80] || 0xfffd : byte;
      text += String.fromCharCode(code);
    }
    return text;
  }

  // ---- Warnings -------------------------------------------------------------------
  // The host's handler, or null for console.warn. A handler that throws does not unwind
  // the module mid-calculation: its error is kept and thrown once the call has ended.
  let handler = null;
  let pendingError = null;
  // True while a handler runs: the one way JavaScript can enter the library again before
  // a call has returned, so the calls test it instead of marking every call.
  let inHandler = false;

  // The first row of the chunk BATCH_CALL is working on, so that a warning names its
  // row in the caller's whole array.
  let chunkStart = 0;

  function warningFromModule(textAddress, captionAddress, chunkRow) {
    // Code page 1252 as the library keeps its texts; the two lines, joined in the
    // library by one carriage return, are joined here by a line feed.
    const text = cString(textAddress, true).replace(/\r/g, '\n');
    const caption = cString(captionAddress, true);
    const row = chunkRow >= 0 ? chunkStart + chunkRow : undefined;
    inHandler = true;
    try {
      if (handler === null) {
        console.warn(`${caption}: ${text.replace(/\n/g, ' ')}${row === undefined ? '' : ` (row ${row})`}`);
      } else if (row === undefined) {
        handler(text, caption);
      } else {
        handler(text, caption, row);
      }
    } catch (error) {
      if (pendingError === null) pendingError = { error };
    } finally {
      inHandler = false;
    }
  }

  function throwPending() {
    const { error } = pendingError;
    pendingError = null;
    throw error;
  }

  function reentered(name) {
    return new Error(
      `${name} was called while another TALPIREN call was running (from a warning handler); ` +
        'the library serves one call at a time',
    );
  }

  /**
   * Installs handler(text, caption, row) as the warning presentation and answers the
   * previous one (null for the built-in console.warn). null restores console.warn. row is
   * the index of the row that raised the warning in an array form or BATCH_CALL, and
   * undefined for a single call.
   */
  function SET_WARNING_HANDLER(newHandler) {
    if (newHandler !== null && newHandler !== undefined && typeof newHandler !== 'function') {
      throw new TypeError(`SET_WARNING_HANDLER takes a function or null, not ${describe(newHandler)}`);
    }
    const previous = handler;
    handler = newHandler ?? null;
    return previous;
  }

  // ---- The list of functions ---------------------------------------------------------
  // TALPIREN_FUNCTION_INFO in 32-bit WebAssembly: six 4-byte fields.
  function readInfo(address) {
    const at = address >>> 2;
    const arity = heapI32[at + 2];
    const parameters = [];
    const descriptions = [];
    for (let i = 0; i < arity; i++) {
      parameters.push(cString(heapU32[(heapU32[at + 3] >>> 2) + i], false));
      descriptions.push(cString(heapU32[(heapU32[at + 4] >>> 2) + i], false));
    }
    return Object.freeze({
      name: cString(heapU32[at], false),
      ordinal: heapI32[at + 1],
      arity,
      parameters: Object.freeze(parameters),
      parameter_descriptions: Object.freeze(descriptions),
      description: cString(heapU32[at + 5], false),
      nameAddress: heapU32[at],
    });
  }

  const list = [];
  for (let index = 0; ; index++) {
    const address = wasm.TALPIREN_FUNCTION(index);
    if (address === 0) break;
    list.push(readInfo(address));
  }
  const byName = new Map(list.map((info) => [info.name, info]));

  /** Row index of the list (0-based) as the library answers it, or null outside it. */
  function TALPIREN_FUNCTION(index) {
    const info = Number.isInteger(index) ? list[index] : undefined;
    if (info === undefined) return null;
    const { nameAddress, ...row } = info;
    return Object.freeze(row);
  }

  const version = cString(wasm.TALPIREN_VERSION(), false);
  /** The library's version, e.g. "1.0.0". */
  function TALPIREN_VERSION() {
    return version;
  }

  /** The library's exit procedure: answers 1, as on every platform. */
  function WEP(exitCode = 0) {
    return wasm.WEP(exitCode | 0);
  }

  // ---- Single calls ------------------------------------------------------------------
  function argumentError(info, count, args) {
    if (count !== info.arity) {
      return new TypeError(
        `${info.name} takes ${info.arity} numbers (${info.parameters.join(', ')}), not ${count}`,
      );
    }
    for (let i = 0; i < args.length; i++) {
      if (typeof args[i] !== 'number') {
        return new TypeError(`${info.name}: ${info.parameters[i]} must be a number, not ${describe(args[i])}`);
      }
    }
    return null;
  }

  // One JavaScript function per arity, so that a call passes its numbers straight on.
  function scalar(info) {
    const call = wasm[info.name];
    // Off the fast path: the arguments object is never materialized on it.
    const fail = (count, ...args) => {
      throw inHandler ? reentered(info.name) : argumentError(info, count, args);
    };
    switch (info.arity) {
      case 2:
        return function (a, b) {
          if (inHandler || arguments.length !== 2 || typeof a !== 'number' || typeof b !== 'number') fail(arguments.length, a, b);
          const address = call(a, b);
          if (pendingError !== null) throwPending();
          return heapF64[address >>> 3];
        };
      case 3:
        return function (a, b, c) {
          if (inHandler || arguments.length !== 3 || typeof a !== 'number' || typeof b !== 'number' || typeof c !== 'number') fail(arguments.length, a, b, c);
          const address = call(a, b, c);
          if (pendingError !== null) throwPending();
          return heapF64[address >>> 3];
        };
      case 4:
        return function (a, b, c, d) {
          if (inHandler || arguments.length !== 4 || typeof a !== 'number' || typeof b !== 'number' || typeof c !== 'number' ||
              typeof d !== 'number') fail(arguments.length, a, b, c, d);
          const address = call(a, b, c, d);
          if (pendingError !== null) throwPending();
          return heapF64[address >>> 3];
        };
      case 5:
        return function (a, b, c, d, e) {
          if (inHandler || arguments.length !== 5 || typeof a !== 'number' || typeof b !== 'number' || typeof c !== 'number' ||
              typeof d !== 'number' || typeof e !== 'number') fail(arguments.length, a, b, c, d, e);
          const address = call(a, b, c, d, e);
          if (pendingError !== null) throwPending();
          return heapF64[address >>> 3];
        };
      case 6:
        return function (a, b, c, d, e, f) {
          if (inHandler || arguments.length !== 6 || typeof a !== 'number' || typeof b !== 'number' || typeof c !== 'number' ||
              typeof d !== 'number' || typeof e !== 'number' || typeof f !== 'number') fail(arguments.length, a, b, c, d, e, f);
          const address = call(a, b, c, d, e, f);
          if (pendingError !== null) throwPending();
          return heapF64[address >>> 3];
        };
      case 7:
        return function (a, b, c, d, e, f, g) {
          if (inHandler || arguments.length !== 7 || typeof a !== 'number' || typeof b !== 'number' || typeof c !== 'number' ||
              typeof d !== 'number' || typeof e !== 'number' || typeof f !== 'number' || typeof g !== 'number') fail(arguments.length, a, b, c, d, e, f, g);
          const address = call(a, b, c, d, e, f, g);
          if (pendingError !== null) throwPending();
          return heapF64[address >>> 3];
        };
      default:
        throw new Error(`${info.name} has ${info.arity} parameters; the library lists 2 to 7`);
    }
  }

  // ---- Many rows: BATCH_CALL through the exchange area --------------------------------
  const chunkRows = wasm.BATCH_BUFFER_ROWS();
  const argsBase = wasm.BATCH_BUFFER_ARGS() >>> 3;
  const resultsBase = wasm.BATCH_BUFFER_RESULTS() >>> 3;
  const resultsAddress = wasm.BATCH_BUFFER_RESULTS();
  const argsAddress = wasm.BATCH_BUFFER_ARGS();
  const columnsBase = wasm.BATCH_BUFFER_COLUMNS() >>> 3;

  // Runs the library's BATCH_CALL on the rows the fill function writes into the
  // exchange area, chunk by chunk, and copies each chunk's answers into results.
  function runChunks(nameAddress, rows, columns, fill, results, resultsOffset) {
    for (let start = 0; start < rows; start += chunkRows) {
      const count = Math.min(chunkRows, rows - start);
      fill(start, count);
      chunkStart = start;
      const status = wasm.BATCH_CALL(nameAddress, count, columns, argsAddress, resultsAddress);
      if (status !== TALPIREN_BATCH_OK) return status;
      results.set(heapF64.subarray(resultsBase, resultsBase + count), resultsOffset + start);
    }
    if (pendingError !== null) throwPending();
    return TALPIREN_BATCH_OK;
  }

  function overlaps(a, aBytes, b, bBytes) {
    if (a.buffer !== b.buffer) return false;
    return a.byteOffset < b.byteOffset + bBytes && b.byteOffset < a.byteOffset + aBytes;
  }

  /**
   * The library's BATCH_CALL on Float64Arrays: the function exported as name over rows
   * rows of columns doubles each, from args (row after row) into results (one double a
   * row). Answers a status, as the C function does, and writes results only with
   * TALPIREN_BATCH_OK.
   */
  function BATCH_CALL(name, rows, columns, args, results) {
    if (inHandler) throw reentered('BATCH_CALL');
    if (name === null || name === undefined) return TALPIREN_BATCH_NULL_POINTER;
    if (typeof name !== 'string') throw new TypeError(`BATCH_CALL: name must be a string, not ${describe(name)}`);
    const info = byName.get(name);
    if (info === undefined) return TALPIREN_BATCH_UNKNOWN_NAME;
    if (!Number.isSafeInteger(rows) || rows < 0 || columns !== info.arity) return TALPIREN_BATCH_WRONG_COUNT;
    if (rows === 0) return TALPIREN_BATCH_OK;
    if (args === null || args === undefined || results === null || results === undefined) {
      return TALPIREN_BATCH_NULL_POINTER;
    }
    if (!(args instanceof Float64Array)) throw new TypeError(`BATCH_CALL: args must be a Float64Array, not ${describe(args)}`);
    if (!(results instanceof Float64Array)) {
      throw new TypeError(`BATCH_CALL: results must be a Float64Array, not ${describe(results)}`);
    }
    // The arrays must hold the rows they are said to hold; C cannot tell, JavaScript can.
    if (args.length < rows * columns || results.length < rows) return TALPIREN_BATCH_WRONG_COUNT;
    if (overlaps(args, rows * columns * 8, results, rows * 8)) return TALPIREN_BATCH_OVERLAP;
    const fill = (start, count) => {
      heapF64.set(args.subarray(start * columns, (start + count) * columns), argsBase);
    };
    return runChunks(info.nameAddress, rows, columns, fill, results, 0);
  }

  // NAME_array(p1, p2, ...): each parameter a number, or an array of numbers (any array
  // or typed array; elements converted as a Float64Array converts them) of one common
  // length n. Answers a Float64Array of n results, or of one when every parameter is a
  // number. Each chunk's parameters go into the module's column area a column at a time
  // (a typed array's in one copy, a number filled in), and the module lays them out as
  // rows for its BATCH_CALL.
  function array(info) {
    const columns = info.arity;
    const name = `${info.name}_array`;
    return function (...params) {
      if (inHandler) throw reentered(name);
      if (params.length !== columns) {
        throw new TypeError(`${name} takes ${columns} parameters (${info.parameters.join(', ')}), not ${params.length}`);
      }
      let rows = -1;
      for (let j = 0; j < columns; j++) {
        const p = params[j];
        if (typeof p === 'number') continue;
        if (!isArrayLike(p)) {
          throw new TypeError(`${name}: ${info.parameters[j]} must be a number or an array of numbers, not ${describe(p)}`);
        }
        if (rows === -1) {
          rows = p.length;
        } else if (p.length !== rows) {
          throw new RangeError(
            `${name}: ${info.parameters[j]} has ${p.length} elements where an earlier parameter has ${rows}`,
          );
        }
      }
      if (rows === -1) rows = 1;
      const results = new Float64Array(rows);
      for (let start = 0; start < rows; start += chunkRows) {
        const count = Math.min(chunkRows, rows - start);
        for (let j = 0; j < columns; j++) putColumn(params[j], start, count, columnsBase + j * chunkRows);
        chunkStart = start;
        wasm.BATCH_CALL_COLUMNS(info.nameAddress, count, columns);
        results.set(heapF64.subarray(resultsBase, resultsBase + count), start);
      }
      if (pendingError !== null) throwPending();
      return results;
    };
  }

  // Elements start to start + count of one array form parameter into the column area
  // from index at of the module's doubles.
  function putColumn(p, start, count, at) {
    if (typeof p === 'number') {
      heapF64.fill(p, at, at + count);
    } else if (ArrayBuffer.isView(p)) {
      heapF64.set(p.subarray(start, start + count), at);
    } else {
      for (let r = 0; r < count; r++) heapF64[at + r] = p[start + r];
    }
  }

  const library = {
    TALPIREN_BATCH_OK,
    TALPIREN_BATCH_UNKNOWN_NAME,
    TALPIREN_BATCH_NULL_POINTER,
    TALPIREN_BATCH_WRONG_COUNT,
    TALPIREN_BATCH_OVERLAP,
    BATCH_CALL,
    SET_WARNING_HANDLER,
    TALPIREN_FUNCTION,
    TALPIREN_VERSION,
    WEP,
    warningFromModule,
  };
  for (const info of list) {
    const single = scalar(info);
    Object.defineProperty(single, 'name', { value: info.name });
    library[info.name] = single;
    library[`${info.name}_array`] = array(info);
  }
  return library;
}
