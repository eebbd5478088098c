#!/usr/bin/env python3
"""The zip of a macOS bundle, laid out as `ditto -c -k --sequesterRsrc
--keepParent BUNDLE ZIP` makes it on a Mac, for building it off one.

  macos-zip.py create BUNDLE ZIP    write ZIP from BUNDLE
  macos-zip.py compare ZIP TREE     check that ZIP holds exactly TREE, as it
                                    would unpack: names, kinds, modes, links'
                                    targets and bytes

What macOS's own archiver keeps, and so this does: the bundle's folder itself
as the first entry (--keepParent), an entry for every folder, each entry's
Unix mode in its external attributes with the Unix host byte set, symbolic
links stored as links (their target as the entry's data, S_IFLNK in the
mode) rather than as copies of what they point to, and files deflated. A
link that a copy replaced, or a lost execute bit, would break the code
signature's seal or the program's start on a Mac. Extended attributes would
go in __MACOSX/ (--sequesterRsrc); a bundle built here has none, and create
refuses a file that has any rather than drop them.
"""

import os
import stat
import sys
import time
import zipfile

UNIX = 3


def entry_time(st):
    # Zip times are local, 2-second, 1980 or later.
    return time.localtime(max(st.st_mtime, 315532800))[:6]


def walk(top):
    """(path, relative name) for top and everything under it, folders
    before what they hold, names sorted, links not followed."""
    yield top, os.path.basename(top.rstrip("/"))
    for folder, dirs, files in os.walk(top):
        dirs.sort()
        rel_folder = os.path.join(os.path.basename(top.rstrip("/")), os.path.relpath(folder, top))
        rel_folder = os.path.normpath(rel_folder)
        entries = sorted(dirs + files)
        # os.walk lists links to folders among dirs but does not enter them.
        for name in entries:
            yield os.path.join(folder, name), os.path.join(rel_folder, name)


def create(bundle, archive):
    bundle = os.path.abspath(bundle)
    if not os.path.isdir(bundle) or os.path.islink(bundle):
        sys.exit("macos-zip.py: %s is not a folder" % bundle)
    tmp = archive + ".tmp"
    with zipfile.ZipFile(tmp, "w") as out:
        for path, name in walk(bundle):
            st = os.lstat(path)
            if hasattr(os, "listxattr") and not stat.S_ISLNK(st.st_mode) and os.listxattr(path):
                sys.exit("macos-zip.py: %s has extended attributes, which this zip would lose"
                         % path)
            if stat.S_ISDIR(st.st_mode):
                info = zipfile.ZipInfo(name + "/", entry_time(st))
                data, compress = b"", zipfile.ZIP_STORED
            elif stat.S_ISLNK(st.st_mode):
                info = zipfile.ZipInfo(name, entry_time(st))
                data, compress = os.readlink(path).encode(), zipfile.ZIP_DEFLATED
            elif stat.S_ISREG(st.st_mode):
                info = zipfile.ZipInfo(name, entry_time(st))
                with open(path, "rb") as f:
                    data = f.read()
                compress = zipfile.ZIP_DEFLATED
            else:
                sys.exit("macos-zip.py: %s is neither file, folder nor link" % path)
            info.create_system = UNIX
            info.external_attr = (st.st_mode & 0xFFFF) << 16
            if stat.S_ISDIR(st.st_mode):
                info.external_attr |= 0x10  # MS-DOS directory flag, as ditto sets it
            info.compress_type = compress
            out.writestr(info, data)
    os.replace(tmp, archive)


def tree(top):
    """name -> (kind, mode, data) for top and everything under it."""
    found = {}
    for path, name in walk(top):
        st = os.lstat(path)
        if stat.S_ISLNK(st.st_mode):
            found[name] = ("link", stat.S_IMODE(st.st_mode), os.readlink(path).encode())
        elif stat.S_ISDIR(st.st_mode):
            found[name] = ("folder", stat.S_IMODE(st.st_mode), b"")
        else:
            with open(path, "rb") as f:
                found[name] = ("file", stat.S_IMODE(st.st_mode), f.read())
    return found


def archived(archive):
    found = {}
    with zipfile.ZipFile(archive) as z:
        infos = z.infolist()
        if not infos or not infos[0].filename.endswith("/") or infos[0].filename.count("/") != 1:
            sys.exit("macos-zip.py: %s does not start with the bundle's own folder" % archive)
        top = infos[0].filename
        for info in infos:
            if info.create_system != UNIX:
                sys.exit("macos-zip.py: %s has no Unix mode" % info.filename)
            if not info.filename.startswith(top):
                sys.exit("macos-zip.py: %s is outside %s" % (info.filename, top))
            mode = info.external_attr >> 16
            kind = {stat.S_IFDIR: "folder", stat.S_IFLNK: "link",
                    stat.S_IFREG: "file"}.get(stat.S_IFMT(mode))
            if kind is None:
                sys.exit("macos-zip.py: %s has no file type in its mode" % info.filename)
            if (kind == "folder") != info.filename.endswith("/"):
                sys.exit("macos-zip.py: %s: its name and its mode disagree on being a folder"
                         % info.filename)
            found[info.filename.rstrip("/")] = (kind, stat.S_IMODE(mode), z.read(info))
    return found


def compare(archive, top):
    want, have = tree(top), archived(archive)
    problems = []
    for name in sorted(set(want) | set(have)):
        if name not in have:
            problems.append("missing from the zip: " + name)
        elif name not in want:
            problems.append("only in the zip: " + name)
        elif want[name] != have[name]:
            w, h = want[name], have[name]
            problems.append("%s: %s %o in the folder, %s %o in the zip%s"
                            % (name, w[0], w[1], h[0], h[1],
                               "" if w[2] == h[2] else " (other bytes)"))
    if problems:
        sys.exit("macos-zip.py: %s differs from %s:\n  %s" % (archive, top, "\n  ".join(problems)))
    print("%s: %d entries, the same names, kinds, modes, links and bytes as %s"
          % (archive, len(have), top))


def main(argv):
    if len(argv) == 4 and argv[1] == "create":
        create(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "compare":
        compare(argv[2], argv[3])
    else:
        sys.exit(__doc__.split("\n\n")[1])


if __name__ == "__main__":
    main(sys.argv)
