// The page's `drumwav`: the same calls as the core's API (drumwav.js),
// answered by a Web Worker that holds the WebAssembly core, so that no
// render, check or import runs on the page's thread.
//
//   await drumwav.render(text or Uint8Array) -> {status, ok, message, wav}
//   await drumwav.check(text or Uint8Array[, {bpm, stepsPerBeat}])
//                                            -> {status, ok, findings, summary, grid, wrapped}
//   await drumwav.hits(text or Uint8Array) -> {ok, hits, samples}
//   await drumwav.importFile(Uint8Array, name[, options]) -> {status, ok, script, messages}
//   await drumwav.exportMidi(text or Uint8Array[, {bpm}]) -> {status, ok, midi, messages}
//   await drumwav.exportLabels(text or Uint8Array[, {format: 'tsv' or 'csv'}])
//                                            -> {status, ok, labels, messages}
//   await drumwav.groove([{style, seed, bars, bpm, swing, humanize, ghosts, fills}])
//                                            -> {status, ok, script}
//   await drumwav.styles -> [{name, description}] (drumwav-groove's styles)
//   await drumwav.hasImport, await drumwav.hasExport, await drumwav.ready
//   drumwav.release(wav): a render's file its holder is done with (its
//                         bytes go back to the worker for a later render
//                         of the same size to fill; wav is empty then)
//
// A value the C API refuses rejects with a RangeError that says why, as the
// worker's API (drumwav.js) gives it.
//
// The worker's script is the source of drumwavWorkerMain (drumwav-worker.js,
// which holds the core with its WebAssembly) made into a Blob URL: a page
// opened from file:// may not start a worker from a file, and nothing has to
// be fetched. drumwav.call(op, ...args) is the page's own way in (web/worker.js
// lists the ops).
(function (global) {
  'use strict';

  const source = '(' + global.drumwavWorkerMain.toString() + ')();\n';
  const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
  const worker = new Worker(url);
  const waiting = new Map();  // id -> {resolve, reject}
  let nextId = 1;
  let failed = null;          // why the worker cannot answer, once it cannot
  let spares = [];            // released files' buffers, for the next message

  let readyResolve;
  let readyReject;
  const ready = new Promise((resolve, reject) => {
    readyResolve = resolve;
    readyReject = reject;
  });

  function fail(why) {
    failed = new Error(why);
    readyReject(failed);
    for (const w of waiting.values()) w.reject(failed);
    waiting.clear();
  }

  worker.onmessage = (e) => {
    const m = e.data;
    if (m.ready !== undefined) {
      if (m.ready) readyResolve(true);
      else fail('the core did not load: ' + m.error);
      return;
    }
    const w = waiting.get(m.id);
    if (!w) return;
    waiting.delete(m.id);
    if (m.error !== undefined) w.reject(m.range ? new RangeError(m.error) : new Error(m.error));
    else w.resolve(m.result);
  };
  worker.onerror = (e) => {
    e.preventDefault();
    fail('the worker stopped: ' + (e.message || 'unknown error'));
  };

  function call(op, ...args) {
    if (failed) return Promise.reject(failed);
    const id = nextId++;
    return new Promise((resolve, reject) => {
      waiting.set(id, {resolve, reject});
      worker.postMessage({id, op, args, spares}, spares);
      spares = [];
    });
  }

  // Only a whole buffer of its own, as a render's file is: a view into
  // other memory is left alone.
  function release(wav) {
    const b = wav instanceof Uint8Array && wav.buffer;
    if (b instanceof ArrayBuffer && wav.byteOffset === 0 && wav.byteLength === b.byteLength && b.byteLength > 0 &&
        !spares.includes(b) && spares.push(b) > 2) {
      spares.shift();
    }
  }

  function scriptInput(input) {
    if (typeof input === 'string' || input instanceof Uint8Array) return input;
    return Promise.reject(new TypeError('drumwav: a script is a string or a Uint8Array'));
  }

  const hasImport = ready.then(() => call('hasImport'));
  hasImport.catch(() => {});
  const hasExport = ready.then(() => call('hasExport'));
  hasExport.catch(() => {});
  const styles = ready.then(() => call('styles'));
  styles.catch(() => {});
  global.drumwav = {
    ready,
    hasImport,
    hasExport,
    styles,
    call,
    release,
    render: (input) => Promise.resolve(scriptInput(input)).then((s) => call('render', s)),
    check: (input, grid = {}) => Promise.resolve(scriptInput(input)).then((s) => call('check', s, grid)),
    hits: (input) => Promise.resolve(scriptInput(input)).then((s) => call('hits', s)),
    importFile: (input, name = '', options = {}) => call('importFile', input, name, options),
    // Only the options the export reads go to the worker (name: what the
    // diagnostics call the script, 'script' when left out).
    exportMidi: (input, {bpm, name} = {}) =>
      Promise.resolve(scriptInput(input)).then((s) => call('export', s, {to: 'midi', bpm, name})),
    exportLabels: (input, {format, name} = {}) =>
      Promise.resolve(scriptInput(input)).then((s) => call('export', s, {to: 'labels', format, name})),
    groove: (options = {}) => call('groove', options),
  };
})(window);
