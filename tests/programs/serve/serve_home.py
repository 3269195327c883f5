"""A temporary home with a running, fed archive, and quillctl serve on it.

Used by the serve tests: ServedHome(quillctl) sets up the home (two
repositories, one with a running archive fed with FED values), starts
`quillctl serve --listen 127.0.0.1:0` and reads its URL; stop() sends
SIGTERM and waits for it, cleanup() stops the archive and removes the home.
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

# Everything here talks to loopback only: no proxy of the environment
# (the browser driver's client would take one).
for _var in ("http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"):
    os.environ.pop(_var, None)

# The repository whose archive runs; the name needs escaping in HTML.
REPO = "plant<&\"1>"
# Values fed to REPO: (point, seconds since 1970, value).
FED = [(7, int(time.time()) - 600 + k * 60, v) for k, v in enumerate([1.5, 4.25, -2.0, 8.0, 3.5])]


class ServedHome:
    def __init__(self, quillctl):
        self.quillctl = quillctl
        self.home = tempfile.mkdtemp(prefix="quill-serve-")
        os.chmod(self.home, 0o2770)
        self.env = dict(os.environ, QUILL_HOME=self.home)
        self.server = None
        self.run("init")
        self.run("repo", "add", REPO, "--path", os.path.join(self.home, "p1"))
        self.run("repo", "add", "idle")
        os.makedirs(os.path.join(self.home, "p1"))
        self.run("fs", "add-run", REPO, os.path.join(self.home, "p1", "fs001"), "--count", "2", "--create")
        self.run("archive", "start", REPO)
        csv = "point,time,value\n" + "".join("%d,%d,%r\n" % v for v in FED)
        self.run("archive", "feed", REPO, stdin=csv)
        self.start()

    def run(self, *args, stdin=None):
        r = subprocess.run([self.quillctl, *args], env=self.env, input=stdin, text=True, capture_output=True,
                           timeout=120)
        if r.returncode != 0:
            raise RuntimeError("quillctl %s: exit %d\n%s%s" % (" ".join(args), r.returncode, r.stdout, r.stderr))
        return r.stdout

    def start(self):
        self.server = subprocess.Popen([self.quillctl, "serve", "--listen", "127.0.0.1:0"], env=self.env,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.server.stdout.readline()
        match = re.search(r"(http://127\.0\.0\.1:\d+/)\?token=([0-9a-f]+)", line)
        if not match:
            raise RuntimeError("serve printed no URL: %r %s" % (line, self.server.stderr.read()))
        self.url, self.token = match.group(1), match.group(2)
        self.token_file = os.path.join(self.home, "run", "serve.token")

    def get(self, path, headers=None, token=True):
        """(status, headers, body) of GET path; the bearer token unless token is False."""
        h = dict(headers or {})
        if token:
            h["Authorization"] = "Bearer " + self.token
        req = urllib.request.Request(self.url + path.lstrip("/"), headers=h)
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}), NoRedirect)
        try:
            with opener.open(req, timeout=60) as r:
                return r.status, r.headers, r.read().decode()
        except urllib.error.HTTPError as e:
            return e.code, e.headers, e.read().decode()

    def stop(self):
        """SIGTERM to serve; its exit code."""
        if self.server is None:
            return None
        self.server.send_signal(signal.SIGTERM)
        code = self.server.wait(timeout=60)
        self.server.stdout.close()
        self.server.stderr.close()
        self.server = None
        return code

    def cleanup(self):
        self.stop()
        subprocess.run([self.quillctl, "archive", "stop", REPO], env=self.env, capture_output=True, timeout=120)
        shutil.rmtree(self.home, ignore_errors=True)


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def poll(check, seconds=60):
    """check() until it is true, for at most `seconds`; its last result."""
    deadline = time.monotonic() + seconds
    while True:
        result = check()
        if result or time.monotonic() > deadline:
            return result
        time.sleep(0.2)
