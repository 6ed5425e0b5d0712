// The page's PNG pictures, decoded by the browser as the program's data comes in (a preload
// plugin of the file packager's, put before the program's script), so that the page downloads
// no PNG reader of its own. Each comes out with the file's own pixels: decoded unpremultiplied
// and read back through WebGL. A 2D canvas, the packager's own way, keeps alpha premultiplied
// and rounds a colour under part alpha (Firefox makes 24,24,32 at alpha 170 into 24,24,33).
// tarngl_sys_load_png (png_load_web.cpp) takes them from Module.tarnglPictures.
Module.tarnglPictures = {};
Module.preloadPlugins = Module.preloadPlugins || [];
Module.preloadPlugins.unshift({
  canHandle: function (name) { return /\.png$/i.test(name); },
  handle: function (bytes, name, onload, onerror) {
    var blob = new Blob([bytes], { type: 'image/png' });
    // Where there is no ImageBitmap, a picture element: WebGL takes its pixels unpremultiplied
    // as well.
    var decoded = window.createImageBitmap
      ? createImageBitmap(blob, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' })
      : new Promise(function (resolve, reject) {
        var image = new Image();
        var url = URL.createObjectURL(blob);
        image.onload = function () {
          URL.revokeObjectURL(url);
          resolve(image);
        };
        image.onerror = function () {
          URL.revokeObjectURL(url);
          reject(new Error('not a picture'));
        };
        image.src = url;
      });
    decoded
      .then(function (bitmap) {
        // The canvas's own context, before the program has set any of its state.
        var gl = Module.canvas.getContext('webgl2');
        var texture = gl.createTexture(), framebuffer = gl.createFramebuffer();
        gl.bindTexture(gl.TEXTURE_2D, texture);
        gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
        gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
        gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.BROWSER_DEFAULT_WEBGL);
        gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
        // Row 0 in GL is the first row given, the picture's top: the file's order.
        var rgba = new Uint8Array(bitmap.width * bitmap.height * 4);
        gl.readPixels(0, 0, bitmap.width, bitmap.height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        gl.bindTexture(gl.TEXTURE_2D, null);
        gl.deleteFramebuffer(framebuffer);
        gl.deleteTexture(texture);
        Module.tarnglPictures[name] = { width: bitmap.width, height: bitmap.height, rgba: rgba };
        if (bitmap.close) bitmap.close();
        onload(bytes);
      })
      .catch(function (e) {
        console.error(name + ': the browser cannot decode it (' + e.message + ')');
        onerror();
      });
  },
});
