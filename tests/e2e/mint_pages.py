"""Linux Mint's torrents folder as its web server lists it: an nginx
autoindex (`autoindex on;`, the default exact sizes and UTC times) of
https://linuxmint.com/torrents/: a "../" link, the folders, then the files
in byte order, one `<a href="NAME">NAME</a>` per line, padded to a
50-column name, with its date and its size. The one folder holds the
torrents of both release lines, Linux Mint's editions (`linuxmint-22.1-…`)
and the Debian edition's (`lmde-6-…`), beside a beta's torrent and files
that are no torrents."""

import html

HOST = "linuxmint.com"  # as in the catalog rows of src/distros/catalog.cpp
PATH = "/torrents/"
NAME_COLUMNS = 50  # the width of the name column; every name here fits

# Linux Mint's releases on the page, as its files write them (no ".0"), with
# the day each came out; its editions; the Debian edition's the same way.
MINT_RELEASES = [("22", "25-Jul-2024 09:12"), ("22.1", "16-Jan-2025 10:40")]
MINT_EDITIONS = ["cinnamon", "mate", "xfce"]
LMDE_RELEASES = [("5", "20-Mar-2022 13:05"), ("6", "27-Sep-2023 11:30")]
LMDE_EDITIONS = ["cinnamon"]
LMDE_ARCHES = ["32bit", "64bit"]


def mint_torrents(version):
    """Linux Mint's torrent files of a release, in page order."""
    return ["linuxmint-%s-%s-64bit.iso.torrent" % (version, edition) for edition in MINT_EDITIONS]


def lmde_torrents(version):
    """The Debian edition's torrent files of a release, in page order."""
    return ["lmde-%s-%s-%s.iso.torrent" % (version, edition, arch)
            for edition in LMDE_EDITIONS for arch in LMDE_ARCHES]


def torrent_name(file):
    """The name the daemon gives the torrent of a file: its image's."""
    return file[:-len(".torrent")]


def _size(name):
    """A torrent file's size in bytes, steady for a name."""
    return 90000 + sum(name.encode()) * 7


# What the folder holds beside the releases' torrents: a beta's torrent
# (never a release), checksums (no torrents, one of them named after a
# release's torrent) and a folder of retired ones.
BESIDE = [("linuxmint-22.2-cinnamon-64bit-beta.iso.torrent", "31-Jul-2025 14:22", 101734),
          ("linuxmint-22.1-cinnamon-64bit.iso.torrent.sha256", "16-Jan-2025 10:41", 107),
          ("sha256sum.txt", "16-Jan-2025 10:41", 1142),
          ("sha256sum.txt.gpg", "16-Jan-2025 10:41", 833)]
FOLDERS = [("old/", "02-Aug-2024 08:00")]

# [(file, date, size)] of every file of the folder: one list, so that each
# line's serve gives the same page.
FILES = sorted([(file, date, _size(file)) for version, date in MINT_RELEASES
                for file in mint_torrents(version)]
               + [(file, date, _size(file)) for version, date in LMDE_RELEASES
                  for file in lmde_torrents(version)]
               + BESIDE)


def _row(name, date, size):
    """One entry's line: the link, padding to the name column, a space, the
    date, and the size right-aligned in 19 columns ("-" for a folder)."""
    # nginx would cut a longer link text short ("..&gt;"): none is that long.
    assert len(name) <= NAME_COLUMNS, name
    return '<a href="%s">%s</a>%s %s %19s\r\n' % (
        html.escape(name), html.escape(name, quote=False), " " * (NAME_COLUMNS - len(name)),
        date, "-" if size is None else size)


def listing(path, folders, files):
    """The autoindex of `path`: `folders` [(name/, date)], `files`
    [(name, date, size)]."""
    rows = "".join(_row(name, date, None) for name, date in folders)
    rows += "".join(_row(name, date, size) for name, date, size in files)
    return ("<html>\r\n<head><title>Index of %s</title></head>\r\n<body>\r\n"
            '<h1>Index of %s</h1><hr><pre><a href="../">../</a>\r\n%s</pre><hr></body>\r\n'
            "</html>\r\n" % (path, path, rows)).encode()


def torrents_page():
    """https://linuxmint.com/torrents/ as the tests serve it."""
    return listing(PATH, FOLDERS, FILES)


HTML = [("Content-Type", "text/html")]


def _serve_page(page, torrent, taken):
    """The torrents folder, with every torrent file it lists served;
    returns what torrent() gave for the files in `taken`, in page order."""
    page(HOST, PATH, torrents_page(), HTML)
    given = {file: torrent(HOST, PATH + file, torrent_name(file))
             for file, _, _ in FILES if file.endswith(".torrent")}
    return [given[file] for file, _, _ in FILES if file in taken]


def serve_newest_linuxmint(page, torrent):
    """Serves what `follow -distro linuxmint` reads for the fixture's newest
    release: the torrents folder (its own release index), every torrent
    file it lists served. page(host, path, body, headers) serves a page;
    torrent(host, path, name) serves a small torrent named `name` at that
    path and returns what the caller wants back. Returns (newest release,
    [what torrent() returned for each torrent add takes, in the order add
    takes them], [a torrent name of an older release, as the daemon would
    name it]). Serves the same page as serve_newest_lmde."""
    newest, older = MINT_RELEASES[-1][0], MINT_RELEASES[-2][0]
    return (newest, _serve_page(page, torrent, mint_torrents(newest)),
            [torrent_name(mint_torrents(older)[0])])


def serve_newest_lmde(page, torrent):
    """serve_newest_linuxmint for the Debian edition's line, on the same
    page."""
    newest, older = LMDE_RELEASES[-1][0], LMDE_RELEASES[-2][0]
    return (newest, _serve_page(page, torrent, lmde_torrents(newest)),
            [torrent_name(lmde_torrents(older)[0])])
