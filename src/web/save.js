// The page's side of saving (put before the program's own script):
// - Module.vastreySave(format, scale): the entry for the page's own save buttons;
// - the downloads of finished files (Module.vastreyDeliver, from save_dialog_web.cpp);
// - the encoders of WebP, sheets and stills, which run in a worker (vastrey-export.js, made at
//   the first such save): each frame is posted to it as it comes, and the files come back
//   once it has them all; the same worker makes the island's .glb from its scene;
// - the video encoder: frames from the program's memory, I420 at the file's size, go to the
//   browser's WebCodecs encoder as they come; the encoded chunks wait until the recording's
//   end, when the muxer (vastrey-mux.js, loaded at the first video so that the first visit
//   does not pay for it) puts them in their file. Nothing here waits on the encoder: the
//   program's loop goes on at its pace.
(function () {
  // Records one turn of the island on screen as the menu's "save gif" does, in format ('gif',
  // 'webp', 'mp4', 'webm', 'sheet' for a sprite sheet PNG with its JSON atlas, 'png' for a
  // still) at scale (1 to vastreyMaxScale(); 0 or none: the format's own, 2 for video), and
  // downloads it; 'glb' downloads the island itself as a 3D model (no turn, and the scale means
  // nothing).
  // False when the format or the scale is unknown or the program is not running yet; a request
  // made while a recording runs waits for its end.
  Module.vastreySave = function (format, scale) {
    if (!Module.calledRun) return false;
    return Module.ccall('holm_web_save', 'number', ['string', 'number'],
                        [String(format), scale | 0]) === 1;
  };

  // The largest scale the page's save form offers, the save dialog's.
  Module.vastreyMaxScale = function () {
    return Module.ccall('holm_web_max_scale', 'number', [], []);
  };

  // The formats the page's save form offers, from the program's table: [{ id, name }], in the
  // save dialog's order.
  Module.vastreyFormats = function () {
    return Module.ccall('holm_web_formats', 'string', [], []).split('\n').filter(Boolean)
      .map(function (line) {
        var parts = line.split('\t');
        return { id: parts[0], name: parts[1] };
      });
  };

  function baseName(path) { return path.slice(path.lastIndexOf('/') + 1); }

  var TYPES = { gif: 'image/gif', png: 'image/png', json: 'application/json',
                webp: 'image/webp', mp4: 'video/mp4', webm: 'video/webm',
                glb: 'model/gltf-binary' };
  function typeOf(name) {
    return TYPES[name.slice(name.lastIndexOf('.') + 1).toLowerCase()] || 'application/octet-stream';
  }
  // A link to the bytes, clicked: the browser saves them under the given name. The page's
  // share button sends the last file with the link while the island is still the file's.
  function download(bytes, name) {
    var blob = new Blob([bytes], { type: typeOf(name) });
    if (!/\.json$/i.test(name)) // a sheet is shared by its picture
      Module.vastreyLastFile = { blob: blob, name: name, code: Module.vastreyCode };
    // The link's bytes have no type of their own: Firefox opens a picture or a video it can
    // show in a tab of its own, download or not, and holds the page up meanwhile.
    var url = URL.createObjectURL(new Blob([blob], { type: 'application/octet-stream' }));
    var link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
  }
  function readAndRemove(path) {
    var bytes = FS.readFile(path);
    FS.unlink(path); // the browser has its own copy now
    return bytes;
  }

  // A finished file at path in the page's memory, or the files of a recording still being made
  // elsewhere (a video, or the worker's formats: a sheet is a picture and its atlas), each
  // downloaded under its own name once it is there.
  // While the files are made the page hears of them ('vastrey-file' events on the window, with
  // the name and 'making', 'done' or 'failed' and why): a WebP at 4 x takes seconds more than
  // the turn, and the canvas's notice comes at the turn's end.
  function announce(name, state, reason) {
    window.dispatchEvent(new CustomEvent('vastrey-file',
                                         { detail: { name: name, state: state, reason: reason } }));
  }
  Module.vastreyDeliver = function (path) {
    var pending = Module.vastreyPending[path];
    var name = baseName(path);
    if (pending) {
      delete Module.vastreyPending[path];
      announce(name, 'making');
      pending.then(function (files) {
        files.forEach(function (f) { download(f.bytes, f.name); });
        announce(name, 'done');
      }, function (e) {
        var reason = e && e.message ? e.message : String(e);
        console.error(name + ' could not be made: ' + reason);
        announce(name, 'failed', reason);
      });
      return;
    }
    download(readAndRemove(path), name);
  };

  var CONTAINERS = {
    // H.264 constrained baseline, which every phone plays; Chromium's software encoder has no
    // quantizer mode, so a bit rate that leaves it at its best quality.
    mp4: {
      codec: function (width, height) { return 'avc1.42e0' + avcLevel(width, height); },
      config: function (width, height, fps) {
        return { bitrateMode: 'variable', bitrate: Math.round(width * height * fps), avc: { format: 'avc' } };
      },
      options: function () { return {}; },
    },
    // VP9 profile 0 (8 bits, 4:2:0) at level 5.1 (up to 4096 x 2176), at a fixed quantizer.
    webm: {
      codec: function () { return 'vp09.00.51.08'; },
      config: function () { return { bitrateMode: 'quantizer' }; },
      options: function () { return { vp9: { quantizer: 12 } }; },
    },
  };
  // The smallest level whose frame size in macroblocks holds the picture, as the hex digits of
  // the codec string.
  var AVC_LEVELS = [[1620, 0x1e], [3600, 0x1f], [5120, 0x20], [8192, 0x28], [8704, 0x2a],
                    [22080, 0x32], [36864, 0x33], [139264, 0x3c]];
  function avcLevel(width, height) {
    var blocks = Math.ceil(width / 16) * Math.ceil(height / 16);
    var level = AVC_LEVELS[AVC_LEVELS.length - 1][1];
    for (var i = AVC_LEVELS.length - 1; i >= 0; i--)
      if (blocks <= AVC_LEVELS[i][0]) level = AVC_LEVELS[i][1];
    return ('0' + level.toString(16)).slice(-2);
  }
  // The program's I420 is BT.709 in limited range, as players expect of yuv420p.
  var COLOUR = { matrix: 'bt709', primaries: 'bt709', transfer: 'bt709', fullRange: false };
  // A key frame each second, so that a player can start anywhere in the loop.
  var KEY_SECONDS = 1;

  var muxer = null;
  function loadMuxer() {
    if (!muxer) {
      muxer = new Promise(function (resolve, reject) {
        if (window.VastreyMux) return resolve(window.VastreyMux);
        var script = document.createElement('script');
        script.src = 'vastrey-mux.js';
        script.onload = function () { resolve(window.VastreyMux); };
        script.onerror = function () {
          muxer = null; // another recording may try again
          reject(new Error('cannot load vastrey-mux.js'));
        };
        document.head.appendChild(script);
      });
    }
    return muxer;
  }

  var sessions = {};
  var next = 1;
  Module.vastreyVideoError = '';
  // Files still being made, by path, until the download takes them (save_dialog_web.cpp).
  Module.vastreyPending = {};

  function fail(text) {
    Module.vastreyVideoError = text;
    return 0;
  }

  // A new recording: a session id, or 0 with the reason in Module.vastreyVideoError.
  Module.vastreyVideoStart = function (container, width, height, fps, comment) {
    var kind = CONTAINERS[container];
    if (!kind) return fail('no video format ' + container);
    if (typeof VideoEncoder === 'undefined') return fail('this browser has no video encoder');
    var session = { container: container, width: width, height: height, fps: fps,
                    comment: comment, chunks: [], count: 0, failure: null, kind: kind };
    try {
      session.encoder = new VideoEncoder({
        output: function (chunk, meta) { session.chunks.push({ chunk: chunk, meta: meta }); },
        error: function (e) { session.failure = session.failure || e; },
      });
      session.encoder.configure(Object.assign({
        codec: kind.codec(width, height), width: width, height: height, framerate: fps,
        latencyMode: 'quality',
      }, kind.config(width, height, fps)));
    } catch (e) {
      return fail('the video encoder refuses ' + width + ' x ' + height + ': ' + e.message);
    }
    loadMuxer().catch(function () {}); // finish reports it when it is still missing
    var id = next++;
    sessions[id] = session;
    return id;
  };

  // One frame of size bytes of I420 at ptr in the program's memory; 0 when the encoder failed.
  Module.vastreyVideoAdd = function (id, ptr, size) {
    var s = sessions[id];
    if (s.failure) return fail('the video encoder failed: ' + s.failure.message);
    var step = 1e6 / s.fps;
    try {
      var frame = new VideoFrame(HEAPU8.subarray(ptr, ptr + size), {
        format: 'I420', codedWidth: s.width, codedHeight: s.height, colorSpace: COLOUR,
        timestamp: Math.round(s.count * step), duration: Math.round(step),
      });
      var key = s.count % Math.max(1, Math.round(KEY_SECONDS * s.fps)) === 0;
      try {
        s.encoder.encode(frame, Object.assign({ keyFrame: key }, s.kind.options()));
      } finally {
        frame.close();
      }
    } catch (e) {
      return fail('the video encoder failed: ' + e.message);
    }
    s.count += 1;
    return 1;
  };

  // Ends the recording: its file is made while the program goes on, and waits under path in
  // Module.vastreyPending.
  Module.vastreyVideoFinish = function (id, path) {
    var s = sessions[id];
    delete sessions[id];
    Module.vastreyPending[path] = s.encoder.flush().then(function () {
      s.encoder.close();
      if (s.failure) throw s.failure;
      return loadMuxer();
    }).then(function (mux) {
      return mux.mux({ container: s.container, chunks: s.chunks, fps: s.fps, comment: s.comment });
    }).then(function (bytes) {
      return [{ name: baseName(path), bytes: bytes }];
    });
    Module.vastreyPending[path].catch(function () {
      if (s.encoder.state !== 'closed') s.encoder.close();
    });
    return 1;
  };

  Module.vastreyVideoAbandon = function (id) {
    var s = sessions[id];
    delete sessions[id];
    if (s && s.encoder.state !== 'closed') s.encoder.close();
  };

  // The worker of the formats the page's start does without (WebP, sheet, still), made at the
  // first such save and kept for the next ones; it answers each recording's finish with its
  // files. A worker that cannot start fails every recording it holds and is dropped, so that
  // the next save tries again.
  var exporter = null;
  function exportWorker() {
    if (exporter) return exporter;
    var worker = new Worker('vastrey-export.js');
    exporter = { worker: worker, waiting: {} };
    var own = exporter;
    var end = function (reason) {
      own.dead = reason; // what a recording that ends after this one is told
      if (exporter === own) exporter = null;
      worker.terminate();
      Object.keys(own.waiting).forEach(function (id) { own.waiting[id].reject(new Error(reason)); });
      own.waiting = {};
    };
    worker.onmessage = function (event) {
      var m = event.data;
      if (m.dead) return end(m.dead);
      var waiting = own.waiting[m.id];
      delete own.waiting[m.id];
      if (!waiting) return;
      if (m.error) return waiting.reject(new Error(m.error));
      waiting.resolve(m.files.map(function (f) { return { name: f.name, bytes: new Uint8Array(f.bytes) }; }));
    };
    worker.onerror = function (event) {
      event.preventDefault();
      end('the encoders could not start: ' + (event.message || 'vastrey-export.js'));
    };
    return exporter;
  }

  // A new recording in format ('webp', 'sheet' or 'png') of frames width x height at 1x, to be
  // downloaded as path's name: a session id.
  // A browser that refuses the worker outright fails the recording at its end.
  Module.vastreyExportStart = function (format, path, width, height, scale, frames, delay, comment) {
    var id = next++;
    var w = null;
    try {
      w = exportWorker();
    } catch (e) {
      sessions[id] = { failure: 'the encoders could not start: ' + e.message };
      return id;
    }
    sessions[id] = { exporter: w, size: width * height * 4 };
    w.worker.postMessage({ id: id, start: {
      format: format, name: baseName(path), width: width, height: height,
      scale: scale, frames: frames, delay: delay, comment: comment } });
    return id;
  };

  // One frame at ptr in the program's memory, copied: the worker encodes it beside the loop.
  Module.vastreyExportAdd = function (id, ptr) {
    var s = sessions[id];
    if (s.failure || exporter !== s.exporter) return;
    var frame = HEAPU8.slice(ptr, ptr + s.size);
    s.exporter.worker.postMessage({ id: id, frame: frame.buffer }, [frame.buffer]);
  };

  // Ends the recording: its files come from the worker, and wait under path in
  // Module.vastreyPending.
  Module.vastreyExportFinish = function (id, path) {
    var s = sessions[id];
    delete sessions[id];
    Module.vastreyPending[path] = new Promise(function (resolve, reject) {
      if (s.failure) return reject(new Error(s.failure));
      if (exporter !== s.exporter)
        return reject(new Error(s.exporter.dead || 'the encoders stopped'));
      s.exporter.waiting[id] = { resolve: resolve, reject: reject };
      s.exporter.worker.postMessage({ id: id, finish: true });
    });
  };

  // The island's .glb from its scene (the bytes holm_model_scene_pack makes), to be downloaded
  // as path's name once the worker has made it.
  Module.vastreyModel = function (path, scene, code, size) {
    var id = next++;
    Module.vastreyPending[path] = new Promise(function (resolve, reject) {
      var w = exportWorker();
      w.waiting[id] = { resolve: resolve, reject: reject };
      w.worker.postMessage({ id: id, model: { name: baseName(path), scene: scene.buffer,
                                              code: code, size: size } }, [scene.buffer]);
    });
  };

  Module.vastreyExportAbandon = function (id) {
    var s = sessions[id];
    delete sessions[id];
    if (s && exporter === s.exporter) s.exporter.worker.postMessage({ id: id, abandon: true });
  };
})();
