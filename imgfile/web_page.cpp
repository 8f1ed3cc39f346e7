// The page of a web loop (index.html): plays the frames listed by the
// index with the controls of the window's loop. Self-contained (script and
// style inline, nothing fetched from elsewhere); it reads the index and the
// values through script elements, which pages opened from the file system
// may load, and polls the index when the program keeps the loop current.
#include "imgfile/web_loop.h"

namespace {

// The page works from one state object S. applyIndex rebuilds S.frames from each index, keeping
// the frames it already has unless the run stamp changed, and leaving out frames deleted on the
// page (keyed by run and file). Images and values scripts carry the run stamp as "?r=", so a new
// run reloads them. tick and schedule step through the frames every delay seconds and hold the
// last one for pause; direct 1 loops forward, while 3 and 2 rock forward and back. The readout
// interpolates latitude and longitude bilinearly within a lattice cell.
const char* const kPageText = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="icon" href="data:,">
<title>Satellite loop</title>
<style>
  body { margin: 0; background: #202020; color: #e8e8e8; font: 14px sans-serif; }
  #bar { display: flex; flex-wrap: wrap; align-items: center; gap: 6px; padding: 6px 8px; background: #303030; }
  #bar button { background: #484848; color: #f0f0f0; border: 1px solid #606060; border-radius: 3px;
    padding: 3px 9px; font: inherit; cursor: pointer; }
  #bar button:hover { background: #585858; }
  #bar button.on { background: #2f6f3f; border-color: #4f9f5f; }
  #slider { flex: 1 1 160px; min-width: 120px; }
  #frameinfo, #speed { font-family: monospace; white-space: pre; }
  #view { padding: 8px; }
  #pic { display: block; max-width: 100%; image-rendering: pixelated; cursor: crosshair; background: #000; }
  #pic.pan { cursor: move; }
  #readout { font-family: monospace; white-space: pre; padding: 2px 8px; min-height: 1.3em; }
  #status { padding: 2px 8px 8px; color: #b0b0b0; }
  #keys { padding: 0 8px 8px; color: #909090; font-size: 12px; }
</style>
</head>
<body>
<div id="bar">
  <button id="prev" title="Previous frame / slower (Alt-[)">&#9664;</button>
  <button id="play" title="Play or stop (Alt-l, space, middle button)">Play</button>
  <button id="next" title="Next frame / faster (Alt-])">&#9654;</button>
  <button id="slower" title="Slower (Alt-[ while looping)">Slower</button>
  <button id="faster" title="Faster (Alt-] while looping)">Faster</button>
  <button id="rock" title="Rock: forward and back (Alt-b)">Rock</button>
  <button id="delete" title="Delete the frame shown (Alt-d)">Delete</button>
  <button id="zoomin" title="Zoom by 2 at the pointer (Alt-z)">Zoom</button>
  <button id="zoomout" title="Back to the whole picture (Alt-u)">Unzoom</button>
  <input id="slider" type="range" min="0" max="0" value="0" step="1" aria-label="Frame">
  <span id="frameinfo"></span>
  <span id="speed"></span>
</div>
<div id="view"><canvas id="pic" width="640" height="512"></canvas></div>
<div id="readout"></div>
<div id="status">Loading the loop&hellip;</div>
<div id="keys">Keys: Alt-l or space play/stop &middot; Alt-] / Alt-[ next/previous frame, or faster/slower while
looping &middot; Alt-b rock &middot; Alt-d delete frame &middot; Alt-z zoom at the pointer, Alt-u back, drag to pan
&middot; move or click for Lat/Lon</div>
<script>
"use strict";
(function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $("pic"), ctx = canvas.getContext("2d");
  const S = {
    index: null, run: null, frames: [], cur: -1, looping: false, direct: 1,
    delay: 0.5, pause: 1.0, zoom: 1, zx: 0, zy: 0, timer: null, pollTimer: null,
    deleted: new Set(), pointer: null, drag: null, values: new Map(), started: false,
  };

  // ---- the index and the values arrive through script elements
  function loadScript(src, done) {
    const s = document.createElement("script");
    s.src = src;
    s.onload = () => { s.remove(); if (done) done(true); };
    s.onerror = () => { s.remove(); if (done) done(false); };
    document.head.appendChild(s);
  }
  function loadIndex() {
    loadScript("index.js?t=" + Date.now(), (ok) => {
      // Not there yet (the program writes the page just before it): tried
      // again in a moment.
      if (!ok && !S.index) {
        $("status").textContent = "The loop's index (index.js) cannot be read yet.";
        setTimeout(loadIndex, 2000);
      }
    });
  }
  window.satLoopIndex = function (ix) { applyIndex(ix); };
  window.satLoopValues = function (file, x, y, w, h, b64) {
    const entry = S.values.get(file);
    if (!entry || typeof DecompressionStream === "undefined") return;
    const bin = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const stream = new Blob([bin]).stream().pipeThrough(new DecompressionStream("deflate"));
    new Response(stream).arrayBuffer().then((buf) => {
      const data = new Uint8Array(buf);
      if (data.length === w * h) Object.assign(entry, { x, y, w, h, data });
      if (S.pointer) readout(S.pointer);
    });
  };

  function frameKey(file) { return S.run + "/" + file; }

  function applyIndex(ix) {
    const first = !S.index;
    const newRun = ix.run !== S.run;
    if (newRun) { S.run = ix.run; S.values.clear(); }
    S.index = ix;
    if (first || newRun) {
      S.delay = ix.delay; S.pause = ix.pause;
      if (canvas.width !== ix.width || canvas.height !== ix.height) {
        canvas.width = ix.width; canvas.height = ix.height;
        S.zoom = 1;
      }
    }
    const old = new Map(newRun ? [] : S.frames.map((f) => [f.file, f]));
    const shown = S.frames[S.cur] ? S.frames[S.cur].file : null;
    const wasLast = S.cur === S.frames.length - 1;
    S.frames = ix.frames.filter((f) => !S.deleted.has(frameKey(f.file))).map((f) => {
      const o = old.get(f.file);
      if (o) { o.label = f.label; return o; }
      const fr = { file: f.file, label: f.label, values: f.values || null, img: new Image(), ready: false, failed: false };
      fr.img.onload = () => { fr.ready = true; if (S.frames[S.cur] === fr) draw(); update(); };
      fr.img.onerror = () => { fr.failed = true; update(); };
      fr.img.src = f.file + "?r=" + encodeURIComponent(S.run);
      if (fr.values) {
        S.values.set(f.file, {});
        loadScript(fr.values + "?r=" + encodeURIComponent(S.run));
      }
      return fr;
    });
    const n = S.frames.length;
    if (n === 0) S.cur = -1;
    else if (!S.looping && (wasLast || S.cur < 0)) S.cur = n - 1;   // the newest frame, as the window shows it
    else {
      const at = S.frames.findIndex((f) => f.file === shown);
      S.cur = at >= 0 ? at : Math.min(Math.max(S.cur, 0), n - 1);
    }
    if (!S.started) {
      S.started = true;
      if (n > 1) setLooping(true);
    }
    const poll = Number(ix.poll) || 0;
    if (poll > 0 && !S.pollTimer) S.pollTimer = setInterval(loadIndex, Math.max(1, Math.min(poll, 30)) * 1000);
    if (poll <= 0 && S.pollTimer) { clearInterval(S.pollTimer); S.pollTimer = null; }
    show(S.cur);
  }

  // ---- frames, looping and speed, as the window's loop has them
  function frameDelay(i) { return i === S.frames.length - 1 ? S.pause : S.delay; }

  function nextFrame(step) {
    const n = S.frames.length;
    if (n === 0) return -1;
    if (S.cur < 0) return 0;
    let next = step === 0 ? (S.direct % 2 === 1 ? S.cur + 1 : S.cur - 1) : S.cur + step;
    const start = 0, end = n - 1;
    if (next > end) {
      if (S.direct < 2) next = start; else { next = Math.max(end - 1, start); S.direct = 2; }
    } else if (next < start) {
      if (S.direct < 2) next = end; else { next = Math.min(start + 1, end); S.direct = 3; }
    }
    return next;
  }

  function tick() {
    S.timer = null;
    if (!S.looping) return;
    const next = nextFrame(0);
    if (next >= 0) show(next);
    schedule();
  }
  function schedule() {
    if (S.timer) clearTimeout(S.timer);
    S.timer = S.looping && S.frames.length > 0 ? setTimeout(tick, frameDelay(S.cur) * 1000) : null;
  }
  function setLooping(on) {
    S.looping = on && S.frames.length > 0;
    schedule();
    update();
  }
  function changeDelay(slower) {
    const d = S.delay;
    let v = slower ? d + (d < 0.09 ? 0.05 : 0.1) : d - (d <= 0.11 ? 0.05 : 0.1);
    S.delay = Math.max(0, Math.round(v * 1000) / 1000);
    update();
  }
  // Alt-] and Alt-[: faster or slower while looping, else the next or
  // previous frame.
  function step(forward) {
    if (S.looping) { changeDelay(!forward); return; }
    const next = nextFrame(forward ? 1 : -1);
    if (next >= 0) show(next);
  }
  function toggleRock() {
    const rocking = S.direct >= 2;
    S.direct = rocking ? 1 : 3;
    update();
  }
  function deleteFrame() {
    const n = S.frames.length;
    if (n === 0 || S.cur < 0) return;
    S.deleted.add(frameKey(S.frames[S.cur].file));
    S.frames.splice(S.cur, 1);
    if (S.cur >= S.frames.length) S.cur = S.frames.length - 1;
    if (S.frames.length === 0) setLooping(false);
    show(S.cur);
    schedule();
  }

  function show(i) {
    S.cur = i;
    draw();
    update();
    if (S.pointer) readout(S.pointer);
  }

  // ---- drawing and the pixel zoom
  function source() {
    const W = canvas.width, H = canvas.height, z = S.zoom;
    const sw = W / z, sh = H / z;
    const sx = Math.round(Math.min(Math.max(S.zx - sw / 2, 0), W - sw));
    const sy = Math.round(Math.min(Math.max(S.zy - sh / 2, 0), H - sh));
    return { sx, sy, sw, sh };
  }
  function draw() {
    const f = S.frames[S.cur];
    ctx.imageSmoothingEnabled = false;
    if (!f || !f.ready) {
      ctx.fillStyle = "#000";
      ctx.fillRect(0, 0, canvas.width, canvas.height);
      return;
    }
    const r = source();
    ctx.drawImage(f.img, r.sx, r.sy, r.sw, r.sh, 0, 0, canvas.width, canvas.height);
  }
  // The picture pixel under a point of the page.
  function pixelAt(clientX, clientY) {
    const b = canvas.getBoundingClientRect();
    if (b.width <= 0 || b.height <= 0) return null;
    const cx = (clientX - b.left) * canvas.width / b.width;
    const cy = (clientY - b.top) * canvas.height / b.height;
    if (cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height) return null;
    const r = source();
    return { x: Math.floor(r.sx + cx / S.zoom), y: Math.floor(r.sy + cy / S.zoom), cx, cy };
  }
  function zoomIn() {
    if (S.zoom >= 1024) return;
    const p = S.pointer ? pixelAt(S.pointer.x, S.pointer.y) : null;
    if (p) { S.zx = p.x + 0.5; S.zy = p.y + 0.5; }
    else if (S.zoom === 1) { S.zx = canvas.width / 2; S.zy = canvas.height / 2; }
    S.zoom *= 2;
    const r = source();
    S.zx = r.sx + r.sw / 2; S.zy = r.sy + r.sh / 2;
    canvas.classList.add("pan");
    draw(); update();
    if (S.pointer) readout(S.pointer);
  }
  function unzoom() {
    S.zoom = 1; S.zx = 0; S.zy = 0;
    canvas.classList.remove("pan");
    draw(); update();
    if (S.pointer) readout(S.pointer);
  }

  // ---- the latitude/longitude and value readout
  function latLonAt(px, py) {
    const L = S.index && S.index.lattice;
    if (!L || !L.step || !L.nx || !L.ny) return null;
    const fi = (px - L.x) / L.step, fj = (py - L.y) / L.step;
    if (fi < 0 || fj < 0 || fi > L.nx - 1 || fj > L.ny - 1) return null;
    const i = Math.min(Math.floor(fi), L.nx - 2), j = Math.min(Math.floor(fj), L.ny - 2);
    const u = fi - i, v = fj - j;
    const at = (a, ii, jj) => a[jj * L.nx + ii];
    const lat = [at(L.lat, i, j), at(L.lat, i + 1, j), at(L.lat, i, j + 1), at(L.lat, i + 1, j + 1)];
    const lon = [at(L.lon, i, j), at(L.lon, i + 1, j), at(L.lon, i, j + 1), at(L.lon, i + 1, j + 1)];
    if (lat.some((x) => x === null) || lon.some((x) => x === null)) return null;
    // Longitudes of a cell across the date line are taken on one side.
    for (let k = 1; k < 4; ++k) {
      while (lon[k] - lon[0] > 180) lon[k] -= 360;
      while (lon[k] - lon[0] < -180) lon[k] += 360;
    }
    const mix = (a) => (a[0] * (1 - u) + a[1] * u) * (1 - v) + (a[2] * (1 - u) + a[3] * u) * v;
    let lo = mix(lon);
    while (lo > 180) lo -= 360;
    while (lo < -180) lo += 360;
    return { lat: mix(lat), lon: lo };
  }
  function valueAt(px, py) {
    const f = S.frames[S.cur];
    const v = f && S.values.get(f.file);
    if (!v || !v.data) return null;
    const x = px - v.x, y = py - v.y;
    if (x < 0 || y < 0 || x >= v.w || y >= v.h) return null;
    return v.data[y * v.w + x];
  }
  function readout(pt) {
    const p = pixelAt(pt.x, pt.y);
    const el = $("readout");
    if (!p) { el.textContent = ""; return; }
    const ll = latLonAt(p.x, p.y);
    let text = ll ? "Lat: " + ll.lat.toFixed(2).padStart(6) + " Lon: " + ll.lon.toFixed(2).padStart(7)
                  : "Lat:   ---- Lon:    ----";
    const val = valueAt(p.x, p.y);
    if (val !== null) text += " Value: " + val;
    text += "  Pixel: " + p.x + " " + p.y;
    el.textContent = text;
  }

  // ---- the controls' state on the page
  function update() {
    const n = S.frames.length, f = S.frames[S.cur];
    const base = (S.index && S.index.title) || "Satellite loop";
    document.title = n > 0 && S.cur >= 0 ? base + " [" + S.cur + "]" : base;
    const slider = $("slider");
    slider.max = String(Math.max(n - 1, 0));
    slider.value = String(Math.max(S.cur, 0));
    slider.disabled = n < 2;
    $("frameinfo").textContent = n > 0 && f ? (S.cur + 1) + "/" + n + "  " + f.label : "no frames";
    $("speed").textContent = S.delay.toFixed(2) + " s";
    $("play").textContent = S.looping ? "Stop" : "Play";
    $("play").classList.toggle("on", S.looping);
    $("rock").classList.toggle("on", S.direct >= 2);
    $("zoomout").disabled = S.zoom === 1;
    let status = n === 0 ? "No frames." : S.looping ? "Looping" : "Stopped";
    if (S.zoom > 1) status += ", zoomed " + S.zoom + "x";
    if (f && f.failed) status += ": " + f.file + " cannot be read";
    $("status").textContent = status;
  }

  // ---- input
  const buttons = {
    prev: () => step(false), next: () => step(true), play: () => setLooping(!S.looping),
    slower: () => changeDelay(true), faster: () => changeDelay(false), rock: toggleRock,
    delete: deleteFrame, zoomin: zoomIn, zoomout: unzoom,
  };
  for (const [id, fn] of Object.entries(buttons)) {
    $(id).addEventListener("click", (e) => { fn(); e.currentTarget.blur(); });
  }
  $("slider").addEventListener("input", (e) => show(Number(e.target.value)));

  document.addEventListener("keydown", (e) => {
    if (e.ctrlKey || e.metaKey) return;
    const k = e.code;
    if (e.altKey) {
      const act = { KeyL: () => setLooping(!S.looping), BracketRight: () => step(true),
        BracketLeft: () => step(false), KeyD: deleteFrame, KeyZ: zoomIn, KeyU: unzoom, KeyB: toggleRock }[k];
      if (!act) return;
      act();
    } else if (k === "Space") {
      setLooping(!S.looping);
    } else if ((k === "ArrowRight" || k === "ArrowLeft") && e.target !== $("slider")) {
      step(k === "ArrowRight");
    } else {
      return;
    }
    e.preventDefault();
  });

  canvas.addEventListener("mousemove", (e) => {
    S.pointer = { x: e.clientX, y: e.clientY };
    if (S.drag && S.zoom > 1) {
      const b = canvas.getBoundingClientRect();
      const k = canvas.width / b.width / S.zoom;
      S.zx = S.drag.zx - (e.clientX - S.drag.x) * k;
      S.zy = S.drag.zy - (e.clientY - S.drag.y) * k;
      const r = source();
      S.zx = Math.min(Math.max(S.zx, r.sw / 2), canvas.width - r.sw / 2);
      S.zy = Math.min(Math.max(S.zy, r.sh / 2), canvas.height - r.sh / 2);
      draw();
    }
    readout(S.pointer);
  });
  canvas.addEventListener("mouseleave", () => { S.drag = null; });
  canvas.addEventListener("mousedown", (e) => {
    if (e.button === 1) { e.preventDefault(); setLooping(!S.looping); return; }
    if (e.button === 0) {
      S.pointer = { x: e.clientX, y: e.clientY };
      if (S.zoom > 1) S.drag = { x: e.clientX, y: e.clientY, zx: source().sx + source().sw / 2, zy: source().sy + source().sh / 2 };
      readout(S.pointer);
    }
  });
  window.addEventListener("mouseup", () => { S.drag = null; });
  canvas.addEventListener("auxclick", (e) => { if (e.button === 1) e.preventDefault(); });

  update();
  loadIndex();
})();
</script>
</body>
</html>
)PAGE";

}  // namespace

// The same pointer comes back on every call; it points to a string literal of static storage, so
// it stays valid for the whole program and is never freed. The page depends on what WebLoop
// writes: index.js calling satLoopIndex with the index JSON, values scripts calling
// satLoopValues(file, x, y, w, h, base64), and the index fields run, poll, delay, pause, width,
// height, lattice and frames.
const char* WEB_page() { return kPageText; }
