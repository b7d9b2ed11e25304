// The JavaScript API over the WebAssembly core (drumwav-core.js):
//
//   await api.render(text or Uint8Array) -> {status, message, wav}
//   await api.check(text or Uint8Array[, {bpm, stepsPerBeat}])
//                                         -> {status, findings, summary, grid, wrapped}
//   await api.importFile(Uint8Array, name) -> {status, script, messages}
//
// makeApi takes the core's factory (createDrumwavCore) and the factory's
// options. Under node it is exported with parseReport; elsewhere (in the
// page's worker, web/worker.js) it is the global drumwavCoreApi. The page's
// own `drumwav` (web/client.js) forwards the same calls to that worker.
(function (global) {
  'use strict';

  // The name the check gives the script in its report.
  const reportName = 'script';

  function toBytes(input) {
    if (input instanceof Uint8Array) return input;
    if (typeof input === 'string') return new TextEncoder().encode(input);
    throw new TypeError('drumwav: a script is a string or a Uint8Array');
  }

  // drumwav-check's report: "FILE:LINE: warning|error: MESSAGE" lines (no
  // ":LINE" for the whole file), the grid, then "FILE: summary: ...".
  function parseReport(text, name) {
    const findings = [];
    const grid = [];
    let summary = '';
    const head = name + ':';
    const finding = /^(?::(\d+))?: (warning|error): (.*)$/s;
    for (const line of text.split('\n')) {
      if (line === '') continue;
      if (line.startsWith(head + ' summary: ')) {
        summary = line.slice(head.length + ' summary: '.length);
        continue;
      }
      const m = line.startsWith(head) ? finding.exec(line.slice(name.length)) : null;
      if (m) {
        findings.push({line: m[1] === undefined ? 0 : Number(m[1]), level: m[2], message: m[3]});
      } else {
        grid.push(line);
      }
    }
    return {findings, summary, grid: grid.join('\n')};
  }

  function makeApi(factory, options = {}) {
    const core = factory(options);

    // Copies the bytes into the module, calls f(pointer, size), frees them.
    function withInput(m, bytes, f) {
      const p = m._malloc(bytes.length || 1);
      m.HEAPU8.set(bytes, p);
      try {
        return f(p, bytes.length);
      } finally {
        m._free(p);
      }
    }
    function resultText(m) {
      const p = m._dw_text();
      return new TextDecoder('utf-8').decode(m.HEAPU8.subarray(p, p + m._dw_text_size()));
    }
    // A copy made with set(): slice() on the module's growable memory is
    // several times slower.
    function resultBytes(m) {
      const p = m._dw_bytes();
      const out = new Uint8Array(m._dw_bytes_size());
      out.set(m.HEAPU8.subarray(p, p + out.length));
      return out;
    }

    const api = {
      ready: core.then(() => true),
      hasImport: core.then((m) => m._dw_has_import() === 1),

      async render(input) {
        const m = await core;
        const status = withInput(m, toBytes(input), (p, n) => m._dw_render(p, n));
        return {status, message: resultText(m), wav: status === 0 ? resultBytes(m) : null};
      },

      // grid: the step grid's tempo (beats per minute, 1 to 1000) and
      // columns per beat (1 to 64), as drumwav-check's --bpm and
      // --steps-per-beat; 120 and 4 when left out.
      async check(input, grid = {}) {
        const m = await core;
        const bpm = grid.bpm === undefined ? 120 : Number(grid.bpm);
        const steps = grid.stepsPerBeat === undefined ? 4 : Number(grid.stepsPerBeat);
        if (!(bpm >= 1 && bpm <= 1000)) throw new RangeError('drumwav: bpm is from 1 to 1000');
        if (!(Number.isInteger(steps) && steps >= 1 && steps <= 64)) {
          throw new RangeError('drumwav: stepsPerBeat is a whole number from 1 to 64');
        }
        const status = withInput(m, toBytes(input), (p, n) => m._dw_check(p, n, bpm, steps));
        const report = parseReport(resultText(m), reportName);
        const at = m._dw_runs() >> 2;
        const runs = m.HEAP32.subarray(at, at + m._dw_runs_size());
        const wrapped = [];
        for (let k = 0; k + 1 < runs.length; k += 2) wrapped.push([runs[k], runs[k + 1]]);
        return {status, ...report, wrapped};
      },

      async importFile(input, name = '') {
        const m = await core;
        if (m._dw_has_import() !== 1) {
          return {status: -1, script: null, messages: ['this build of the page cannot import files']};
        }
        const nameBytes = new TextEncoder().encode(name + '\0');
        const status = withInput(m, nameBytes, (np) =>
          withInput(m, toBytes(input), (p, n) => m._dw_import(p, n, np)));
        const messages = new TextDecoder('utf-8').decode(resultBytes(m)).split('\n').filter((l) => l !== '');
        return {status, script: resultText(m), messages};
      },
    };
    return api;
  }

  if (typeof module === 'object' && module.exports) {
    module.exports = {makeApi, parseReport};
  } else {
    global.drumwavCoreApi = {makeApi, parseReport};
  }
})(typeof window !== 'undefined' ? window : globalThis);
