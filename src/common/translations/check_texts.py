#!/usr/bin/env python3
"""Checks the interface texts: every id used in the sources has a finished,
non-empty text in each language file, the languages hold the same ids, and
every id's placeholders (%1, %L1, %n, ...) are the same in all languages.

lrelease checks none of this: a missing id shows as the id itself, and a
placeholder missing from one language drops the argument there.

usage: check_texts.py --lupdate PATH --sources LIST_FILE TS_FILE...
LIST_FILE names one source file per line (C++ and QML). Exits 1 and names
every fault when the texts are not complete.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PLACEHOLDER = re.compile(r"%L?(?:[1-9][0-9]?|n)")


def read_ts(path):
    """id -> (numerus, [texts], finished) of one .ts file."""
    messages = {}
    for message in ET.parse(path).getroot().iter("message"):
        ident = message.get("id")
        if ident is None:
            continue
        translation = message.find("translation")
        numerus = message.get("numerus") == "yes"
        if translation is None:
            texts, kind = [], "unfinished"
        else:
            kind = translation.get("type", "")
            if numerus:
                texts = [form.text or "" for form in translation.findall("numerusform")]
            else:
                texts = [translation.text or ""]
        finished = kind not in ("unfinished", "vanished", "obsolete")
        messages[ident] = (numerus, texts, finished)
    return messages


def used_ids(lupdate, sources_list):
    """id -> numerus of every qtTrId/qsTrId/QT_TRID_NOOP id in the sources, as lupdate reads them."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "used.ts")
        result = subprocess.run(
            [lupdate, "-silent", "-locations", "none", "@" + sources_list, "-ts", out],
            capture_output=True, text=True)
        if result.returncode != 0 or not os.path.exists(out):
            sys.stderr.write(result.stdout + result.stderr)
            raise SystemExit("check_texts: lupdate failed")
        return {ident: numerus for ident, (numerus, _, _) in read_ts(out).items()}


def placeholders(text):
    return sorted(set(PLACEHOLDER.findall(text)))


def check(used, languages):
    faults = []
    all_ids = set(used)
    for messages in languages.values():
        all_ids |= set(messages)
    for ident in sorted(all_ids):
        reference = None
        for name, messages in languages.items():
            if ident not in messages:
                faults.append(f"id '{ident}' has no text in {name}")
                continue
            numerus, texts, finished = messages[ident]
            if not finished:
                faults.append(f"id '{ident}' is unfinished in {name}")
            if not texts or any(not text.strip() for text in texts):
                faults.append(f"id '{ident}' has an empty text in {name}")
            if ident in used and used[ident] != numerus:
                faults.append(f"id '{ident}' is used with{'' if used[ident] else 'out'} a count "
                              f"but is {'' if numerus else 'not '}a plural text in {name}")
            for text in texts:
                found = placeholders(text)
                if reference is None:
                    reference = (name, found)
                elif found != reference[1]:
                    faults.append(f"id '{ident}' has placeholders {found} in {name} "
                                  f"but {reference[1]} in {reference[0]}")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lupdate", required=True)
    parser.add_argument("--sources", required=True, help="file listing the source files, one a line")
    parser.add_argument("ts_files", nargs="+")
    arguments = parser.parse_args()

    used = used_ids(arguments.lupdate, arguments.sources)
    languages = {os.path.basename(path): read_ts(path) for path in arguments.ts_files}
    faults = check(used, languages)
    for fault in faults:
        print(f"check_texts: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
