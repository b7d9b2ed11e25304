// The page's worker: holds the WebAssembly core and answers the page's
// messages, one at a time in the order they came. Runs inside
// drumwavWorkerMain (drumwav-worker.js), after the core (createDrumwavCore)
// and its API (drumwavCoreApi, drumwav.js).
//
// A message is {id, op, args, spares}; the answer {id, result} or {id,
// error, range}. spares: WAV files' buffers the page is done with, handed
// over for later renders to fill (api.reuse).
// The ops: render(input), check(input, grid), importFile(bytes, name,
// options), hasImport(), export(input, {to: 'midi' or 'labels', bpm, format,
// name}) (exportMidi or exportLabels with the rest of its options),
// hasExport(), groove(options) (drumwav-groove's script), styles(),
// hits(input) (the hits the script makes heard), look(input, grid): the
// check and the hits, and run(input, grid): the check, the hits and the
// render, each in one round trip (what the page asks for after an edit). A
// WAV or MIDI file is handed over, not copied.
(function () {
  'use strict';
  // The module's bytes: the base64 text decoded, then gunzipped.
  async function wasmBinary() {
    const text = atob(drumwavWasmGzip);  // eslint-disable-line no-undef
    const gz = new Uint8Array(text.length);
    for (let k = 0; k < gz.length; k++) gz[k] = text.charCodeAt(k);
    const stream = new Blob([gz]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }
  const loaded = wasmBinary().then((bytes) => {
    const api = self.drumwavCoreApi.makeApi(createDrumwavCore, {wasmBinary: bytes});  // eslint-disable-line no-undef
    return api.ready.then(() => api);
  });

  async function answer(op, args, spares = []) {
    const api = await loaded;
    for (const b of spares) api.reuse(b);
    switch (op) {
      case 'render': return api.render(args[0]);
      case 'check': return api.check(args[0], args[1]);
      case 'importFile': return api.importFile(args[0], args[1], args[2]);
      case 'hasImport': return api.hasImport;
      case 'export': {
        const {to, ...options} = args[1] || {};
        if (to === 'midi') return api.exportMidi(args[0], options);
        if (to === 'labels') return api.exportLabels(args[0], options);
        throw new Error("drumwav worker: export is to 'midi' or 'labels'");
      }
      case 'hasExport': return api.hasExport;
      case 'groove': return api.groove(args[0]);
      case 'styles': return api.styles;
      case 'hits': return api.hits(args[0]);
      case 'look': {
        const check = await api.check(args[0], args[1]);
        return {check, hits: await api.hits(args[0])};
      }
      case 'run': {
        const check = await api.check(args[0], args[1]);
        const hits = await api.hits(args[0]);
        const render = await api.render(args[0]);
        return {check, hits, render};
      }
      default: throw new Error('drumwav worker: no op ' + op);
    }
  }

  function transfers(result) {
    const file = result && (result.wav || result.midi || (result.render && result.render.wav));
    return file ? [file.buffer] : [];
  }

  self.onmessage = async (e) => {
    const {id, op, args, spares} = e.data;
    try {
      const result = await answer(op, args, spares);
      self.postMessage({id, result}, transfers(result));
    } catch (err) {
      // A RangeError (a value the C API refuses) stays one on the page's side.
      self.postMessage({id, error: String(err && err.message ? err.message : err), range: err instanceof RangeError});
    }
  };
  loaded.then(() => self.postMessage({ready: true}),
              (err) => self.postMessage({ready: false, error: String(err)}));
})();
