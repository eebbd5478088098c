// The table copy fixture: the top page (copy.html) and its frames
// (copy-frame.html) carry out steps that the test hands them.
//
// The test posts a report {kind: 'do', role, step, action, ...}; every page
// polls the shared report list, carries out the steps of its own role in
// order and reports {kind: 'done', role, step, ...}. Tables travel as a
// recipe rather than as data, because the largest ones are bigger than a
// report may be; the test rebuilds the same cells from the same recipe.
//
// Recipe ("table" of a step):
//   {args: {...}}                 the call's arguments exactly as given
//   {rows: R, cols: C, width: W}  R x C cells, every column W wide (100
//                                 unless told), or widths: [...]; the cell in
//                                 row i, column j reads "r<i>c<j>"
//   ... bytes: N                  instead the cells hold N bytes of text in
//                                 all, spread evenly, earlier cells taking
//                                 the remainder; ASCII "r<i>c<j>.xxx…" cut to
//                                 length, or with fill: 'cyrillic' N/2 letters
//                                 "ж" of two bytes each, or with fill: 'astral'
//                                 N/4 "😀" of four bytes (two UTF-16 code
//                                 units) each
//   ... lead: "t"                 with fill: 'astral', the text t before the
//                                 first cell's fill
(function () {
  'use strict';

  var role = window === window.top ? 'top' : (fixture.params.get('role') || 'frame');

  function cellText(recipe, i, j, length) {
    if (length === null) return 'r' + i + 'c' + j;
    if (recipe.fill === 'cyrillic') return 'ж'.repeat(length);
    if (recipe.fill === 'astral') return (i === 0 && j === 0 && recipe.lead ? recipe.lead : '') + '\u{1F600}'.repeat(length);
    var head = 'r' + i + 'c' + j + '.';
    return length <= head.length ? head.slice(0, length) : head + 'x'.repeat(length - head.length);
  }

  function makeTable(recipe) {
    if (recipe.args !== undefined) return recipe.args;
    var rows = recipe.rows, cols = recipe.cols;
    var widths = recipe.widths || new Array(cols).fill(recipe.width === undefined ? 100 : recipe.width);
    var unit = recipe.fill === 'cyrillic' ? 2 : recipe.fill === 'astral' ? 4 : 1;
    var cells = rows * cols;
    var total = recipe.bytes === undefined ? null : recipe.bytes / unit;
    var base = total === null ? 0 : Math.floor(total / cells);
    var extra = total === null ? 0 : total % cells;
    var table = [];
    for (var i = 0; i < rows; i++) {
      var row = [];
      for (var j = 0; j < cols; j++) {
        var index = i * cols + j;
        row.push(cellText(recipe, i, j, total === null ? null : base + (index < extra ? 1 : 0)));
      }
      table.push(row);
    }
    return { rows: table, widths: widths };
  }

  function errorText(error) {
    return error && typeof error.message === 'string' ? error.message : String(error);
  }

  // One call through the web app's helper, timed from the page's side.
  function invoke(command, args) {
    var started = performance.now();
    return window.velvinorInvoke(command, args).then(
      function (value) { return { ok: true, value: value, ms: performance.now() - started }; },
      function (error) { return { ok: false, error: errorText(error), ms: performance.now() - started }; });
  }

  function sleep(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
  }

  // The bridge's events by hand, as a script that does not use the helper
  // would send them; `forge` adds members of its own to the detail. Waits
  // wait_ms for an answer with this call's id.
  function raw(step) {
    var id = 'raw-' + role + '-' + step.step;
    var target;
    try {
      target = step.on === 'top' ? window.top.document : document;
    } catch (error) {
      return Promise.resolve({ dispatched: false, error_name: error.name, answered: false });
    }
    var detail = { id: id, command: step.command || 'copy_telegram_table', args: makeTable(step.table) };
    Object.keys(step.forge || {}).forEach(function (key) { detail[key] = step.forge[key]; });
    return new Promise(function (resolve) {
      var timer = null;
      function onReply(event) {
        var reply;
        try { reply = JSON.parse(event.detail); } catch (e) { return; }
        if (!reply || reply.id !== id) return;
        clearTimeout(timer);
        target.removeEventListener('velvinor-reply', onReply);
        resolve({ dispatched: true, answered: true, reply: reply });
      }
      target.addEventListener('velvinor-reply', onReply);
      timer = setTimeout(function () {
        target.removeEventListener('velvinor-reply', onReply);
        resolve({ dispatched: true, answered: false });
      }, step.wait_ms);
      target.dispatchEvent(new CustomEvent('velvinor-invoke', { detail: JSON.stringify(detail) }));
    });
  }

  // What the page's own world can see of WebKit's message handlers; should
  // the bridge's handler be there after all, a call is tried through it.
  function native(step) {
    var webkit = window.webkit;
    var handlers = webkit && webkit.messageHandlers;
    var handler = handlers && handlers.velvinorBridge;
    var seen = { webkit: typeof webkit, handlers: typeof handlers, bridge: typeof handler };
    if (!handler || typeof handler.postMessage !== 'function') return Promise.resolve(seen);
    var message = {
      detail: JSON.stringify({ id: 'native-' + step.step, command: 'copy_telegram_table', args: makeTable(step.table) }),
      href: step.href || location.href,
    };
    var answer;
    try {
      answer = Promise.resolve(handler.postMessage(message)).then(
        function (value) { seen.answer = JSON.stringify(value === undefined ? null : value); },
        function (error) { seen.error = errorText(error); });
    } catch (error) {
      seen.error = errorText(error);
      answer = Promise.resolve();
    }
    return Promise.race([answer, sleep(step.wait_ms)]).then(function () { return seen; });
  }

  // A table as a web app holds one it was sent: read out of JSON text, every
  // cell one flat string. The cells makeTable joins together are the
  // engine's ropes, which the first JSON.stringify of the call would flatten
  // one by one, and only the first.
  function asReceived(args) {
    var text = '{"rows":[' + args.rows.map(function (row) {
      return '[' + row.map(function (cell) { return '"' + cell + '"'; }).join(',') + ']';
    }).join(',') + '],"widths":[' + args.widths.join(',') + ']}';
    return JSON.parse(text);
  }

  // The first call, then `count` more of the same table, each timed alone;
  // the table is built once, before the first.
  function time(step) {
    var args = asReceived(makeTable(step.table));
    var calls = [];
    var chain = Promise.resolve();
    for (var n = 0; n <= step.count; n++) {
      chain = chain.then(function () {
        return invoke('copy_telegram_table', args).then(function (result) { calls.push(result); });
      });
    }
    return chain.then(function () { return { calls: calls }; });
  }

  // Page script pretending to be the pointer: the bridge must not move the
  // window for events that no user made.
  function syntheticDrag() {
    var region = document.querySelector('[data-velvinor-drag-region]');
    var box = region.getBoundingClientRect();
    var x = box.left + box.width / 2, y = box.top + box.height / 2;
    function send(type, dx, buttons) {
      region.dispatchEvent(new MouseEvent(type, {
        bubbles: true, cancelable: true, view: window, button: 0, buttons: buttons,
        clientX: x + dx, clientY: y, screenX: x + dx, screenY: y, detail: 1,
      }));
    }
    send('mousedown', 0, 1);
    for (var dx = 10; dx <= 80; dx += 10) send('mousemove', dx, 1);
    send('mouseup', 80, 0);
    send('mousedown', 0, 1);
    region.dispatchEvent(new MouseEvent('mousedown', {
      bubbles: true, cancelable: true, view: window, button: 0, buttons: 1, detail: 2,
      clientX: x, clientY: y, screenX: x, screenY: y,
    }));
    send('mouseup', 0, 0);
    return Promise.resolve({});
  }

  var actions = {
    invoke: function (step) { return invoke(step.command || 'copy_telegram_table', makeTable(step.table)); },
    raw: raw,
    native: native,
    time: time,
    'synthetic-drag': syntheticDrag,
    // Leaves for step.href once the step has been reported done.
    go: function (step) {
      setTimeout(function () { location.assign(step.href); }, 100);
      return Promise.resolve({});
    },
  };

  function carryOut(step) {
    var action = actions[step.action];
    var done = action ? action(step) : Promise.resolve({ unknown_action: step.action });
    return done.then(function (result) {
      result.kind = 'done';
      result.role = role;
      result.step = step.step;
      return fixture.report(result);
    });
  }

  var since = 0;
  function poll() {
    fetch(location.origin + '/__events?since=' + since, { cache: 'no-store' })
      .then(function (response) { return response.json(); })
      .then(function (events) {
        var chain = Promise.resolve();
        events.forEach(function (event) {
          since = Math.max(since, event.seq);
          if (event.kind === 'do' && event.role === role) {
            chain = chain.then(function () { return carryOut(event); });
          }
        });
        return chain;
      })
      .catch(function () {})
      .then(function () { setTimeout(poll, 100); });
  }

  window.addEventListener('load', function () {
    var region = document.querySelector('[data-velvinor-drag-region]');
    var button = region && region.querySelector('button');
    function rect(element) {
      if (!element) return null;
      var box = element.getBoundingClientRect();
      return { left: box.left, top: box.top, width: box.width, height: box.height };
    }
    fixture.report({ kind: 'copy-ready', role: role, region: rect(region), button: rect(button),
                     innerWidth: window.innerWidth, innerHeight: window.innerHeight });
    poll();
  });
})();
