#!/usr/bin/env python3
"""Lays out the ranking service's pages in headless Chromium at given widths
and reports facts of the layout that a DOM dump cannot show.

Chromium is driven over its DevTools pipe (--remote-debugging-pipe: JSON
messages ending in NUL on file descriptors 3 and 4), so nothing listens on a
port and no script is added to the pages: their content-security policy
stays as the service sends it.

Usage: page_layout.py PROFILE_DIR SHOT_DIR WIDTH:NAME:URL...
Prints one JSON object per page and width:
  {"name", "width", "overflow": document width beyond the viewport in px,
   "lettersPerLine": name cells whose text wraps after every letter or two,
   "colours": {class and text of each coloured example: computed colour},
   "hiddenShown": cells of class "more" shown, "svg": a chart is there,
   "header": the site's header is there, "mainWidth": the content's width,
   "chartTextPx": the smallest text of the chart in px (0 without one),
   "brokenHeadings": the profile table's headings that take two lines}
and saves SHOT_DIR/NAME-WIDTH.png (the whole page)."""
import base64
import json
import os
import subprocess
import sys

MEASURE = r"""
(() => {
  const doc = document.documentElement;
  const out = {overflow: Math.max(0, doc.scrollWidth - window.innerWidth)};
  // A name cell that wraps after every letter is about one letter wide.
  // The lines a cell's text takes are the distinct tops of its line boxes.
  let narrow = 0;
  for (const td of document.querySelectorAll('td.name')) {
    const text = td.textContent.trim();
    const range = document.createRange();
    range.selectNodeContents(td);
    const tops = new Set([...range.getClientRects()].map(r => Math.round(r.top)));
    if (text.length > 3 && tops.size >= 3 && tops.size * 2 >= text.length) narrow++;
  }
  out.lettersPerLine = narrow;
  out.colours = {};
  for (const el of document.querySelectorAll('[class*="ink-"], [class*="mark-"]'))
    out.colours[el.className + ':' + el.textContent.trim()] = getComputedStyle(el).color;
  out.hiddenShown = [...document.querySelectorAll('table.rank .more')]
    .filter(el => getComputedStyle(el).display !== 'none').length;
  out.svg = !!document.querySelector('svg.chart');
  out.header = !!document.querySelector('header a.brand');
  // The smallest text of the chart as drawn, in px: the figures in the
  // picture at their size times the picture's scale, and the page's text
  // around it.
  let smallest = 0;
  const sizes = [];
  for (const t of document.querySelectorAll('svg.chart text')) {
    const m = t.getScreenCTM(); // its scale, turned or not
    sizes.push(parseFloat(getComputedStyle(t).fontSize) * Math.hypot(m.a, m.b));
  }
  for (const el of document.querySelectorAll('div.chart p, ul.legend li'))
    sizes.push(parseFloat(getComputedStyle(el).fontSize));
  if (sizes.length) smallest = Math.min(...sizes);
  out.chartTextPx = Math.round(smallest * 10) / 10;
  // Headings of the profile's table that take more than one line: each is
  // one word or phrase, which must not be broken.
  out.brokenHeadings = [...document.querySelectorAll('table.stroop th')].filter(th => {
    const range = document.createRange();
    range.selectNodeContents(th);
    return new Set([...range.getClientRects()].map(r => Math.round(r.top))).size > 1;
  }).map(th => th.textContent.trim());
  const main = document.querySelector('main');
  out.mainWidth = main ? Math.round(main.getBoundingClientRect().width) : 0;
  return JSON.stringify(out);
})()
"""


class DevTools:
    def __init__(self, profile):
        r_ours, w_chrome = os.pipe()   # Chromium writes on its fd 4
        r_chrome, w_ours = os.pipe()   # Chromium reads on its fd 3
        self.proc = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
             "--hide-scrollbars", "--user-data-dir=" + profile, "--remote-debugging-pipe",
             "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            pass_fds=(3, 4), preexec_fn=lambda: self._pipe_fds(r_chrome, w_chrome))
        os.close(r_chrome)
        os.close(w_chrome)
        self.rd = os.fdopen(r_ours, "rb")
        self.wr = os.fdopen(w_ours, "wb")
        self.next_id = 0
        self.buffer = b""
        self.events = []

    @staticmethod
    def _pipe_fds(reading, writing):
        # Copies above every open descriptor first, so that neither end is
        # overwritten by the other's dup2.
        high_r, high_w = os.dup(reading), os.dup(writing)
        os.dup2(high_r, 3)
        os.dup2(high_w, 4)

    def _read(self):
        while b"\0" not in self.buffer:
            chunk = self.rd.read1(65536)
            if not chunk:
                raise RuntimeError("Chromium closed its DevTools pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, session=None, **params):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params}
        if session:
            msg["sessionId"] = session
        self.wr.write(json.dumps(msg).encode() + b"\0")
        self.wr.flush()
        while True:
            m = self._read()
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise RuntimeError(f"{method}: {m['error']}")
                return m.get("result", {})
            self.events.append(m)

    def wait_event(self, method, session):
        while True:
            for i, m in enumerate(self.events):
                if m.get("method") == method and m.get("sessionId") == session:
                    del self.events[i]
                    return m
            self.events.append(self._read())

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def main():
    profile, shots = sys.argv[1], sys.argv[2]
    os.makedirs(shots, exist_ok=True)
    tools = DevTools(profile)
    try:
        for item in sys.argv[3:]:
            width, name, url = item.split(":", 2)
            width = int(width)
            target = tools.call("Target.createTarget", url="about:blank")["targetId"]
            session = tools.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
            tools.call("Emulation.setDeviceMetricsOverride", session, width=width, height=900,
                       deviceScaleFactor=1, mobile=width < 600)
            tools.call("Page.enable", session)
            tools.call("Page.navigate", session, url=url)
            tools.wait_event("Page.loadEventFired", session)
            value = tools.call("Runtime.evaluate", session, expression=MEASURE,
                               returnByValue=True)["result"]["value"]
            facts = json.loads(value)
            facts.update(name=name, width=width)
            print(json.dumps(facts, ensure_ascii=False), flush=True)
            shot = tools.call("Page.captureScreenshot", session, format="png", captureBeyondViewport=True)
            with open(os.path.join(shots, f"{name}-{width}.png"), "wb") as f:
                f.write(base64.b64decode(shot["data"]))
            tools.call("Target.closeTarget", targetId=target)
    finally:
        tools.close()


if __name__ == "__main__":
    main()
