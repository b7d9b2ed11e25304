// Debian's Chromium, headless, driven by playwright-core (web/node_modules,
// installed by `npm ci --prefix web`). The network is closed: Chromium is
// kept from reaching out on its own. playwright-core's launch() gives each
// browser a fresh profile of its own (a new --user-data-dir in a temporary
// folder, removed on close).
import fs from 'node:fs';
import path from 'node:path';
import {createRequire} from 'node:module';

const flags = [
  '--disable-gpu',
  '--disable-quic',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-default-apps',
  '--autoplay-policy=no-user-gesture-required',
];

// playwright-core's chromium, or null when it is not installed.
export function playwrightChromium(nodeModules) {
  const entry = path.join(nodeModules, 'playwright-core', 'package.json');
  if (!fs.existsSync(entry)) return null;
  return createRequire(entry)('playwright-core').chromium;
}

export async function launch(chromium, executablePath) {
  // Chromium refuses its sandbox when run as root (as CI runs).
  const args = process.getuid && process.getuid() === 0 ? [...flags, '--no-sandbox'] : flags;
  return chromium.launch({executablePath, headless: true, args});
}

// A new page at url that records its console errors and uncaught exceptions.
// before(page), when given, runs before the page loads (init scripts);
// device adds to the context's options ({hasTouch: true, isMobile: true}
// for a phone).
export async function openPage(browser, url, viewport = {width: 1280, height: 900}, before = null, device = {}) {
  const context = await browser.newContext({viewport, acceptDownloads: true, ...device});
  const page = await context.newPage();
  if (before) await before(page);
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  return {page, context, errors};
}
