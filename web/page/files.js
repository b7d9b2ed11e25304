// Files: opening a script, a drum tab or a MIDI file (told apart by
// content; the importer converts the last two), the bundled examples, and
// the downloads of the render shown: its WAV file, and its MIDI file and
// onset labels through the worker's drumwav-export.
(function (page) {
  'use strict';
  const {ui, state, setMessage, toShown} = page;
  const userActed = () => page.links.userActed();
  // A text from an example, a file or the starter replaces the editor's as
  // one undoable edit, the text before kept in a history entry.
  const setScript = (text, source) => page.editor.setScript(text, source, {undoable: true, entry: true});
  const requestRender = (play, fromEdit) => page.main.requestRender(play, fromEdit);

  async function openFile(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const base = file.name.replace(/\.[^.]*$/, '') || 'pattern';
    userActed();
    const midi = bytes.length >= 4 && String.fromCharCode(...bytes.subarray(0, 4)) === 'MThd';
    let text = null;
    let lossy = false;
    if (!midi) {
      try {
        text = new TextDecoder('utf-8', {fatal: true}).decode(bytes);
      } catch (e) {
        text = new TextDecoder('utf-8').decode(bytes);
        lossy = true;
      }
    }
    // A tab's staves are lines with bars between '|'; a script has none.
    const tab = text !== null && /^[^|\n]*\|[^|\n]*\|/m.test(text);
    if (midi || tab) {
      if (!(await drumwav.hasImport)) {
        setMessage(`${file.name}: this build of the page cannot convert ${midi ? 'MIDI files' : 'tabs'}`, true);
        return;
      }
      // A tab is read at the grid's tempo (drumwav-import's --bpm) unless it
      // names its own: then at its own, and the grid follows it.
      const grid = page.grid.settings() || state.grid;
      let r = await drumwav.importFile(bytes, file.name, midi ? {} : {bpm: Math.round(grid.bpm * 1000) / 1000});
      let readAs = midi ? 'a MIDI file, at its own tempo' : `a drum tab at ${grid.bpm} bpm, the grid's tempo`;
      const own = /overrides the tab's tempo \(([0-9.]+)/.exec(r.messages.join('\n'));
      if (own) {
        r = await drumwav.importFile(bytes, file.name);
        readAs = `a drum tab at ${own[1]} bpm, the tempo it names`;
        page.grid.setTempo(Number(own[1]));
      }
      if (!r.ok) {
        setMessage(`${file.name}: cannot convert: ${r.messages.join('; ')}`, true);
        return;
      }
      setScript(r.script, {name: base, text: r.script});
      requestRender(false, false);
      page.main.afterRender(() => setMessage(`${file.name} read as ${readAs}` +
                                             (r.messages.length > 0 ? `: ${r.messages.join('; ')}` : ''), false));
      return;
    }
    setScript(toShown(text), {name: base, text});
    requestRender(false, false);
    if (lossy) {
      setMessage(`${file.name}: not UTF-8 text; bytes that are not were read as U+FFFD (still bytes above 127)`,
                 false);
    }
  }
  ui.open.addEventListener('change', () => {
    if (ui.open.files.length > 0) openFile(ui.open.files[0]).catch(page.report);
    ui.open.value = '';
  });
  ui.drop.addEventListener('dragover', (e) => {
    e.preventDefault();
    ui.drop.classList.add('dragging');
  });
  ui.drop.addEventListener('dragleave', () => ui.drop.classList.remove('dragging'));
  ui.drop.addEventListener('drop', (e) => {
    e.preventDefault();
    ui.drop.classList.remove('dragging');
    if (e.dataTransfer.files.length > 0) openFile(e.dataTransfer.files[0]).catch(page.report);
  });

  // undoable: an example picked over the text (the page's first text is
  // simply put there).
  function loadExample(name, undoable = true) {
    const e = (self.drumwavExamples || []).find((x) => x.name === name);
    if (!e) throw new Error(`no example named ${name}`);
    if (undoable) setScript(e.text, {name: e.name, text: e.text});
    else page.editor.setScript(e.text, {name: e.name, text: e.text});
  }

  // The starter: a two-second length first, then a kick on every beat of
  // the grid's tempo.
  ui.starter.addEventListener('click', () => {
    userActed();
    const beat = 60000 / (page.grid.settings() || state.grid).bpm;
    let text = 'len 2000 0 0\n';
    for (let t = 0; t < 2000 - 1e-9; t += beat) text += page.grid.hitLine(0, t, 'normal') + '\n';
    setScript(text, null);
    requestRender(false, false);
  });
  ui.examples.addEventListener('change', () => {
    if (ui.examples.value === '') return;
    userActed();
    loadExample(ui.examples.value);
    requestRender(false, false);
  });

  // The download's name: the example's or the file's when the text is still
  // theirs, otherwise the voices of the pattern's first bar and a short hash
  // of the script's bytes.
  function downloadName(text) {
    if (state.source && state.source.text === text) return state.source.name;
    const barMs = (4 * 60000) / state.grid.bpm;
    const voices = [];
    let lines = text.split('\n');
    const lastLen = lines.map((l) => l.startsWith('len ')).lastIndexOf(true);
    if (lastLen >= 0) lines = lines.slice(lastLen + 1);
    const hits = [];
    for (const l of lines) {
      const m = /^s_(bd|sd|hhc|hho) +([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)/.exec(l);
      if (m && Number(m[2]) < barMs) hits.push([Number(m[2]), m[1]]);
    }
    hits.sort((a, b) => a[0] - b[0]);
    for (const [, v] of hits) if (voices[voices.length - 1] !== v && voices.length < 6) voices.push(v);
    let h = 0x811c9dc5;  // FNV-1a, 32 bits, over the script's bytes
    for (const b of new TextEncoder().encode(text)) h = Math.imul(h ^ b, 0x01000193) >>> 0;
    return (voices.length ? voices.join('-') : 'pattern') + '-' + h.toString(16).padStart(8, '0').slice(0, 6);
  }

  function download() {
    if (!state.rendered || !state.rendered.wavUrl) return;
    // The name follows the text that was rendered.
    save(state.rendered.wavUrl, downloadName(state.rendered.text) + '.wav');
  }

  // The MIDI file's tempo: the grid's, to drumwav-export's three decimals,
  // so that its beats are the grid's; null when --bpm cannot take it.
  function midiBpm() {
    const bpm = Math.round(state.grid.bpm * 1000) / 1000;
    return bpm >= 4 && bpm <= 10000 ? bpm : null;
  }

  // The three downloads follow the render shown: off, with a title that
  // says why, while there is none or its script stops drumwav. They keep
  // their places whatever their state, so the toolbar never moves.
  let canExport = false;
  function updateDownloads() {
    const r = state.rendered;
    let why = '';
    if (!r) why = 'Nothing rendered yet';
    else if (!r.ok) {
      why = `Nothing to download: ${r.stopLine ? 'line ' + r.stopLine : 'a line'} stops drumwav ` +
            `(${r.message.trim()})`;
    } else if (r.wav.length <= page.headerSize) {
      why = 'Nothing to download: the file holds no samples (a len line, first in the script, sets its length)';
    }
    const set = (button, off, title) => {
      button.disabled = off !== '';
      button.title = off || title;
    };
    set(ui.download, why, 'The WAV file of the last render');
    const noExport = why || (canExport ? '' : 'This build of the page cannot export files');
    const bpm = midiBpm();
    set(ui.downloadMidi, noExport || (bpm === null ? 'A MIDI file\'s tempo is 4 to 10000 bpm: set the grid\'s Tempo' : ''),
        `The hits of the last render as a MIDI file at the grid's ${bpm} bpm (drumwav-export --midi)`);
    set(ui.downloadLabels, noExport,
        'The onsets of the last render as labels: seconds and drum a line (drumwav-export --labels)');
  }

  // Clicks a link that saves url as name.
  function save(url, name) {
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
  }

  // The MIDI file or the labels of the script last rendered, through the
  // worker's drumwav-export, named as its WAV file is.
  const exportUrls = {midi: null, labels: null};
  async function downloadExport(kind) {
    const r = state.rendered;
    const bpm = midiBpm();
    if (!r || !r.ok || (kind === 'midi' && bpm === null)) return;
    const name = downloadName(r.text) + (kind === 'midi' ? '.mid' : '.tsv');
    const bytes = new TextEncoder().encode(r.text);
    const e = kind === 'midi' ? await drumwav.exportMidi(bytes, {bpm}) : await drumwav.exportLabels(bytes);
    // The diagnostics name the script 'script': here its lines are the editor's.
    const said = e.messages.map((m) => m.replace(/^script:(\d+): /, 'line $1: ').replace(/^script: /, '')).join('; ');
    if (!e.ok) {
      setMessage(`${name}: not written: ${said}`, true);
      return;
    }
    const blob = kind === 'midi' ? new Blob([e.midi], {type: 'audio/midi'})
      : new Blob([e.labels], {type: 'text/tab-separated-values'});
    if (exportUrls[kind]) URL.revokeObjectURL(exportUrls[kind]);
    exportUrls[kind] = URL.createObjectURL(blob);
    save(exportUrls[kind], name);
    // drumwav-export's warnings (hits left out, clamped velocities) say what
    // the file does not hold.
    if (said) setMessage(`${name}: ${said}`, false);
  }
  ui.download.addEventListener('click', download);
  ui.downloadMidi.addEventListener('click', () => downloadExport('midi').catch(page.report));
  ui.downloadLabels.addEventListener('click', () => downloadExport('labels').catch(page.report));

  page.files = {
    loadExample,
    updateDownloads,
    // Whether the worker's build can export (asked once it has started).
    setCanExport(yes) {
      canExport = yes;
      updateDownloads();
    },
  };
})(self.drumwavPage);
