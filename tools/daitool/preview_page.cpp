// The preview page (see preview_page.h). It needs no network and no file
// beside it: the pictures are data URIs in the data block, the style and
// script are inline, and the content security policy allows nothing else.
//
// What the script does once the page has loaded:
//   - lists the animations with their frame counts (a mark where frames are
//     missing); a click, the arrow keys Up and Down, or #NAME in the address
//     selects one;
//   - plays the selected one: Space plays and pauses, Left and Right step,
//     the fps field sets the speed, "loop" decides whether it starts over;
//     under the picture stand the frame number and path;
//   - shows the contact sheet of every frame with its number (a click jumps
//     to that frame); missing frames are marked placeholders naming the path
//     and the reason;
//   - decodes every picture and then sets body[data-status] to "ready" (all
//     decoded) or "failed", with the counts as JSON in output#status; the
//     player's state stands in #player[data-frame] and [data-playing].
#include "preview_page.h"

namespace daitool {

// The literal stops right after the opening script tag, so the JSON must be written directly after
// it and kPreviewPageTail after that. The type application/json keeps the browser from running the
// block; the tail's script reads it as text. HTML ends a script element at the first closing
// script tag, even inside a JSON string, so the data must not contain that sequence unescaped. The
// ids here are the ones the tail's script looks up, so rename them in both literals together.
// data-status stays "loading" until the picture decodes settle. The fps field starts at 8, the
// value setPlaying falls back to when the field holds no usable number.
const char kPreviewPageHead[] = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<title>daitool preview</title>
<style>
body { font: 14px/1.4 system-ui, sans-serif; margin: 0; color: #222; background: #f4f4f4; }
header { padding: 8px 16px; background: #333; color: #eee; }
header h1 { font-size: 18px; margin: 0; }
header p { margin: 0; color: #bbb; }
main { display: flex; gap: 16px; padding: 16px; align-items: flex-start; }
nav { min-width: 180px; background: #fff; border: 1px solid #ccc; }
nav h2, #player h2, #player h3 { font-size: 15px; margin: 0 0 6px; }
nav h2 { padding: 6px 8px 0; }
nav ul { list-style: none; margin: 0; padding: 0 0 6px; }
nav li { padding: 3px 8px; cursor: pointer; display: flex; justify-content: space-between; gap: 12px; }
nav li:hover { background: #eef; }
nav li.selected { background: #35c; color: #fff; }
nav li .count { opacity: .75; }
nav li.incomplete .count::after { content: " !"; color: #d24; font-weight: bold; }
#player { flex: 1; background: #fff; border: 1px solid #ccc; padding: 12px; }
.checker { background-color: #ccc; background-image: conic-gradient(#999 25%, transparent 0 50%, #999 0 75%, transparent 0); background-size: 16px 16px; }
#stage { display: inline-flex; align-items: center; justify-content: center; min-width: 128px; min-height: 128px; }
#stage img, .cell img { image-rendering: pixelated; display: block; }
.placeholder { box-sizing: border-box; border: 3px dashed #d02040; background: #fde; color: #a01030; padding: 6px; font-size: 12px; overflow-wrap: anywhere; }
.placeholder b { display: block; }
#caption { margin: 6px 0; }
#caption code, .cell code { font-family: ui-monospace, monospace; }
#controls { display: flex; gap: 8px; align-items: center; flex-wrap: wrap; margin-bottom: 12px; }
#controls input[type=number] { width: 4em; }
#sheet { display: flex; flex-wrap: wrap; gap: 6px; }
.cell { margin: 0; border: 2px solid transparent; cursor: pointer; }
.cell.current { border-color: #35c; }
.cell .frame { display: flex; align-items: center; justify-content: center; width: 96px; height: 96px; }
.cell .frame img { max-width: 96px; max-height: 96px; }
.cell figcaption { font-size: 12px; text-align: center; }
.keys { color: #666; font-size: 12px; }
output#status { display: none; }
</style>
</head>
<body data-status="loading">
<header><h1 id="title"></h1><p id="subtitle"></p></header>
<main>
<nav><h2>Animations</h2><ul id="animations"></ul></nav>
<section id="player" data-frame="0" data-playing="false">
<h2 id="animation-name"></h2>
<div id="stage" class="checker"></div>
<p id="caption"><span id="frame-number"></span> <code id="frame-path"></code></p>
<div id="controls">
<button id="back" title="Previous frame (Left)">&#9664; step</button>
<button id="play" title="Play or pause (Space)">Play</button>
<button id="forward" title="Next frame (Right)">step &#9654;</button>
<label>fps <input id="fps" type="number" min="1" max="60" value="8"></label>
<label><input id="loop" type="checkbox" checked> loop</label>
<span class="keys">Space: play/pause &middot; Left/Right: step &middot; Up/Down: animation</span>
</div>
<h3>Contact sheet</h3>
<div id="sheet"></div>
</section>
</main>
<output id="status"></output>
<script type="application/json" id="data">)PAGE";

// An animation's frames are indexes into data.frames, whose image indexes data.images or is
// negative for a missing frame, so frames can share a picture. zoomOf floors 256 / largest side
// and clamps it to 1..8: 48 pixels give 5, 16 give 8, 300 give 1. step adds n before the remainder
// because JavaScript's % keeps the sign: from frame 0 of 5, back gives (0 - 1 + 5) % 5 = 4.
// setPlaying clears the old timer first, so two intervals never run together. select builds the
// sheet before show, which marks the current cell. Each decode failure becomes false, so
// Promise.all still waits for the rest.
const char kPreviewPageTail[] = R"PAGE(</script>
<script>
"use strict";
(function () {
  const data = JSON.parse(document.getElementById("data").textContent);
  const $ = (id) => document.getElementById(id);
  const player = $("player");
  let current = -1, frame = 0, timer = null;

  document.title = "daitool preview: " + data.index;
  $("title").textContent = data.index;
  $("subtitle").textContent = data.pack;

  function picture(f, withText) {
    const info = data.frames[f];
    if (info.image >= 0) {
      const img = document.createElement("img");
      img.src = data.images[info.image];
      img.alt = info.path;
      return img;
    }
    const box = document.createElement("div");
    box.className = "placeholder";
    const b = document.createElement("b");
    b.textContent = "missing frame";
    box.appendChild(b);
    if (withText) {
      box.appendChild(document.createTextNode(info.path + ": " + info.reason));
    }
    box.title = info.path + ": " + info.reason;
    return box;
  }

  // The player's picture at a whole zoom that makes small frames visible.
  function zoomOf(a) {
    let largest = 1;
    for (const f of a.frames) {
      const info = data.frames[f];
      if (info.image >= 0) largest = Math.max(largest, info.width, info.height);
    }
    return Math.max(1, Math.min(8, Math.floor(256 / largest)));
  }

  function show() {
    const a = data.animations[current];
    const stage = $("stage");
    stage.textContent = "";
    if (a.frames.length === 0) {
      $("frame-number").textContent = "no frames";
      $("frame-path").textContent = "";
      player.dataset.frame = "0";
      return;
    }
    const info = data.frames[a.frames[frame]];
    const node = picture(a.frames[frame], true);
    const zoom = zoomOf(a);
    if (info.image >= 0) {
      node.style.width = info.width * zoom + "px";
      node.style.height = info.height * zoom + "px";
    } else {
      node.style.width = node.style.minHeight = "240px";
    }
    stage.appendChild(node);
    $("frame-number").textContent = "Frame" + frame + " (" + (frame + 1) + " of " + a.frames.length + ")";
    $("frame-path").textContent = info.path;
    player.dataset.frame = String(frame);
    const cells = $("sheet").children;
    for (let i = 0; i < cells.length; ++i) cells[i].classList.toggle("current", i === frame);
  }

  function setPlaying(on) {
    if (timer !== null) { clearInterval(timer); timer = null; }
    const a = data.animations[current];
    if (on && a && a.frames.length > 1) {
      const fps = Math.max(1, Math.min(60, Number($("fps").value) || 8));
      timer = setInterval(tick, 1000 / fps);
    }
    player.dataset.playing = timer !== null ? "true" : "false";
    $("play").textContent = timer !== null ? "Pause" : "Play";
  }

  function tick() {
    const n = data.animations[current].frames.length;
    if (frame + 1 < n) {
      ++frame;
    } else if ($("loop").checked) {
      frame = 0;
    } else {
      setPlaying(false);
      return;
    }
    show();
  }

  function step(by) {
    const n = data.animations[current].frames.length;
    if (n === 0) return;
    setPlaying(false);
    frame = (frame + by + n) % n;
    show();
  }

  function select(i) {
    if (i < 0 || i >= data.animations.length) return;
    const playing = timer !== null;
    current = i;
    frame = 0;
    const a = data.animations[i];
    const items = $("animations").children;
    for (let k = 0; k < items.length; ++k) items[k].classList.toggle("selected", k === i);
    $("animation-name").textContent = a.name + " (" + a.frames.length + " frames)";
    const sheet = $("sheet");
    sheet.textContent = "";
    a.frames.forEach((f, k) => {
      const cell = document.createElement("figure");
      cell.className = "cell";
      const box = document.createElement("div");
      box.className = "frame checker";
      box.appendChild(picture(f, false));
      const caption = document.createElement("figcaption");
      caption.textContent = String(k);
      cell.title = data.frames[f].path;
      cell.appendChild(box);
      cell.appendChild(caption);
      cell.addEventListener("click", () => { setPlaying(false); frame = k; show(); });
      sheet.appendChild(cell);
    });
    show();
    setPlaying(playing);
  }

  data.animations.forEach((a, i) => {
    const li = document.createElement("li");
    const name = document.createElement("span");
    name.textContent = a.name;
    const count = document.createElement("span");
    count.className = "count";
    count.textContent = String(a.frames.length);
    li.appendChild(name);
    li.appendChild(count);
    if (a.frames.some((f) => data.frames[f].image < 0)) li.classList.add("incomplete");
    li.addEventListener("click", () => select(i));
    $("animations").appendChild(li);
  });

  $("play").addEventListener("click", () => setPlaying(timer === null));
  $("back").addEventListener("click", () => step(-1));
  $("forward").addEventListener("click", () => step(1));
  $("fps").addEventListener("change", () => { if (timer !== null) setPlaying(true); });
  document.addEventListener("keydown", (e) => {
    if (e.target instanceof HTMLInputElement && e.target.type === "number" && e.key !== " ") return;
    if (e.key === " ") setPlaying(timer === null);
    else if (e.key === "ArrowLeft") step(-1);
    else if (e.key === "ArrowRight") step(1);
    else if (e.key === "ArrowUp") select(current - 1);
    else if (e.key === "ArrowDown") select(current + 1);
    else return;
    e.preventDefault();
  });

  if (data.animations.length > 0) {
    const wanted = decodeURIComponent(location.hash.slice(1)).toUpperCase();
    const found = data.animations.findIndex((a) => a.name.toUpperCase() === wanted);
    select(found >= 0 ? found : 0);
  } else {
    $("animation-name").textContent = "no animations";
  }

  // Decode every picture once; the status says whether all of them worked.
  const decodes = data.images.map((src) => {
    const img = new Image();
    img.src = src;
    return img.decode().then(() => true, () => false);
  });
  Promise.all(decodes).then((results) => {
    const decoded = results.filter((ok) => ok).length;
    const placeholders = data.frames.filter((f) => f.image < 0).length;
    const status = decoded === results.length ? "ready" : "failed";
    $("status").textContent = JSON.stringify({
      status: status, images: results.length, decoded: decoded,
      failed: results.length - decoded, placeholders: placeholders,
      animations: data.animations.length
    });
    document.body.dataset.status = status;
  });
})();
</script>
</body>
</html>
)PAGE";

}  // namespace daitool
