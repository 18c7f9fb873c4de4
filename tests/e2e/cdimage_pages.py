"""The flavours' image server as it writes its pages: a flavour's release
index (/FLAVOUR/releases/) is an Apache HTMLTable autoindex of its version and
codename folders; the images of a release are in its folder's release/,
listed by the same autoindex as Ubuntu's release folders (an icon, the file,
its date, size and a description per row) under a HEADER.html title. A
series folder (24.04/, noble/) holds the files of its newest point release.

Each flavour's name in page titles and its images are its fixture's world
(tests/distributions.json): Kubuntu publishes a desktop image per release,
Xubuntu a desktop and a minimal image. Betas are in beta/ beside release/,
so a series that is not out yet has a folder in the index whose release/
answers 404."""

import html

from e2e.fixtures import FIXTURES
from e2e.ubuntu_pages import BESIDE_IMAGES

HOST = "cdimage.ubuntu.com"  # as in the catalog rows of src/distros/catalog.cpp

# flavour -> (its name in page titles, [(image kind, description)]), of every
# fixture served on this server.
FLAVOURS = {word: (f.world["title"], [tuple(image) for image in f.world["images"]])
            for word, f in FIXTURES.items() if f.world["pages"] == "cdimage"}

# The titles of the releases' pages, after the flavour's name.
TITLES = {"24.04.1": "24.04.1 LTS (Noble Numbat)", "24.10": "24.10 (Oracular Oriole)"}

# The index as the tests serve it: two series with a point release each, a
# series, a series not out yet (only beta/), and the codenames' folders.
INDEX_FOLDERS = ["22.04/", "22.04.5/", "24.04/", "24.04.1/", "24.10/", "25.04/",
                 "jammy/", "noble/", "oracular/", "plucky/"]


def index_path(flavour):
    return "/%s/releases/" % flavour


def release_path(flavour, folder):
    """The page of a release's images: `folder` a version or a codename."""
    return "%s%s/release/" % (index_path(flavour), folder)


def _stems(flavour, version, stage):
    """The names of a release's images before ".iso", in page order; `stage`
    a pre-release's word ("beta"), which its names carry after the version."""
    version += "-" + stage if stage else ""
    return ["%s-%s-%s-amd64" % (flavour, version, kind) for kind, _ in FLAVOURS[flavour][1]]


def image_names(flavour, version):
    """The image files of a release, in page order."""
    return [stem + ".iso" for stem in _stems(flavour, version, "")]


def torrent_files(flavour, version):
    """The torrent files of a release's images, in page order."""
    return [name + ".torrent" for name in image_names(flavour, version)]


def release_files(flavour, version, stage=""):
    """[(file, icon, description)] of a release's folder: each image with
    the files beside it, then the checksums."""
    kinds = FLAVOURS[flavour][1]
    rows = [(stem + suffix, icon, "%s %s" % (what, note))
            for stem, (_, what) in zip(_stems(flavour, version, stage), kinds)
            for suffix, icon, note in BESIDE_IMAGES]
    return rows + [("SHA256SUMS", "text.png", "SHA256 checksums"),
                   ("SHA256SUMS.gpg", "text.png", "SHA256 checksums signature")]


def apache_table_page(title, heading, parent, rows, host, server):
    """An Apache HTMLTable autoindex as Apache 2.4 writes it: `title` and
    `heading` as HTML, `rows` its rendered rows after the parent's, `server`
    the signature's "Apache/2.4.29 (Ubuntu)"."""
    return ('<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 3.2 Final//EN">\n<html>\n <head>\n'
            "  <title>%s</title>\n </head>\n <body>\n%s\n"
            "  <table>\n"
            '   <tr><th valign="top"><img src="/icons/blank.gif" alt="[ICO]"></th>'
            '<th><a href="?C=N;O=D">Name</a></th><th><a href="?C=M;O=A">Last modified</a></th>'
            '<th><a href="?C=S;O=A">Size</a></th><th><a href="?C=D;O=A">Description</a></th>'
            "</tr>\n"
            '   <tr><th colspan="5"><hr></th></tr>\n'
            '<tr><td valign="top"><img src="/icons/back.gif" alt="[PARENTDIR]"></td>'
            '<td><a href="%s">Parent Directory</a></td><td>&nbsp;</td>'
            '<td align="right">  - </td><td>&nbsp;</td></tr>\n'
            "%s\n"
            '   <tr><th colspan="5"><hr></th></tr>\n</table>\n'
            "<address>%s Server at %s Port 443</address>\n"
            "</body></html>\n" % (title, heading, html.escape(parent), "\n".join(rows), server,
                                  host)).encode()


def _table_page(title, heading, parent, rows):
    """The image server's autoindex: `rows` are its rendered rows after the
    parent's."""
    return apache_table_page(html.escape(title, quote=False), heading, parent, rows, HOST,
                             "Apache/2.4.29 (Ubuntu)")


def release_page(flavour, folder, title, files):
    """The release/ page of `folder`, titled e.g. "24.04.1 LTS (Noble
    Numbat)"; `files` is [(file, icon, description)]."""
    row = ('<tr><td valign="top"><img src="/cdicons/%s" alt="[   ]" width="22" height="22">'
           '</td><td><a href="%s">%s</a></td><td align="right">2024-08-29 14:57  </td>'
           '<td align="right">4.0G</td><td>%s</td></tr>')
    title = "%s %s" % (FLAVOURS[flavour][0], title)
    return _table_page(
        title, '<h1 style="font-weight: normal">%s</h1>\n<p>Select an image</p>'
        % html.escape(title, quote=False), "%s%s/" % (index_path(flavour), folder),
        [row % (icon, html.escape(name), html.escape(name, quote=False),
                html.escape(description, quote=False)) for name, icon, description in files])


def index_page(flavour, folders):
    """The flavour's release index: `folders` are its entries, "24.04/"."""
    row = ('<tr><td valign="top"><img src="/icons/folder.gif" alt="[DIR]"></td>'
           '<td><a href="%s">%s</a></td><td align="right">2024-10-10 16:03  </td>'
           '<td align="right">  - </td><td>&nbsp;</td></tr>')
    title = "Index of %s" % index_path(flavour).rstrip("/")
    return _table_page(title, "<h1>%s</h1>" % title, "/%s/" % flavour,
                       [row % (html.escape(f), html.escape(f, quote=False)) for f in folders])


def serve_newest(flavour, page, torrent):
    """Serves what `follow -distro FLAVOUR` reads for the fixture's newest
    release: the release index and the pages add reads for it, every
    torrent file they link served. page(host, path, body, headers) serves a
    page (headers: [(name, value)], e.g. [("Content-Type",
    "text/html;charset=UTF-8")]); torrent(host, path, name) serves a small
    torrent named `name` at that path and returns what the caller wants
    back. Returns (newest release, [what torrent() returned for each torrent
    add takes, in the order add takes them], [a torrent name of an older
    release, as the daemon would name it]).

    The index names 25.04 newest, whose release/ lists only its beta's
    images: 24.10 is the newest release. The beta's torrent is not served
    (torrent() is called for what add takes only): taking it would fail the
    run."""
    headers = [("Content-Type", "text/html;charset=UTF-8")]
    page(HOST, index_path(flavour), index_page(flavour, INDEX_FOLDERS), headers)
    page(HOST, release_path(flavour, "25.04"),
         release_page(flavour, "25.04", "25.04 Beta (Plucky Puffin)",
                      release_files(flavour, "25.04", "beta")), headers)
    folder = release_path(flavour, "24.10")
    page(HOST, folder, release_page(flavour, "24.10", TITLES["24.10"],
                                    release_files(flavour, "24.10")), headers)
    taken = [torrent(HOST, folder + name, name[:-len(".torrent")])
             for name in torrent_files(flavour, "24.10")]
    return "24.10", taken, image_names(flavour, "24.04.1")[:1]
