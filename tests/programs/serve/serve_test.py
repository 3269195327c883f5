"""quillctl serve over real HTTP: the token, the metrics' exposition format,
the JSON documents, the escaping of names, and a clean stop.

    python3 serve_test.py QUILLCTL
"""
import json
import os
import re
import subprocess
import sys
import unittest
import urllib.parse

from serve_home import FED, REPO, ServedHome, poll

QUILLCTL = sys.argv.pop(1) if len(sys.argv) > 1 else None
HOME = None


def setUpModule():
    global HOME
    HOME = ServedHome(QUILLCTL)


def tearDownModule():
    HOME.cleanup()


SAMPLE = re.compile(r'^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{([a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\[\\"n])*"'
                    r'(?:,[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\[\\"n])*")*)\})? (\S+)$')
LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"')


def parse_exposition(text):
    """{family: {"help", "type", "samples": [(labels dict, float)]}}; fails on any line out of format."""
    families, current = {}, None
    assert text.endswith("\n"), "the exposition ends with a line feed"
    for line in text.splitlines():
        if line.startswith("# HELP "):
            name, help_text = line[7:].split(" ", 1)
            assert name not in families, "family %s given twice" % name
            families[name] = {"help": help_text, "type": None, "samples": []}
            current = name
        elif line.startswith("# TYPE "):
            name, kind = line[7:].split(" ")
            assert name == current and kind in ("counter", "gauge"), line
            families[name]["type"] = kind
        else:
            m = SAMPLE.match(line)
            assert m, "not a sample line: %r" % line
            name = m.group(1)
            assert name == current and families[name]["type"], "sample of %s outside its family" % name
            labels = {k: v.replace('\\"', '"').replace("\\n", "\n").replace("\\\\", "\\")
                      for k, v in LABEL.findall(m.group(3) or "")}
            families[name]["samples"].append((labels, float(m.group(4))))
    return families


class TokenTest(unittest.TestCase):
    PATHS = ["/", "/metrics", "/api/v1/repositories", "/repositories/idle", "/static/chart.js", "/nothing"]

    def test_without_or_with_a_wrong_token_nothing_is_given(self):
        wrong = "0" * len(HOME.token)
        cases = [("none", {}), ("wrong bearer", {"Authorization": "Bearer " + wrong}),
                 ("wrong cookie", {"Cookie": "quill_token=" + wrong}),
                 ("short bearer", {"Authorization": "Bearer " + HOME.token[:-1]}),
                 ("other scheme", {"Authorization": "Basic " + HOME.token})]
        for path in self.PATHS:
            for what, headers in cases:
                with self.subTest(path=path, token=what):
                    status, _, body = HOME.get(path, headers, token=False)
                    self.assertEqual(status, 401)
                    self.assertNotIn("plant", body)
            status, _, _ = HOME.get(path + "?token=" + wrong, token=False)
            self.assertEqual(status, 401)

    def test_bearer_and_the_cookie_made_from_the_query(self):
        self.assertEqual(HOME.get("/api/v1/repositories")[0], 200)
        status, headers, _ = HOME.get("/repositories/idle/history?point=7&token=" + HOME.token, token=False)
        self.assertEqual(status, 303)
        self.assertEqual(headers["Location"], "/repositories/idle/history?point=7")
        cookie = headers["Set-Cookie"]
        self.assertIn("HttpOnly", cookie)
        self.assertIn("SameSite=Strict", cookie)
        for path, location in [("//example.org/x", "/example.org/x"), ("/a%0d%0aSet-Cookie:%20x=1", "/a%0D%0ASet-Cookie%3A%20x%3D1")]:
            with self.subTest(path=path):
                status, headers, _ = HOME.get(path + "?token=" + HOME.token, token=False)
                self.assertEqual((status, headers["Location"]), (303, location))
                self.assertEqual(headers.get_all("Set-Cookie"), [cookie])
        pair = cookie.split(";")[0]
        self.assertEqual(pair, "quill_token=" + HOME.token)
        status, _, body = HOME.get("/", {"Cookie": "other=1; " + pair}, token=False)
        self.assertEqual(status, 200)
        self.assertIn("idle", body)

    def test_token_file_is_for_the_home_group_only(self):
        st = os.stat(HOME.token_file)
        self.assertEqual(st.st_mode & 0o777, 0o640)
        self.assertEqual(st.st_gid, os.stat(HOME.home).st_gid)
        with open(HOME.token_file) as f:
            self.assertEqual(f.read().strip(), HOME.token)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to become a second user")
    def test_a_user_outside_the_home_group_cannot_read_the_token(self):
        read_fd, write_fd = os.pipe()
        pid = os.fork()
        if pid == 0:
            try:
                os.close(read_fd)
                try:
                    os.setgroups([])
                    os.setgid(65534)
                    os.setuid(65534)
                except OSError:
                    os.write(write_fd, b"no second user")
                    os._exit(0)
                outcome = []
                try:
                    open(HOME.token_file).read()
                    outcome.append("read the token")
                except PermissionError:
                    outcome.append("refused")
                outcome.append(str(HOME.get("/api/v1/repositories", token=False)[0]))
                os.write(write_fd, " ".join(outcome).encode())
            finally:
                os._exit(0)
        os.close(write_fd)
        with os.fdopen(read_fd) as r:
            outcome = r.read()
        os.waitpid(pid, 0)
        if outcome == "no second user":
            self.skipTest("this root cannot change its user (fakeroot?)")
        self.assertEqual(outcome, "refused 401")


class ContentTest(unittest.TestCase):
    def test_metrics_parse_and_hold_the_archive(self):
        status, headers, text = HOME.get("/metrics")
        self.assertEqual(status, 200)
        self.assertTrue(headers["Content-Type"].startswith("text/plain; version=0.0.4"))
        families = parse_exposition(text)
        for name, f in families.items():
            self.assertTrue(name.startswith("quill_"), name)
            self.assertTrue(f["help"], name)
            self.assertEqual(name.endswith("_total"), f["type"] == "counter", name)

        def value(family, **labels):
            found = [v for l, v in families[family]["samples"] if l == labels]
            self.assertEqual(len(found), 1, "%s %s in %s" % (family, labels, families[family]["samples"]))
            return found[0]

        self.assertEqual(value("quill_archive_up", repository=REPO), 1)
        self.assertEqual(value("quill_archive_up", repository="idle"), 0)
        self.assertEqual(value("quill_values_received_total", repository=REPO), len(FED))
        self.assertEqual(value("quill_queue_capacity", repository=REPO), 1000)
        self.assertGreater(value("quill_fileset_capacity_bytes", repository=REPO, fileset="1"), 0)
        self.assertGreater(value("quill_fileset_bytes_used", repository=REPO, fileset="1"), 0)
        self.assertEqual(value("quill_fileset_current", repository=REPO, fileset="1"), 1)
        self.assertEqual(value("quill_stores_agree"), 1)
        self.assertEqual(value("quill_pending_changes"), 0)
        before = value("quill_serve_requests_total")
        again = parse_exposition(HOME.get("/metrics")[2])
        self.assertGreater(again["quill_serve_requests_total"]["samples"][0][1], before)

    def test_json_documents(self):
        quoted = urllib.parse.quote(REPO, safe="")
        overview = json.loads(HOME.get("/api/v1/repositories")[2])
        self.assertEqual([r["name"] for r in overview["repositories"]], [REPO, "idle"])
        one = json.loads(HOME.get("/api/v1/repositories/" + quoted)[2])
        self.assertTrue(one["archive"]["running"])
        self.assertEqual(len(one["filesets"]), 2)
        self.assertIn("numpts", [p["key"] for p in one["parameters"]])
        poll(lambda: len(json.loads(HOME.get("/api/v1/repositories/1/history")[2])["values"]) == len(FED))
        history = json.loads(HOME.get("/api/v1/repositories/%s/history?point=7" % quoted)[2])
        self.assertEqual([(v["point"], v["time_us"] // 1000000, v["value"]) for v in history["values"]], FED)
        ranged = json.loads(HOME.get("/api/v1/repositories/1/history?from=%d&to=%d" % (FED[1][1], FED[3][1]))[2])
        self.assertEqual([v["value"] for v in ranged["values"]], [v for _, _, v in FED[1:4]])
        for path, status in [("/api/v1/repositories/nope", 404), ("/api/v1/repositories/1/history?point=x", 400),
                             ("/api/v1/repositories/1/history?from=soon", 400),
                             ("/api/v1/repositories/1/history?from=100&to=50", 400)]:
            with self.subTest(path=path):
                self.assertEqual(HOME.get(path)[0], status)

    def test_pages_escape_names(self):
        quoted = urllib.parse.quote(REPO, safe="")
        for path in ["/", "/repositories/" + quoted, "/repositories/%s/history" % quoted]:
            with self.subTest(path=path):
                status, headers, body = HOME.get(path)
                self.assertEqual(status, 200)
                self.assertIn("default-src 'self'", headers["Content-Security-Policy"])
                self.assertIn("plant&lt;&amp;&quot;1&gt;", body)
                self.assertNotIn(REPO, body)


class ListenTest(unittest.TestCase):
    def test_only_loopback_without_allow_remote(self):
        for listen in ["0.0.0.0:1", "127.0.0.1.example:1", "192.0.2.1:8470", "nope", "127.0.0.1:65536",
                       "127.0.0.1:"]:
            with self.subTest(listen=listen):
                r = subprocess.run([QUILLCTL, "serve", "--listen", listen], env=HOME.env, capture_output=True,
                                   text=True, timeout=60)
                self.assertEqual(r.returncode, 2, r.stderr)


class StopTest(unittest.TestCase):
    def test_zz_sigterm_stops_and_removes_the_token(self):
        self.assertEqual(HOME.stop(), 0)
        self.assertFalse(os.path.exists(HOME.token_file))
        HOME.start()
        self.assertEqual(HOME.get("/")[0], 200)


if __name__ == "__main__":
    unittest.main(verbosity=2)
