// The page's frame inspector: the record of one frame as the program's inspector makes it
// (web_inspect_json, the shape of docs/inspect-json.md), shown beside the live picture: the
// frame's own picture or its overdraw, the display list in painter's order (a click on a row
// outlines its polygon), and the history of a clicked pixel, every write in order, a write
// from a polygon farther away than an earlier one marked.
"use strict";

(function() {
  var studyButton = document.getElementById("inspect");
  var takeButton = document.getElementById("take-frame");
  var panels = document.getElementById("inspector");
  var frameCanvas = document.getElementById("frame-canvas");
  var frameContext = frameCanvas.getContext("2d");
  var listBody = document.querySelector("#display-list tbody");
  var historyBox = document.getElementById("pixel-history");
  var statusBox = document.getElementById("inspect-status");
  var on = false;
  var record = null;
  var view = "picture";
  var selectedRow = -1;
  var picked = null;
  var MODES = ["vertices", "wireframe", "constant", "flat", "mode 4", "textured", "tex+shade"];

  function moduleReady() { return typeof Module !== "undefined" && Module._web_inspect; }

  function colourOf(text) {
    var v = parseInt(text.slice(1), 16);
    return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
  }

  // The heat map's colour for a pixel written `count` times over a luminance 0..255: as the
  // program's own overlay makes it (host/common/inspect_overlay.cpp).
  var HEAT = [[160, 160, 160], [40, 90, 255], [0, 200, 90], [240, 220, 0], [255, 140, 0],
              [255, 30, 30], [255, 40, 255]];
  function heat(count, luminance) {
    var c = count <= 6 ? HEAT[count] : [255, 40 + (Math.min(count, 15) - 6) * 20, 255];
    var scale = 0.4 + 0.6 * luminance / 255;
    return [Math.floor(c[0] * scale), Math.floor(c[1] * scale), Math.floor(c[2] * scale)];
  }

  // The page after the frame (colour numbers) and the writes per pixel.
  function pageAndCounts(r) {
    var page = new Uint8Array(r.width * r.height), counts = new Uint16Array(r.width * r.height);
    for (var i = 0; i < r.writes.length; ++i) {
      var w = r.writes[i], k = w[1] * r.width + w[0];
      page[k] = w[4];
      counts[k]++;
    }
    return { page: page, counts: counts };
  }

  function drawFrame() {
    if (!record) return;
    var r = record, pc = pageAndCounts(r);
    var image = frameContext.createImageData(r.width, r.height);
    var palette = (r.palette || []).map(colourOf);
    for (var k = 0; k < r.width * r.height; ++k) {
      var c = palette[pc.page[k]] || [0, 0, 0];
      if (view === "overdraw") {
        var lum = ((((c[0] * 3 + c[1] * 6 + c[2]) / 10) | 0) >> 4) * 17;
        c = heat(Math.min(pc.counts[k], 15), lum);
      }
      image.data[k * 4] = c[0];
      image.data[k * 4 + 1] = c[1];
      image.data[k * 4 + 2] = c[2];
      image.data[k * 4 + 3] = 255;
    }
    frameContext.putImageData(image, 0, 0);
    if (selectedRow >= 0 && r.rows[selectedRow]) {
      var s = r.rows[selectedRow].screen;
      frameContext.strokeStyle = "#ffcc00";
      frameContext.lineWidth = 1;
      frameContext.beginPath();
      for (var j = 0; j <= s.length; ++j) {
        var p = s[j % s.length];
        if (j === 0) frameContext.moveTo(p[0] + 0.5, p[1] + 0.5);
        else frameContext.lineTo(p[0] + 0.5, p[1] + 0.5);
      }
      frameContext.stroke();
    }
    if (picked) {
      frameContext.strokeStyle = "#ff00ff";
      frameContext.strokeRect(picked.x - 1.5, picked.y - 1.5, 4, 4);
    }
  }

  function showList() {
    listBody.textContent = "";
    record.rows.forEach(function(row, i) {
      var tr = document.createElement("tr");
      [i, row.object, row.polygon, MODES[row.render_mode] || row.render_mode,
       row.colour + "/" + row.lit_colour, row.depth.toFixed(2), row.pixels_written,
       row.pixels_showing].forEach(function(v) {
        var td = document.createElement("td");
        td.textContent = v;
        tr.appendChild(td);
      });
      if (row.near_crossing) tr.title = "crosses the near plane";
      if (i === selectedRow) tr.className = "selected";
      tr.addEventListener("click", function() {
        selectedRow = selectedRow === i ? -1 : i;
        showList();
        drawFrame();
      });
      listBody.appendChild(tr);
    });
  }

  // The writes of pixel (x, y), in order, each with whether a nearer polygon wrote the pixel
  // before it (the painter's sort put them the wrong way round there).
  function history(x, y) {
    var out = [], rows = record.rows;
    var earlierDepths = [];
    record.writes.forEach(function(w) {
      if (w[0] !== x || w[1] !== y) return;
      var row = w[2], depth = row >= 0 ? rows[row].depth : null;
      var behind = depth !== null && earlierDepths.some(function(d) { return d < depth; });
      out.push({ row: row, kind: record.write_kinds[w[3]], colour: w[4], shade: w[5], u: w[6],
                 v: w[7], depth: depth, behind: behind });
      if (depth !== null) earlierDepths.push(depth);
    });
    return out;
  }

  function showHistory() {
    historyBox.textContent = "";
    if (!picked) {
      historyBox.textContent = "Click a pixel of the frame for its history.";
      return;
    }
    var h = history(picked.x, picked.y);
    var head = document.createElement("div");
    head.textContent = "pixel (" + picked.x + ", " + picked.y + "): " + h.length + " writes";
    historyBox.appendChild(head);
    var list = document.createElement("ol");
    h.forEach(function(w) {
      var li = document.createElement("li");
      var who = w.row === -1 ? "star" :
                "row " + w.row + " (object " + record.rows[w.row].object + ", polygon " +
                record.rows[w.row].polygon + ", depth " + w.depth.toFixed(1) + ")";
      var what = w.kind === "texel" ? "texel (" + w.u + ", " + w.v + ") at shade " + w.shade
                                    : w.kind;
      li.textContent = who + ": " + what + ", colour " + w.colour +
                       (w.behind ? " (farther than an earlier write)" : "");
      if (w.behind) li.className = "behind";
      list.appendChild(li);
    });
    historyBox.appendChild(list);
  }

  function take() {
    if (!moduleReady()) return false;
    var text = Module.UTF8ToString(Module._web_inspect_json());
    var r = JSON.parse(text);
    if (!r) {
      statusBox.textContent = "no frame recorded yet: the 3D view has not started";
      return false;
    }
    record = r;
    if (selectedRow >= record.rows.length) selectedRow = -1;
    statusBox.textContent = "frame " + r.frame + ": " + r.rows.length + " rows, " +
                            r.rejected.length + " not listed, " + r.writes.length +
                            " writes, " + r.ports.length + " port accesses";
    showList();
    drawFrame();
    showHistory();
    return true;
  }

  studyButton.addEventListener("click", function() {
    if (!moduleReady()) return;
    on = !on;
    Module._web_inspect(on ? 1 : 0);
    panels.hidden = !on;
    takeButton.disabled = !on;
    studyButton.textContent = on ? "Stop studying" : "Study a frame";
    if (on) setTimeout(take, 100);
  });
  takeButton.addEventListener("click", take);
  document.querySelectorAll("input[name=frame-view]").forEach(function(input) {
    input.addEventListener("change", function() {
      view = input.value;
      drawFrame();
    });
  });
  frameCanvas.addEventListener("click", function(event) {
    if (!record) return;
    var box = frameCanvas.getBoundingClientRect();
    var x = Math.floor((event.clientX - box.left) * record.width / box.width);
    var y = Math.floor((event.clientY - box.top) * record.height / box.height);
    if (x < 0 || y < 0 || x >= record.width || y >= record.height) return;
    picked = { x: x, y: y };
    drawFrame();
    showHistory();
  });

  window.polydemoInspector = {
    take: take,
    record: function() { return record; },
    history: function(x, y) { return record ? history(x, y) : []; }
  };
})();
