"""A new user's journey through the real program (release build) on two installations of one account.

Run by journey.sh, which provides the X server, window manager, session bus, keyring and backend. Every step acts
as a person does (pointer and keys on what the screen shows) and checks after each that no program ended."""
import email
import glob
import os
import re
import sys
import time
import traceback
import urllib.error
import urllib.request

from desktop import App, JourneyFailure, eventually

ADDRESS = "journey@example.org"
PASSWORD = "Sommerregen 2026"


def newest_mail():
    paths = sorted(glob.glob(os.path.join(os.environ["JOURNEY_MAIL"], "*.eml")), key=os.path.getmtime)
    eventually(lambda: glob.glob(os.path.join(os.environ["JOURNEY_MAIL"], "*.eml")), "a confirmation e-mail")
    paths = sorted(glob.glob(os.path.join(os.environ["JOURNEY_MAIL"], "*.eml")), key=os.path.getmtime)
    message = email.message_from_bytes(open(paths[-1], "rb").read())
    for part in message.walk():
        if part.get_content_type() == "text/plain":
            return part.get_payload(decode=True).decode("utf-8")
    raise JourneyFailure("the e-mail has no text")


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None


def follow_confirmation_link():
    """Opens the mailed link as a browser would and returns where it sends the browser (the app's own link)."""
    link = re.search(r"https?://\S+", newest_mail()).group(0)
    opener = urllib.request.build_opener(NoRedirect)
    try:
        opener.open(link, timeout=10)
    except urllib.error.HTTPError as answer:
        if answer.code in (302, 303):
            return answer.headers["Location"]
        raise
    raise JourneyFailure("the confirmation link sent the browser nowhere")


def sign_up(app):
    app.press("push button", "Register")
    app.fill("E-Mail", ADDRESS)
    app.fill("Password", PASSWORD, "password text")
    app.fill("Confirm password", PASSWORD, "password text")
    app.press("push button", "Create an account")
    app.find(contains="confirmation link")
    app.open_with(follow_confirmation_link())


def set_up_vault(app):
    """The new vault: the 24 words shown, three of them typed back. Returns the words."""
    app.press("push button", "Create 24 words")
    app.press("push button", "Show words")
    app.find("label", contains="24. ")
    words = {}
    for node in app.nodes("label"):
        found = re.fullmatch(r"(\d+)\. (\S+)", node.name)
        if found:
            words[int(found.group(1))] = found.group(2)
    if sorted(words) != list(range(1, 25)):
        raise JourneyFailure(f"the words dialog shows {sorted(words)}")
    app.press("push button", "I wrote them down")
    app.find("password text", "Three words separated by spaces")
    app.type(f"{words[5]} {words[12]} {words[22]}")
    app.key("Return")
    app.find("push button", "New list")
    return [words[i] for i in range(1, 25)]


def sign_in(app):
    app.fill("E-Mail", ADDRESS)
    app.fill("Password", PASSWORD, "password text")
    app.press("push button", "Sign in")


def recover(app, words):
    app.press(contains="No unlocked device available?")
    app.fill("24 recovery words", " ".join(words))
    app.press("push button", "Recover")
    app.find("push button", "New list")


STEPS = []


def step(function):
    STEPS.append(function)
    return function


class Journey:
    def __init__(self):
        self.first = None
        self.second = None
        self.words = None


@step
def a_new_user_signs_up_and_sets_up_the_vault(j):
    j.first = App("first installation", "journey-first")
    sign_up(j.first)
    j.words = set_up_vault(j.first)


# Where a tile's "List options" button lies: this far from the tile's right edge.
LIST_OPTIONS = 24


def new_list(app, name):
    app.press("push button", "New list")
    app.find("dialog", "New list")
    app.type(name)
    app.press("push button", "Save")
    app.gone("dialog", "New list")


def open_list(app, name):
    app.press("list item", contains=name)
    app.find("push button", "List actions")


def new_item(app, name):
    app.press("push button", "New item")
    app.find("dialog", "New item")
    app.type(name)
    app.key("Return")
    app.gone("dialog", "New item")
    app.find(contains=name)


def item(name, quantity=None):
    """An open item's row as a screen reader reads it."""
    return ", ".join([name] + ([quantity] if quantity else []) + ["not done"])


def check(app, name):
    """Clicks the check box at the start of an open item's row."""
    app.click(app.find("list item", item(name)), from_left=17)


def list_action(app, action):
    app.press("push button", "List actions")
    app.choose(action)


@step
def lists_and_items_are_created(j):
    app = j.first
    new_list(app, "Groceries")
    open_list(app, "Groceries")
    for item in ("Milk", "Bread", "Apples"):
        new_item(app, item)


@step
def a_list_moved_to_the_trash_comes_back(j):
    app = j.first
    list_action(app, "Move to trash")
    app.find("dialog", "Move to trash?")
    app.press("push button", "Confirm")
    app.gone("dialog", "Move to trash?")
    time.sleep(1)  # the next repaints, where freed memory would show
    app.press("push button", "Trash")
    row = app.find("list item", "Groceries")
    app.click(row, from_right=LIST_OPTIONS)
    app.choose("Restore")
    app.press("push button", "My lists")
    app.find("list item", "Groceries")


@step
def an_archived_list_comes_back_with_undo_and_is_found_in_the_archive_and_by_search(j):
    app = j.first
    new_list(app, "Holiday packing")
    open_list(app, "Holiday packing")
    new_item(app, "Sun cream")
    list_action(app, "Archive")
    app.press("push button", "Undo")
    app.press("push button", "My lists")
    open_list(app, "Holiday packing")
    list_action(app, "Archive")
    app.press("push button", "My lists")
    app.gone("list item", contains="Holiday packing")

    app.press("push button", "Archive")
    open_list(app, "Holiday packing")
    check(app, "Sun cream")
    # A checked item moves to the folded "Completed" group.
    eventually(lambda: app.shows("label", "1 of 1 done"), "the item of the archived list checked")
    app.press("push button", "Sync")
    time.sleep(1)  # a check that snaps back does so at the next sync
    if not app.shows("label", "1 of 1 done"):
        raise JourneyFailure("the check box of the archived list snapped back")

    app.press("push button", "My lists")
    app.fill("Search lists", "Holiday")
    found = app.find("list item", contains="Holiday packing")
    if "Archived" not in found.description:
        raise JourneyFailure(f"the archived list found by search reads {found.description!r}")
    app.key("ctrl+a", "BackSpace")


@step
def a_second_installation_joins_with_the_recovery_words(j):
    j.second = App("second installation", "journey-second")
    sign_in(j.second)
    recover(j.second, j.words)
    open_list(j.second, "Groceries")
    j.second.find("list item", item("Milk"))


@step
def an_editor_left_open_keeps_what_another_installation_changed_meanwhile(j):
    first, second = j.first, j.second
    open_list(first, "Groceries")
    first.press("list item", item("Milk"))
    first.find("dialog", "Edit item")

    second.press("list item", item("Milk"))
    second.find("dialog", "Edit item")
    second.fill("Name", "Oat milk")
    second.press("push button", "Save")
    second.gone("dialog", "Edit item")
    eventually(lambda: first.shows("list item", contains="Oat milk"), "the rename reaching the first installation")

    first.fill("Quantity (optional)", "2")
    first.press("push button", "Save")
    first.gone("dialog", "Edit item")
    for app in (first, second):
        eventually(lambda: app.shows("list item", item("Oat milk", "2")), f"both changes on the {app.name}")
    if first.shows("list item", item("Milk")) or second.shows("list item", item("Milk")):
        raise JourneyFailure("the stale editor brought the old name back")


@step
def signing_out_one_installation_leaves_the_other_signed_in(j):
    first, second = j.first, j.second
    second.press("push button", "Settings")
    second.press("push button", "Sign out")
    second.find("push button", "Sign in")
    new_item(first, "Eggs")
    first.press("push button", "Sync")
    time.sleep(2)
    first.press("push button", "Sync")
    eventually(lambda: first.shows("label", "Synced"), "the first installation syncing after the other signed out")
    if first.shows("push button", "Sign in"):
        raise JourneyFailure("signing out one installation signed out the other")


@step
def both_programs_end_normally(j):
    j.first.quit()
    j.second.quit()


def main():
    journey = Journey()
    started = time.monotonic()
    try:
        for function in STEPS:
            began = time.monotonic()
            print(f"journey: {function.__name__.replace('_', ' ')}", flush=True)
            function(journey)
            print(f"journey:   done in {time.monotonic() - began:.1f} s", flush=True)
    except Exception:
        traceback.print_exc()
        picture = os.path.join(os.environ["JOURNEY_WORK"], "failure.png")
        os.system(f"import -window root '{picture}' 2>/dev/null")
        print(f"journey: the screen at the failure: {picture}")
        for app in (journey.first, journey.second):
            if app:
                app.kill()
        return 1
    print(f"journey: all {len(STEPS)} steps in {time.monotonic() - started:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
