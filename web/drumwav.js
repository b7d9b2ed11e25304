// The JavaScript API over the WebAssembly core (drumwav-core.js), a thin
// layer over the C API (include/drumwav/drumwav.h) that the module exports:
//
//   await api.render(text or Uint8Array) -> {status, ok, message, wav}
//   api.reuse(ArrayBuffer): a WAV file's memory its holder is done with
//   await api.check(text or Uint8Array[, {bpm, stepsPerBeat}])
//                                         -> {status, ok, findings, summary, grid, wrapped}
//   await api.hits(text or Uint8Array) -> {ok, hits, samples}
//   await api.importFile(Uint8Array, name[, options]) -> {status, ok, script, messages}
//   await api.exportMidi(text or Uint8Array[, {bpm, name}]) -> {status, ok, midi, messages}
//   await api.exportLabels(text or Uint8Array[, {format, name}]) -> {status, ok, labels, messages}
//   await api.groove([{style, seed, bars, bpm, swing, humanize, ghosts, fills}]) -> {status, ok, script}
//   await api.styles -> [{name, description}]
//
// status is the program's exit status (drumwav, drumwav-check,
// drumwav-import, drumwav-export, drumwav-groove), as the module maps the C API's status to
// it; ok says the call did what it was asked (warnings allowed). An option
// goes to the C API by name as text, exactly as the program's command line
// gives it; a value the program refuses is refused with the program's
// message (a RangeError), not checked here again. The statuses, the levels
// and the structures' layouts come from the module (api.constants).
//
// makeApi takes the core's factory (createDrumwavCore) and the factory's
// options. The API holds the module and the one render object its renders
// go into (renders start from the start state every time); every other
// result is the C API's, made for the call and freed before it returns.
// A render's WAV file is a fresh Uint8Array over a buffer of its own unless
// a buffer of its exact size was given back through reuse: the first touch
// of fresh memory's pages costs several times the copy itself.
// Under node it is exported as makeApi; elsewhere (in the page's worker,
// web/worker.js) it is the global drumwavCoreApi. The page's own `drumwav`
// (web/client.js) forwards the same calls to that worker.
(function (global) {
  'use strict';

  // The name the diagnostics give the script when the caller gives none.
  const defaultName = 'script';
  // The hits drumwav_hits is first given room for.
  const hitRoom = 4096;

  function toBytes(input) {
    if (input instanceof Uint8Array) return input;
    if (typeof input === 'string') return new TextEncoder().encode(input);
    throw new TypeError('drumwav: a script is a string or a Uint8Array');
  }

  function makeApi(factory, options = {}) {
    const core = factory(options).then((m) => ({m, k: constantsOf(m)}));
    let render = 0;  // the render object, made on the first render
    const spares = [];  // buffers given back through reuse, the last two

    // The module's constants by name: the header's (OK, WARNING, ...) and
    // the structures' sizes and offsets (error_size, finding_line, ...).
    function constantsOf(m) {
      const k = {};
      for (let i = 0; i < m._dw_constant_count(); i++) k[text(m, m._dw_constant_name(i))] = m._dw_constant_value(i);
      return k;
    }

    // The zero-terminated text at p, as UTF-8.
    function text(m, p, size) {
      if (!p) return '';
      let end = p;
      if (size === undefined) {
        while (m.HEAPU8[end] !== 0) end++;
      } else {
        end = p + size;
      }
      return new TextDecoder('utf-8').decode(m.HEAPU8.subarray(p, end));
    }
    // A 64-bit signed integer at p (a script line: well inside 2^53).
    const int64 = (m, p) => m.HEAPU32[p >> 2] + m.HEAP32[(p >> 2) + 1] * 4294967296;

    // Runs f(scratch) with n bytes of module memory, zeroed unless the
    // call fills them whole, then frees them.
    function scratch(m, n, f, zero = true) {
      const p = m._malloc(n);
      if (!p) throw new Error('drumwav: out of memory');
      if (zero) m.HEAPU8.fill(0, p, p + n);
      try {
        return f(p);
      } finally {
        m._free(p);
      }
    }
    // Copies the bytes into the module (zero-terminated), calls f(pointer,
    // size), frees them.
    function withBytes(m, bytes, f) {
      return scratch(m, bytes.length + 1, (p) => {
        m.HEAPU8.set(bytes, p);
        m.HEAPU8[p + bytes.length] = 0;
        return f(p, bytes.length);
      }, false);
    }
    const withText = (m, s, f) => withBytes(m, new TextEncoder().encode(s), (p) => f(p));

    // The message of a filled drumwav_error.
    const errorMessage = (m, k, e) => text(m, e + k.error_message);

    // Copies out of the module's memory are made with set(): slice() on its
    // growable memory is several times slower.
    function copyOut(m, p, n) {
      const out = new Uint8Array(n);
      out.set(m.HEAPU8.subarray(p, p + n));
      return out;
    }
    // An array of n bytes: over a spare buffer of that size, taken from the
    // pool, where there is one, else a fresh one.
    function arrayOf(n, pool) {
      const i = pool.findIndex((b) => b.byteLength === n);
      return new Uint8Array(i < 0 ? n : pool.splice(i, 1)[0]);
    }

    // Makes an options object with create, sets each of values by name
    // through set (a value the program refuses throws its message), runs
    // f(options), frees the object. A value given as an array is set once
    // for each element; a plain object as KEY=VALUE for each of its entries
    // (drumwav-import's map and length, which add up).
    function withOptions(m, k, create, free, set, values, f) {
      const o = create();
      if (!o) throw new Error('drumwav: out of memory');
      try {
        for (const [name, value] of Object.entries(values)) {
          if (value === undefined) continue;
          let each = [value];
          if (Array.isArray(value)) each = value;
          else if (value !== null && typeof value === 'object') each = Object.entries(value).map(([a, b]) => `${a}=${b}`);
          for (const v of each) {
            scratch(m, k.error_size, (e) => withText(m, name, (np) => withText(m, String(v), (vp) => {
              if (set(o, np, vp, e) !== k.OK) throw new RangeError(errorMessage(m, k, e));
            })));
          }
        }
        return f(o);
      } finally {
        free(o);
      }
    }

    // Calls make(err) for a drumwav_result, reads it with read(result,
    // status), frees it. A call that fails itself (no result) throws its
    // message.
    function withResult(m, k, make, read) {
      return scratch(m, k.error_size, (e) => {
        const r = make(e);
        if (!r) {
          const status = m.HEAP32[(e + k.error_status) >> 2];
          const message = errorMessage(m, k, e);
          throw status === k.INVALID_ARGUMENT ? new RangeError(message) : new Error('drumwav: ' + message);
        }
        try {
          return read(r, m._drumwav_result_status(r));
        } finally {
          m._drumwav_result_free(r);
        }
      });
    }
    const resultBytes = (m, r) => scratch(m, 4, (sp) => {
      const p = m._drumwav_result_bytes(r, sp);
      return copyOut(m, p, m.HEAPU32[sp >> 2]);
    });
    const resultText = (m, r, accessor) => scratch(m, 4, (sp) => text(m, accessor(r, sp), m.HEAPU32[sp >> 2]));
    // Diagnostics as lines, without the empty ones.
    const lines = (s) => s.split('\n').filter((l) => l !== '');
    const ok = (k, status) => status === k.OK || status === k.WARNINGS;

    // The core, when this build has score/ (the importer, the exporter and
    // the generator over them); otherwise what says what it cannot do.
    async function coreWith(what) {
      const c = await core;
      if (c.m._dw_has_import() !== 1) throw new Error(`drumwav: this build of the page cannot ${what}`);
      return c;
    }
    const withExporter = () => coreWith('export files');

    // drumwav-export on a script: call is _drumwav_export_midi or
    // _drumwav_export_labels; values its options by name.
    function exportFile(m, k, input, call, values, name) {
      const bytes = toBytes(input);
      return withOptions(m, k, m._drumwav_export_options_create, m._drumwav_export_options_free,
                         m._drumwav_export_options_set, values, (o) =>
        withText(m, name, (np) => withBytes(m, bytes, (p, n) => withResult(m, k, (e) => call(p, n, o, np, e),
          (r, status) => ({
            status: m._dw_exit_status(k.EXPORTER, status),
            ok: ok(k, status),
            output: ok(k, status) ? resultBytes(m, r) : null,
            messages: lines(resultText(m, r, m._drumwav_result_diagnostics)),
          })))));
    }

    const api = {
      ready: core.then(() => true),
      hasImport: core.then(({m}) => m._dw_has_import() === 1),
      // The exporter comes with the importer (both are score/).
      hasExport: core.then(({m}) => m._dw_has_import() === 1),
      constants: core.then(({k}) => ({...k})),

      async render(input) {
        const {m, k} = await core;
        if (!render) {
          render = m._drumwav_render_create();
          if (!render) throw new Error('drumwav: out of memory');
        }
        const bytes = toBytes(input);
        // The error, the sample count, then the file's header.
        return scratch(m, k.error_size + 4 + k.WAV_HEADER_SIZE, (e) => withBytes(m, bytes, (p, n) => {
          const status = m._drumwav_render_script(render, p, n, e);
          const exit = m._dw_exit_status(k.RENDERER, status);
          if (status !== k.OK) {
            // What drumwav prints when it stops: the status's text.
            return {status: exit, ok: false, message: text(m, m._drumwav_status_text(status)) + '\n', wav: null};
          }
          const countAt = e + k.error_size;
          const headerAt = countAt + 4;
          const samples = m._drumwav_render_samples(render, countAt);
          if (m._drumwav_render_wav_header(render, headerAt, k.WAV_HEADER_SIZE, e) !== k.OK) {
            throw new Error('drumwav: ' + errorMessage(m, k, e));
          }
          // The header, then the samples straight from the render (the
          // module's memory is little-endian, as the file is): one copy of
          // them, not one into the module's memory and another out of it.
          const sampleBytes = 2 * m.HEAPU32[countAt >> 2];
          const wav = arrayOf(k.WAV_HEADER_SIZE + sampleBytes, spares);
          wav.set(m.HEAPU8.subarray(headerAt, headerAt + k.WAV_HEADER_SIZE));
          wav.set(m.HEAPU8.subarray(samples, samples + sampleBytes), k.WAV_HEADER_SIZE);
          // What drumwav prints when it has written its file.
          return {status: exit, ok: true, message: 'end\n\n', wav};
        }));
      },

      // A later render whose file has buffer's size fills it (a buffer
      // detached or of no bytes is dropped).
      reuse(buffer) {
        if (buffer instanceof ArrayBuffer && buffer.byteLength > 0 && spares.push(buffer) > 2) spares.shift();
      },

      // grid: the step grid's tempo (beats per minute) and columns per beat,
      // drumwav-check's --bpm and --steps-per-beat; its defaults when left
      // out.
      async check(input, grid = {}) {
        const {m, k} = await core;
        const bytes = toBytes(input);
        const values = {'bpm': grid.bpm, 'steps-per-beat': grid.stepsPerBeat};
        return withOptions(m, k, m._drumwav_check_options_create, m._drumwav_check_options_free,
                           m._drumwav_check_options_set, values, (o) =>
          withText(m, defaultName, (np) => withBytes(m, bytes, (p, n) => withResult(m, k,
            (e) => m._drumwav_check(p, n, o, np, e), (r, status) => {
              const findings = [];
              const wrapped = [];
              scratch(m, Math.max(k.finding_size, k.run_size), (f) => {
                for (let i = 0; i < m._drumwav_result_finding_count(r); i++) {
                  m._drumwav_result_finding(r, i, f);
                  findings.push({
                    line: int64(m, f + k.finding_line),
                    level: m.HEAP32[(f + k.finding_level) >> 2] === k.ERROR ? 'error' : 'warning',
                    code: text(m, m.HEAPU32[(f + k.finding_code) >> 2]),
                    message: text(m, m.HEAPU32[(f + k.finding_message) >> 2]),
                  });
                }
                for (let i = 0; i < m._drumwav_result_wrapped_count(r); i++) {
                  m._drumwav_result_wrapped(r, i, f);
                  wrapped.push([int64(m, f + k.run_first), int64(m, f + k.run_end)]);
                }
              });
              return {
                status: m._dw_exit_status(k.CHECKER, status),
                ok: ok(k, status),
                findings,
                summary: resultText(m, r, m._drumwav_result_summary),
                // Its lines, without the newline after the last.
                grid: resultText(m, r, m._drumwav_result_grid).replace(/\n$/, ''),
                wrapped,
              };
            }))));
      },

      // The hits the script makes heard (drumwav_hits: what drumwav-check
      // counts and an export holds), in script order: {ok, hits, samples}
      // with hits as {voice (k.BD ...), start and length in samples,
      // amplitude, line}, samples the file's; ok false (no hits, no
      // samples) when a line stops drumwav.
      async hits(input) {
        const {m, k} = await core;
        const bytes = toBytes(input);
        return scratch(m, k.error_size + 8, (e) => withBytes(m, bytes, (p, n) => {
          const countAt = e + k.error_size;
          const samplesAt = countAt + 4;
          // Each call renders the script exactly: the first one has room for
          // the hits of any usual script, a second one only for more.
          const call = (capacity) => scratch(m, capacity * k.hit_size, (out) => {
            const status = m._drumwav_hits(p, n, out, capacity, countAt, samplesAt, 0, e);
            if (status === k.DATA_MISSING) return {ok: false, hits: [], samples: 0};
            if (status === k.BUFFER_TOO_SMALL) return null;
            if (status !== k.OK) throw new Error('drumwav: ' + errorMessage(m, k, e));
            const hits = [];
            for (let i = 0; i < m.HEAPU32[countAt >> 2]; i++) {
              const h = out + i * k.hit_size;
              hits.push({
                voice: m.HEAP32[(h + k.hit_voice) >> 2],
                start: m.HEAP32[(h + k.hit_start) >> 2],
                length: m.HEAP32[(h + k.hit_length) >> 2],
                amplitude: m.HEAPF32[(h + k.hit_amplitude) >> 2],
                line: int64(m, h + k.hit_line),
              });
            }
            return {ok: true, hits, samples: m.HEAPU32[samplesAt >> 2]};
          }, false);
          return call(hitRoom) || call(m.HEAPU32[countAt >> 2]);
        }));
      },

      // options: drumwav-import's, by the names the C API gives them (bpm,
      // meter, swing, map, channel, ...), with the command line's values.
      async importFile(input, name = '', options = {}) {
        const {m, k} = await core;
        if (m._dw_has_import() !== 1) throw new Error('drumwav: this build of the page cannot import files');
        const bytes = toBytes(input);
        return withOptions(m, k, m._drumwav_import_options_create, m._drumwav_import_options_free,
                           m._drumwav_import_options_set, options, (o) =>
          withText(m, name, (np) => withBytes(m, bytes, (p, n) => withResult(m, k,
            (e) => m._drumwav_import(p, n, o, np, e), (r, status) => ({
              status: m._dw_exit_status(k.IMPORTER, status),
              ok: ok(k, status),
              script: new TextDecoder('utf-8').decode(resultBytes(m, r)),
              messages: lines(resultText(m, r, m._drumwav_result_diagnostics)),
            })))));
      },

      // The MIDI file drumwav-export --midi writes: bpm is its --bpm.
      async exportMidi(input, options = {}) {
        const {m, k} = await withExporter();
        const r = exportFile(m, k, input, m._drumwav_export_midi, {bpm: options.bpm},
                             options.name === undefined ? defaultName : String(options.name));
        return {status: r.status, ok: r.ok, midi: r.output, messages: r.messages};
      },

      // The onset labels drumwav-export --labels writes: format is its
      // --labels-format.
      async exportLabels(input, options = {}) {
        const {m, k} = await withExporter();
        const r = exportFile(m, k, input, m._drumwav_export_labels, {'labels-format': options.format},
                             options.name === undefined ? defaultName : String(options.name));
        const labels = r.output === null ? null : new TextDecoder('utf-8').decode(r.output);
        return {status: r.status, ok: r.ok, labels, messages: r.messages};
      },

      // drumwav-groove's script for its options by name (style, seed, bars,
      // bpm, swing, humanize, ghosts, fills), each as its command line's
      // text: a seed past 2^53 as a string or a BigInt, bpm a number, "LO-HI"
      // or [lo, hi] (the seed picks the tempo from the range). Left out: the
      // program's defaults.
      async groove(options = {}) {
        const {m, k} = await coreWith('make grooves');
        const values = {...options};
        if (Array.isArray(values.bpm)) values.bpm = values.bpm.join('-');
        return withOptions(m, k, m._drumwav_groove_options_create, m._drumwav_groove_options_free,
                           m._drumwav_groove_options_set, values, (o) => withResult(m, k,
          (e) => m._drumwav_groove(o, e), (r, status) => ({
            status: m._dw_exit_status(k.GROOVER, status),
            ok: ok(k, status),
            script: new TextDecoder('utf-8').decode(resultBytes(m, r)),
          })));
      },

      // The styles in drumwav-groove --list-styles' order (none in a build
      // without the generator).
      styles: core.then(({m}) => {
        const out = [];
        if (m._dw_has_import() !== 1) return out;
        for (let i = 0; i < m._drumwav_groove_style_count(); i++) {
          out.push({name: text(m, m._drumwav_groove_style_name(i)),
                    description: text(m, m._drumwav_groove_style_description(i))});
        }
        return out;
      }),
    };
    return api;
  }

  if (typeof module === 'object' && module.exports) {
    module.exports = {makeApi};
  } else {
    global.drumwavCoreApi = {makeApi};
  }
})(typeof window !== 'undefined' ? window : globalThis);
