// The picture on WebGL2: the program built from its stored text, drawn once
// into an offscreen 8-bit RGBA texture the size of the canvas in the window
// host's tiles, then shown one texel a pixel.
//
// Takes from hollowModules: build.tiles (the host's tiles, in its order).
// Gives hollowModules.picture: TILE_COUNT, PictureError, PictureRenderer,
// rendererName.
//
// Rows in GL order throughout: the texture's first row is the picture's
// bottom row, as the program writes it.

const { tiles } = hollowModules.build;

const TILE_COUNT = tiles.length;
const CORNERS_PER_QUAD = 4;
const COORDINATES_PER_CORNER = 2;
// The quad over the whole canvas comes after the tiles in the corner buffer.
const WHOLE_QUAD = TILE_COUNT;
const NANOSECONDS_PER_MS = 1e6;

const CORNER_ATTRIBUTE = 0;

// Both programs draw quads given by their corners in device coordinates.
const QUAD_VERTEX_SHADER = `#version 300 es
in vec2 corner;
void main() { gl_Position = vec4(corner, 0.0, 1.0); }`;

// The finished texture, one texel a pixel, opaque: the program leaves alpha
// unwritten.
const SHOW_FRAGMENT_SHADER = `#version 300 es
precision highp float;
uniform highp sampler2D picture;
out vec4 colour;
void main() { colour = vec4(texelFetch(picture, ivec2(gl_FragCoord.xy), 0).rgb, 1.0); }`;

// A failure the page shows in words: a title, a sentence and, where the
// driver gave one, its log.
class PictureError extends Error {
  constructor(title, detail, log = "") {
    super(`${title} ${detail}`);
    this.title = title;
    this.detail = detail;
    this.log = log;
  }
}

// Every tile's quad, then the whole canvas's, as triangle-strip corners. The
// host's corners are multiples of a quarter, exact in float, so neighbouring
// tiles share their edges and the rasteriser's pixel-centre rule gives every
// pixel to exactly one tile.
function quadCorners() {
  const rectangles = [...tiles, [-1, -1, 1, 1]];
  const quadLength = CORNERS_PER_QUAD * COORDINATES_PER_CORNER;
  const corners = new Float32Array(rectangles.length * quadLength);
  rectangles.forEach(([x0, y0, x1, y1], i) => corners.set([x0, y0, x1, y0, x0, y1, x1, y1], i * quadLength));
  return corners;
}

// A program built from a fragment text and the quad's vertex shader. Where
// the browser offers KHR_parallel_shader_compile the driver builds it while
// the page goes on: done stays false until it has finished, and nothing
// here waits for it. Elsewhere the first question about the program waits
// for the build. program() gives the program, or throws the driver's log.
class ProgramBuild {
  constructor(gl, fragmentText, what, parallel) {
    this.gl = gl;
    this.what = what;
    this.parallel = parallel;
    const shader = (type, text) => {
      const made = gl.createShader(type);
      gl.shaderSource(made, text);
      gl.compileShader(made);
      return made;
    };
    this.shaders = [[shader(gl.VERTEX_SHADER, QUAD_VERTEX_SHADER), "quad's vertex shader"],
                    [shader(gl.FRAGMENT_SHADER, fragmentText), what]];
    this.linked = gl.createProgram();
    for (const [made] of this.shaders) gl.attachShader(this.linked, made);
    gl.bindAttribLocation(this.linked, CORNER_ATTRIBUTE, "corner");
    gl.linkProgram(this.linked);
  }

  get done() {
    return !this.parallel || this.gl.getProgramParameter(this.linked, this.parallel.COMPLETION_STATUS_KHR);
  }

  program() {
    const gl = this.gl;
    if (gl.getProgramParameter(this.linked, gl.LINK_STATUS) || gl.isContextLost()) return this.linked;
    for (const [made, what] of this.shaders)
      if (!gl.getShaderParameter(made, gl.COMPILE_STATUS))
        throw new PictureError(`The ${what} does not compile.`, "The browser's WebGL2 refused it with this log:",
                               gl.getShaderInfoLog(made) || "(the driver gave no log)");
    throw new PictureError(`The ${this.what} does not link.`, "The browser's WebGL2 refused it with this log:",
                           gl.getProgramInfoLog(this.linked) || "(the driver gave no log)");
  }
}

// The largest picture this context can draw: texture, render target and
// viewport all have to hold it.
function sizeLimit(gl) {
  const viewport = gl.getParameter(gl.MAX_VIEWPORT_DIMS);
  const side = Math.min(gl.getParameter(gl.MAX_TEXTURE_SIZE), gl.getParameter(gl.MAX_RENDERBUFFER_SIZE));
  return { width: Math.min(side, viewport[0]), height: Math.min(side, viewport[1]) };
}

// Tiles given to the GPU together, and when it was done with them: by its
// fence, the time from the submission to the first check that found it
// signalled, and by the GPU's own timer where the browser offers one
// (EXT_disjoint_timer_query_webgl2), which leaves out the waiting.
class Submission {
  constructor(gl, timer, tileList, draw) {
    this.gl = gl;
    this.timer = timer;
    this.tiles = tileList;
    this.query = timer && gl.createQuery();
    if (this.query) gl.beginQuery(timer.TIME_ELAPSED_EXT, this.query);
    draw();
    if (this.query) gl.endQuery(timer.TIME_ELAPSED_EXT);
    this.fence = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl.flush();
    this.submitted = performance.now();
    this.fenceMs = null;
  }

  // Null while the GPU is at it; then { tiles, fenceMs, gpuMs }, gpuMs
  // null where there is no timer or its result was disjoint. WebGL updates a
  // fence's state and a query's result only between tasks: call this once a
  // frame.
  result() {
    const gl = this.gl;
    if (this.fenceMs === null) {
      if (gl.getSyncParameter(this.fence, gl.SYNC_STATUS) !== gl.SIGNALED) return null;
      this.fenceMs = performance.now() - this.submitted;
    }
    let gpuMs = null;
    if (this.query) {
      if (!gl.getQueryParameter(this.query, gl.QUERY_RESULT_AVAILABLE)) return null;
      const nanoseconds = gl.getQueryParameter(this.query, gl.QUERY_RESULT);
      if (!gl.getParameter(this.timer.GPU_DISJOINT_EXT)) gpuMs = nanoseconds / NANOSECONDS_PER_MS;
    }
    this.release();
    return { tiles: this.tiles, fenceMs: this.fenceMs, gpuMs };
  }

  release() {
    if (this.gl.isContextLost()) return;
    if (this.fence) this.gl.deleteSync(this.fence);
    if (this.query) this.gl.deleteQuery(this.query);
    this.fence = this.query = null;
  }
}

// What renders the context's WebGL, as the browser names it: the driver's
// own name where the browser gives it (WEBGL_debug_renderer_info), else the
// one it shows every page, which may be masked.
function rendererName(gl) {
  const info = gl.getExtension("WEBGL_debug_renderer_info");
  return (info && gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) || gl.getParameter(gl.RENDERER) || "";
}

// The GL objects of one context; made anew after a lost context comes back.
// The programs are built from the start; built says whether the driver has
// finished (without waiting where the browser allows), and nothing is drawn
// before finishBuild().
class PictureRenderer {
  constructor(gl, programText) {
    this.gl = gl;
    this.limit = sizeLimit(gl);
    this.timer = gl.getExtension("EXT_disjoint_timer_query_webgl2");
    const parallel = gl.getExtension("KHR_parallel_shader_compile");
    this.builds = [new ProgramBuild(gl, programText, "picture's program", parallel),
                   new ProgramBuild(gl, SHOW_FRAGMENT_SHADER, "page's display shader", parallel)];
    this.program = this.show = null;
    this.corners = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, this.corners);
    gl.bufferData(gl.ARRAY_BUFFER, quadCorners(), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(CORNER_ATTRIBUTE);
    gl.vertexAttribPointer(CORNER_ATTRIBUTE, COORDINATES_PER_CORNER, gl.FLOAT, false, 0, 0);
    // The texture must receive the program's bytes as they are.
    gl.disable(gl.DITHER);
    gl.disable(gl.BLEND);
    this.texture = null;
    this.framebuffer = null;
  }

  get built() {
    return this.builds.every((build) => build.done);
  }

  // The built programs, or the driver's refusal as a PictureError.
  finishBuild() {
    [this.program, this.show] = this.builds.map((build) => build.program());
    this.sizeUniform = this.gl.getUniformLocation(this.program, "R");
  }

  // A new, empty target of width x height (WebGL zero-fills it).
  allocate(width, height) {
    const gl = this.gl;
    if (width > this.limit.width || height > this.limit.height)
      throw new PictureError("The window is too large for this browser's WebGL2.",
                             `It is ${width}x${height} device pixels; the driver draws at most ` +
                             `${this.limit.width}x${this.limit.height}. Make the window smaller or zoom in.`);
    this.release();
    this.width = width;
    this.height = height;
    this.texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, this.texture);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, width, height);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    this.framebuffer = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, this.framebuffer);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, this.texture, 0);
    const status = gl.checkFramebufferStatus(gl.FRAMEBUFFER);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    if (status !== gl.FRAMEBUFFER_COMPLETE && !gl.isContextLost())
      throw new PictureError("The browser cannot draw into the picture's texture.",
                             `An 8-bit RGBA framebuffer of ${width}x${height} is incomplete ` +
                             `(status 0x${status.toString(16)}).`);
  }

  release() {
    if (this.framebuffer) this.gl.deleteFramebuffer(this.framebuffer);
    if (this.texture) this.gl.deleteTexture(this.texture);
    this.framebuffer = this.texture = null;
  }

  // Submits the tiles (their indices) together, in one flush.
  drawTiles(tileList) {
    const gl = this.gl;
    return new Submission(gl, this.timer, tileList, () => {
      gl.bindFramebuffer(gl.FRAMEBUFFER, this.framebuffer);
      gl.viewport(0, 0, this.width, this.height);
      gl.useProgram(this.program);
      gl.uniform2f(this.sizeUniform, this.width, this.height);
      for (const k of tileList) gl.drawArrays(gl.TRIANGLE_STRIP, k * CORNERS_PER_QUAD, CORNERS_PER_QUAD);
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    });
  }

  // The texture onto the canvas, whose drawing buffer is the texture's size.
  showPicture() {
    const gl = this.gl;
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.viewport(0, 0, this.width, this.height);
    gl.useProgram(this.show);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.texture);
    gl.drawArrays(gl.TRIANGLE_STRIP, WHOLE_QUAD * CORNERS_PER_QUAD, CORNERS_PER_QUAD);
  }

  // The texture's bytes, RGBA, rows bottom first; alpha is whatever the
  // program left there.
  readPixels() {
    const gl = this.gl;
    const pixels = new Uint8Array(this.width * this.height * 4);
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, this.framebuffer);
    gl.readPixels(0, 0, this.width, this.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, null);
    return pixels;
  }
}

hollowModules.picture = { TILE_COUNT, PictureError, PictureRenderer, rendererName };
