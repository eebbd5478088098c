#!/usr/bin/env python3
"""The menu bar of the real program in the app's language: every title the
accessibility tree shows of it (tests/e2e/a11y_menu.py), each submenu opened
with the keyboard as a user would, since a submenu joins the tree only once
it has been opened. Run through CTest (label e2e), or:

  VELVINOR_BIN=build/velvinor VELVINOR_E2E_CERT=build/dev-cert/dev-cert.pem \\
      python3 tests/e2e/test_menus.py [-k PATTERN]

Needs what test_view_menu.py needs.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from case import AppTestCase, main  # noqa: E402
from desktop_session import HarnessError, page  # noqa: E402
from program import START_TIMEOUT  # noqa: E402
import menu_navigation  # noqa: E402
from menu_navigation import entry_named  # noqa: E402

TOP = ["Velvinor", "Файл", "Правка", "Вид", "Окно"]
# Services, Hide Others and Show All have no counterpart on Linux.
SUBMENUS = {
    "Velvinor": ["О программе Velvinor", "Показывать уведомления", "Скрыть Velvinor", "Завершить Velvinor"],
    "Файл": ["Закрыть окно"],
    "Правка": ["Отменить", "Повторить", "Вырезать", "Скопировать", "Вставить", "Выбрать все"],
    "Вид": ["Новый интерфейс", "Обновить экран", "Полноэкранный режим", "Увеличить масштаб",
            "Увеличить масштаб (альтернатива)", "Уменьшить масштаб", "Фактический размер"],
    "Окно": ["Свернуть", "Развернуть", "Закрыть окно"],
}
LATIN_WORD = re.compile(r"[A-Za-z]+")


def latin_words(title):
    return [w for w in LATIN_WORD.findall(title) if w != "Velvinor"]


class MenusTest(AppTestCase):

    @classmethod
    def setUpClass(cls):
        menu_navigation.check_atspi_python()
        super().setUpClass()

    def test_every_title_of_the_menu_is_russian(self):
        target = page("/view.html")
        self.start_app(plan=target)
        self.wait_for_event(lambda e: e["kind"] == "load" and not e.get("in_frame") and e["href"] == target,
                            timeout=START_TIMEOUT, what="the load of " + target)
        wid = self.wait_for_window()
        menu = menu_navigation.MenuKeys(self.app.pid, self.bus.address, self.desktop.tool_env())
        seen = {}
        for title in TOP:
            try:
                entries = menu.open_submenu(wid, title)
            except HarnessError as exc:
                self.fail("%s\n%s" % (exc, self._describe()))
            self.assertEqual([e["name"] for e in entries], TOP)
            seen[title] = [e["name"] for e in entry_named(entries, title)["items"]]
            menu.key("Escape")
            menu.key("Escape")
        self.assertEqual(seen, SUBMENUS)
        every = TOP + [name for names in seen.values() for name in names]
        self.assertEqual([t for t in every if latin_words(t)], [], "titles with a Latin word")


if __name__ == "__main__":
    main()
