#!/usr/bin/env python3
"""Checks the resources of the built VoskVPN.exe: the icon group 101 (the main window's class
uses it), the program manifest, and a version resource whose numbers and texts are the build's
version. Usage: check_resources.py VoskVPN.exe MAJOR.MINOR.PATCH.BUILD"""

import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


class PeError(Exception):
    pass


def resources(data):
    """{(type id, name id): bytes} of the resource tree (integer ids only)."""
    if data[:2] != b"MZ":
        raise PeError("not a PE file")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise PeError("no PE signature")
    sections, opt_size = struct.unpack_from("<H12xH", data, pe + 6)
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    dirs = opt + (112 if magic == 0x20B else 96)
    rsrc_rva, rsrc_size = struct.unpack_from("<II", data, dirs + 2 * 8)
    if not rsrc_rva:
        raise PeError("no resources")
    table = opt + opt_size
    spans = []
    for i in range(sections):
        vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", data, table + i * 40 + 8)
        spans.append((vaddr, max(vsize, rawsize), rawptr))

    def offset(rva):
        for vaddr, size, rawptr in spans:
            if vaddr <= rva < vaddr + size:
                return rawptr + rva - vaddr
        raise PeError("RVA 0x%x outside every section" % rva)

    base = offset(rsrc_rva)

    def entries(at):
        named, ids = struct.unpack_from("<HH", data, base + at + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + at + 16 + i * 8)
            yield name, target

    found = {}
    for type_id, type_dir in entries(0):
        if type_id & 0x80000000 or not type_dir & 0x80000000:
            continue
        for name_id, name_dir in entries(type_dir & 0x7FFFFFFF):
            if name_id & 0x80000000 or not name_dir & 0x80000000:
                continue
            for _lang, leaf in entries(name_dir & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                start = offset(rva)
                found[(type_id, name_id)] = data[start:start + size]
                break
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    path, version = sys.argv[1], sys.argv[2]
    numbers = [int(n) for n in version.split(".")]
    with open(path, "rb") as f:
        data = f.read()
    try:
        found = resources(data)
    except PeError as e:
        sys.exit("check_resources: %s: %s" % (path, e))
    problems = []
    group = found.get((RT_GROUP_ICON, 101))
    if not group:
        problems.append("no icon group 101")
    else:
        count = struct.unpack_from("<H", group, 4)[0]
        for i in range(count):
            icon_id = struct.unpack_from("<H", group, 6 + i * 14 + 12)[0]
            if (RT_ICON, icon_id) not in found:
                problems.append("icon group 101 names icon %d, which is missing" % icon_id)
    if (RT_MANIFEST, 1) not in found:
        problems.append("no program manifest")
    info = found.get((RT_VERSION, 1))
    if not info:
        problems.append("no version resource")
    else:
        at = info.find(struct.pack("<I", 0xFEEF04BD))
        if at < 0:
            problems.append("the version resource has no fixed file info")
        else:
            file_ms, file_ls, prod_ms, prod_ls = struct.unpack_from("<IIII", info, at + 8)
            for what, ms, ls in (("file", file_ms, file_ls), ("product", prod_ms, prod_ls)):
                got = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
                if got != numbers:
                    problems.append("%s version %s, not %s" % (what, ".".join(map(str, got)), version))
        if version.encode("utf-16-le") not in info:
            problems.append("the version texts do not name %s" % version)
    if problems:
        sys.exit("check_resources: %s: %s" % (path, "; ".join(problems)))
    print("check_resources: %s has icon 101, its manifest and version %s" % (path, version))


if __name__ == "__main__":
    main()
