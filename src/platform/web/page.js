// page.js -- the page around the magazine: keys in, frames out, waits, downloads, the end, faults
//
// The module (the magazine's logic and the web back end) calls the host object below through
// Module.host. While the magazine waits for a key nothing of this runs: no timer, no animation
// frame and no polling; the key handler ends the wait.
(function () {
  "use strict";

  var LINES = {
    ended: "The magazine has ended. Reload the page to read it again.",
    noWebAssembly: "This browser cannot run WebAssembly, which the magazine needs",
    noDecompression: "This browser cannot unpack the magazine (it has no DecompressionStream)",
    damaged: "This page is damaged and cannot show the magazine",
    stopped: "The magazine stopped on a fault",
  };

  var canvas = document.getElementById("screen");
  var line = document.getElementById("line");
  // Read back often by anyone who checks what the page shows, so kept in memory the reads reach.
  var context = canvas.getContext("2d", { alpha: false, willReadFrequently: true });
  document.body.classList.remove("fault");
  line.hidden = true;
  var running = false; // the module has started the magazine
  var over = false; // ended or failed: nothing more is taken or shown

  function showLine(text, how) {
    if (over) {
      return;
    }
    over = true;
    window.removeEventListener("keydown", onKeyDown);
    document.body.classList.add(how);
    line.textContent = text;
    line.hidden = false;
    settle();
  }

  function fault(text, detail) {
    showLine(detail ? text + " (" + detail + ")." : text + ".", "fault");
  }

  // The keyboard buffer. Keys are taken from the first moment, before the module has started, so
  // that no key typed ahead is lost; until the module has given its table they are kept as codes.
  var scanCodes = new Map(); // KeyboardEvent.code -> PC scan code
  var early = []; // codes of keys typed before the table came
  var keys = []; // scan codes, oldest first from keys[head]
  var head = 0;
  var wake = null; // ends the magazine's wait for a key

  // Where an event names no position (a synthetic event, an old browser), the position is the
  // one its Windows key code has on a US keyboard, or failing that its key's name.
  var VIRTUAL_KEYS = {
    8: "Backspace", 9: "Tab", 13: "Enter", 27: "Escape", 32: "Space", 33: "PageUp",
    34: "PageDown", 35: "End", 36: "Home", 37: "ArrowLeft", 38: "ArrowUp", 39: "ArrowRight",
    40: "ArrowDown", 45: "Insert", 46: "Delete", 106: "NumpadMultiply", 107: "NumpadAdd",
    109: "NumpadSubtract", 110: "NumpadDecimal", 111: "NumpadDivide", 186: "Semicolon",
    187: "Equal", 188: "Comma", 189: "Minus", 190: "Period", 191: "Slash", 192: "Backquote",
    219: "BracketLeft", 220: "Backslash", 221: "BracketRight", 222: "Quote",
  };
  function positionOf(event) {
    if (event.code && event.code !== "Unidentified") {
      return event.code;
    }
    var virtual = event.keyCode;
    if (virtual >= 65 && virtual <= 90) {
      return "Key" + String.fromCharCode(virtual);
    }
    if (virtual >= 48 && virtual <= 57) {
      return "Digit" + String.fromCharCode(virtual);
    }
    if (virtual >= 96 && virtual <= 105) {
      return "Numpad" + (virtual - 96);
    }
    if (virtual >= 112 && virtual <= 123) {
      return "F" + (virtual - 111);
    }
    if (VIRTUAL_KEYS[virtual]) {
      return VIRTUAL_KEYS[virtual];
    }
    var key = event.key || "";
    if (/^[a-z]$/i.test(key)) {
      return "Key" + key.toUpperCase();
    }
    if (/^[0-9]$/.test(key)) {
      return "Digit" + key;
    }
    return key === " " ? "Space" : key; // Escape, Enter, ArrowUp, PageDown, F1... name both
  }

  function onKeyDown(event) {
    // Chords are the browser's (and the system's): copy, new tab, switch windows...
    if (event.ctrlKey || event.altKey || event.metaKey) {
      return;
    }
    var position = positionOf(event);
    if (scanCodes.size === 0) {
      early.push(position);
      return;
    }
    var code = scanCodes.get(position);
    if (code === undefined) {
      return;
    }
    // A held key repeats with the host's typematic, as each repeated keydown.
    event.preventDefault();
    keys.push(code);
    if (wake !== null) {
      var resume = wake;
      wake = null;
      resume();
    }
  }
  window.addEventListener("keydown", onKeyDown);

  // For whoever drives the page (tests, benchmarks): a promise that is settled once the magazine
  // waits for a key with none left in the buffer, or has ended.
  var settledWaiters = [];
  var waitingNow = false;
  function settle() {
    var waiters = settledWaiters;
    settledWaiters = [];
    waiters.forEach(function (resolve) { resolve(); });
  }
  window.textzine = {
    waiting: function () {
      if (over || (waitingNow && head === keys.length)) {
        return Promise.resolve();
      }
      return new Promise(function (resolve) { settledWaiters.push(resolve); });
    },
  };

  var host = {
    defineKey: function (code, scanCode) {
      scanCodes.set(code, scanCode);
    },

    takeKey: function () {
      if (early.length > 0) {
        early.forEach(function (code) {
          if (scanCodes.has(code)) {
            keys.push(scanCodes.get(code));
          }
        });
        early = [];
      }
      if (head === keys.length) {
        return -1;
      }
      var code = keys[head++];
      if (head === keys.length || head > 4096) {
        keys = keys.slice(head);
        head = 0;
      }
      return code;
    },

    // Resolves on the next key, or after timeoutMs when that is not negative (a blink).
    keyOrTimeout: function (timeoutMs) {
      return new Promise(function (resolve) {
        var timer = timeoutMs >= 0 ? setTimeout(function () {
          wake = null;
          waitingNow = false;
          resolve();
        }, timeoutMs) : null;
        wake = function () {
          if (timer !== null) {
            clearTimeout(timer);
          }
          waitingNow = false;
          resolve();
        };
        waitingNow = true;
        settle();
      });
    },

    sleep: function (milliseconds) {
      return new Promise(function (resolve) { setTimeout(resolve, milliseconds); });
    },

    // Shown at once: the browser puts the canvas on the screen with its next frame. Only the
    // rows from firstRow on that can have changed are copied.
    present: function (heap, address, width, height, firstRow, rows) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        firstRow = 0;
        rows = height;
      }
      var pixels = new Uint8ClampedArray(heap.buffer, address, width * height * 4);
      context.putImageData(new ImageData(pixels, width, height), 0, 0, 0, firstRow, width, rows);
    },

    // Any query string is an argument: "page.html?-" starts without the intro, as "reader -".
    commandTailLength: function () {
      var address = location.href.split("#")[0];
      var query = address.indexOf("?");
      return query < 0 ? 0 : address.length - query;
    },

    // The browser's downloads take the place of the current directory. The address is kept for
    // the page's life: revoking it could cut short a download that has not begun.
    offerDownload: function (name, bytes) {
      var link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
      link.download = name;
      link.hidden = true;
      document.body.appendChild(link);
      link.click();
      link.remove();
    },

    end: function (exitCode, message) {
      if (exitCode === 0) {
        showLine(LINES.ended, "ended");
      } else {
        fault(LINES.damaged, message.replace(/^textzine: /, ""));
      }
    },
  };

  window.addEventListener("error", function (event) {
    fault(running ? LINES.stopped : LINES.damaged, event.message);
  });

  if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiateStreaming !== "function") {
    fault(LINES.noWebAssembly);
    return;
  }
  if (typeof DecompressionStream !== "function") {
    fault(LINES.noDecompression);
    return;
  }

  // The module's code, gzip-compressed and in base64, as the page maker put it in (a string is
  // read faster than the text of an element). The browser decodes it as a data address, unpacks
  // it and compiles it as the bytes stream in.
  function unpackModule() {
    return fetch("data:application/gzip;base64," + textzine_code).then(function (response) {
      return new Response(response.body.pipeThrough(new DecompressionStream("gzip")),
                          { headers: { "Content-Type": "application/wasm" } });
    });
  }

  textzine_module({
    host: host,
    instantiateWasm: function (imports, receiveInstance) {
      Promise.resolve().then(unpackModule).then(function (code) {
        return WebAssembly.instantiateStreaming(code, imports);
      }).then(function (result) {
        running = true;
        receiveInstance(result.instance);
      }, function (error) {
        fault(LINES.damaged, String(error));
      });
      return {};
    },
    onAbort: function (what) {
      fault(running ? LINES.stopped : LINES.damaged, String(what));
    },
  }).catch(function (error) {
    fault(running ? LINES.stopped : LINES.damaged, String(error));
  });
})();
