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


def torrent_files(version):
    """The torrent files of a release's images, in page order."""
    return ["ubuntu-%s-%s-amd64.iso.torrent" % (version, kind) for kind, _ in IMAGES]


def release_files(version):
    """[(file, icon, description)] of a release folder, images first, then
    the checksums."""
    rows = [("ubuntu-%s-%s-amd64%s" % (version, kind, suffix), icon, "%s %s" % (what, note))
            for kind, what in IMAGES for suffix, icon, note in BESIDE_IMAGES]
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


# The root as the tests serve it: two lines' numbered folders and their
# codenames, beside a pre-release's folder.
ROOT_FOLDERS = [("24.04/", "Ubuntu 24.04.1 LTS (Noble Numbat)"),
                ("24.04.1/", "Ubuntu 24.04.1 LTS (Noble Numbat)"),
                ("24.10/", "Ubuntu 24.10 (Oracular Oriole)"),
                ("25.04-beta/", "Ubuntu 25.04 Beta (Plucky Puffin)"),
                ("noble/", "Ubuntu 24.04.1 LTS (Noble Numbat)"),
                ("oracular/", "Ubuntu 24.10 (Oracular Oriole)")]
