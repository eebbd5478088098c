// A stand-in for the Velvinor web app, enough to try the desktop shell by
// hand: it shows what the shell gives the page (flags, task opening, refresh,
// the table command) and offers one link of every kind the shell sorts.
//
// Serve it with the fixture server (certificate from scripts/gen-dev-cert.sh):
//   python3 tests/e2e/fixture_server.py --root demo \
//       --cert CERT_DIR/dev-cert.pem --key CERT_DIR/dev-key.pem \
//       --https-port 18443 --other-https-port 18444 --http-port 18080
// and start a build whose VELVINOR_WEB_APP_URL is https://127.0.0.1:18443/.
// The second origins default to those ports; ?other=PORT&http=PORT override.
(function () {
  'use strict';

  var params = new URLSearchParams(location.search);
  var OTHER_HTTPS_PORT = params.get('other') || '18444';
  var HTTP_PORT = params.get('http') || '18080';
  var flags = window.__demoFlags || {};

  function $(id) { return document.getElementById(id); }

  // The fixture server collects these; anywhere else the request just fails.
  function report(event) {
    event.href = location.href;
    event.now = Date.now();
    event.t = performance.now();
    try {
      fetch(location.origin + '/__report', {
        method: 'POST',
        body: JSON.stringify(event),
        keepalive: true,
        headers: { 'Content-Type': 'text/plain;charset=UTF-8' },
      }).catch(function () {});
    } catch (e) { /* no server, no report */ }
  }

  report({ kind: 'flags', desktop: !!flags.desktop, nav: !!flags.nav, table: !!flags.table,
           demo: true });

  // -- flags and location ----------------------------------------------------

  document.querySelectorAll('.flags li').forEach(function (li) {
    var on = !!flags[li.dataset.flag];
    li.classList.toggle('on', on);
    li.querySelector('.state').textContent = on ? 'установлен' : 'нет';
  });

  function showLocation() {
    $('location').textContent = location.href;
  }
  showLocation();
  window.addEventListener('hashchange', function () {
    showLocation();
    report({ kind: 'hashchange' });
  });
  window.addEventListener('popstate', showLocation);

  // -- zoom ------------------------------------------------------------------

  function showZoom() {
    $('zoom-info').textContent = window.innerWidth + ' px · ×' +
      (Math.round(window.devicePixelRatio * 100) / 100);
  }
  showZoom();
  window.addEventListener('resize', showZoom);

  // -- refresh ---------------------------------------------------------------

  // The shell never reloads the page on its refresh command; the page decides
  // what "refresh" means. Here it only counts.
  var refreshes = 0;
  window.addEventListener('velvinor-refresh', function () {
    refreshes += 1;
    $('refresh-count').textContent = String(refreshes);
    var badge = $('refresh-count');
    badge.classList.remove('flash');
    void badge.offsetWidth;
    badge.classList.add('flash');
    report({ kind: 'refresh', count: refreshes });
  });

  // -- tasks -----------------------------------------------------------------

  var TASKS = {};
  document.querySelectorAll('#tasks tbody tr').forEach(function (tr) {
    var cells = tr.querySelectorAll('td');
    TASKS[tr.dataset.task] = {
      title: cells[0].textContent,
      owner: cells[1].textContent,
      due: cells[2].textContent,
      status: cells[3].textContent,
    };
  });

  function openTask(id) {
    var view = $('task-view');
    var task = TASKS[String(id)];
    view.className = 'task-open';
    view.textContent = '';
    var head = document.createElement('div');
    head.className = 'task-id';
    head.textContent = 'Задача №' + id;
    var body = document.createElement('div');
    body.className = 'task-title';
    body.textContent = task ? task.title : 'Такой задачи в демо нет, но номер дошёл.';
    view.appendChild(head);
    view.appendChild(body);
    if (task) {
      var meta = document.createElement('div');
      meta.className = 'muted';
      meta.textContent = task.owner + ' · срок ' + task.due + ' · ' + task.status;
      view.appendChild(meta);
    }
    document.querySelectorAll('#tasks tbody tr').forEach(function (tr) {
      tr.classList.toggle('selected', tr.dataset.task === String(id));
    });
    $('task-card').classList.remove('pulse');
    void $('task-card').offsetWidth;
    $('task-card').classList.add('pulse');
  }

  // What the shell calls when a task link arrives while the page is ready.
  window.velvinorOpenTask = function (id) {
    report({ kind: 'open-task', id: id, id_type: typeof id });
    openTask(id);
  };

  $('task-open').addEventListener('click', function () {
    var id = parseInt($('task-input').value, 10);
    if (id > 0) openTask(id);
  });

  // -- links -----------------------------------------------------------------

  $('link-other-port').href = 'https://' + location.hostname + ':' + OTHER_HTTPS_PORT + '/';
  $('link-http').href = 'http://' + location.hostname + ':' + HTTP_PORT + '/';
  $('window-open').addEventListener('click', function () {
    window.open(location.origin + '/?view=window-open');
  });

  // -- the table command -----------------------------------------------------

  function tableRows() {
    var rows = [];
    document.querySelectorAll('#tasks tr').forEach(function (tr) {
      var row = [];
      tr.querySelectorAll('th, td').forEach(function (cell) { row.push(cell.textContent); });
      rows.push(row);
    });
    return rows;
  }

  function tableWidths() {
    var widths = [];
    document.querySelectorAll('#tasks thead th').forEach(function (th) {
      widths.push(Math.max(1, Math.round(th.getBoundingClientRect().width)));
    });
    return widths;
  }

  // velvinor-bridge.js is the web app's own helper; it talks to the shell
  // through DOM events and works only inside the desktop shell.
  function bridge() {
    return window.__VELVINOR_TELEGRAM_TABLE__ === true && typeof window.velvinorInvoke === 'function'
      ? { invoke: window.velvinorInvoke } : null;
  }

  function showCopyResult(text, kind) {
    var out = $('copy-result');
    out.textContent = text;
    out.className = kind;
  }

  $('copy-table').addEventListener('click', function () {
    var api = bridge();
    if (!api) {
      showCopyResult('недоступно: страница открыта не в Velvinor Desktop', 'muted');
      return;
    }
    var args = { rows: tableRows(), widths: tableWidths() };
    showCopyResult('копирую…', 'muted');
    var call;
    try {
      call = Promise.resolve(api.invoke('copy_telegram_table', args));
    } catch (e) {
      call = Promise.reject(e);
    }
    call.then(function (value) {
      showCopyResult('скопировано (ответ: ' + JSON.stringify(value === undefined ? null : value) +
                     ')', 'ok');
      report({ kind: 'copy-table', ok: true, value: value === undefined ? null : value });
    }, function (error) {
      var text = error && error.message ? error.message : String(error);
      showCopyResult('ошибка: ' + text, 'error');
      report({ kind: 'copy-table', ok: false, error: text });
    });
  });

  if (!bridge()) {
    showCopyResult('недоступно', 'muted');
  }

  // -- start -----------------------------------------------------------------

  window.addEventListener('load', function () {
    var task = params.get('task');
    if (task && /^[0-9]+$/.test(task) && Number(task) > 0) {
      openTask(Number(task));
    }
    var splash = $('splash');
    splash.classList.add('gone');
    setTimeout(function () { splash.remove(); }, 250);
    report({ kind: 'load', innerWidth: window.innerWidth, innerHeight: window.innerHeight,
             devicePixelRatio: window.devicePixelRatio, demo: true });
  });
})();
