#!/usr/bin/env python3
"""Lists, per CJK locale, the keys whose text is identical to the en_US text.

Such a text is usually one nobody translated yet. Brand names, codes and units may legitimately stay as
they are; everything else listed here deserves a look.

Usage: i18n_review.py [I18N_DIR]   (default: assets/i18n next to this script's parent)
Exit status is 0 either way: this is a review aid, not a gate.
"""
import json
import pathlib
import sys

CJK = ["zh_CN", "zh_TW", "ja_JP", "ko_KR"]


def main(argv):
    root = pathlib.Path(__file__).resolve().parent.parent
    folder = pathlib.Path(argv[1]) if len(argv) > 1 else root / "assets" / "i18n"
    same = {loc: [] for loc in CJK}
    for path in sorted(folder.glob("*.json")):
        for key, entry in json.loads(path.read_text(encoding="utf-8")).items():
            en = entry.get("en_US", "")
            if not en:
                continue
            for loc in CJK:
                if entry.get(loc) == en:
                    same[loc].append((key, en))
    for loc in CJK:
        print(f"== {loc}: {len(same[loc])} text(s) identical to en_US")
        for key, text in same[loc]:
            print(f"  {key}: {text!r}")


if __name__ == "__main__":
    main(sys.argv)
