#!/usr/bin/env python3
"""Expands the grouped translation key list into one full key per line.

Input lines look like ``- boot (23): retry; clockSkew.{title, body}; resetData; resetData.{confirmTitle}``:
a group, its key count, then keys without the group prefix separated by semicolons. ``seg.{a, b}`` stands for
``seg.a`` and ``seg.b``; a bare ``seg`` listed on its own is a key of its own as well.

Usage: i18n_keys_from_list.py [LIST] [OUT]
  defaults: app/shell/tests/data/translation_key_list.txt -> app/shell/tests/data/translation_keys.txt
Fails when a group's expanded count differs from its stated count, when a key repeats, or when the total
is not 1,567.
"""
import pathlib
import re
import sys

EXPECTED_TOTAL = 1567
ROOT = pathlib.Path(__file__).resolve().parent.parent
LINE = re.compile(r"^- (?P<group>[A-Za-z_]+) \((?P<count>\d+)\): (?P<body>.+)$")


def split_top(body):
    """Splits on semicolons that are not inside braces."""
    parts, depth, cur = [], 0, []
    for ch in body:
        if ch == "{":
            depth += 1
        elif ch == "}":
            depth -= 1
        if ch == ";" and depth == 0:
            parts.append("".join(cur).strip())
            cur = []
        else:
            cur.append(ch)
    if "".join(cur).strip():
        parts.append("".join(cur).strip())
    return parts


def expand(item):
    m = re.fullmatch(r"(?P<head>[^{}]+)\.\{(?P<tails>[^{}]+)\}", item)
    if not m:
        if "{" in item or "}" in item:
            raise ValueError(f"malformed item: {item!r}")
        return [item]
    return [f"{m['head']}.{t.strip()}" for t in m["tails"].split(",")]


def derive(text):
    keys, seen, total_stated = [], set(), 0
    for raw in text.splitlines():
        raw = raw.strip()
        if not raw:
            continue
        m = LINE.match(raw)
        if not m:
            raise ValueError(f"unrecognised line: {raw[:60]!r}")
        group, stated = m["group"], int(m["count"])
        total_stated += stated
        group_keys = [f"{group}.{k}" for item in split_top(m["body"]) for k in expand(item)]
        if len(group_keys) != stated:
            raise ValueError(f"group {group}: {len(group_keys)} keys, list says {stated}")
        for k in group_keys:
            if not re.fullmatch(r"[A-Za-z0-9_]+(\.[A-Za-z0-9_]+)+", k):
                raise ValueError(f"bad key {k!r}")
            if k in seen:
                raise ValueError(f"duplicate key {k}")
            seen.add(k)
        keys.extend(group_keys)
    if total_stated != EXPECTED_TOTAL or len(keys) != EXPECTED_TOTAL:
        raise ValueError(f"total {len(keys)} (stated {total_stated}), expected {EXPECTED_TOTAL}")
    return keys


def main(argv):
    src = pathlib.Path(argv[1]) if len(argv) > 1 else ROOT / "app/shell/tests/data/translation_key_list.txt"
    out = pathlib.Path(argv[2]) if len(argv) > 2 else ROOT / "app/shell/tests/data/translation_keys.txt"
    keys = derive(src.read_text(encoding="utf-8"))
    out.write_text("".join(k + "\n" for k in keys), encoding="utf-8")
    print(f"{len(keys)} keys -> {out}")


if __name__ == "__main__":
    try:
        main(sys.argv)
    except ValueError as e:
        sys.exit(f"error: {e}")
