// The worker's side of the page's export encoders (put after vastrey-export.js's own script):
// takes the page's messages in order, each for the recording it names, and answers its finish
// with the files made or a reason.
//   { id, start: { format, name, width, height, scale, frames, delay, comment } }
//   { id, frame: ArrayBuffer }   one frame at 1x, RGBA, bottom row first
//   { id, finish: true }         -> { id, files: [{ name, bytes: ArrayBuffer }] } or { id, error }
//   { id, abandon: true }
//   { id, model: { name, scene: ArrayBuffer, code, size } }
//                                -> { id, files } or { id, error }: the island's .glb at once
//                                -> { dead } when the encoders cannot start at all
(function () {
  var DIR = '/out';
  var ready = new Promise(function (resolve) {
    Module.onRuntimeInitialized = function () {
      FS.mkdir(DIR);
      resolve();
    };
  });
  var current = 0;  // the recording the encoder holds
  var currentName = ''; // and the name of its file
  var failure = {}; // by id: why a recording can no longer finish
  var frame = 0, frameSize = 0; // a buffer in the module's memory for one frame

  function error() { return UTF8ToString(Module._holm_worker_error()); }
  function cString(text) {
    var bytes = lengthBytesUTF8(text) + 1;
    var at = Module._malloc(bytes);
    stringToUTF8(text, at, bytes);
    return at;
  }
  // The files in the folder, the recording's own first (a sheet's picture before its atlas),
  // taken out of it.
  function takeFiles(first) {
    var names = FS.readdir(DIR).filter(function (n) { return n !== '.' && n !== '..'; });
    names.sort(function (a, b) { return (b === first) - (a === first) || (a < b ? -1 : 1); });
    return names.map(function (name) {
      var bytes = FS.readFile(DIR + '/' + name);
      FS.unlink(DIR + '/' + name);
      return { name: name, bytes: bytes.buffer };
    });
  }
  function clear() { takeFiles(''); }

  function take(message) {
    var id = message.id;
    if (message.start) {
      var s = message.start;
      clear(); // what an abandoned recording may have left
      var format = cString(s.format), path = cString(DIR + '/' + s.name);
      var comment = cString(s.comment || '');
      var ok = Module._holm_worker_start(format, path, s.width, s.height, s.scale, s.frames,
                                         s.delay, comment);
      Module._free(format);
      Module._free(path);
      Module._free(comment);
      current = ok ? id : 0;
      currentName = s.name;
      if (!ok) failure[id] = error();
    } else if (message.frame) {
      if (id !== current) return;
      var pixels = new Uint8Array(message.frame);
      if (pixels.length > frameSize) {
        Module._free(frame);
        frame = Module._malloc(pixels.length);
        frameSize = frame ? pixels.length : 0;
      }
      if (!frame) {
        Module._holm_worker_abandon();
        failure[id] = 'out of memory';
        current = 0;
        return;
      }
      HEAPU8.set(pixels, frame);
      if (!Module._holm_worker_add(frame)) {
        failure[id] = error();
        current = 0;
      }
    } else if (message.finish) {
      var reason = failure[id];
      delete failure[id];
      if (reason || id !== current) {
        postMessage({ id: id, error: reason || 'the encoder has no such recording' });
        return;
      }
      current = 0;
      if (!Module._holm_worker_finish()) {
        postMessage({ id: id, error: error() });
        return;
      }
      var files = takeFiles(currentName);
      postMessage({ id: id, files: files }, files.map(function (f) { return f.bytes; }));
    } else if (message.model) {
      var m = message.model;
      clear();
      var bytes = new Uint8Array(m.scene);
      var scene = Module._malloc(bytes.length);
      if (!scene) return postMessage({ id: id, error: 'out of memory' });
      HEAPU8.set(bytes, scene);
      var where = cString(DIR + '/' + m.name), code = cString(m.code || '');
      var made = Module._holm_worker_model(where, scene, bytes.length, code, m.size || 0);
      Module._free(scene);
      Module._free(where);
      Module._free(code);
      if (!made) return postMessage({ id: id, error: error() });
      var out = takeFiles(m.name);
      postMessage({ id: id, files: out }, out.map(function (f) { return f.bytes; }));
    } else if (message.abandon) {
      delete failure[id];
      if (id !== current) return;
      Module._holm_worker_abandon();
      current = 0;
    }
  }

  // The messages that come while the module starts wait for it, in their order. A fault in
  // one ends its recording, not the worker; a module that cannot start (its WebAssembly did not
  // come) ends them all, and the page then makes a new worker for its next recording.
  var queue = Promise.resolve();
  self.onmessage = function (event) {
    var message = event.data;
    queue = queue.then(function () { return ready; }).then(function () { take(message); })
      .catch(function (e) {
        failure[message.id] = 'the encoder failed: ' + (e && e.message ? e.message : e);
        if (message.finish) take(message);
      });
  };
  Module.onAbort = function (what) {
    postMessage({ dead: 'the encoders could not start: ' + what });
  };
})();
