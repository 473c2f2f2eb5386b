// The page around the game: the loading bar, the messages when the browser or the program
// cannot go on, and the full-screen button. The program's own output goes to the console.
(function () {
  'use strict';
  var canvas = document.getElementById('canvas');
  var loading = document.getElementById('loading');
  var fill = document.getElementById('loading-fill');
  var loadingText = document.getElementById('loading-text');
  var problem = document.getElementById('problem');
  var fullscreenButton = document.getElementById('fullscreen');
  var recentErrors = [];

  function showProblem(text) {
    loading.hidden = true;
    fullscreenButton.hidden = true;
    document.getElementById('problem-text').textContent = text;
    document.getElementById('problem-detail').textContent = recentErrors.join('\n');
    problem.hidden = false;
  }

  function hasWebGl2() {
    try {
      return !!document.createElement('canvas').getContext('webgl2');
    } catch (e) {
      return false;
    }
  }

  var webgl2 = hasWebGl2();

  window.Module = {
    canvas: canvas,
    // With no WebGL 2 the program would only fail on its first frame: do not start it.
    preRun: [function () {
      if (!webgl2) throw new Error('no WebGL 2');
    }],
    print: function (text) {
      console.log(text);
    },
    printErr: function (text) {
      console.error(text);
      recentErrors.push(text);
      if (recentErrors.length > 12) recentErrors.shift();
    },
    // "Downloading data... (3/7)" while the package comes in, then "" when the program runs.
    setStatus: function (text) {
      var m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
      if (m) {
        var done = parseFloat(m[1]), total = parseFloat(m[2]);
        fill.style.width = (total > 0 ? Math.min(100, (100 * done) / total) : 0) + '%';
        loadingText.textContent = 'Loading… ' + Math.round(done / 1048576) + ' of ' +
            Math.max(1, Math.round(total / 1048576)) + ' MB';
      } else if (text) {
        loadingText.textContent = text.replace(/\.\.\./g, '…');
      }
    },
    totalDependencies: 0,
    monitorRunDependencies: function (left) {
      this.totalDependencies = Math.max(this.totalDependencies, left);
      if (left === 0) return;
      fill.style.width = (100 * (this.totalDependencies - left)) / this.totalDependencies + '%';
    },
    onRuntimeInitialized: function () {
      loading.hidden = true;
      fullscreenButton.hidden = false;
      canvas.focus();
    },
    onGameEnded: function (exitCode) {
      if (exitCode !== 0) showProblem('The game stopped (exit code ' + exitCode + ').');
    },
    onAbort: function () {
      showProblem('The game stopped with an error. Reloading the page starts it again.');
    },
  };

  if (!webgl2) {
    showProblem('This browser cannot run Vantage: it needs WebGL 2, which is turned off or missing here. ' +
                'A current Firefox, Chrome, Edge or Safari has it.');
  }

  window.addEventListener('error', function (event) {
    if (event.message) recentErrors.push(event.message);
    showProblem('The game could not start in this browser.');
  });

  fullscreenButton.addEventListener('click', function () {
    var request = canvas.requestFullscreen || canvas.webkitRequestFullscreen;
    if (request) request.call(canvas);
    canvas.focus();
  });
  document.addEventListener('fullscreenchange', function () {
    fullscreenButton.hidden = !!document.fullscreenElement;
  });
  // Keys go to the game once the player has clicked or tapped into it.
  canvas.addEventListener('pointerdown', function () {
    canvas.focus();
  });
})();
