// The web album's slideshow: a picture of the index opens it, the arrow keys, swipes and
// the buttons step through the pictures (wrapping around at either end), Space or "Play"
// steps on a timer, Esc closes it. Everything it shows comes from the page itself: the
// medium picture named by each figure's data-medium and a copy of its caption's nodes, so
// no text is ever turned into markup here.
//
// The state shows on the body for anyone to read: data-current holds the id of the
// figure shown ("" when closed), data-playing "yes" or "no"; the slideshow's data-shown
// the size of the picture last loaded. A page opened with
// "?test=a,b,..." performs those steps once loaded, through the same handlers a person
// reaches: "open:N" (the N-th picture, from 0), "play", "next", "prev", "close",
// "key:NAME" (a key pressed, e.g. key:ArrowRight), "swipe:left" or "swipe:right"; the
// body's data-trail then lists every figure shown in turn ("-": closed).
(function () {
  'use strict';

  var body = document.body;
  var show = document.getElementById('show');
  var figures = Array.prototype.slice.call(document.querySelectorAll('figure.picture'));
  if (!show || figures.length === 0)
    return;
  var image = document.getElementById('show-image');
  var caption = document.getElementById('show-caption');
  var counter = document.getElementById('show-counter');
  var playButton = document.getElementById('show-play');
  var interval = parseInt(body.getAttribute('data-interval'), 10) || 4000;
  var current = -1;
  var timer = null;
  var steps = /[?&]test=([^&#]*)/.exec(window.location.search);
  var trail = steps ? [] : null;   // in test steps: every picture shown, "-" for closed

  function publish() {
    body.setAttribute('data-current', current < 0 ? '' : figures[current].id);
    body.setAttribute('data-playing', timer ? 'yes' : 'no');
    playButton.textContent = playButton.getAttribute(timer ? 'data-pause' : 'data-play');
    if (trail) {
      var now = current < 0 ? '-' : figures[current].id;
      if (trail[trail.length - 1] !== now)
        trail.push(now);
      body.setAttribute('data-trail', trail.join(' '));
    }
  }

  function display(index) {
    var n = figures.length;
    current = ((index % n) + n) % n;
    var figure = figures[current];
    var medium = figure.getAttribute('data-medium');
    if (medium) {
      image.src = medium;
      image.hidden = false;
    } else {
      image.removeAttribute('src');
      image.hidden = true;
    }
    var thumb = figure.querySelector('img');
    image.alt = thumb ? thumb.alt : '';
    while (caption.firstChild)
      caption.removeChild(caption.firstChild);
    var text = figure.querySelector('figcaption');
    if (text)
      caption.appendChild(text.cloneNode(true));
    counter.textContent = (current + 1) + ' / ' + n;
    // The next picture is fetched while this one shows.
    var following = figures[(current + 1) % n].getAttribute('data-medium');
    if (following)
      new Image().src = following;
    publish();
  }

  function stopTimer() {
    if (timer) {
      clearInterval(timer);
      timer = null;
    }
  }

  function startTimer() {
    stopTimer();
    timer = setInterval(function () { display(current + 1); }, interval);
  }

  // A step by hand while the show plays gives the new picture a full interval.
  function step(by) {
    if (current < 0)
      return;
    display(current + by);
    if (timer)
      startTimer();
    publish();
  }

  function enterFullScreen() {
    var root = document.documentElement;
    var request = root.requestFullscreen || root.webkitRequestFullscreen;
    if (!request || document.fullscreenElement || document.webkitFullscreenElement)
      return;
    try {
      var result = request.call(root);
      if (result && result.catch)
        result.catch(function () {});
    } catch (e) {
      // Not allowed here (no gesture, a phone that only shows videos full screen): the
      // slideshow still covers the whole window.
    }
  }

  function leaveFullScreen() {
    var exit = document.exitFullscreen || document.webkitExitFullscreen;
    if (exit && (document.fullscreenElement || document.webkitFullscreenElement)) {
      try {
        var result = exit.call(document);
        if (result && result.catch)
          result.catch(function () {});
      } catch (e) {
        // Already left.
      }
    }
  }

  function open(index) {
    show.hidden = false;
    body.classList.add('showing');
    display(index);
  }

  function close() {
    stopTimer();
    show.hidden = true;
    body.classList.remove('showing');
    current = -1;
    leaveFullScreen();
    publish();
  }

  function togglePlay() {
    if (timer)
      stopTimer();
    else
      startTimer();
    publish();
  }

  function playFrom(index) {
    open(index);
    enterFullScreen();
    startTimer();
    publish();
  }

  // The size of the picture shown, once it has loaded.
  image.addEventListener('load', function () {
    show.setAttribute('data-shown', image.naturalWidth + 'x' + image.naturalHeight);
  });

  // -- what a person does

  figures.forEach(function (figure, index) {
    var link = figure.querySelector('a.open');
    if (link)
      link.addEventListener('click', function (event) {
        event.preventDefault();
        open(index);
        enterFullScreen();
      });
  });
  var playAll = document.getElementById('play-all');
  if (playAll)
    playAll.addEventListener('click', function () { playFrom(0); });
  document.getElementById('show-prev').addEventListener('click', function () { step(-1); });
  document.getElementById('show-next').addEventListener('click', function () { step(1); });
  document.getElementById('show-close').addEventListener('click', close);
  playButton.addEventListener('click', togglePlay);

  document.addEventListener('keydown', function (event) {
    if (show.hidden || event.altKey || event.ctrlKey || event.metaKey)
      return;
    switch (event.key) {
    case 'ArrowRight': case 'Right': case 'PageDown':
      step(1);
      break;
    case 'ArrowLeft': case 'Left': case 'PageUp':
      step(-1);
      break;
    case 'Home':
      step(-current);
      break;
    case 'End':
      step(figures.length - 1 - current);
      break;
    case ' ': case 'Spacebar':
      togglePlay();
      break;
    case 'Escape': case 'Esc':
      close();
      break;
    default:
      return;
    }
    event.preventDefault();
  });

  // A swipe: a touch (or a drag) mostly sideways, at least 50 pixels long. Towards the
  // left is the next picture, as a page turned.
  var start = null;
  show.addEventListener('pointerdown', function (event) {
    start = { x: event.clientX, y: event.clientY };
  });
  show.addEventListener('pointercancel', function () { start = null; });
  show.addEventListener('pointerup', function (event) {
    if (!start)
      return;
    var dx = event.clientX - start.x;
    var dy = event.clientY - start.y;
    start = null;
    if (Math.abs(dx) >= 50 && Math.abs(dx) > Math.abs(dy))
      step(dx < 0 ? 1 : -1);
  });

  publish();

  // A link from the people page ("index.html#p12") opens that picture.
  var target = /^#(p\d+)$/.exec(window.location.hash);
  if (target) {
    var named = document.getElementById(target[1]);
    var found = figures.indexOf(named);
    if (found >= 0)
      open(found);
  }

  // -- the test steps
  if (!steps)
    return;
  decodeURIComponent(steps[1]).split(',').forEach(function (word) {
    var colon = word.indexOf(':');
    var verb = colon < 0 ? word : word.slice(0, colon);
    var arg = colon < 0 ? '' : word.slice(colon + 1);
    if (verb === 'open') {
      var figure = figures[Math.min(Math.max(parseInt(arg, 10) || 0, 0), figures.length - 1)];
      figure.querySelector('a.open').dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    } else if (verb === 'play') {
      playAll.click();
    } else if (verb === 'next') {
      document.getElementById('show-next').click();
    } else if (verb === 'prev') {
      document.getElementById('show-prev').click();
    } else if (verb === 'close') {
      document.getElementById('show-close').click();
    } else if (verb === 'key') {
      document.dispatchEvent(new KeyboardEvent('keydown', { key: arg, bubbles: true, cancelable: true }));
    } else if (verb === 'swipe') {
      var from = arg === 'left' ? 400 : 100;
      var to = arg === 'left' ? 100 : 400;
      show.dispatchEvent(new PointerEvent('pointerdown', { clientX: from, clientY: 300, pointerType: 'touch', bubbles: true }));
      show.dispatchEvent(new PointerEvent('pointerup', { clientX: to, clientY: 310, pointerType: 'touch', bubbles: true }));
    }
  });
})();
