"""quillctl serve's pages in Debian's headless Chromium (chromium-driver and
python3-selenium): the overview lists the repositories, the history page's
chart holds the fed values (read from the chart object itself), no page
logs a JavaScript error, and without the token the browser gets 401.
A screenshot of each page goes to SCREENSHOTS.

    python3 browser_test.py QUILLCTL SCREENSHOTS
"""
import os
import sys
import unittest
import urllib.parse

from serve_home import FED, REPO, ServedHome, poll

QUILLCTL = sys.argv.pop(1) if len(sys.argv) > 1 else None
SHOTS = sys.argv.pop(1) if len(sys.argv) > 1 else "screenshots"
HOME = None
BROWSER = None


def setUpModule():
    global HOME, BROWSER
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    os.makedirs(SHOTS, exist_ok=True)
    options = webdriver.ChromeOptions()
    for arg in ["--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--window-size=1200,800",
                "--disable-gpu", "--no-first-run", "--disable-extensions", "--no-proxy-server"]:
        options.add_argument(arg)
    options.binary_location = "/usr/bin/chromium"
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    HOME = ServedHome(QUILLCTL)
    try:
        BROWSER = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        BROWSER.set_page_load_timeout(120)
    except Exception:
        HOME.cleanup()
        raise


def tearDownModule():
    if BROWSER is not None:
        BROWSER.quit()
    HOME.cleanup()


def js_errors():
    return [e for e in BROWSER.get_log("browser") if e["level"] == "SEVERE"]


class PagesTest(unittest.TestCase):
    def open(self, path, shot):
        BROWSER.get(HOME.url.rstrip("/") + path)
        poll(lambda: BROWSER.execute_script("return document.readyState") == "complete")
        BROWSER.save_screenshot(os.path.join(SHOTS, shot + ".png"))
        self.assertEqual(js_errors(), [], path)

    def test_1_token_in_the_url_becomes_a_cookie_and_the_overview_lists_the_repositories(self):
        self.open("/?token=" + HOME.token, "overview")
        self.assertNotIn("token=", BROWSER.current_url)
        names = [a.text for a in BROWSER.find_elements("css selector", "#repositories td a")]
        self.assertEqual(names, [REPO, "idle"])
        self.assertIn("running", BROWSER.find_element("css selector", "#repositories td.up").text)

    def test_2_repository_page(self):
        self.open("/repositories/" + urllib.parse.quote(REPO, safe=""), "repository")
        self.assertEqual(len(BROWSER.find_elements("css selector", "#filesets progress")), 2)
        self.assertIn("numpts", BROWSER.find_element("id", "parameters").text)

    def test_3_history_chart_holds_the_fed_values(self):
        path = "/repositories/%s/history?point=7" % urllib.parse.quote(REPO, safe="")

        def chart():
            self.open(path, "history")
            return BROWSER.execute_script(
                "var c = window.quillChart; return c ? c.data.datasets.map(function (d) {"
                " return {label: d.label, xy: d.data.map(function (p) { return [p.x, p.y]; })}; }) : null;")

        datasets = poll(lambda: (lambda d: d if d and d[0]["xy"] and len(d[0]["xy"]) == len(FED) else None)(chart()))
        self.assertIsNotNone(datasets, "the chart never held the fed values")
        self.assertEqual([d["label"] for d in datasets], ["point 7"])
        self.assertEqual([(round(x / 1000), y) for x, y in datasets[0]["xy"]], [(t, v) for _, t, v in FED])

    def test_4_event_log(self):
        self.open("/events", "events")
        self.assertTrue(BROWSER.find_elements("id", "events"))

    def test_5_refresh_can_be_turned_off(self):
        self.open("/", "overview-refresh")
        box = BROWSER.find_element("id", "refresh")
        if box.is_selected():
            box.click()
        self.open("/", "overview-refresh")
        self.assertFalse(BROWSER.find_element("id", "refresh").is_selected())

    def test_6_without_the_token_the_browser_gets_nothing(self):
        BROWSER.delete_all_cookies()
        BROWSER.get(HOME.url)
        self.assertIn("401", BROWSER.find_element("tag name", "body").text)
        self.assertNotIn(REPO, BROWSER.page_source)
        status = BROWSER.execute_script(
            "var r = new XMLHttpRequest(); r.open('GET', '/api/v1/repositories', false); r.send(); return r.status;")
        self.assertEqual(status, 401)


if __name__ == "__main__":
    unittest.main(verbosity=2)
