// Served on every demo host as /__e2e/narrate.js. demoSay(text) puts a line on the demo's
// terminal; every page says when it has loaded and in what kind of window.
window.demoSay = function (text) {
  return fetch("/__report", {
    method: "POST",
    body: JSON.stringify({ say: text }),
    headers: { "Content-Type": "text/plain" },
    keepalive: true,
  });
};

window.addEventListener("load", function () {
  // The shell sizes a popup once it shows; the line waits for that.
  setTimeout(function () {
    var where = window.opener ? "a popup" : "the main window";
    demoSay("loaded " + location.pathname + location.search + " in " + where + " (" +
      window.innerWidth + "x" + window.innerHeight + ")");
  }, 400);
});
