// The step grid: its tempo and steps per beat (drumwav-check's --bpm and
// --steps-per-beat), the grid the check draws, and the playhead over it.
(function (page) {
  'use strict';
  const {ui, state} = page;

  // The grid's settings from its inputs, or null (each input marked) while
  // one is out of drumwav-check's range.
  function settings() {
    const bpm = Number(ui.bpm.value);
    const steps = Number(ui.steps.value);
    const okBpm = ui.bpm.value !== '' && bpm >= 1 && bpm <= 1000;
    const okSteps = ui.steps.value !== '' && Number.isInteger(steps) && steps >= 1 && steps <= 64;
    ui.bpm.setAttribute('aria-invalid', String(!okBpm));
    ui.steps.setAttribute('aria-invalid', String(!okSteps));
    return okBpm && okSteps ? {bpm, stepsPerBeat: steps} : null;
  }
  function setInputs(grid) {
    ui.bpm.value = String(grid.bpm);
    ui.steps.value = String(grid.stepsPerBeat);
  }
  for (const input of [ui.bpm, ui.steps]) {
    input.addEventListener('input', () => {
      if (settings() === null) return;
      page.links.userActed();
      page.links.saveSoon();
      page.main.requestCheck();
    });
  }

  // Draws the check's grid (its text; '' when the run stops).
  function draw(text) {
    // The grid's rows keep their columns (the box scrolls sideways where they
    // do not fit); its legend, the longest line, wraps instead, so that what
    // the marks mean is read whole at any width.
    const legendAt = text.search(/^ *one column = /m);
    const head = document.createElement('span');
    head.className = 'playhead grid-head';
    head.hidden = true;
    if (legendAt < 0) {
      ui.grid.replaceChildren(text, head);
    } else {
      const legend = document.createElement('span');
      legend.className = 'legend-line';
      legend.textContent = text.slice(legendAt);
      ui.grid.replaceChildren(text.slice(0, legendAt), legend, head);
    }
    // Where the columns start: the width of a row's name, in characters.
    const row = /^(s_\S+ +)/m.exec(text);
    ui.grid.dataset.labelChars = row ? String(row[1].length) : '0';
    ui.grid.classList.toggle('empty', text === '');
    if (text === '') ui.grid.replaceChildren('(no grid: the run stops)');
  }

  let charWidthCache = 0;
  function charWidth() {
    if (!charWidthCache) {
      const s = document.createElement('span');
      s.textContent = '0'.repeat(100);
      s.style.position = 'absolute';
      s.style.visibility = 'hidden';
      ui.grid.append(s);
      charWidthCache = s.getBoundingClientRect().width / 100;
      s.remove();
    }
    return charWidthCache;
  }
  window.addEventListener('resize', () => {
    charWidthCache = 0;
  });

  // The playhead over the grid at p ({t, duration} in seconds), or hidden
  // when p is null.
  function showHead(p) {
    const head = ui.grid.querySelector('.grid-head');
    if (!head) return;
    head.hidden = p === null || ui.grid.classList.contains('empty');
    if (head.hidden) return;
    const ms = p.t * 1000;
    const ch = charWidth();
    const grid = state.grid;
    const cols = ms / (60000 / (grid.bpm * grid.stepsPerBeat));
    const pad = parseFloat(getComputedStyle(ui.grid).paddingLeft) || 0;
    head.style.left = `${pad + (Number(ui.grid.dataset.labelChars) + cols) * ch}px`;
    head.dataset.ms = ms.toFixed(0);
  }

  page.grid = {settings, setInputs, draw, showHead};
})(self.drumwavPage);
