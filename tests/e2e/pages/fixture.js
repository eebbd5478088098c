// Shared by every fixture page, loaded as the second script of the document,
// right after the inline one that looked at the flags (window.__fixtureSeen).
// Everything a page observes goes to the fixture server as one report; the
// tests read the reports back and never look inside the window.
(function () {
  'use strict';

  // A document's own token: two documents at the same address (a reload) are
  // told apart by it.
  var doc = Math.random().toString(36).slice(2) + Date.now().toString(36);
  // Absolute, because a blob: document cannot resolve "/__report".
  var endpoint = location.origin + '/__report';
  var inFrame = window !== window.top;

  function plain(value) {
    if (value === undefined) return null;
    var t = typeof value;
    if (t === 'boolean' || t === 'number' || t === 'string' || value === null) return value;
    return '<' + t + '>';
  }

  function report(event) {
    event.doc = doc;
    event.t = performance.now();
    event.now = Date.now();
    if (!('href' in event)) event.href = location.href;
    var body = JSON.stringify(event);
    try {
      // keepalive lets a report sent just before a navigation still arrive.
      return fetch(endpoint, {
        method: 'POST',
        body: body,
        keepalive: true,
        headers: { 'Content-Type': 'text/plain;charset=UTF-8' },
      }).catch(function () {});
    } catch (e) {
      return Promise.resolve();
    }
  }

  function size() {
    return {
      innerWidth: window.innerWidth,
      innerHeight: window.innerHeight,
      devicePixelRatio: window.devicePixelRatio,
    };
  }

  function merge(a, b) {
    for (var k in b) a[k] = b[k];
    return a;
  }

  var seen = window.__fixtureSeen || {};
  report({
    kind: inFrame ? 'frame-flags' : 'flags',
    desktop: plain(seen.desktop),
    nav: plain(seen.nav),
    table: plain(seen.table),
    globals: seen.globals || null,
    in_frame: inFrame,
  });

  window.addEventListener('load', function () {
    // After the page's own load handlers, so that "splash" tells whether the
    // page took its splash down.
    setTimeout(function () {
      report(merge({
        kind: 'load',
        in_frame: inFrame,
        referrer: document.referrer,
        splash: !!document.getElementById('splash'),
      }, size()));
    }, 0);
  });

  // Answers the test's probes (fixture_server.py, /__probe) for as long as
  // the document lives: one request waits at the server, and every probe the
  // test starts comes back as a "still-here" report of this document. A test
  // that starts a probe once a navigation would have replaced the document
  // learns from the answer which document is in the window. A provisional
  // navigation of the top frame aborts the requests in flight, also one that
  // is refused later, so a failed request is simply made again.
  function answerProbes() {
    var after = 0;
    function ask() {
      fetch(location.origin + '/__probe?after=' + after + '&doc=' + doc, { cache: 'no-store' })
        .then(function (response) { return response.json(); })
        .then(function (answer) {
          if (typeof answer.probe !== 'number') return null;
          after = answer.probe;
          return report({ kind: 'still-here', probe: answer.probe });
        })
        .then(ask, function () { setTimeout(ask, 100); });
    }
    ask();
  }

  if (!inFrame) {
    window.addEventListener('load', function () { setTimeout(answerProbes, 0); });
    // The end of this document, as a positive sign for a test that expects it
    // to stay (keepalive carries the report past the unload).
    window.addEventListener('pagehide', function (event) {
      report({ kind: 'gone', persisted: event.persisted });
    });
  }

  var resizeTimer = null;
  window.addEventListener('resize', function () {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(function () {
      report(merge({ kind: 'resize', in_frame: inFrame }, size()));
    }, 50);
  });

  window.addEventListener('hashchange', function (e) {
    report({ kind: 'hashchange', old_url: e.oldURL, new_url: e.newURL });
  });
  window.addEventListener('popstate', function () {
    report({ kind: 'popstate' });
  });
  // A document the engine brings back from its back-forward cache fires no
  // load; it says so here.
  window.addEventListener('pageshow', function (e) {
    if (e.persisted) report({ kind: 'restored', in_frame: inFrame });
  });

  var refreshes = 0;
  window.addEventListener('velvinor-refresh', function () {
    refreshes += 1;
    report({ kind: 'refresh', count: refreshes });
  });

  window.fixture = {
    doc: doc,
    report: report,
    size: size,
    params: new URLSearchParams(location.search),
  };
})();
