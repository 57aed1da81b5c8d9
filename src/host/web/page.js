// polydemo's page script. It starts runs of the module (createPolydemo, from polydemo.js: one
// fresh machine and program a run), paints the program's scan-outs sharp at 4:3, sends the
// keys (keyboard while the picture has the focus, on-screen keys on touch screens), pauses the
// machine when the page is hidden or the picture loses the keys, and runs the buttons, the key
// legend and the visitor's own object files. window.polydemo shows the run's counters and
// state to whoever drives the page (the browser test) and offers the current run's module to
// the page's other scripts (inspect_panel.js).
"use strict";

(function() {
  var canvas = document.getElementById("picture");
  // Not desynchronized: that would save a little of the page's work per picture, but a
  // desynchronized canvas may reach the screen half drawn, and the demo never shows a torn
  // picture. New pictures are drawn in the page's next animation frame.
  var context = canvas.getContext("2d", { alpha: false });
  var screenBox = document.getElementById("screen");
  var consoleBox = document.getElementById("console");
  var statusText = document.getElementById("status");
  var hint = document.getElementById("hint");
  var pausedNote = document.getElementById("paused-note");
  var pauseButton = document.getElementById("pause");
  var stepButton = document.getElementById("step");

  var run = null;       // the running module instance: { module, ready, ended }
  var runCount = 0;
  var wasmModule = null;  // polydemo.wasm compiled once, instantiated for every run
  var noteText = "";

  // What the test reads.
  var shown = {
    framesPainted: 0,  // retraces shown, whether or not their picture changed
    paints: 0,         // times the canvas was drawn
    fps: 0,
    textMode: true,
    width: 0,
    height: 0,
    consoleText: "",
    ended: false,
    exitStatus: null,
    paused: false,
    recording: false,
    animating: false,
    hintShown: false,
    runs: 0,
    tableFromStorage: false,
    tableStored: false,
    downloads: []  // { name, url, of }: each file offered, its blob URL (for a minute) and
                   // the digest of the picture it was made of
  };

  // ---- The picture: the latest scan-out as it came (source), painted sharp at 4:3 ----

  var source = document.createElement("canvas");
  var sourceContext = source.getContext("2d", { alpha: false });
  var image = null;
  var dirty = false;  // whether the canvas lacks part of the source: the part in dirtyRect
  var dirtyRect = { x0: 0, y0: 0, x1: 0, y1: 0 };  // in the source's pixels
  var paintScheduled = false;
  var view = { w: 640, h: 480 };  // the 4:3 box in device pixels

  // The whole factors that enlarge a frame of w x h to at least the box, the smallest such:
  // the enlarged picture is then only smoothed down, by less than one source pixel, and where
  // the box is a whole multiple of the frame it is shown as it is.
  function prescale(w, h, boxW, boxH) {
    return { fx: Math.max(1, Math.ceil(boxW / w - 1e-9)), fy: Math.max(1, Math.ceil(boxH / h - 1e-9)) };
  }

  function sizeCanvas() {
    if (!image) return;
    var f = prescale(image.width, image.height, view.w, view.h);
    var w = image.width * f.fx, h = image.height * f.fy;
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
      markDirty(0, 0, image.width, image.height);
    }
  }

  // In one column (a narrow or upright window) the room's height is what the window has left
  // below the heading for the picture, its buttons and (upright) the on-screen keys.
  var stage = document.getElementById("stage");
  var bar = document.querySelector("#view > .bar");
  var touchBox = document.getElementById("touch");
  function sizeRoom() {
    var sideKeys = document.body.classList.contains("touch") &&
                   window.matchMedia("(orientation: landscape) and (max-height: 540px)").matches;
    if (document.fullscreenElement || sideKeys || getComputedStyle(stage).flexDirection !== "column") {
      screenBox.style.height = "";
      return;
    }
    var top = screenBox.getBoundingClientRect().top + window.scrollY;
    var below = bar.offsetHeight + 8 + (touchBox.offsetHeight ? touchBox.offsetHeight + 8 : 0) + 12;
    var h = Math.max(150, window.innerHeight - top - below);
    screenBox.style.height = Math.floor(Math.min(screenBox.clientWidth * 3 / 4, h)) + "px";
  }

  // The largest 4:3 box (whole device pixels) that fits the room #screen has.
  function layout() {
    sizeRoom();
    var ratio = window.devicePixelRatio || 1;
    // Less the picture's focus outline (2 CSS pixels each side), which must stay in view.
    var w = Math.floor((screenBox.clientWidth - 4) * ratio), h = Math.floor((screenBox.clientHeight - 4) * ratio);
    if (w < 4 || h < 3) return;
    var boxW = Math.min(w, Math.floor(h * 4 / 3));
    boxW -= boxW % 4;
    view = { w: boxW, h: boxW * 3 / 4 };
    canvas.style.width = view.w / ratio + "px";
    canvas.style.height = view.h / ratio + "px";
    sizeCanvas();
    schedulePaint();
  }

  // Marks a rectangle of the source as not yet on the canvas.
  function markDirty(x, y, w, h) {
    var d = dirtyRect;
    if (!dirty) {
      d.x0 = x;
      d.y0 = y;
      d.x1 = x + w;
      d.y1 = y + h;
    } else {
      d.x0 = Math.min(d.x0, x);
      d.y0 = Math.min(d.y0, y);
      d.x1 = Math.max(d.x1, x + w);
      d.y1 = Math.max(d.y1, y + h);
    }
    dirty = true;
  }

  // Brings the canvas up to date with the latest scan-out: only the rectangle that changed is
  // put into the source and enlarged onto the canvas (the browser then recomposes only that
  // part of the page). Enlarging by whole factors without smoothing, a part gives the very
  // pixels that enlarging the whole picture gives there.
  function paint() {
    paintScheduled = false;
    if (!dirty || !image) return;
    var d = dirtyRect;
    dirty = false;
    var w = d.x1 - d.x0, h = d.y1 - d.y0;
    var fx = canvas.width / image.width, fy = canvas.height / image.height;
    sourceContext.putImageData(image, 0, 0, d.x0, d.y0, w, h);
    context.imageSmoothingEnabled = false;
    context.drawImage(source, d.x0, d.y0, w, h, d.x0 * fx, d.y0 * fy, w * fx, h * fy);
    shown.paints++;
  }

  function schedulePaint() {
    if (paintScheduled || !dirty) return;
    paintScheduled = true;
    requestAnimationFrame(paint);
  }

  // A retrace's picture: pointer 0 when it is the one shown already, else the RGBA pixels in
  // heap, which differ from the last ones only within x, y, w, h.
  function frame(heap, pointer, width, height, textMode, x, y, w, h) {
    shown.framesPainted++;
    shown.textMode = textMode;
    shown.width = width;
    shown.height = height;
    if (!pointer) return;  // the same picture again
    if (!image || image.width !== width || image.height !== height) {
      image = sourceContext.createImageData(width, height);
      source.width = width;
      source.height = height;
      x = 0;
      y = 0;
      w = width;
      h = height;
      sizeCanvas();
    }
    var row = width * 4;
    image.data.set(heap.subarray(pointer + y * row, pointer + (y + h) * row), y * row);
    markDirty(x, y, w, h);
    schedulePaint();
  }

  // ---- Status line, console ----

  function writeConsole(text) {
    shown.consoleText += text;
    consoleBox.textContent = shown.consoleText;
    consoleBox.scrollTop = consoleBox.scrollHeight;
    var lines = text.split("\n");
    if (lines[lines.length - 1] === "") lines.pop();
    lines.forEach(function(line) { console.log("polydemo: " + line); });
  }

  function showStatus() {
    var parts = [];
    if (shown.ended && shown.exitStatus === 1 && (userFiles.cube || userFiles.flame)) {
      parts.push("The program could not load your object file (its console says why); " +
                 "\u201cBuilt-in objects\u201d goes back.");
    } else if (shown.ended) {
      parts.push("The program has ended" + (shown.exitStatus ? " (exit status " + shown.exitStatus + ")" : "") +
                 ". \u201cRun again\u201d starts it afresh.");
    } else if (!run || !run.ready) {
      parts.push("loading...");
    } else if (shown.paused) {
      parts.push("paused");
    } else {
      parts.push(shown.fps.toFixed(1) + " frames/s");
    }
    if (noteText) parts.push(noteText);
    statusText.textContent = parts.join(" | ");
    statusText.className = shown.ended ? "ended" : "";
  }

  // The frame rate the page sees, once a second while the page is shown (hidden, it does
  // nothing at all).
  var lastCount = 0, lastTime = 0, rateTimer = null;
  function measureRate() {
    var now = performance.now();
    shown.fps = (shown.framesPainted - lastCount) * 1000 / (now - lastTime);
    lastCount = shown.framesPainted;
    lastTime = now;
    showStatus();
  }
  function runRateTimer(on) {
    if (rateTimer !== null) clearInterval(rateTimer);
    rateTimer = null;
    if (!on) return;
    lastCount = shown.framesPainted;
    lastTime = performance.now();
    rateTimer = setInterval(measureRate, 1000);
  }
  runRateTimer(!document.hidden);

  // ---- Pause: the page hidden, the picture without the keys during the animation, F9 ----

  var pauseReasons = { hidden: false, focus: false, user: false };
  var resumeWaiter = null;  // settles the program's wait at its held retrace

  function isPaused() {
    return pauseReasons.hidden || pauseReasons.focus || pauseReasons.user;
  }

  function showPause() {
    var paused = isPaused() && run !== null && !shown.ended;
    shown.paused = paused;
    pauseButton.setAttribute("aria-pressed", pauseReasons.user ? "true" : "false");
    pauseButton.textContent = pauseReasons.user ? "Go on" : "Pause";
    stepButton.disabled = !paused;
    pausedNote.hidden = !paused;
    if (pauseReasons.user) {
      pausedNote.textContent = "Paused: F9 or \u201cGo on\u201d goes on, F10 runs one frame";
    } else if (pauseReasons.focus) {
      pausedNote.textContent = "Paused: click or tap the picture to go on";
    } else {
      pausedNote.textContent = "Paused";
    }
    showStatus();
  }

  function setPause(reason, on) {
    if (pauseReasons[reason] === on) return;
    pauseReasons[reason] = on;
    showPause();
    if (!isPaused() && resumeWaiter) {
      var go = resumeWaiter;
      resumeWaiter = null;
      go(1);
    }
  }

  function stepFrame() {
    if (isPaused() && resumeWaiter) {
      var go = resumeWaiter;
      resumeWaiter = null;
      go(0);
    }
  }

  document.addEventListener("visibilitychange", function() {
    setPause("hidden", document.hidden);
    runRateTimer(!document.hidden);
    if (document.hidden && run && run.ready) run.module.ccall("web_release_all_keys", null, [], []);
  });

  // ---- Keys ----

  var heldKeys = {};  // code -> number of holders (keyboard, touches)

  function sendKey(code, down) {
    if (!run || !run.ready) return 0;
    var count = heldKeys[code] || 0;
    heldKeys[code] = Math.max(0, count + (down ? 1 : -1));
    if (down && count === 0) fadeHint();
    return run.module.ccall("web_key_event", "number", ["string", "number"], [code, down ? 1 : 0]);
  }

  function releaseAll() {
    heldKeys = {};
    if (run && run.ready) run.module.ccall("web_release_all_keys", null, [], []);
    document.querySelectorAll(".pad button.held").forEach(function(b) { b.classList.remove("held"); });
  }

  // The page's own keys, as in the window: F7 records a GIF, F9 (Pause) pauses, F10 then runs
  // one frame, F11 fullscreen, F12 screenshot. They work wherever the page has the keyboard.
  var PAGE_KEYS = { F7: true, F9: true, Pause: true, F10: true, F11: true, F12: true };
  document.addEventListener("keydown", function(event) {
    var code = event.code;
    if (!PAGE_KEYS[code] || event.ctrlKey || event.altKey || event.metaKey) return;
    event.preventDefault();
    if (event.repeat && code !== "F10") return;
    if (code === "F9" || code === "Pause") setPause("user", !pauseReasons.user);
    else if (code === "F10") stepFrame();
    else if (code === "F11") toggleFullscreen();
    else if (code === "F7") toggleRecording();
    else screenshot();
  });
  document.addEventListener("keyup", function(event) {
    if (PAGE_KEYS[event.code]) event.preventDefault();
  });

  // The demo's keys go to the machine by position while the picture has the focus. The browser
  // does not act on them then (arrows and space would scroll the page), except with Ctrl, Alt
  // or Meta held (the browser's own shortcuts), Tab (which moves the focus on) and the F-keys
  // the demo does not use.
  function onKey(event, down) {
    var code = event.code;
    if (PAGE_KEYS[code] || !run || !run.ready) return;
    if (event.repeat && down) {
      // The machine's keyboard makes its own repeats; the browser's would be extra presses.
      event.preventDefault();
      return;
    }
    var known = sendKey(code, down);
    var browsers = event.ctrlKey || event.altKey || event.metaKey || code === "Tab" ||
                   /^F[0-9]+$/.test(code);
    if (known && !browsers) event.preventDefault();
  }
  canvas.addEventListener("keydown", function(e) { onKey(e, true); });
  canvas.addEventListener("keyup", function(e) { onKey(e, false); });
  // A click on the picture gives it the keys, also when it had them before the window lost
  // the focus (the browser then may send no focus event).
  canvas.addEventListener("mousedown", function() {
    canvas.focus();
    setPause("focus", false);
  });
  window.addEventListener("focus", function() {
    if (document.activeElement === canvas) setPause("focus", false);
  });
  canvas.addEventListener("focus", function() { setPause("focus", false); });
  canvas.addEventListener("blur", function() {
    releaseAll();
    if (shown.animating) setPause("focus", true);
  });

  // ---- The hint: "hold a key" when the animation starts and nothing is held ----

  var hintDone = false;
  function setAnimating(animating) {
    shown.animating = animating;
    if (animating && !hintDone) {
      var anyHeld = Object.keys(heldKeys).some(function(k) { return heldKeys[k] > 0; });
      if (!anyHeld) {
        hint.hidden = false;
        hint.classList.remove("gone");
        shown.hintShown = true;
      }
    }
    if (!animating && !hintDone) hint.hidden = true;
  }
  function fadeHint() {
    if (!shown.animating || hint.hidden || hintDone) return;
    hintDone = true;
    hint.classList.add("gone");
    shown.hintShown = false;
  }

  // ---- On-screen keys: each button holds its key while touched; several at once ----

  function padButton(button) {
    var code = button.getAttribute("data-code");
    var touches = {};  // identifier -> true, the touches holding this button
    var mouse = false;
    // A press is the visitor's attention back on the demo: the picture takes the keys again
    // (the button itself never takes the focus) and a pause for the lost focus ends.
    var press = function() {
      button.classList.add("held");
      if (document.activeElement !== canvas) canvas.focus();
      setPause("focus", false);
      sendKey(code, true);
    };
    var release = function() {
      if (Object.keys(touches).length === 0 && !mouse) button.classList.remove("held");
      sendKey(code, false);
    };
    button.addEventListener("touchstart", function(e) {
      e.preventDefault();  // no mouse events after, and the picture keeps the focus
      for (var i = 0; i < e.changedTouches.length; ++i) {
        touches[e.changedTouches[i].identifier] = true;
        press();
      }
    }, { passive: false });
    var end = function(e) {
      e.preventDefault();
      for (var i = 0; i < e.changedTouches.length; ++i) {
        var id = e.changedTouches[i].identifier;
        if (touches[id]) {
          delete touches[id];
          release();
        }
      }
    };
    button.addEventListener("touchend", end, { passive: false });
    button.addEventListener("touchcancel", end, { passive: false });
    button.addEventListener("mousedown", function(e) {
      e.preventDefault();
      mouse = true;
      press();
    });
    var mouseUp = function() {
      if (!mouse) return;
      mouse = false;
      release();
    };
    button.addEventListener("mouseup", mouseUp);
    button.addEventListener("mouseleave", mouseUp);
  }
  document.querySelectorAll(".pad button").forEach(padButton);

  // A tap on the picture is "any key" (space).
  canvas.addEventListener("touchstart", function(e) {
    e.preventDefault();
    canvas.focus();
    setPause("focus", false);
    sendKey("Space", true);
  }, { passive: false });
  canvas.addEventListener("touchend", function(e) {
    e.preventDefault();
    sendKey("Space", false);
  }, { passive: false });

  function showTouch(on) {
    document.body.classList.toggle("touch", on);
    hint.textContent = on ? "Hold a key or an on-screen key to move: w e r s d f turn, \u25b2 \u25bc travel" :
                            "Hold a key to move: w e r s d f turn, Up and Down travel";
    document.getElementById("touch-toggle").setAttribute("aria-pressed", on ? "true" : "false");
    layout();
  }
  if (window.matchMedia && window.matchMedia("(pointer: coarse)").matches) showTouch(true);
  window.addEventListener("touchstart", function() {
    if (!document.body.classList.contains("touch")) showTouch(true);
  }, { once: true, passive: true });

  // ---- Fullscreen and screenshots ----

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (screenBox.requestFullscreen) {
      screenBox.requestFullscreen().then(function() { canvas.focus(); }, function() {});
    }
  }

  // The picture at 1280x960, square pixels, as the window's screenshot makes it: each output
  // pixel the mean of the source area it covers (whole source pixels across, where the scale is
  // whole; rows straddling a source edge blended).
  var SHOT_W = 1280, SHOT_H = 960;
  var shots = 0;
  function resampleArea(src, w, h, outW, outH) {
    var out = new Uint8ClampedArray(outW * outH * 4);
    var sx = w / outW, sy = h / outH;
    var column = new Float64Array(w * 4);
    for (var y = 0; y < outH; ++y) {
      var y0 = y * sy, y1 = (y + 1) * sy;
      column.fill(0);
      for (var r = Math.floor(y0); r < y1 && r < h; ++r) {
        var weight = Math.min(y1, r + 1) - Math.max(y0, r);
        for (var i = 0; i < w * 4; ++i) column[i] += src[r * w * 4 + i] * weight;
      }
      for (var x = 0; x < outW; ++x) {
        var x0 = x * sx, x1 = (x + 1) * sx;
        for (var k = 0; k < 4; ++k) {
          var sum = 0;
          for (var c = Math.floor(x0); c < x1 && c < w; ++c)
            sum += column[c * 4 + k] * (Math.min(x1, c + 1) - Math.max(x0, c));
          out[(y * outW + x) * 4 + k] = Math.round(sum / (sx * sy));
        }
      }
    }
    return out;
  }

  function screenshot() {
    if (!image) return;
    var shot = document.createElement("canvas");
    shot.width = SHOT_W;
    shot.height = SHOT_H;
    var pixels = resampleArea(image.data, image.width, image.height, SHOT_W, SHOT_H);
    shot.getContext("2d").putImageData(new ImageData(pixels, SHOT_W, SHOT_H), 0, 0);
    var name = "polydemo-" + String(++shots).padStart(4, "0") + ".png";
    var digest = window.polydemo.digest();
    shot.toBlob(function(blob) {
      if (!blob) return;
      var url = offerDownload(blob, name);
      shown.downloads.push({ name: name, url: url, of: digest });
    }, "image/png");
  }

  function offerDownload(blob, name) {
    var link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(link.href); }, 60000);
    return link.href;
  }

  // ---- GIF recording: the shared writer in the module; the finished file is downloaded ----

  var recordButton = document.getElementById("record");
  var recordText = "";
  function showRecording(active) {
    shown.recording = active;
    recordButton.setAttribute("aria-pressed", active ? "true" : "false");
    recordButton.textContent = active ? "Stop recording" : "Record GIF";
  }

  function gif(start) {
    return JSON.parse(run.module.UTF8ToString(run.module._web_gif(start ? 1 : 0)));
  }

  function stopRecording() {
    if (!shown.recording || !run || !run.ready) return;
    var result = gif(false);
    showRecording(false);
    if (!result.ok) {
      recordText = "recording failed: " + result.message;
    } else {
      var fs = run.module.FS;
      var bytes = fs.readFile(result.path);
      fs.unlink(result.path);
      var name = result.path.slice(result.path.lastIndexOf("/") + 1);
      var url = offerDownload(new Blob([bytes], { type: "image/gif" }), name);
      shown.downloads.push({ name: name, url: url, of: "" });
      recordText = "recording " + name + " downloaded (" + result.message + ")";
    }
    noteText = recordText;
    showStatus();
  }

  function toggleRecording() {
    if (!run || !run.ready || shown.ended) return;
    if (shown.recording) {
      stopRecording();
      return;
    }
    var result = gif(true);
    if (!result.ok) {
      noteText = "cannot record: " + result.message;
    } else {
      showRecording(true);
      noteText = "recording: F7 or \u201cStop recording\u201d ends it and downloads the GIF";
    }
    showStatus();
  }

  // ---- The key legend, from the hosts' key table ----

  var legendDone = false;
  function showLegend(module) {
    if (legendDone) return;
    legendDone = true;
    var help = JSON.parse(module.UTF8ToString(module._web_key_help()));
    var box = document.getElementById("legend-keys");
    box.textContent = "";
    var table = function(title, rows) {
      var heading = document.createElement("div");
      heading.textContent = title;
      heading.style.margin = "6px 0 2px";
      box.appendChild(heading);
      var t = document.createElement("table");
      t.className = "keys";
      rows.forEach(function(row) {
        var tr = document.createElement("tr");
        row.forEach(function(cell) {
          var td = document.createElement("td");
          td.textContent = cell;
          tr.appendChild(td);
        });
        t.appendChild(tr);
      });
      box.appendChild(t);
    };
    table(help.demoTitle, help.demo);
    table("The page (while the picture has the keys)", help.page);
    var touchNote = document.createElement("p");
    touchNote.textContent = "On a touch screen: hold the on-screen keys (several at once); " +
                            "a tap on the picture is any key.";
    box.appendChild(touchNote);
  }

  // ---- Your own object: PLG files written where the program opens cube.plg, flame.plg ----

  var MAX_OBJECT_BYTES = 1 << 20;
  var userFiles = { cube: null, flame: null };  // { name, bytes }
  var ownStatus = document.getElementById("own-status");

  function showOwn(message) {
    var parts = [];
    ["cube", "flame"].forEach(function(which) {
      parts.push(userFiles[which] ? "the " + which + " from " + userFiles[which].name : "the built-in " + which);
    });
    ownStatus.textContent = (message ? message + " " : "") + "Showing " + parts.join(" and ") + ".";
  }

  function takeObjectFile(which, file) {
    if (!file) return;
    if (file.size > MAX_OBJECT_BYTES) {
      showOwn(file.name + " is larger than 1 MB: not a PLG file of the demo's size.");
      return;
    }
    file.arrayBuffer().then(function(buffer) {
      userFiles[which] = { name: file.name, bytes: new Uint8Array(buffer) };
      showOwn("");
      startRun();
    }, function() {
      showOwn(file.name + " could not be read.");
    });
  }

  function placeUserFiles(fs) {
    ["cube", "flame"].forEach(function(which) {
      if (userFiles[which]) fs.writeFile("/demo/" + which + ".plg", userFiles[which].bytes);
    });
  }

  ["cube", "flame"].forEach(function(which) {
    var input = document.getElementById("own-" + which);
    input.addEventListener("change", function() {
      takeObjectFile(which, input.files[0]);
      input.value = "";
    });
  });
  document.getElementById("own-reset").addEventListener("click", function() {
    userFiles = { cube: null, flame: null };
    showOwn("");
    startRun();
  });
  [screenBox, document.getElementById("own")].forEach(function(target) {
    target.addEventListener("dragover", function(e) {
      e.preventDefault();
      target.classList.add("drop");
    });
    target.addEventListener("dragleave", function() { target.classList.remove("drop"); });
    target.addEventListener("drop", function(e) {
      e.preventDefault();
      target.classList.remove("drop");
      var file = e.dataTransfer.files[0];
      if (!file) return;
      var which = target === screenBox || !/flame/i.test(file.name) ? "cube" : "flame";
      takeObjectFile(which, file);
    });
  });

  // ---- Runs ----

  function instantiateWasm(imports, receive) {
    var compiled = wasmModule ? Promise.resolve(wasmModule) :
      (WebAssembly.compileStreaming ? WebAssembly.compileStreaming(fetch("polydemo.wasm")) :
       Promise.reject(new Error("no streaming"))).catch(function() {
        return fetch("polydemo.wasm").then(function(r) { return r.arrayBuffer(); })
          .then(function(bytes) { return WebAssembly.compile(bytes); });
      });
    compiled.then(function(m) {
      wasmModule = m;
      return WebAssembly.instantiate(m, imports);
    }).then(function(instance) { receive(instance, wasmModule); },
            function(error) { writeConsole("polydemo: the program could not be loaded: " + error + "\n"); });
    return {};
  }

  // A run's hooks for host_glue.js; once another run has replaced it, they hold it for good
  // (its retrace wait never settles), so that an old run never reaches the page again.
  function hooksFor(thisRun) {
    var current = function() { return run === thisRun; };
    return {
      frame: function(heap, pointer, width, height, textMode, x, y, w, h) {
        if (current()) frame(heap, pointer, width, height, textMode, x, y, w, h);
      },
      console: function(text) { if (current()) writeConsole(text); },
      tableStatus: function(fromStorage, stored) {
        if (!current()) return;
        shown.tableFromStorage = fromStorage;
        shown.tableStored = stored;
        noteText = stored ? "shade table computed and stored in the browser" :
                    fromStorage ? "shade table from the browser's storage" : "";
        showStatus();
      },
      ended: function(status) {
        if (!current()) return;
        thisRun.ended = true;
        shown.ended = true;
        shown.exitStatus = status;
        shown.animating = false;
        hint.hidden = true;
        stopRecording();
        showPause();
      },
      paused: function() { return !current() || isPaused(); },
      pauseWait: function() {
        if (!current()) return new Promise(function() {});
        return new Promise(function(go) { resumeWaiter = go; });
      },
      animating: function(animating) { if (current()) setAnimating(animating); },
      placeUserFiles: function(fs) { if (current()) placeUserFiles(fs); }
    };
  }

  // Who wants to hear of every run's module once it is ready (the frame inspector's panel).
  var runListeners = [];

  function startRun() {
    if (run && run.ready && !run.ended) {
      stopRecording();  // what was recorded of the run so far is kept
      run.module.ccall("web_release_all_keys", null, [], []);
    }
    var thisRun = { module: null, ready: false, ended: false };
    run = thisRun;
    resumeWaiter = null;
    heldKeys = {};
    hintDone = false;
    hint.hidden = true;
    shown.runs = ++runCount;
    shown.ended = false;
    shown.exitStatus = null;
    shown.animating = false;
    shown.consoleText = "";
    consoleBox.textContent = "";
    pauseReasons.user = false;
    showPause();
    createPolydemo({
      page: hooksFor(thisRun),
      instantiateWasm: instantiateWasm,
      print: function(text) { console.log(text); },
      printErr: function(text) { console.warn(text); },
      onRuntimeInitialized: function() {
        thisRun.module = this;
        thisRun.ready = true;
      }
    }).then(function(module) {
      thisRun.module = module;
      showLegend(module);
      showStatus();
      if (run === thisRun) runListeners.forEach(function(listener) { listener(module); });
    });
    canvas.focus();
  }

  // ---- Buttons: they keep the keys with the picture ----

  function button(id, action) {
    var b = document.getElementById(id);
    b.addEventListener("mousedown", function(e) { e.preventDefault(); });
    b.addEventListener("click", function() {
      action();
      canvas.focus();
    });
  }
  button("pause", function() { setPause("user", !pauseReasons.user); });
  button("step", stepFrame);
  button("fullscreen", toggleFullscreen);
  button("screenshot", screenshot);
  button("record", toggleRecording);
  button("again", startRun);
  button("touch-toggle", function() { showTouch(!document.body.classList.contains("touch")); });
  button("forget", function() {
    if (!run || !run.ready) return;
    run.module.hostStorageClear(function() {
      noteText = "stored shade table forgotten: the next visit computes it";
      showStatus();
    });
  });
  window.addEventListener("resize", layout);
  document.addEventListener("fullscreenchange", layout);
  if (window.ResizeObserver) {
    var observer = new ResizeObserver(layout);
    observer.observe(screenBox);
    observer.observe(bar);  // its wrapping changes the room left for the picture
  }
  layout();
  showOwn("");

  window.polydemo = {
    shown: shown,
    stats: function() {
      return run && run.ready ? JSON.parse(run.module.UTF8ToString(run.module._web_stats())) : null;
    },
    sceneState: function() {
      return run && run.ready ? run.module.UTF8ToString(run.module._web_scene_state()) : "";
    },
    // The last scan-out as it came, and a digest of it (FNV-1a over the RGBA bytes).
    pixels: function() {
      paint();
      return image ? Array.from(sourceContext.getImageData(0, 0, image.width, image.height).data) : [];
    },
    digest: function() {
      paint();
      if (!image) return "";
      var data = sourceContext.getImageData(0, 0, image.width, image.height).data;
      var h = 0x811c9dc5;
      for (var i = 0; i < data.length; ++i) h = Math.imul(h ^ data[i], 0x01000193) >>> 0;
      return image.width + "x" + image.height + ":" + h.toString(16);
    },
    view: function() {
      return { boxW: view.w, boxH: view.h, canvasW: canvas.width, canvasH: canvas.height,
               cssW: canvas.getBoundingClientRect().width, cssH: canvas.getBoundingClientRect().height };
    },
    takeObjectFile: takeObjectFile,
    // For the page's other scripts: the current run's module once it is ready (else null), a
    // listener told of each run's module as it becomes ready (this one's too, if it is), and
    // a button that, as the page's own, leaves the keys with the picture.
    module: function() { return run && run.ready ? run.module : null; },
    onRun: function(listener) {
      runListeners.push(listener);
      if (run && run.ready && run.module) listener(run.module);
    },
    button: button
  };

  startRun();
})();
