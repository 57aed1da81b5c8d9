// polydemo's page script: sets up the module (Module, read by polydemo.js when it loads),
// draws the program's scan-outs on the canvas, sends it the keys while the picture has the
// focus, lays the picture out at 4:3, and runs the buttons. window.polydemo shows the run's
// counters and state to whoever drives the page (the browser test).
"use strict";

var Module = (function() {
  var canvas = document.getElementById("picture");
  var context = canvas.getContext("2d", { alpha: false });
  var screenBox = document.getElementById("screen");
  var consoleBox = document.getElementById("console");
  var statusText = document.getElementById("status");
  var hint = document.getElementById("hint");
  var image = null;
  var ready = false;
  var tableText = "";

  // What the test reads: frames painted, the rate over the last second, the console text.
  var shown = {
    framesPainted: 0,
    fps: 0,
    textMode: true,
    width: 0,
    height: 0,
    consoleText: "",
    ended: false,
    exitStatus: null,
    tableFromStorage: false,
    tableStored: false
  };

  // The largest 4:3 size that fits: a whole multiple of 320x240 device pixels where the page
  // allows (so each picture column is a whole number of device pixels wide; at 1600x1200 each
  // row too), any 4:3 size when not even 320x240 fits.
  function layout() {
    var ratio = window.devicePixelRatio || 1;
    var full = document.fullscreenElement === screenBox;
    var cssW = full ? window.innerWidth : Math.min(window.innerWidth - 24, 1600);
    var cssH = full ? window.innerHeight : window.innerHeight - 160;
    var w = Math.max(1, cssW * ratio), h = Math.max(1, cssH * ratio);
    var k = Math.floor(Math.min(w / 320, h / 240));
    var boxW, boxH;
    if (k >= 1) {
      boxW = 320 * k;
      boxH = 240 * k;
    } else if (w * 3 > h * 4) {
      boxH = h;
      boxW = h * 4 / 3;
    } else {
      boxW = w;
      boxH = w * 3 / 4;
    }
    canvas.style.width = boxW / ratio + "px";
    canvas.style.height = boxH / ratio + "px";
  }

  function frame(heap, pointer, width, height, textMode) {
    if (!image || image.width !== width || image.height !== height) {
      canvas.width = width;
      canvas.height = height;
      image = context.createImageData(width, height);
    }
    image.data.set(heap.subarray(pointer, pointer + width * height * 4));
    context.putImageData(image, 0, 0);
    shown.framesPainted++;
    shown.textMode = textMode;
    shown.width = width;
    shown.height = height;
  }

  function writeConsole(text) {
    shown.consoleText += text;
    consoleBox.textContent = shown.consoleText;
    consoleBox.scrollTop = consoleBox.scrollHeight;
    var lines = text.split("\n");
    if (lines[lines.length - 1] === "") lines.pop();
    lines.forEach(function(line) { console.log("polydemo: " + line); });
  }

  function showStatus() {
    var parts = [shown.fps.toFixed(1) + " frames/s"];
    if (tableText) parts.push(tableText);
    statusText.textContent = parts.join(" | ");
  }

  // The frame rate the page sees, once a second.
  var lastCount = 0, lastTime = performance.now();
  setInterval(function() {
    var now = performance.now();
    shown.fps = (shown.framesPainted - lastCount) * 1000 / (now - lastTime);
    lastCount = shown.framesPainted;
    lastTime = now;
    showStatus();
  }, 1000);

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (screenBox.requestFullscreen) {
      screenBox.requestFullscreen().then(function() { canvas.focus(); }, function() {});
    }
  }

  var shots = 0;
  function screenshot() {
    canvas.toBlob(function(blob) {
      if (!blob) return;
      var link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = "polydemo-" + String(++shots).padStart(4, "0") + ".png";
      link.click();
      setTimeout(function() { URL.revokeObjectURL(link.href); }, 1000);
    }, "image/png");
  }

  // Keys go to the machine by position. While the picture has the focus the browser does not
  // act on them (arrows and space would scroll the page), except with Ctrl, Alt or Meta held
  // (the browser's own shortcuts), Tab (which moves the focus on) and the F-keys the demo
  // does not use. F11 and F12 are the page's: fullscreen and screenshot, as in the window.
  function onKey(event, down) {
    if (event.code === "F11" || event.code === "F12") {
      event.preventDefault();
      if (down && !event.repeat) {
        if (event.code === "F11") toggleFullscreen(); else screenshot();
      }
      return;
    }
    if (!ready) return;
    var known = Module.ccall("web_key_event", "number", ["string", "number"],
                             [event.code, down ? 1 : 0]);
    var browsers = event.ctrlKey || event.altKey || event.metaKey || event.code === "Tab" ||
                   /^F[0-9]+$/.test(event.code);
    if (known && !browsers) event.preventDefault();
  }
  canvas.addEventListener("keydown", function(e) { onKey(e, true); });
  canvas.addEventListener("keyup", function(e) { onKey(e, false); });
  canvas.addEventListener("mousedown", function() { canvas.focus(); });
  canvas.addEventListener("focus", function() {
    hint.textContent = "The picture has the keys (Esc ends the demo).";
  });
  canvas.addEventListener("blur", function() {
    hint.textContent = "Click the picture to give it the keys.";
    if (ready) Module.ccall("web_release_all_keys", null, [], []);
  });

  // The buttons hand the keys back to the picture.
  function button(id, action) {
    document.getElementById(id).addEventListener("click", function() {
      action();
      canvas.focus();
    });
  }
  button("fullscreen", toggleFullscreen);
  button("screenshot", screenshot);
  button("forget", function() {
    if (!ready) return;
    Module.hostStorageClear(function() {
      tableText = "stored shade table forgotten: the next visit computes it";
      showStatus();
    });
  });
  document.getElementById("again").addEventListener("click", function() { location.reload(); });
  window.addEventListener("resize", layout);
  document.addEventListener("fullscreenchange", layout);
  layout();
  canvas.focus();

  window.polydemo = {
    shown: shown,
    stats: function() {
      return ready ? JSON.parse(Module.UTF8ToString(Module._web_stats())) : null;
    },
    sceneState: function() {
      return ready ? Module.UTF8ToString(Module._web_scene_state()) : "";
    },
    pixels: function() {
      return Array.from(context.getImageData(0, 0, canvas.width, canvas.height).data);
    }
  };

  return {
    page: {
      frame: frame,
      console: writeConsole,
      tableStatus: function(fromStorage, stored) {
        shown.tableFromStorage = fromStorage;
        shown.tableStored = stored;
        tableText = stored ? "shade table computed and stored in the browser" :
                    fromStorage ? "shade table from the browser's storage" : "";
        showStatus();
      },
      ended: function(status) {
        shown.ended = true;
        shown.exitStatus = status;
        document.getElementById("ended").hidden = false;
      }
    },
    onRuntimeInitialized: function() { ready = true; },
    print: function(text) { console.log(text); },
    printErr: function(text) { console.warn(text); }
  };
})();
