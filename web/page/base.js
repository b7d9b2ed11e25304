// The playground page's parts (web/page/*.js, one per concern) share this
// one object, `drumwavPage`: the page's elements, its constants, the
// state of what is shown and the few helpers every part uses. Each part is
// a plain script that adds itself to it (page.editor, page.grid, ...), in
// the order index.html loads them; a part calls another only through it, at
// call time, so no part depends on the order beyond this file coming first.
// Plain scripts, not ES modules: a browser loads no module from a file://
// address, and the page is opened straight from its folder too.
self.drumwavPage = (function () {
  'use strict';

  const $ = (id) => document.getElementById(id);
  const ui = {
    script: $('script'),
    gutter: $('gutter'),
    numbers: $('numbers'),
    marks: $('marks'),
    tints: $('tints'),
    tintRows: $('tint-rows'),
    examples: $('examples'),
    play: $('play'),
    playLabel: document.querySelector('#play .play-label'),
    starter: $('starter'),
    newGroove: $('new-groove'),
    grooveStyle: $('groove-style'),
    grooveSeed: $('groove-seed'),
    loop: $('loop'),
    download: $('download'),
    downloadMidi: $('download-midi'),
    downloadLabels: $('download-labels'),
    share: $('share'),
    open: $('open'),
    drop: $('drop'),
    hint: $('hint'),
    atLine: $('at-line'),
    message: $('message'),
    player: $('player'),
    summary: $('summary'),
    findings: $('findings'),
    bpm: $('bpm'),
    steps: $('steps'),
    bars: $('bars'),
    gridWhy: $('grid-why-text'),
    retime: $('retime'),
    retimeYes: $('retime-yes'),
    retimeNo: $('retime-no'),
    grid: $('grid'),
    waveform: $('waveform'),
    wavePlayhead: $('wave-playhead'),
    tip: $('tip'),
  };

  // Bytes a text area cannot hold or show are written in the editor as
  // their control pictures and turned back into the bytes for the core: a
  // carriage return (a text area turns it into a line feed), a NUL and a
  // Ctrl-Z (both invisible).
  const shownAs = [['\r', '\u240d'], ['\0', '\u2400'], ['\x1a', '\u241a']];
  function toShown(text) {
    for (const [b, s] of shownAs) text = text.split(b).join(s);
    return text;
  }
  function toRaw(text) {
    for (const [b, s] of shownAs) text = text.split(s).join(b);
    return text;
  }

  const defaultGrid = {bpm: 120, stepsPerBeat: 4};

  // A screen used by touch alone: no keyboard shortcuts or Shift+click to
  // offer (the style sheet hides .desk-only there by the same query).
  const touchOnly = () => matchMedia('(hover: none) and (pointer: coarse)').matches;

  const headerSize = 44;  // bytes before the first sample
  // A file's samples as an Int16Array: a view of its bytes where the
  // processor reads 16 bits in the file's order (little-endian), else a copy
  // read through a DataView.
  const littleEndian = new Uint8Array(Uint16Array.of(1).buffer)[0] === 1;
  function samplesOf(wav) {
    const at = wav.byteOffset + headerSize;
    const n = (wav.length - headerSize) >> 1;
    if (littleEndian && at % 2 === 0) return new Int16Array(wav.buffer, at, n);
    const view = new DataView(wav.buffer, at, 2 * n);
    return Int16Array.from({length: n}, (_, k) => view.getInt16(2 * k, true));
  }

  function setMessage(text, isError) {
    ui.message.textContent = text;
    ui.message.classList.toggle('error', Boolean(isError));
  }

  return {
    ui,
    sampleRate: 44100,  // drumwav's files: mono, 16-bit, 44,100 per second
    samplesPerMs: 44.1,  // a script's milliseconds to samples: trunc(44.1 x ms)
    headerSize,
    defaultGrid,
    state: {
      // {name, text}: the example, file or groove the editor was loaded
      // from; a groove's has groove: {style, seed, bpm} as it was made.
      source: null,
      loading: null,   // a link's groove while the worker makes it (a promise)
      rendered: null,  // the render shown: {text, ok, message, wav, check, wavUrl}
      check: null,     // the last check shown (of the editor's text, or nearly)
      held: null,      // {line, message}: with Loop on, what keeps the last good render playing
      renders: 0,      // renders shown so far (the tests watch #player's data-render)
      linkProblem: null,  // why the address's fragment could not be read, until the user acts
      grid: {...defaultGrid},  // the grid of the check shown
      // The hits the text makes heard, as the core gives them: {text (the
      // core's bytes as text), ok, hits, samples}; the grid draws them and
      // keeps them level with its own edits until the next answer.
      heard: null,
    },
    toShown,
    toRaw,
    samplesOf,
    touchOnly,
    // The editor's text as the core reads it.
    scriptText: () => toRaw(ui.script.value),
    setMessage,
    report(e) {
      setMessage(String(e && e.message ? e.message : e), true);
    },
    debounce(f, ms) {
      let t = 0;
      return () => {
        clearTimeout(t);
        t = setTimeout(f, ms);
      };
    },
  };
})();
