// The page's OpenAL device and context: stand-ins that open no audio output. The page has no
// sounds to play (there is no decoder for them in the browser), and Emscripten's own OpenAL,
// which the engine's start would otherwise open, is an eighth of the script a first visit
// downloads. Only the entries the engine calls in the page are here; the rest of OpenAL stays
// Emscripten's, and brings its weight back with the first sound the page plays.
mergeInto(LibraryManager.library, {
  alcOpenDevice: function (name) { return 1; },
  alcCreateContext: function (device, attributes) { return 1; },
  alcMakeContextCurrent: function (context) { return 1; },
  alcDestroyContext: function (context) {},
  alcCloseDevice: function (device) { return 1; },
});
