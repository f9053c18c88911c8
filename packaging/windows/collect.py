#!/usr/bin/env python3
"""Gathers the Windows program's folder: the program, the application library, the stand-in
core, the Qt plugins and QML modules the screens import, and every DLL any of them loads,
followed through their import tables until nothing is missing. A DLL that is neither in the
folder nor part of Windows stops the build: the folder must run on a bare Windows 10 or 11.

There is no windeployqt for a cross build; this does its work from the build's own facts
(objdump's import tables, qmlimportscanner's view of the QML sources)."""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

TRIPLET = "x86_64-w64-mingw32"
OBJDUMP = TRIPLET + "-objdump"
STRIP = TRIPLET + "-strip"
QMLIMPORTSCANNER = "/usr/lib/qt6/libexec/qmlimportscanner"

# The Qt plugins the program loads by kind: the window system, TLS (schannel and OpenSSL),
# network reachability, image formats (SVG artwork, icons). No widget styles: the program has no
# widgets (its tray menu is the system's own), and a style plugin would bring Qt6Widgets.dll.
PLUGIN_KINDS = ["platforms", "tls", "networkinformation", "imageformats", "iconengines"]
# Of the platform plugins only the Windows one: the others are for tests and other systems.
PLATFORM_PLUGINS = {"qwindows.dll"}

# DLLs that every Windows 10 and 11 x64 installation has in System32 (lower case). Anything else
# an import table names must be in the folder.
WINDOWS_DLLS = {
    "advapi32.dll", "authz.dll", "bcrypt.dll", "cfgmgr32.dll", "comctl32.dll", "comdlg32.dll",
    "crypt32.dll", "cryptbase.dll", "d2d1.dll", "d3d11.dll", "d3d12.dll", "d3d9.dll",
    "d3dcompiler_47.dll", "dbghelp.dll", "dcomp.dll", "dnsapi.dll", "dwmapi.dll", "dwrite.dll",
    "dxgi.dll", "gdi32.dll", "glu32.dll", "hid.dll", "imm32.dll", "iphlpapi.dll", "kernel32.dll",
    "mpr.dll", "msimg32.dll", "msvcrt.dll", "ncrypt.dll", "netapi32.dll", "ntdll.dll",
    "ole32.dll", "oleaut32.dll", "opengl32.dll", "powrprof.dll", "propsys.dll", "psapi.dll",
    "rpcrt4.dll", "secur32.dll", "setupapi.dll", "shcore.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "userenv.dll", "usp10.dll", "uxtheme.dll", "version.dll", "winhttp.dll",
    "wininet.dll", "winmm.dll", "winspool.drv", "ws2_32.dll", "wtsapi32.dll", "normaliz.dll",
    "dwmapi.dll", "fwpuclnt.dll", "wlanapi.dll", "ntdsapi.dll", "wintrust.dll", "urlmon.dll",
}


def is_windows_dll(name):
    lower = name.lower()
    return lower in WINDOWS_DLLS or lower.startswith("api-ms-win-") or lower.startswith("ext-ms-win-")


def imports_of(path):
    out = subprocess.run([OBJDUMP, "-p", path], check=True, capture_output=True, text=True).stdout
    return re.findall(r"^\s*DLL Name: (\S+)", out, re.MULTILINE)


def is_pe(path):
    with open(path, "rb") as f:
        return f.read(2) == b"MZ"


def copy(src, dst):
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    shutil.copy2(src, dst)


def runtime_dirs(prefix):
    dirs = [os.path.join(prefix, "bin")]
    gcc = subprocess.run([TRIPLET + "-g++-posix", "-print-file-name=libstdc++-6.dll"],
                         check=True, capture_output=True, text=True).stdout.strip()
    if os.path.isabs(gcc):
        dirs.append(os.path.dirname(gcc))
    dirs.append("/usr/%s/lib" % TRIPLET)
    return dirs


def qml_modules(roots, prefix):
    """Modules the QML sources import, with what those modules import in turn."""
    qml_dir = os.path.join(prefix, "qml")
    args = [QMLIMPORTSCANNER]
    for root in roots:
        args += ["-rootPath", root]
    args += ["-importPath", qml_dir]
    found = json.loads(subprocess.run(args, check=True, capture_output=True, text=True).stdout)
    modules = {}
    for entry in found:
        path = entry.get("path")
        if entry.get("type") == "module" and path and os.path.isdir(path):
            modules[os.path.relpath(path, qml_dir)] = path
    return modules


def missing_qml_plugins(qml_dir):
    """The plugin DLLs that the collected modules' qmldir files name but the folder lacks: the
    QML engine reports those only when a screen imports the module, at run time."""
    missing = []
    for d, _, names in os.walk(qml_dir):
        if "qmldir" not in names:
            continue
        with open(os.path.join(d, "qmldir"), encoding="utf-8") as f:
            for line in f:
                words = line.split()
                if words[:1] == ["optional"]:
                    words = words[1:]
                if len(words) >= 2 and words[0] == "plugin":
                    folder = os.path.join(d, words[2]) if len(words) > 2 else d
                    if not os.path.exists(os.path.join(folder, words[1] + ".dll")):
                        missing.append("%s.dll (plugin of %s)" % (words[1], os.path.relpath(d, qml_dir)))
    return missing


def write_nsis_list(out, path):
    """The installer installs exactly these files and its uninstaller removes exactly these, and
    then the folders if they are empty: never a recursive delete of a folder the user chose."""
    install, remove, folders = [], [], []
    total = 0
    for d, dirs, names in sorted(os.walk(out)):
        dirs.sort()
        rel = os.path.relpath(d, out)
        win = "$INSTDIR" if rel == "." else "$INSTDIR\\" + rel.replace("/", "\\")
        if names:
            install.append('  SetOutPath "%s"' % win)
        for name in sorted(names):
            src = os.path.join(d, name)
            total += os.path.getsize(src)
            install.append('  File "%s"' % src)
            remove.append('  Delete "%s\\%s"' % (win, name))
        if rel != ".":
            folders.append(win)
    remove += ['  RMDir "%s"' % f for f in sorted(folders, key=lambda f: -f.count("\\"))]
    with open(path, "w") as f:
        f.write("!define INSTALLED_KB %d\n" % ((total + 1023) // 1024))
        f.write("!macro VOSK_INSTALL_FILES\n%s\n!macroend\n" % "\n".join(install))
        f.write("!macro VOSK_REMOVE_FILES\n%s\n!macroend\n" % "\n".join(remove))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--qml-root", action="append", default=[])
    parser.add_argument("--nsis-list", help="write the installer's file lists here")
    args = parser.parse_args()

    out = args.out
    if os.path.exists(out):
        shutil.rmtree(out)
    os.makedirs(out)

    bin_dir = os.path.join(args.build, "bin")
    for name in ("VoskVPN.exe", "voskapp.dll", "libvosk.dll"):
        src = os.path.join(bin_dir, name)
        if not os.path.exists(src):
            sys.exit("collect: %s was not built" % src)
        copy(src, os.path.join(out, name))

    plugins = os.path.join(args.prefix, "plugins")
    for kind in PLUGIN_KINDS:
        folder = os.path.join(plugins, kind)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".dll") or (kind == "platforms" and name not in PLATFORM_PLUGINS):
                continue
            copy(os.path.join(folder, name), os.path.join(out, "plugins", kind, name))
    if not os.path.exists(os.path.join(out, "plugins", "platforms", "qwindows.dll")):
        sys.exit("collect: the Windows platform plugin is missing from %s" % plugins)

    modules = qml_modules(args.qml_root, args.prefix)
    if not modules:
        sys.exit("collect: qmlimportscanner found no QML module")
    for rel, path in sorted(modules.items()):
        # A module's own files only: nested folders are modules of their own (listed when
        # imported) or designer support that the program never loads.
        for name in os.listdir(path):
            src = os.path.join(path, name)
            if os.path.isfile(src) and not name.endswith((".debug", ".pdb")):
                copy(src, os.path.join(out, "qml", rel, name))

    with open(os.path.join(out, "qt.conf"), "w") as f:
        f.write("[Paths]\nPrefix = .\nPlugins = plugins\nQmlImports = qml\n")

    missing = missing_qml_plugins(os.path.join(out, "qml"))
    # OpenSSL is loaded by name at run time (Qt's TLS backend), not imported: ship it anyway,
    # before the walk below, so that what it imports in turn is checked too.
    for dll in ("libssl-3-x64.dll", "libcrypto-3-x64.dll"):
        src = os.path.join(args.prefix, "bin", dll)
        if not os.path.exists(src):
            missing.append(dll + " (loaded by Qt's OpenSSL backend)")
        else:
            copy(src, os.path.join(out, dll))

    # Every DLL any binary here imports, found in the Qt prefix or the compiler's runtime.
    search = runtime_dirs(args.prefix)
    pending = [os.path.join(d, n) for d, _, names in os.walk(out) for n in names
               if n.lower().endswith((".exe", ".dll"))]
    seen = set()
    while pending:
        binary = pending.pop()
        if binary in seen or not is_pe(binary):
            continue
        seen.add(binary)
        for dll in imports_of(binary):
            if is_windows_dll(dll) or os.path.exists(os.path.join(out, dll)):
                continue
            source = next((os.path.join(d, dll) for d in search if os.path.exists(os.path.join(d, dll))), None)
            if source is None:
                missing.append("%s (imported by %s)" % (dll, os.path.relpath(binary, out)))
                continue
            copy(source, os.path.join(out, dll))
            pending.append(os.path.join(out, dll))
    if missing:
        sys.exit("collect: DLLs neither in the folder nor part of Windows:\n  " + "\n  ".join(sorted(set(missing))))

    # Symbols and debug sections are of no use to a user: libstdc++ alone drops from 23 MB to 2.
    subprocess.run([STRIP, "--strip-unneeded"] + sorted(seen), check=True)

    if args.nsis_list:
        write_nsis_list(out, args.nsis_list)
    total = sum(os.path.getsize(os.path.join(d, n)) for d, _, names in os.walk(out) for n in names)
    print("collect: %d files, %.1f MB in %s" % (sum(len(n) for _, _, n in os.walk(out)), total / 1e6, out))


if __name__ == "__main__":
    main()
