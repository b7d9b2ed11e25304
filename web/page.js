// The playground page: the editor, rendering and playing, the loop, the
// check's findings, the step grid and the waveform. All rendering goes
// through the global `drumwav` (drumwav.js).
(function () {
  'use strict';

  const $ = (id) => document.getElementById(id);
  const ui = {
    script: $('script'),
    gutter: $('gutter'),
    examples: $('examples'),
    render: $('render'),
    loop: $('loop'),
    download: $('download'),
    open: $('open'),
    openLabel: $('open-label'),
    drop: $('drop'),
    message: $('message'),
    player: $('player'),
    summary: $('summary'),
    findings: $('findings'),
    grid: $('grid'),
    waveform: $('waveform'),
  };

  const sampleRate = 44100;  // drumwav's files: mono, 16-bit, 44,100 per second
  const headerSize = 44;     // bytes before the first sample
  const fragmentKey = 'script=';
  // Delays after the last keystroke, ms: the check is cheap, a render in the
  // loop a little less so, the address is only for sharing.
  const checkDelay = 150;
  const loopRenderDelay = 300;
  const fragmentDelay = 400;

  const state = {
    name: 'rock',       // base name for the downloaded file
    wav: null,          // the last rendered file
    wavUrl: null,
    renders: 0,         // renders so far (the tests watch #player's data-render)
    checked: null,      // the last check, of the script last rendered
  };

  // ---- the editor: line numbers beside the text

  function updateGutter() {
    const lines = ui.script.value.split('\n').length;
    if (ui.gutter.dataset.lines === String(lines)) return;
    let s = '';
    for (let k = 1; k <= lines; k++) s += k + '\n';
    ui.gutter.textContent = s;
    ui.gutter.dataset.lines = String(lines);
  }
  ui.script.addEventListener('scroll', () => { ui.gutter.scrollTop = ui.script.scrollTop; });

  // Puts the cursor at the start of a 1-based line and brings it into view.
  function goToLine(line) {
    const text = ui.script.value;
    let at = 0;
    for (let k = 1; k < line && at !== -1; k++) {
      at = text.indexOf('\n', at);
      if (at !== -1) at++;
    }
    if (at === -1) at = text.length;
    ui.script.focus();
    ui.script.setSelectionRange(at, at);
    const lineHeight = parseFloat(getComputedStyle(ui.script).lineHeight) || 20;
    const top = (line - 1) * lineHeight;
    if (top < ui.script.scrollTop || top > ui.script.scrollTop + ui.script.clientHeight - 2 * lineHeight) {
      ui.script.scrollTop = Math.max(0, top - ui.script.clientHeight / 3);
    }
  }

  // ---- the address: the script travels in the fragment

  function scriptFromFragment() {
    const h = location.hash.slice(1);
    if (!h.startsWith(fragmentKey)) return null;
    try {
      return decodeURIComponent(h.slice(fragmentKey.length));
    } catch (e) {
      return null;
    }
  }
  // Browsers cap an address at about 2 MB; a longer script is not kept.
  const fragmentLimit = 1500000;
  function saveFragment() {
    try {
      const h = '#' + fragmentKey + encodeURIComponent(ui.script.value);
      history.replaceState(null, '', h.length <= fragmentLimit ? h : location.pathname + location.search);
    } catch (e) {
      // A text the address cannot hold (for example a lone surrogate): leave it.
    }
  }

  function debounce(f, ms) {
    let t = 0;
    return () => {
      clearTimeout(t);
      t = setTimeout(f, ms);
    };
  }

  // ---- the check

  function showCheck(c) {
    ui.summary.textContent = c.summary;
    ui.findings.textContent = '';
    for (const f of c.findings) {
      const li = document.createElement('li');
      li.className = f.level;
      const where = document.createElement('span');
      where.className = 'where';
      const level = document.createElement('span');
      level.className = 'level';
      level.textContent = f.level;
      const text = document.createElement('span');
      text.className = 'text';
      text.textContent = f.message;
      if (f.line > 0) {
        const b = document.createElement('button');
        b.type = 'button';
        b.dataset.line = String(f.line);
        b.title = 'Go to line ' + f.line;
        where.textContent = 'line ' + f.line;
        b.append(where, level, text);
        b.addEventListener('click', () => goToLine(f.line));
        li.append(b);
      } else {
        li.classList.add('whole');
        where.textContent = 'file';
        li.append(where, ' ', level, ' ', text);
      }
      ui.findings.append(li);
    }
    if (c.findings.length === 0) {
      const li = document.createElement('li');
      li.className = 'none';
      li.textContent = 'No findings: every line is heard as written.';
      ui.findings.append(li);
    }
    // The grid's rows keep their columns (the box scrolls sideways where they
    // do not fit); its legend, the longest line, wraps instead, so that what
    // the marks mean is read whole at any width.
    const legendAt = c.grid.search(/^ *one column = /m);
    if (legendAt < 0) {
      ui.grid.textContent = c.grid;
    } else {
      const legend = document.createElement('span');
      legend.className = 'legend-line';
      legend.textContent = c.grid.slice(legendAt);
      ui.grid.replaceChildren(c.grid.slice(0, legendAt), legend);
    }
    ui.grid.hidden = c.grid === '';
  }

  async function check() {
    showCheck(await drumwav.check(ui.script.value));
  }

  // ---- rendering and the audio player

  function setMessage(text, isError) {
    ui.message.textContent = text;
    ui.message.classList.toggle('error', Boolean(isError));
  }

  async function render(play) {
    const text = ui.script.value;
    const t0 = performance.now();
    const r = await drumwav.render(text);
    const ms = performance.now() - t0;
    const c = await drumwav.check(text);
    showCheck(c);
    state.renders++;
    ui.player.dataset.render = String(state.renders);
    if (state.wavUrl) URL.revokeObjectURL(state.wavUrl);
    state.wavUrl = null;
    if (r.status !== 0) {
      state.wav = null;
      state.checked = null;
      ui.player.pause();
      ui.player.removeAttribute('src');
      ui.player.hidden = true;
      ui.download.disabled = true;
      const stop = c.findings.find((f) => f.level === 'error');
      setMessage(r.message.trim() + (stop ? ` (line ${stop.line})` : ''), true);
      loop.update(null);
      drawWaveform();
      return r;
    }
    state.wav = r.wav;
    state.checked = c;
    const samples = (r.wav.length - headerSize) / 2;
    state.wavUrl = URL.createObjectURL(new Blob([r.wav], {type: 'audio/wav'}));
    ui.player.src = state.wavUrl;
    ui.player.hidden = false;
    ui.download.disabled = false;
    setMessage(`${r.message.trim()}: ${(samples / sampleRate).toFixed(3)} s, ` +
               `${samples.toLocaleString('en')} samples, ${r.wav.length.toLocaleString('en')} bytes ` +
               `(rendered in ${ms.toFixed(1)} ms)`, false);
    loop.update(r.wav);
    drawWaveform();
    if (play && !loop.on) ui.player.play().catch(() => {});
    return r;
  }

  function download() {
    if (!state.wavUrl) return;
    const a = document.createElement('a');
    a.href = state.wavUrl;
    a.download = (state.name || 'pattern') + '.wav';
    document.body.append(a);
    a.click();
    a.remove();
  }

  // ---- the loop: Web Audio plays the last render over and over; each pass
  // is scheduled a little before the previous one ends, with the newest
  // render, so an edit is heard on the next pass without a gap.

  const loop = {
    on: false,
    ctx: null,
    buffer: null,
    next: 0,       // context time at which the next pass starts, s
    timer: 0,
    sources: [],
    lookahead: 0.25,  // s: passes are scheduled this long before they start

    toBuffer(wav) {
      const n = wav === null ? 0 : (wav.length - headerSize) / 2;
      if (n === 0 || this.ctx === null) return null;
      const b = this.ctx.createBuffer(1, n, sampleRate);
      const out = b.getChannelData(0);
      const view = new DataView(wav.buffer, wav.byteOffset + headerSize, n * 2);
      for (let k = 0; k < n; k++) out[k] = view.getInt16(2 * k, true) / 32768;
      return b;
    },
    update(wav) {
      this.wav = wav;
      if (this.on) this.buffer = this.toBuffer(wav);
    },
    start() {
      if (this.ctx === null) this.ctx = new AudioContext();
      this.ctx.resume().catch(() => {});
      ui.player.pause();
      this.on = true;
      this.buffer = this.toBuffer(this.wav || null);
      this.next = this.ctx.currentTime + 0.05;
      this.schedule();
    },
    stop() {
      this.on = false;
      clearTimeout(this.timer);
      for (const s of this.sources) {
        try { s.stop(); } catch (e) { /* already ended */ }
      }
      this.sources = [];
    },
    schedule() {
      if (!this.on) return;
      const now = this.ctx.currentTime;
      if (this.buffer === null) {
        // Nothing to play (no file, or an empty one): try again shortly.
        this.next = now + 0.05;
        this.timer = setTimeout(() => this.schedule(), 200);
        return;
      }
      if (this.next < now) this.next = now + 0.02;  // the tab slept: start afresh
      while (this.next < now + this.lookahead) {
        const s = this.ctx.createBufferSource();
        s.buffer = this.buffer;
        s.connect(this.ctx.destination);
        s.start(this.next);
        s.onended = () => { this.sources = this.sources.filter((x) => x !== s); };
        this.sources.push(s);
        this.next += this.buffer.duration;
        // For the curious and the tests: passes scheduled, and the samples of
        // the last one.
        ui.loop.dataset.passes = String(Number(ui.loop.dataset.passes || 0) + 1);
        ui.loop.dataset.samples = String(this.buffer.length);
      }
      const wait = Math.max(0, (this.next - this.lookahead - now) * 1000);
      this.timer = setTimeout(() => this.schedule(), wait);
    },
  };

  // ---- the waveform: min and max of each pixel column, wrapped samples in a
  // contrasting colour, a ruler in seconds

  function drawWaveform() {
    const canvas = ui.waveform;
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(canvas.clientWidth * dpr));
    const h = Math.max(1, Math.round(canvas.clientHeight * dpr));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    const g = canvas.getContext('2d');
    const css = getComputedStyle(canvas);
    const color = (name) => css.getPropertyValue(name).trim();
    g.clearRect(0, 0, w, h);
    const wav = state.wav;
    const n = wav === null ? 0 : (wav.length - headerSize) / 2;
    const ruler = Math.round(18 * dpr);
    const mid = (h - ruler) / 2;
    g.fillStyle = color('--ruler');
    g.fillRect(0, Math.round(mid), w, 1);
    if (n === 0) {
      g.font = `${Math.round(13 * dpr)}px sans-serif`;
      g.fillText(wav === null ? 'no file' : 'the file holds no samples', 6 * dpr, mid - 6 * dpr);
      return;
    }
    const view = new DataView(wav.buffer, wav.byteOffset + headerSize, n * 2);
    const cols = Math.min(w, n);
    const colW = w / cols;
    const wrappedCols = new Uint8Array(cols);
    for (const [a, b] of state.checked ? state.checked.wrapped : []) {
      const c0 = Math.floor((a * cols) / n);
      const c1 = Math.min(cols - 1, Math.floor(((b - 1) * cols) / n));
      for (let c = c0; c <= c1; c++) wrappedCols[c] = 1;
    }
    for (let c = 0; c < cols; c++) {
      const s0 = Math.floor((c * n) / cols);
      const s1 = Math.max(s0 + 1, Math.floor(((c + 1) * n) / cols));
      let lo = 32767;
      let hi = -32768;
      for (let k = s0; k < s1; k++) {
        const v = view.getInt16(2 * k, true);
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
      const y0 = mid - (hi / 32768) * mid;
      const y1 = mid - (lo / 32768) * mid;
      g.fillStyle = wrappedCols[c] ? color('--wrap') : color('--wave');
      g.fillRect(c * colW, y0, Math.max(1, colW), Math.max(1, y1 - y0));
      if (wrappedCols[c]) g.fillRect(c * colW, 0, Math.max(1, colW), 3 * dpr);
    }
    // The ruler: a tick every step seconds, steps chosen to stay readable.
    const seconds = n / sampleRate;
    const minGap = 70 * dpr;
    const step = [0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 1, 2, 5].find((s) => (s / seconds) * w >= minGap) || 10;
    g.fillStyle = color('--ruler');
    g.font = `${Math.round(11 * dpr)}px sans-serif`;
    g.textBaseline = 'bottom';
    const digits = step < 0.1 ? 2 : step < 1 ? (step === 0.25 ? 2 : 1) : 0;
    for (let k = 0; k * step <= seconds + 1e-9; k++) {
      const x = Math.round((k * step / seconds) * w);
      g.fillRect(Math.min(x, w - 1), h - ruler, 1, 5 * dpr);
      const label = (k * step).toFixed(digits) + ' s';
      const tw = g.measureText(label).width;
      g.fillText(label, Math.min(Math.max(0, x - tw / 2), w - tw), h);
    }
  }

  // ---- importing tab and MIDI files (when the core has the importer)

  async function openFile(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const base = file.name.replace(/\.[^.]*$/, '') || 'pattern';
    if (!(await drumwav.hasImport)) {
      // Without an importer a dropped file can only be a script.
      setScript(new TextDecoder('utf-8').decode(bytes), base);
      await render(false);
      return;
    }
    const r = await drumwav.importFile(bytes, file.name);
    if (r.status !== 0) {
      setMessage(`${file.name}: cannot convert: ${r.messages.join('; ')}`, true);
      return;
    }
    setScript(r.script, base);
    await render(false);
    if (r.messages.length > 0) setMessage(`${file.name} converted: ${r.messages.join('; ')}`, false);
  }

  // ---- wiring

  function setScript(text, name) {
    ui.script.value = text;
    state.name = name;
    updateGutter();
    saveFragment();
  }

  async function loadExample(name) {
    const res = await fetch('examples/' + encodeURIComponent(name) + '.txt');
    if (!res.ok) throw new Error(`examples/${name}.txt: ${res.status}`);
    setScript(await res.text(), name);
    ui.examples.value = name;
  }

  const checkSoon = debounce(() => check().catch(report), checkDelay);
  const renderSoon = debounce(() => render(false).catch(report), loopRenderDelay);
  const saveSoon = debounce(saveFragment, fragmentDelay);

  function report(e) {
    setMessage(String(e && e.message ? e.message : e), true);
  }

  ui.script.addEventListener('input', () => {
    updateGutter();
    saveSoon();
    if (loop.on) {
      renderSoon();
    } else {
      checkSoon();
    }
  });
  ui.render.addEventListener('click', () => render(true).catch(report));
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      render(true).catch(report);
    }
  });
  ui.download.addEventListener('click', download);
  ui.loop.addEventListener('change', () => {
    if (ui.loop.checked) {
      loop.start();
      render(false).catch(report);
    } else {
      loop.stop();
    }
  });
  ui.examples.addEventListener('change', () => {
    loadExample(ui.examples.value).then(() => render(false)).catch(report);
  });
  ui.open.addEventListener('change', () => {
    if (ui.open.files.length > 0) openFile(ui.open.files[0]).catch(report);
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
    if (e.dataTransfer.files.length > 0) openFile(e.dataTransfer.files[0]).catch(report);
  });
  window.addEventListener('hashchange', () => {
    const s = scriptFromFragment();
    if (s !== null && s !== ui.script.value) {
      setScript(s, 'pattern');
      render(false).catch(report);
    }
  });
  let resizeTimer = 0;
  window.addEventListener('resize', () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(drawWaveform, 100);
  });

  async function start() {
    const names = await (await fetch('examples/index.json')).json();
    for (const n of names) {
      const o = document.createElement('option');
      o.value = n;
      o.textContent = n;
      ui.examples.append(o);
    }
    ui.openLabel.hidden = !(await drumwav.hasImport);
    const shared = scriptFromFragment();
    if (shared !== null) {
      setScript(shared, 'pattern');
      ui.examples.value = '';
    } else {
      await loadExample(names.includes('rock') ? 'rock' : names[0]);
    }
    await render(false);
    document.body.dataset.ready = 'true';
  }
  start().catch(report);
})();
