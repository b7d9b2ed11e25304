// New groove: drumwav-groove's generator, through the worker, puts a few
// bars in the style chosen into the editor, at the grid's tempo so that the
// grid shows them on its steps, from a fresh seed each press. The seed is
// shown, and while the text is still the groove's the link holds the style
// and the seed instead of the text (links.js), so opening it makes the same
// groove again.
(function (page) {
  'use strict';
  const {ui, state} = page;

  // drumwav-groove's --bpm: 40 to 300, in thousandths.
  const slowest = 40;
  const fastest = 300;
  // Seeds the button picks, below a million: short enough to read and say.
  const seedCount = 1000000;

  function freshSeed() {
    const last = state.source && state.source.groove ? state.source.groove.seed : -1;
    for (;;) {
      const seed = crypto.getRandomValues(new Uint32Array(1))[0] % seedCount;
      if (seed !== last) return seed;
    }
  }

  // The menu of styles, each with its description as its title; the button
  // is on once it is filled. Resolves to the styles (none in a build
  // without the generator).
  const styles = drumwav.styles.then((list) => {
    for (const s of list) {
      const o = document.createElement('option');
      o.value = s.name;
      o.textContent = s.name;
      o.title = s.description;
      ui.grooveStyle.append(o);
    }
    const on = list.length > 0;
    ui.newGroove.disabled = !on;
    ui.grooveStyle.disabled = !on;
    if (!on) ui.newGroove.title = 'This build of the page cannot make grooves';
    showStyle();
    return list;
  }, () => []);

  function showStyle() {
    const s = [...ui.grooveStyle.options].find((o) => o.value === ui.grooveStyle.value);
    ui.grooveStyle.title = s ? `${s.value}: ${s.title}` : '';
  }
  ui.grooveStyle.addEventListener('change', showStyle);

  // The menu and the seed show groove ({style, seed, bpm}).
  function show(groove) {
    if ([...ui.grooveStyle.options].some((o) => o.value === groove.style)) ui.grooveStyle.value = groove.style;
    showStyle();
    ui.grooveSeed.textContent = `seed ${groove.seed}`;
  }

  // The script of groove ({style, seed, bpm}): drumwav-groove --style STYLE
  // --seed SEED --bpm BPM --humanize 0. Without humanized timing every hit
  // of a straight style lies on a step of the grid, where a click can take
  // it away. A value the generator refuses rejects with its text (a
  // RangeError).
  async function make(groove) {
    await styles;
    const r = await drumwav.groove({style: groove.style, seed: String(groove.seed), bpm: groove.bpm, humanize: '0'});
    return r.script;
  }

  // Puts groove's script into the editor: with undoable as one edit that
  // undo takes back, the text before kept in a history entry of its own.
  function put(groove, script, undoable) {
    const source = {name: `${groove.style}-${groove.seed}`, text: script, groove};
    const shown = page.toShown(script);
    if (undoable) page.editor.setScript(shown, source, {undoable: true, entry: true});
    else page.editor.setScript(shown, source);
    show(groove);
    page.main.requestRender(false, false);
  }

  async function newGroove() {
    page.links.userActed();
    const grid = page.grid.settings() || state.grid;
    // The grid's tempo, to the generator's thousandths and within its range;
    // the grid follows where that moves it.
    const bpm = Math.min(fastest, Math.max(slowest, Math.round(grid.bpm * 1000) / 1000));
    const groove = {style: ui.grooveStyle.value, seed: freshSeed(), bpm};
    const script = await make(groove);
    if (bpm !== grid.bpm) page.grid.setTempo(bpm);
    put(groove, script, true);
  }
  ui.newGroove.addEventListener('click', () => newGroove().catch(page.report));

  page.groove = {make, put, show};
})(self.drumwavPage);
