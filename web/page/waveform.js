// The waveform: min and max of each pixel column, wrapped samples in a
// contrasting colour, a ruler in seconds, and the playhead over it.
(function (page) {
  'use strict';
  const {ui, state, sampleRate, headerSize} = page;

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
    const r = state.rendered;
    const wav = r && r.ok ? r.wav : null;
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
    const samples = page.samplesOf(wav);
    const cols = Math.min(w, n);
    const colW = w / cols;
    const wrappedCols = new Uint8Array(cols);
    for (const [a, b] of r.check.wrapped) {
      const c0 = Math.floor((a * cols) / n);
      const c1 = Math.min(cols - 1, Math.floor(((b - 1) * cols) / n));
      for (let c = c0; c <= c1; c++) wrappedCols[c] = 1;
    }
    const wave = color('--wave');
    const wrap = color('--wrap');
    for (let c = 0; c < cols; c++) {
      const s0 = Math.floor((c * n) / cols);
      const s1 = Math.max(s0 + 1, Math.floor(((c + 1) * n) / cols));
      let lo = 32767;
      let hi = -32768;
      for (let k = s0; k < s1; k++) {
        const v = samples[k];
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
      const y0 = mid - (hi / 32768) * mid;
      const y1 = mid - (lo / 32768) * mid;
      g.fillStyle = wrappedCols[c] ? wrap : wave;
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

  // The playhead at p ({t, duration} in seconds), or hidden when p is null.
  function showHead(p) {
    ui.wavePlayhead.hidden = p === null;
    if (p === null) {
      delete ui.wavePlayhead.dataset.ms;
      return;
    }
    ui.wavePlayhead.style.left = `${(100 * p.t) / p.duration}%`;
    ui.wavePlayhead.dataset.ms = (p.t * 1000).toFixed(0);
  }

  let resizeTimer = 0;
  window.addEventListener('resize', () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(drawWaveform, 100);
  });

  page.waveform = {draw: drawWaveform, showHead};
})(self.drumwavPage);
