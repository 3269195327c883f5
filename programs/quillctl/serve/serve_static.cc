// serve_static.cc - the script and the style sheet of the pages.
#include "serve_pages.h"

namespace quillctl::serve {

// Turns the refresh on or off (remembered in the browser), and draws the
// history chart from the canvas's data-values: [point, time_us, value]
// rows, one line per point.  The chart is window.quillChart.
const char *const kScript = R"JS("use strict";
document.addEventListener("DOMContentLoaded", function () {
  var box = document.getElementById("refresh");
  var timer = null;
  try { if (window.localStorage.getItem("quill.refresh") === "off") box.checked = false; } catch (e) {}
  function arm() {
    if (timer) clearTimeout(timer);
    timer = box.checked ? setTimeout(function () { window.location.reload(); }, 10000) : null;
  }
  box.addEventListener("change", function () {
    try { window.localStorage.setItem("quill.refresh", box.checked ? "on" : "off"); } catch (e) {}
    arm();
  });
  var canvas = document.getElementById("chart");
  if (canvas && window.Chart) {
    var byPoint = {};
    JSON.parse(canvas.dataset.values).forEach(function (r) {
      (byPoint[r[0]] = byPoint[r[0]] || []).push({x: r[1] / 1000, y: r[2]});
    });
    var colours = ["#1f5fa8", "#c0392b", "#27ae60", "#8e44ad", "#d35400", "#16a085"];
    var datasets = Object.keys(byPoint).map(function (p, k) {
      var c = colours[k % colours.length];
      return {label: "point " + p, data: byPoint[p], showLine: true, borderColor: c, backgroundColor: c};
    });
    window.quillChart = new window.Chart(canvas, {
      type: "scatter",
      data: {datasets: datasets},
      options: {
        animation: false,
        maintainAspectRatio: false,
        scales: {x: {type: "linear", ticks: {callback: function (v) {
          return new Date(v).toISOString().substring(0, 19) + "Z";
        }}}}
      }
    });
  }
  arm();
});
)JS";

const char *const kStyle = R"CSS(body { font-family: sans-serif; margin: 0; color: #222; }
nav { background: #234; padding: 0.5em 1em; color: #fff; }
nav a { color: #fff; margin-right: 1em; }
nav label { float: right; }
main { padding: 0 1em 1em; }
table { border-collapse: collapse; }
th, td { border-bottom: 1px solid #ccc; padding: 0.25em 0.75em; text-align: left; }
td.up { color: #070; }
td.down { color: #a00; }
tr.pending td { background: #ffd; }
.error { color: #a00; }
.chart { position: relative; height: 60vh; }
progress { width: 8em; }
)CSS";

}  // namespace quillctl::serve
