// The JavaScript API over the WebAssembly core (drumwav-core.js):
//
//   await api.render(text or Uint8Array) -> {status, message, wav}
//   await api.check(text or Uint8Array[, {bpm, stepsPerBeat}])
//                                         -> {status, findings, summary, grid, wrapped}
//   await api.importFile(Uint8Array, name) -> {status, script, messages}
//   await api.exportMidi(text or Uint8Array[, {bpm, name}]) -> {status, midi, messages}
//   await api.exportLabels(text or Uint8Array[, {format, name}]) -> {status, labels, messages}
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

    // Diagnostics as lines, without the empty ones.
    const lines = (text) => text.split('\n').filter((l) => l !== '');

    // drumwav-export on a script: to 0 (MIDI) or 1 (labels); returns the
    // status, the file's bytes (null unless the status is 0) and the
    // diagnostics. name names the script in them.
    async function exportFile(input, to, labelsFormat, bpmMilli, name) {
      const m = await core;
      const bytes = toBytes(input);
      if (m._dw_has_import() !== 1) {
        return {status: -1, output: null, messages: ['this build of the page cannot export files']};
      }
      const nameBytes = new TextEncoder().encode(name + '\0');
      const status = withInput(m, nameBytes, (np) =>
        withInput(m, bytes, (p, n) => m._dw_export(p, n, to, labelsFormat, bpmMilli, np)));
      return {status, output: status === 0 ? resultBytes(m) : null, messages: lines(resultText(m))};
    }

    const api = {
      ready: core.then(() => true),
      hasImport: core.then((m) => m._dw_has_import() === 1),
      // The exporter comes with the importer (both are score/).
      hasExport: core.then((m) => m._dw_has_import() === 1),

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
        const messages = lines(new TextDecoder('utf-8').decode(resultBytes(m)));
        return {status, script: resultText(m), messages};
      },

      // The MIDI file drumwav-export --midi writes: bpm is its --bpm (4 to
      // 10000, at most three decimals; 120 when left out).
      async exportMidi(input, options = {}) {
        let milli = 0;
        if (options.bpm !== undefined) {
          const bpm = Number(options.bpm);
          milli = Math.round(bpm * 1000);
          if (!(milli >= 4000 && milli <= 10000000) || Math.abs(bpm * 1000 - milli) > 1e-6 * milli) {
            throw new RangeError('drumwav: bpm is from 4 to 10000, with at most three decimals');
          }
        }
        const r = await exportFile(input, 0, 0, milli, options.name === undefined ? reportName : String(options.name));
        return {status: r.status, midi: r.output, messages: r.messages};
      },

      // The onset labels drumwav-export --labels writes: format is its
      // --labels-format, 'tsv' (the default) or 'csv'.
      async exportLabels(input, options = {}) {
        const format = options.format === undefined ? 'tsv' : options.format;
        if (format !== 'tsv' && format !== 'csv') throw new RangeError("drumwav: format is 'tsv' or 'csv'");
        const r = await exportFile(input, 1, format === 'csv' ? 1 : 0, 0,
                                   options.name === undefined ? reportName : String(options.name));
        const labels = r.output === null ? null : new TextDecoder('utf-8').decode(r.output);
        return {status: r.status, labels, messages: r.messages};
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
