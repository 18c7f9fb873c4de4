"""Ubuntu's release server as it writes its pages: a release folder is an
Apache autoindex with HTMLTable (an icon, the file, its date, size and a
description per row) under a HEADER.html title; the root is a FancyIndexing
list of the codename and numbered folders."""

import html

HOST = "releases.ubuntu.com"  # as in the catalog row of src/distros/catalog.cpp

# The images a release folder holds, with the description of each.
IMAGES = [("desktop", "Desktop image for 64-bit PC (AMD64) computers"),
          ("live-server", "Server install image for 64-bit PC (AMD64) computers")]

# What a release folder holds beside each image, with how its row describes it.
BESIDE_IMAGES = [(".iso", "iso.png", "(standard download)"),
                 (".iso.torrent", "list.png", "(BitTorrent download)"),
                 (".iso.zsync", "list.png", "(zsync metafile)"),
                 (".list", "list.png", "(file listing)"),
                 (".manifest", "list.png", "(contents of live filesystem)")]


# A folder's desktop image may be a respin of the release's, with a fourth
# part: the folder of 24.04.5 (and of its series, 24.04) holds
# ubuntu-24.04.5.1-desktop-amd64.iso beside ubuntu-24.04.5-live-server-amd64.iso.
RESPINS = {"24.04.5": "24.04.5.1"}
# A series' folder holds the files of its newest point release.
NEWEST_POINTS = {"24.04": "24.04.5"}


def _stems(folder, stage=""):
    """The names of the images in a release's folder before ".iso", in page
    order; `stage` a pre-release's word ("beta"), which its names carry after
    the version."""
    version = NEWEST_POINTS.get(folder, folder)
    desktop = RESPINS.get(version, version)
    return ["ubuntu-%s%s-%s-amd64" % (desktop if kind == "desktop" else version,
                                      "-" + stage if stage else "", kind)
            for kind, _ in IMAGES]


def image_names(folder):
    """The image files of a release's folder, in page order."""
    return [stem + ".iso" for stem in _stems(folder)]


def torrent_files(folder):
    """The torrent files of a release's images, in page order."""
    return [name + ".torrent" for name in image_names(folder)]


def release_files(folder, stage=""):
    """[(file, icon, description)] of a release folder, images first, then
    the checksums; a series in beta (`stage` "beta") holds its beta's files
    only."""
    rows = [(stem + suffix, icon, "%s %s" % (what, note))
            for stem, (_, what) in zip(_stems(folder, stage), IMAGES)
            for suffix, icon, note in BESIDE_IMAGES]
    return rows + [("SHA256SUMS", "text.png", "SHA256 checksums"),
                   ("SHA256SUMS.gpg", "text.png", "SHA256 checksums signature")]


def release_page(title, files):
    """A release folder's page: `files` is [(file, icon, description)]."""
    row = ('<tr><td valign="top"><img src="../cdicons/%s" alt="[   ]" width="22" height="22">'
           '</td><td><a href="%s">%s</a></td><td align="right">2024-08-27 15:40  </td>'
           '<td align="right">2.6G</td><td>%s</td></tr>')
    rows = "\n".join(row % (icon, html.escape(name), html.escape(name, quote=False),
                            html.escape(description, quote=False))
                     for name, icon, description in files)
    return ('<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 3.2 Final//EN">\n<html>\n <head>\n'
            "  <title>Ubuntu %s</title>\n </head>\n <body>\n"
            '<h1 style="font-weight: normal">Ubuntu %s</h1>\n'
            "<p>Select an image</p>\n"
            "  <table>\n"
            '   <tr><th valign="top"><img src="../cdicons/blank.png" alt="[ICO]" width="22" '
            'height="22"></th><th><a href="?C=N;O=D">Name</a></th><th><a href="?C=M;O=A">'
            'Last modified</a></th><th><a href="?C=S;O=A">Size</a></th><th>'
            '<a href="?C=D;O=A">Description</a></th></tr>\n'
            '   <tr><th colspan="5"><hr></th></tr>\n'
            '<tr><td valign="top"><img src="../cdicons/back.png" alt="[PARENTDIR]" width="22" '
            'height="22"></td><td><a href="/">Parent Directory</a></td><td>&nbsp;</td>'
            '<td align="right">  - </td><td>&nbsp;</td></tr>\n'
            "%s\n"
            '   <tr><th colspan="5"><hr></th></tr>\n</table>\n'
            "<address>Apache/2.4.29 (Ubuntu) Server at %s Port 443</address>\n"
            "</body></html>\n" % (title, title, rows, HOST)).encode()


def root_page(folders):
    """The root: `folders` is [(folder, description)], a FancyIndexing list."""
    lines = "\n".join('<img src="/icons/folder.gif" alt="[DIR]"> <a href="%s">%s</a>%s'
                      "  2024-08-29 16:14  -  %s" % (html.escape(folder), folder,
                                                    " " * max(1, 24 - len(folder)), description)
                      for folder, description in folders)
    return ('<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 3.2 Final//EN">\n<html>\n <head>\n'
            "  <title>Ubuntu Releases</title>\n </head>\n <body>\n<h1>Ubuntu Releases</h1>\n"
            '<pre><img src="/icons/blank.gif" alt="Icon "> <a href="?C=N;O=D">Name</a>'
            '                    <a href="?C=M;O=A">Last modified</a>      '
            '<a href="?C=S;O=A">Size</a>  <a href="?C=D;O=A">Description</a><hr>'
            "%s\n<hr></pre>\n</body></html>\n" % lines).encode()


# The root as the tests serve it, during the beta of 26.04: the numbered
# folders of a series and its newest point release (the same folder), the
# next series, and 26.04, which holds only its beta's files; beside them the
# codenames' folders.
ROOT_FOLDERS = [("24.04/", "Ubuntu 24.04.5 LTS (Noble Numbat)"),
                ("24.04.5/", "Ubuntu 24.04.5 LTS (Noble Numbat)"),
                ("25.10/", "Ubuntu 25.10 (Questing Quokka)"),
                ("26.04/", "Ubuntu 26.04 LTS Beta (Resolute Raccoon)"),
                ("noble/", "Ubuntu 24.04.5 LTS (Noble Numbat)"),
                ("questing/", "Ubuntu 25.10 (Questing Quokka)"),
                ("resolute/", "Ubuntu 26.04 LTS Beta (Resolute Raccoon)")]
BETA = "26.04"
NEWEST = "25.10"
TITLES = {"24.04": "24.04.5 LTS (Noble Numbat)", "24.04.5": "24.04.5 LTS (Noble Numbat)",
          "25.10": "25.10 (Questing Quokka)", BETA: "26.04 LTS Beta (Resolute Raccoon)"}


def serve_newest(page, torrent):
    """Serves what `follow -distro ubuntu` reads for the fixture's newest
    release, as cdimage_pages.serve_newest says: the root names 26.04
    newest, whose folder holds only its beta's files, so 25.10 is the newest
    release. The beta's torrent is not served: taking it would fail the
    run. The older release's torrent is the respin of 24.04.5."""
    headers = [("Content-Type", "text/html;charset=UTF-8")]
    page(HOST, "/", root_page(ROOT_FOLDERS), headers)
    page(HOST, "/%s/" % BETA, release_page(TITLES[BETA], release_files(BETA, "beta")), headers)
    folder = "/%s/" % NEWEST
    page(HOST, folder, release_page(TITLES[NEWEST], release_files(NEWEST)), headers)
    taken = [torrent(HOST, folder + name, name[:-len(".torrent")])
             for name in torrent_files(NEWEST)]
    return NEWEST, taken, image_names("24.04.5")[:1]
