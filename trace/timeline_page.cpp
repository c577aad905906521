#include "trace/timeline_page.h"

namespace qeltrace {

const char kPageHead[] = R"page(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<title>Trace timeline</title>
<style>
body{font:13px sans-serif;margin:12px;color:#222}
h1{font-size:16px;margin:0 0 8px}
#controls{margin-bottom:8px}
#view{overflow-x:auto;border:1px solid #bbb;position:relative}
#rows{position:relative;min-width:100%}
.row{position:relative;border-bottom:1px solid #ddd;height:26px}
.label{position:sticky;left:0;z-index:2;display:inline-block;background:#f4f4f4;padding:0 6px;
 width:178px;overflow:hidden;text-overflow:ellipsis;line-height:26px;border-right:1px solid #ccc;
 white-space:nowrap}
.call{position:absolute;height:18px;top:4px;min-width:4px;overflow:hidden;white-space:nowrap;
 font-size:11px;line-height:18px;color:#fff;border-radius:2px;cursor:pointer;padding:0 2px;
 box-sizing:border-box}
.kcall{background:#3a6ea5}.service{background:#4e8a3e}.interrupt{background:#a5523a}
.unfinished{background:repeating-linear-gradient(45deg,#b33,#b33 4px,#d66 4px,#d66 8px)}
.instant{position:absolute;top:2px;width:0;height:0;border:6px solid transparent;
 border-top:12px solid #c80;margin-left:-6px;cursor:pointer}
.call.chosen,.instant.chosen{outline:2px solid #000}
#axis{position:relative;height:18px;font-size:11px;color:#555;border-bottom:1px solid #bbb}
#axis span{position:absolute;border-left:1px solid #999;padding-left:2px}
#details{white-space:pre-wrap;font:12px monospace;background:#f8f8f8;border:1px solid #ccc;
 padding:6px;margin-top:8px;min-height:3em}
</style></head>
<body><h1>Trace timeline</h1>
<div id="controls">Zoom <button id="wider">+</button> <button id="narrower">&minus;</button>
 <label><input type="checkbox" id="fold" checked> fold idle time</label> &middot;
 <span id="span"></span> &middot; hover or click a bar for its arguments, result and reply</div>
<div id="view"><div id="rows"><div id="axis"></div></div></div>
<div id="details">No call chosen.</div>
<div id="drawn" hidden></div>
<script id="trace" type="application/json">
)page";

const char kPageTail[] = R"page(</script>
<script>
(function () {
  var events = JSON.parse(document.getElementById('trace').textContent);
  var names = {}, tracks = [], byTrack = {}, open = {}, calls = [], marks = [];
  var first = Infinity, last = -Infinity;
  function track(e) {
    var key = e.pid + ':' + e.tid;
    if (!byTrack[key]) { byTrack[key] = {key: key, tid: e.tid, calls: [], marks: []}; tracks.push(byTrack[key]); }
    return byTrack[key];
  }
  events.forEach(function (e) {
    if (e.ph === 'M') { if (e.name === 'thread_name') names[e.pid + ':' + e.tid] = e.args.name; return; }
    if (typeof e.ts !== 'number') return;
    first = Math.min(first, e.ts);
    last = Math.max(last, e.ts + (e.dur || 0));
    var t = track(e);
    if (e.ph === 'X') { t.calls.push({e: e, start: e.ts, end: e.ts + e.dur}); }
    else if (e.ph === 'B') { var c = {e: e, start: e.ts, end: null}; t.calls.push(c); open[e.args.seq] = c; }
    else if (e.ph === 'E') {
      var b = open[e.args.seq];
      if (b) { b.end = e.ts; b.e = {name: e.name, cat: e.cat, args: e.args}; delete open[e.args.seq]; }
      else t.calls.push({e: e, start: e.ts, end: e.ts});
    } else if (e.ph === 'i') { t.marks.push(e); }
  });
  if (first === Infinity) { first = 0; last = 0; }
  var span = Math.max(last - first, 1), width = 1000;
  var rows = document.getElementById('rows'), details = document.getElementById('details');
  var chosen = null;
  function show(el, e) {
    details.textContent = e.name + (e.cat ? ' (' + e.cat + ')' : '') + '\n' + JSON.stringify(e.args, null, 2);
  }
  function choose(el, e) {
    if (chosen) chosen.classList.remove('chosen');
    chosen = el; el.classList.add('chosen'); show(el, e);
  }
  function item(el, e) {
    el.title = e.name;
    el.addEventListener('mouseenter', function () { if (!chosen) show(el, e); });
    el.addEventListener('click', function () { choose(el, e); });
  }
  var label = 200; // the labels' width
  tracks.forEach(function (t) {
    var row = document.createElement('div');
    row.className = 'row';
    var name = document.createElement('span');
    name.className = 'label';
    var module = names[t.key] || (t.tid ? 'thread' : 'host');
    name.textContent = module + ' ' + t.tid;
    name.title = name.textContent;
    row.appendChild(name);
    t.calls.sort(function (a, b) { return a.start - b.start || b.end - a.end; });
    var stack = [];
    t.calls.forEach(function (c) {
      var end = c.end === null ? last : c.end;
      while (stack.length && stack[stack.length - 1] <= c.start) stack.pop();
      var depth = stack.length; stack.push(end);
      var bar = document.createElement('div');
      bar.className = 'call ' + (c.e.cat || '') + (c.end === null ? ' unfinished' : '');
      bar.dataset.seq = c.e.args.seq; bar.dataset.name = c.e.name; bar.dataset.module = module;
      bar.dataset.start = c.start - first; bar.dataset.end = end - first;
      bar.dataset.depth = depth;
      bar.textContent = c.e.name;
      item(bar, c.e);
      row.appendChild(bar);
      calls.push(bar);
    });
    t.marks.forEach(function (e) {
      var mark = document.createElement('div');
      mark.className = 'instant';
      mark.dataset.name = e.name; mark.dataset.start = e.ts - first;
      item(mark, e);
      row.appendChild(mark);
      marks.push(mark);
    });
    rows.appendChild(row);
  });
  // The time axis: busy stretches (a call, or marks close together) at one
  // scale, each idle stretch between them at most `gapWidth` pixels when
  // idle time is folded, so that calls of a microsecond stay visible in a
  // run of milliseconds.
  var gapWidth = 28, fold = true;
  function stretches() {
    var spans = calls.map(function (bar) { return [+bar.dataset.start, +bar.dataset.end]; })
      .concat(marks.map(function (mark) { return [+mark.dataset.start, +mark.dataset.start]; }));
    spans.sort(function (a, b) { return a[0] - b[0]; });
    var busy = [];
    spans.forEach(function (s) {
      var l = busy[busy.length - 1];
      if (l && s[0] <= l[1]) l[1] = Math.max(l[1], s[1]); else busy.push([s[0], s[1]]);
    });
    return busy;
  }
  var busy = stretches();
  // Pixels per microsecond, and the idle stretches drawn folded.
  function axis() {
    var scale = width / span;
    if (!fold) return {scale: scale, folded: function () { return false; }};
    var cut;
    for (var round = 0; round < 20; ++round) {
      var kept = 0, folded = 0;
      for (var i = 1; i < busy.length; ++i) {
        var gap = busy[i][0] - busy[i - 1][1];
        if (gap * scale > gapWidth) ++folded; else kept += gap;
      }
      var busyTime = busy.reduce(function (sum, s) { return sum + s[1] - s[0]; }, 0) + kept;
      cut = Math.max(width - folded * gapWidth, width / 4) / Math.max(busyTime, 1e-3);
      if (Math.abs(cut - scale) < 1e-9 * cut) break;
      scale = cut;
    }
    return {scale: scale, folded: function (gap) { return gap * scale > gapWidth; }};
  }
  function layout() {
    var a = axis(), at = [], x = 0;
    // Each busy stretch's start: its time and where it is drawn.
    busy.forEach(function (s, i) {
      if (i > 0) {
        var gap = s[0] - busy[i - 1][1];
        x += a.folded(gap) ? gapWidth : gap * a.scale;
      }
      at.push({time: s[0], x: x, gap: i > 0 && a.folded(s[0] - busy[i - 1][1])});
      x += (s[1] - s[0]) * a.scale;
    });
    function place(time) {
      var k = 0;
      while (k + 1 < at.length && at[k + 1].time <= time) ++k;
      return label + (at.length ? at[k].x + (time - at[k].time) * a.scale : 0);
    }
    rows.style.width = (label + x + 60) + 'px';
    calls.forEach(function (bar) {
      var left = place(+bar.dataset.start);
      bar.style.left = left + 'px';
      bar.style.width = Math.max(place(+bar.dataset.end) - left, 4) + 'px';
      bar.style.top = (4 + 3 * bar.dataset.depth) + 'px';
    });
    marks.forEach(function (mark) { mark.style.left = place(+mark.dataset.start) + 'px'; });
    var ruler = document.getElementById('axis');
    ruler.textContent = '';
    var lastLabel = -1e9;
    at.forEach(function (s) {
      if (label + s.x - lastLabel < 70) return;
      lastLabel = label + s.x;
      var tick = document.createElement('span');
      tick.style.left = lastLabel + 'px';
      tick.textContent = (s.gap ? '\u2248 ' : '') + s.time.toFixed(s.time >= 100 ? 0 : 1) + ' \u00b5s';
      ruler.appendChild(tick);
    });
    document.getElementById('span').textContent = span.toFixed(1) + ' \u00b5s in ' + calls.length +
      ' calls on ' + tracks.length + ' tracks' + (fold ? ', idle time folded (\u2248)' : '');
  }
  document.getElementById('fold').onchange = function (e) { fold = e.target.checked; layout(); };
  document.getElementById('wider').onclick = function () { width *= 2; layout(); };
  document.getElementById('narrower').onclick = function () { width = Math.max(width / 2, 250); layout(); };
  layout();
  // What was drawn, for a program that reads the page.
  var drawn = document.getElementById('drawn');
  drawn.dataset.calls = calls.length;
  drawn.textContent = calls.map(function (bar) {
    return bar.dataset.seq + ' ' + bar.dataset.module + ' ' + bar.dataset.name;
  }).join('\n');
  // A call named by the page's address (page.html#seq=6) is chosen.
  var named = /^#seq=(\d+)$/.exec(location.hash);
  calls.forEach(function (bar) { if (named && bar.dataset.seq === named[1]) bar.click(); });
})();
</script>
</body></html>
)page";

} // namespace qeltrace
