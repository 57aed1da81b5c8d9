// The browser host's JavaScript side, built into polydemo.js: what web_main.cpp calls. It
// hands the frames, the console text, the table's status and the end of the run to the page
// (Module.page, set up by page.js), and keeps /store in the browser's IndexedDB. Without a page
// (the module run by node for a quick check) the frames are dropped and the text goes to stdout.

// rgba is 0 when the retrace shows the picture the page already has; otherwise x, y, w, h is
// the rectangle of pixels that differ from that one (the whole picture when its size, mode or
// colours changed).
Module.hostShowFrame = function(rgba, width, height, textMode, x, y, w, h) {
  if (Module.page) Module.page.frame(HEAPU8, rgba, width, height, textMode, x, y, w, h);
};

// The page's pause (hidden tab, picture without the keys, F9): whether the machine is to hold
// at this retrace, and a promise that settles with 1 when it goes on, 0 for one frame.
Module.hostPaused = function() { return Module.page ? Module.page.paused() : false; };
Module.hostPauseWait = function() {
  return Module.page ? Module.page.pauseWait() : Promise.resolve(1);
};

// Whether the demo's frame loop runs (graphics mode, no key wait): the page's hint.
Module.hostAnimating = function(animating) {
  if (Module.page) Module.page.animating(animating);
};

// The visitor's own object files, written where the program opens cube.plg and flame.plg.
Module.hostPlaceUserFiles = function() {
  if (Module.page) Module.page.placeUserFiles(FS);
};

Module.hostConsole = function(text, length) {
  var s = "";
  for (var i = 0; i < length; ++i) s += String.fromCharCode(HEAPU8[text + i]);
  if (Module.page) {
    Module.page.console(s);
  } else {
    out(s.charCodeAt(s.length - 1) == 10 ? s.slice(0, -1) : s);
  }
};

Module.hostStorageReady = false;
Module.hostStorageMount = function() {
  FS.mkdir("/store");
  if (typeof indexedDB === "undefined") {
    Module.hostStorageReady = true;
    return;
  }
  try {
    FS.mount(IDBFS, {}, "/store");
  } catch (e) {
    err("polydemo: no browser storage: " + e);
    Module.hostStorageReady = true;
    return;
  }
  FS.syncfs(true, function(error) {
    if (error) err("polydemo: the browser's storage could not be read: " + error);
    Module.hostStorageReady = true;
  });
};

Module.hostStorageSave = function(done) {
  if (typeof indexedDB === "undefined") {
    if (done) done();
    return;
  }
  FS.syncfs(false, function(error) {
    if (error) err("polydemo: the browser's storage could not be written: " + error);
    if (done) done(error);
  });
};

// Forgets the stored shade table; the next visit computes it again. The program's own copy goes
// too (it reads the file only at start-up), or its next key wait would store it again.
Module.hostStorageClear = function(done) {
  ["/store/256x64.bal", "/demo/256x64.bal"].forEach(function(file) {
    try {
      FS.unlink(file);
    } catch (e) {
      // not there
    }
  });
  Module.hostStorageSave(done);
};

Module.hostTableStatus = function(fromStorage, stored) {
  if (Module.page) Module.page.tableStatus(fromStorage, stored);
};

Module.hostProgramEnded = function(status) {
  if (Module.page) Module.page.ended(status);
};
