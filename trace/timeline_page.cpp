/*
 * Holds the two halves of a self-contained HTML page that go around a trace's lines. The script in
 * the second half reads the lines into one track per thread, sorts each track's calls into nested
 * levels, and merges the outer calls and marks of all tracks into busy stretches. From these it
 * lays out a time axis, and each draw takes its positions from that axis and rebuilds the boxes
 * that hover and click search. A change of zoom or folding must therefore lay out before it draws.
 * The halves share element ids, so one renamed here must be renamed in both.
 */
#include "trace/timeline_page.h"

namespace qeltrace {

// Ends inside an open script element of plain text, which the browser does not run; the second
// half closes it. A closing script tag within a line would end it early. The reader expects a kind
// letter, a space, then whole numbers with exactly one character after each, times in nanoseconds:
// "X 4 1000 500 1 2 7 3" is a call on thread 4 from 1000 to 1500, name 1, category 2, sequence
// number 7, details 3. The content policy allows inline style and script and blocks other loads,
// so anything added to the page must be inline too.
const char kPageHead[] = R"page(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<title>Trace timeline</title>
<style>
body{font:13px sans-serif;margin:12px;color:#222}
h1{font-size:16px;margin:0 0 8px}
#controls{margin-bottom:8px}
#note{background:#fff4d0;border:1px solid #d9b44a;padding:4px 6px;margin-bottom:8px}
#view{overflow-x:auto;overflow-y:hidden;border:1px solid #bbb}
#rows{position:relative}
#canvas{position:sticky;left:0;display:block;cursor:default}
#details{white-space:pre-wrap;font:12px monospace;background:#f8f8f8;border:1px solid #ccc;
 padding:6px;margin-top:8px;min-height:3em}
</style></head>
<body><h1>Trace timeline</h1>
<div id="controls">Zoom <button id="wider">+</button> <button id="narrower">&minus;</button>
 <label><input type="checkbox" id="fold" checked> fold idle time</label> &middot;
 <span id="span"></span> &middot; hover or click a bar for its details, a shaded run of
 calls to zoom in; Ctrl+wheel zooms</div>
<div id="note" hidden></div>
<div id="view"><div id="rows"><canvas id="canvas"></canvas></div></div>
<div id="details">No call chosen.</div>
<div id="drawn" hidden></div>
<script id="trace" type="text/plain">
)page";

// Reads the lines (page_lines.cpp), then draws what the window shows on a
// canvas: a call too short to see at the zoom is drawn with its neighbours
// as one shaded run; a call's details are read from its line when shown.
const char kPageTail[] = R"page(</script>
<script>
(function () {
  // The lines, read once: the element that held them is emptied, the
  // browser's copy of them no longer kept beside the script's.
  var held = document.getElementById('trace'), text = held.textContent, at = 0, size = text.length;
  held.textContent = '';
  // A number and the space or line end after it.
  function num() {
    var c = text.charCodeAt(at), negative = c === 45, value = 0;
    if (negative) c = text.charCodeAt(++at);
    while (c >= 48 && c <= 57) { value = value * 10 + c - 48; c = text.charCodeAt(++at); }
    ++at;
    return negative ? -value : value;
  }
  function rest() {
    var end = text.indexOf('\n', at);
    if (end < 0) end = size;
    var line = text.slice(at, end);
    at = end + 1;
    return line;
  }
  var processName = '', names = [], details = [], modules = {}, tracks = [], byThread = {};
  var open = {}, calls = 0, left = 0, room = 0;
  function track(thread) {
    var t = byThread[thread];
    if (!t) {
      t = byThread[thread] = {thread: thread, start: [], end: [], name: [], cat: [], seq: [],
        det: [], markAt: [], markName: [], markCat: [], markDet: []};
      tracks.push(t);
    }
    return t;
  }
  function call(t, start, end, name, cat, seq, det) {
    t.start.push(start); t.end.push(end); t.name.push(name); t.cat.push(cat);
    t.seq.push(seq); t.det.push(det);
    ++calls;
    return t.start.length - 1;
  }
  while (at < size) {
    var kind = text.charAt(at), t, id, start, end, name, cat, seq, det;
    if (kind === '\n' || kind === '\r' || kind === ' ') { ++at; continue; }
    at += 2;
    if (kind === 'X') {
      t = track(num()); start = num(); end = start + num();
      call(t, start, end, num(), num(), num(), num());
    } else if (kind === 'B') {
      t = track(num()); start = num(); name = num(); cat = num(); seq = num();
      open[seq] = {t: t, i: call(t, start, -1, name, cat, seq, num())};
    } else if (kind === 'E') {
      t = track(num()); end = num(); name = num(); cat = num(); seq = num(); det = num();
      var begun = open[seq];
      if (begun) { begun.t.end[begun.i] = end; begun.t.det[begun.i] = det; delete open[seq]; }
      else call(t, end, end, name, cat, seq, det);
    } else if (kind === 'I') {
      t = track(num());
      t.markAt.push(num()); t.markName.push(num()); t.markCat.push(num()); t.markDet.push(num());
    } else if (kind === 'D') { id = num(); details[id] = rest(); }
    else if (kind === 'N') { id = num(); names[id] = JSON.parse(rest()); }
    else if (kind === 'T') { id = num(); modules[id] = JSON.parse(rest()); }
    else if (kind === 'P') processName = JSON.parse(rest());
    else if (kind === 'L') { left = num(); room = num(); }
    else rest(); // a kind of line this page does not know
  }
  var first = Infinity, last = -Infinity;
  tracks.forEach(function (t) {
    t.start.forEach(function (s, i) { first = Math.min(first, s); last = Math.max(last, s, t.end[i]); });
    t.markAt.forEach(function (s) { first = Math.min(first, s); last = Math.max(last, s); });
  });
  if (first === Infinity) { first = 0; last = 0; }
  // Each track's calls by start, in levels: a call inside another one level
  // down, the calls of one level one after the other (so that both their
  // starts and their ends rise); a call not ended runs to the end.
  function ordered(count, before) {
    var order = new Array(count), sorted = true;
    for (var i = 0; i < count; ++i) { order[i] = i; if (i && before(i, i - 1)) sorted = false; }
    if (!sorted) order.sort(function (a, b) { return before(a, b) ? -1 : before(b, a) ? 1 : 0; });
    return order;
  }
  tracks.forEach(function (t) {
    var n = t.start.length;
    t.hatched = new Uint8Array(n);
    for (var i = 0; i < n; ++i) if (t.end[i] < 0) { t.end[i] = last; t.hatched[i] = 1; }
    var order = ordered(n, function (a, b) {
      return t.start[a] < t.start[b] || (t.start[a] === t.start[b] && t.end[a] > t.end[b]);
    });
    var stack = [], levels = [];
    order.forEach(function (c) {
      while (stack.length && stack[stack.length - 1] <= t.start[c]) stack.pop();
      var depth = stack.length;
      stack.push(t.end[c]);
      (levels[depth] = levels[depth] || []).push(c);
    });
    t.levels = levels.map(function (level) {
      var s = new Float64Array(level.length), e = new Float64Array(level.length);
      level.forEach(function (c, k) { s[k] = t.start[c]; e[k] = t.end[c]; });
      return {calls: level, start: s, end: e};
    });
    var marks = ordered(t.markAt.length, function (a, b) { return t.markAt[a] < t.markAt[b]; });
    t.marks = {order: marks, at: new Float64Array(marks.map(function (m) { return t.markAt[m]; }))};
  });
  // The busy stretches of the run: a call, or marks, with no idle time in
  // between; the tracks' outer calls and marks merged by start.
  var busyStart = [], busyEnd = [];
  (function () {
    var streams = [];
    tracks.forEach(function (t) {
      if (t.levels.length) streams.push({s: t.levels[0].start, e: t.levels[0].end, k: 0});
      streams.push({s: t.marks.at, e: t.marks.at, k: 0});
    });
    for (;;) {
      var best = null;
      streams.forEach(function (st) {
        if (st.k < st.s.length && (!best || st.s[st.k] < best.s[best.k])) best = st;
      });
      if (!best) break;
      var s = best.s[best.k], e = best.e[best.k++], m = busyStart.length - 1;
      if (m >= 0 && s <= busyEnd[m]) busyEnd[m] = Math.max(busyEnd[m], e);
      else { busyStart.push(s); busyEnd.push(e); }
    }
  })();
  var count = busyStart.length;
  // The last index of `list` (rising) whose value is at most `value`, or -1.
  function below(list, value, from) {
    var lo = from || 0, hi = list.length - 1, found = lo - 1;
    while (lo <= hi) {
      var mid = (lo + hi) >> 1;
      if (list[mid] <= value) { found = mid; lo = mid + 1; } else hi = mid - 1;
    }
    return found;
  }
  // The time axis: busy stretches at one scale, each idle stretch between
  // them at most `gapWidth` pixels when idle time is folded, so that calls
  // of a microsecond stay visible in a run of milliseconds.
  var label = 200, gapWidth = 28, fold = true, width = 1000, maxWidth = 16e6;
  var scale = 1, xs = new Float64Array(count), folded = [], total = 0;
  function layout() {
    scale = width / Math.max(last - first, 1);
    var k;
    if (fold) {
      for (var round = 0; round < 20; ++round) {
        var kept = 0, gaps = 0, busy = 0;
        for (k = 0; k < count; ++k) {
          busy += busyEnd[k] - busyStart[k];
          if (k === 0) continue;
          var gap = busyStart[k] - busyEnd[k - 1];
          if (gap * scale > gapWidth) ++gaps; else kept += gap;
        }
        var cut = Math.max(width - gaps * gapWidth, width / 4) / Math.max(busy + kept, 1);
        if (Math.abs(cut - scale) < 1e-9 * cut) break;
        scale = cut;
      }
    }
    folded = [];
    var x = 0;
    for (k = 0; k < count; ++k) {
      if (k > 0) {
        var idle = busyStart[k] - busyEnd[k - 1];
        if (fold && idle * scale > gapWidth) { folded.push(k); x += gapWidth; } else x += idle * scale;
      }
      xs[k] = x;
      x += (busyEnd[k] - busyStart[k]) * scale;
    }
    total = x;
    rows.style.width = (label + total + 60) + 'px';
  }
  // Where a time is drawn, from the axis' start, and the time drawn there;
  // within a folded idle stretch, in proportion.
  function place(time) {
    var k = below(busyStart, time);
    if (k < 0) return 0;
    var busyX = xs[k] + (busyEnd[k] - busyStart[k]) * scale;
    if (time <= busyEnd[k] || k + 1 >= count) return Math.min(xs[k] + (time - busyStart[k]) * scale, busyX);
    return busyX + (xs[k + 1] - busyX) * (time - busyEnd[k]) / (busyStart[k + 1] - busyEnd[k]);
  }
  function timeAt(x) {
    var k = below(xs, x);
    if (k < 0) return first;
    var busyX = xs[k] + (busyEnd[k] - busyStart[k]) * scale;
    if (x <= busyX || k + 1 >= count) return Math.min(busyStart[k] + (x - xs[k]) / scale, busyEnd[k]);
    return busyEnd[k] + (busyStart[k + 1] - busyEnd[k]) * (x - busyX) / (xs[k + 1] - busyX);
  }
  var view = document.getElementById('view'), rows = document.getElementById('rows');
  var canvas = document.getElementById('canvas'), ctx = canvas.getContext('2d');
  var shown = document.getElementById('details');
  var colours = {kcall: '#3a6ea5', service: '#4e8a3e', interrupt: '#a5523a'};
  var hatch = (function () {
    var tile = document.createElement('canvas');
    tile.width = tile.height = 8;
    var c = tile.getContext('2d');
    c.fillStyle = '#d66'; c.fillRect(0, 0, 8, 8);
    c.strokeStyle = '#b33'; c.lineWidth = 3;
    c.beginPath(); c.moveTo(-2, 10); c.lineTo(10, -2); c.moveTo(6, 10); c.lineTo(10, 6);
    c.moveTo(-2, 2); c.lineTo(2, -2); c.stroke();
    return ctx.createPattern(tile, 'repeat');
  })();
  var axisHeight = 20, rowHeight = 26, hits = [], chosen = null, kept = false, chosenDrawn = false;
  function trackName(t) { return (modules[t.thread] || (t.thread ? 'thread' : 'host')) + ' ' + t.thread; }
  function us(ns) { return Number((ns / 1000).toFixed(3)); }
  function shownTime(ns) {
    var step = timeAt(view.scrollLeft + 100) - timeAt(view.scrollLeft);
    var digits = step >= 10000 ? 0 : step >= 1000 ? 1 : step >= 100 ? 2 : 3;
    return (ns / 1000).toFixed(digits) + ' \u00b5s';
  }
  function draw() {
    var w = view.clientWidth, h = axisHeight + rowHeight * tracks.length, ratio = window.devicePixelRatio || 1;
    if (canvas.width !== Math.round(w * ratio) || canvas.height !== Math.round(h * ratio)) {
      canvas.width = Math.round(w * ratio); canvas.height = Math.round(h * ratio);
      canvas.style.width = w + 'px'; canvas.style.height = h + 'px';
    }
    rows.style.height = h + 'px';
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, w, h);
    ctx.font = '11px sans-serif'; ctx.textBaseline = 'middle';
    var left0 = view.scrollLeft, from = timeAt(left0), to = timeAt(left0 + w - label);
    function x(time) { return label + place(time) - left0; }
    hits = [];
    ctx.save();
    ctx.beginPath(); ctx.rect(label, 0, w - label, h); ctx.clip();
    // Folded idle stretches, shaded, "≈" on the axis.
    for (var f = Math.max(below(folded.map(function (k) { return xs[k]; }), left0) , 0); f < folded.length; ++f) {
      var k = folded[f], gx = label + xs[k] - gapWidth - left0;
      if (gx > w) break;
      ctx.fillStyle = '#eee'; ctx.fillRect(gx, axisHeight, gapWidth, h - axisHeight);
      ctx.fillStyle = '#888'; ctx.fillText('\u2248', gx + gapWidth / 2 - 4, axisHeight + 8);
    }
    // The axis: a tick every 100 pixels.
    ctx.fillStyle = '#555'; ctx.strokeStyle = '#999'; ctx.lineWidth = 1;
    for (var tx = Math.ceil(left0 / 100) * 100; tx < left0 + w - label; tx += 100) {
      var px = label + tx - left0 + 0.5;
      ctx.beginPath(); ctx.moveTo(px, 2); ctx.lineTo(px, axisHeight); ctx.stroke();
      ctx.fillText(shownTime(timeAt(tx)), px + 3, axisHeight / 2);
    }
    tracks.forEach(function (t, row) {
      var top = axisHeight + row * rowHeight;
      t.levels.forEach(function (level, depth) {
        var y = top + 4 + 3 * Math.min(depth, 5), n = level.start.length;
        var i = below(level.end, from) + 1; // the first that ends after the window's start
        while (i > 0 && level.end[i - 1] >= from) --i;
        while (i < n) {
          var a = x(level.start[i]), b = x(level.end[i]);
          if (a > w) break;
          // Those that start within the next 2 pixels, as one; the last of
          // them may reach further, drawn alone.
          var j = i + 1;
          if (b - a < 2) j = Math.max(below(level.start, timeAt(a + left0 - label + 2), i) + 1, i + 1);
          if (j > i + 1 && x(level.end[j - 1]) - x(level.start[j - 1]) >= 2) --j;
          var c = level.calls[i];
          if (j > i + 1) {
            var end = Math.max(x(level.end[j - 1]), a + 2);
            ctx.globalAlpha = 0.6;
            ctx.fillStyle = colours[names[t.cat[c]]] || '#777';
            ctx.fillRect(a, y, end - a, 18);
            ctx.globalAlpha = 1;
            hits.push({x0: a, x1: end, y0: y, y1: y + 18, t: t, level: level, i: i, j: j});
          } else {
            var bw = Math.max(b - a, 3);
            ctx.fillStyle = t.hatched[c] ? hatch : colours[names[t.cat[c]]] || '#777';
            ctx.fillRect(a, y, bw, 18);
            if (bw > 24) {
              ctx.save(); ctx.beginPath(); ctx.rect(a, y, bw - 2, 18); ctx.clip();
              ctx.fillStyle = '#fff'; ctx.fillText(names[t.name[c]], Math.max(a, label) + 2, y + 9);
              ctx.restore();
            }
            hits.push({x0: a, x1: a + bw, y0: y, y1: y + 18, t: t, c: c});
          }
          i = j;
        }
      });
      // Marks: a task's result, the host's events; those too close together as one.
      var marks = t.marks, m = below(marks.at, from - 1) + 1;
      while (m < marks.at.length) {
        var mx = x(marks.at[m]);
        if (mx > w + 6) break;
        var next = Math.max(below(marks.at, timeAt(mx + left0 - label + 6), m) + 1, m + 1);
        ctx.fillStyle = '#c80';
        ctx.beginPath(); ctx.moveTo(mx - 6, top + 2); ctx.lineTo(mx + 6, top + 2); ctx.lineTo(mx, top + 14);
        ctx.fill();
        hits.push({x0: mx - 6, x1: mx + 6, y0: top, y1: top + 14, t: t, mark: marks.order[m], marks: next - m});
        m = next;
      }
      ctx.fillStyle = '#ddd'; ctx.fillRect(label, top + rowHeight - 1, w - label, 1);
    });
    chosenDrawn = false;
    if (chosen) hits.forEach(function (hit) {
      if (hit.t === chosen.t && hit.c === chosen.c && hit.mark === chosen.mark) {
        chosenDrawn = true;
        ctx.strokeStyle = '#000'; ctx.lineWidth = 2;
        ctx.strokeRect(hit.x0 - 1, hit.y0 - 1, hit.x1 - hit.x0 + 2, hit.y1 - hit.y0 + 2);
      }
    });
    ctx.restore();
    // The labels.
    ctx.font = '13px sans-serif';
    ctx.fillStyle = '#f4f4f4'; ctx.fillRect(0, 0, label, h);
    ctx.fillStyle = '#ccc'; ctx.fillRect(label - 1, 0, 1, h); ctx.fillRect(0, axisHeight - 1, w, 1);
    tracks.forEach(function (t, row) {
      var top = axisHeight + row * rowHeight;
      ctx.fillStyle = '#ddd'; ctx.fillRect(0, top + rowHeight - 1, label, 1);
      ctx.save(); ctx.beginPath(); ctx.rect(0, top, label - 8, rowHeight); ctx.clip();
      ctx.fillStyle = '#222'; ctx.fillText(trackName(t), 6, top + rowHeight / 2);
      ctx.restore();
    });
  }
  var pending = false;
  function redraw() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(function () { pending = false; draw(); });
  }
  function show(hit) {
    var t = hit.t, out;
    if (hit.j !== undefined) {
      var lv = hit.level;
      shown.textContent = (hit.j - hit.i) + ' calls from ' + us(lv.start[hit.i]) + ' \u00b5s to ' +
        us(lv.end[hit.j - 1]) + ' \u00b5s, too close together to draw apart at this zoom: click to zoom in';
      return;
    }
    if (hit.mark !== undefined) {
      var m = hit.mark;
      out = JSON.parse(details[t.markDet[m]]);
      shown.textContent = names[t.markName[m]] + ' (' + names[t.markCat[m]] + ') at ' + us(t.markAt[m]) +
        ' \u00b5s' + (hit.marks > 1 ? ', the first of ' + hit.marks + ' marks here' : '') + '\n' +
        JSON.stringify(out, null, 2);
      return;
    }
    var c = hit.c;
    out = JSON.parse(details[t.det[c]]);
    out.seq = t.seq[c]; out.ts = us(t.start[c]);
    if (!t.hatched[c]) out.dur = us(t.end[c] - t.start[c]);
    shown.textContent = names[t.name[c]] + ' (' + names[t.cat[c]] + ')\n' + JSON.stringify(out, null, 2);
  }
  function hitAt(event) {
    var r = canvas.getBoundingClientRect(), px = event.clientX - r.left, py = event.clientY - r.top;
    for (var k = hits.length - 1; k >= 0; --k) {
      var hit = hits[k];
      if (px >= hit.x0 - 1 && px <= hit.x1 + 1 && py >= hit.y0 && py <= hit.y1) return hit;
    }
    return null;
  }
  canvas.addEventListener('mousemove', function (event) {
    var hit = hitAt(event);
    canvas.style.cursor = hit ? 'pointer' : 'default';
    if (hit && !kept) show(hit);
  });
  canvas.addEventListener('click', function (event) {
    var hit = hitAt(event);
    if (!hit) return;
    if (hit.j !== undefined) {
      zoom(4, event.clientX - canvas.getBoundingClientRect().left);
      return;
    }
    choose(hit);
  });
  function choose(hit) {
    chosen = hit; kept = true;
    show(hit);
    draw();
  }
  // Zooms by `factor`, the time under `anchor` (pixels from the canvas'
  // left) staying where it is.
  function zoom(factor, anchor) {
    var axisX = Math.max(anchor - label, 0), time = timeAt(view.scrollLeft + axisX);
    var fit = view.clientWidth - label - 20;
    width = Math.min(Math.max(width * factor, fit / 4), maxWidth);
    layout();
    view.scrollLeft = place(time) - axisX;
    draw();
  }
  document.getElementById('fold').onchange = function (event) { fold = event.target.checked; layout(); draw(); };
  document.getElementById('wider').onclick = function () { zoom(2, view.clientWidth / 2); };
  document.getElementById('narrower').onclick = function () { zoom(0.5, view.clientWidth / 2); };
  canvas.addEventListener('wheel', function (event) {
    if (!event.ctrlKey) return;
    event.preventDefault();
    zoom(event.deltaY < 0 ? 1.25 : 0.8, event.clientX - canvas.getBoundingClientRect().left);
  }, {passive: false});
  view.addEventListener('scroll', redraw);
  window.addEventListener('resize', redraw);
  width = Math.max(view.clientWidth - label - 60, 250);
  layout();
  document.getElementById('span').textContent = us(last - first) + ' \u00b5s in ' + calls +
    ' calls on ' + tracks.length + ' tracks' + (fold ? ', idle time folded (\u2248)' : '');
  if (left > 0) {
    var note = document.getElementById('note');
    note.hidden = false;
    note.textContent = 'This run made ' + left + ' calls more than the page holds (' + room +
      '): it shows the first ' + room + '. To see them all, write the run\'s trace as TEF ' +
      '(--format=tef, or QEL_TRACE_FORMAT=tef) and open that file in Perfetto\'s UI (ui.perfetto.dev).';
  }
  // A call named by the page's address (page.html#seq=6) is chosen, and
  // zoomed in on until it is drawn apart from its neighbours.
  var named = /^#seq=(\d+)$/.exec(location.hash);
  if (named) tracks.forEach(function (t) {
    t.seq.forEach(function (s, c) {
      if (String(s) !== named[1] || chosen) return;
      view.scrollLeft = place(t.start[c]) - (view.clientWidth - label) / 3;
      chosen = {t: t, c: c}; kept = true;
      show(chosen);
    });
  });
  draw();
  while (chosen && !chosenDrawn && width < maxWidth)
    zoom(4, label + place(chosen.t.start[chosen.c]) - view.scrollLeft);
  // What was drawn, for a program that reads the page: each call, up to
  // 100,000 of them, as "SEQ MODULE NAME"; how many; the milliseconds since
  // the page began to load.
  var drawn = document.getElementById('drawn'), list = [];
  if (calls <= 100000) tracks.forEach(function (t) {
    t.levels.forEach(function (level) {
      level.calls.forEach(function (c) { list.push(t.seq[c] + ' ' + (modules[t.thread] || 'host') + ' ' + names[t.name[c]]); });
    });
  });
  drawn.textContent = list.join('\n');
  drawn.dataset.calls = calls;
  drawn.dataset.left = left;
  drawn.dataset.ms = Math.round(performance.now());
})();
</script>
</body></html>
)page";

} // namespace qeltrace
