"""openSUSE's download server as it writes its pages for a client that is no
browser: a folder is a table, a "Parent Directory" row first, then a row per
entry whose date and size link the file's mirror list. An image folder lists
the images with their checksum, signature and metalink beside them; the
torrent of a file is made when its address with ".torrent" is asked for, and
is never listed. Leap's release index is the same table of release folders."""

import html

HOST = "download.opensuse.org"  # as in the catalog row of src/distros/catalog.cpp
INDEX = "/distribution/leap/"

# What an image folder lists beside each image.
BESIDE_IMAGES = [".sha256", ".sha256.asc", ".meta4"]
ARCHS_15 = ["x86_64", "aarch64", "ppc64le", "s390x"]
ARCHS_16 = ["x86_64", "aarch64"]

# The release index as the tests serve it: three releases and the folder of
# one not out yet, whose image folder holds only Beta images.
INDEX_FOLDERS = ["15.5/", "15.6/", "16.0/", "16.1/"]
PRE_RELEASE = "16.1"


def is_offline(release):
    """From 16.0 on the images lie in "offline/", before in "iso/"; Leap's
    first releases, 42.1 to 42.3, came before 15.0."""
    return 16 <= int(release.split(".")[0]) < 42


def is_first_line(release):
    """42.x: x86_64 images only, named without "-Media"."""
    return release.startswith("42.")


def image_folder(release):
    """The path of a release's image folder."""
    return "%s%s/%s/" % (INDEX, release, "offline" if is_offline(release) else "iso")


def images(release):
    """A release's installer images, in the folder's (alphabetical) order."""
    if is_offline(release):
        names = ["Leap-%s-%s-installer-%s.install.iso" % (release, kind, arch)
                 for kind in ("offline", "online") for arch in ARCHS_16]
    elif is_first_line(release):
        names = ["openSUSE-Leap-%s-%s-x86_64.iso" % (release, kind) for kind in ("DVD", "NET")]
    else:
        names = ["openSUSE-Leap-%s-%s-%s-Media.iso" % (release, kind, arch)
                 for kind in ("DVD", "NET") for arch in ARCHS_15]
    return sorted(names)


def beta_images(release):
    """The images a folder holds while its release is a Beta."""
    if is_offline(release):
        return ["Leap-%s-offline-installer-x86_64-Beta.install.iso" % release]
    return ["openSUSE-Leap-%s-DVD-x86_64-Beta-Media.iso" % release]


def with_siblings(names):
    """Each image with the files listed beside it, in the folder's order."""
    return sorted(name + suffix for name in names for suffix in [""] + BESIDE_IMAGES)


def torrent_path(release, name):
    """Where the server makes the torrent of image `name` of `release`."""
    return image_folder(release) + name + ".torrent"


def _row(entry):
    """A table row: `entry` is a file or folder ("NAME/") of the folder, or
    the absolute address of a file elsewhere."""
    shown = entry.rstrip("/").rsplit("/", 1)[-1] + ("/" if entry.endswith("/") else "")
    target = entry if "://" in entry else "./" + entry
    name = '<td class="name"><a href="%s">%s</a></td>' % (
        html.escape(target), html.escape(shown, quote=False))
    if entry.endswith("/"):
        return '<tr>%s<td class="mtime">04-Jun-2024 09:42</td><td class="size"></td></tr>' % name
    mirrors = html.escape(target + ".mirrorlist")
    size = "4.3GiB" if entry.endswith(".iso") else "104 Byte"
    return ('<tr>%s<td class="mtime"><a href="%s">12-Jun-2024 10:27</a></td>'
            '<td class="size"><a href="%s">%s</a></td></tr>' % (name, mirrors, mirrors, size))


def listing_page(path, entries):
    """The table of folder `path` (a path of HOST) listing `entries`."""
    rows = "\n".join(_row(entry) for entry in entries)
    title = html.escape(path, quote=False)
    return ('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
            "<title>Index of %s</title>\n</head>\n<body>\n<h1>Index of %s</h1>\n"
            "<table>\n<thead><tr><th class=\"name\">Name</th>"
            '<th class="mtime">Last Modified</th><th class="size">Size</th></tr></thead>\n'
            "<tbody>\n"
            '<tr><td class="name"><a href="../">Parent Directory</a></td>'
            '<td class="mtime"></td><td class="size"></td></tr>\n'
            "%s\n</tbody>\n</table>\n</body>\n</html>\n" % (title, title, rows)).encode()


def index_page(folders=INDEX_FOLDERS):
    """Leap's release index."""
    return listing_page(INDEX, folders)


def folder_page(release, names=None):
    """A release's image folder listing `names` (its images by default),
    each with its siblings."""
    return listing_page(image_folder(release),
                        with_siblings(images(release) if names is None else names))


def serve_newest(page, torrent):
    """Serves what `follow -distro opensuse` reads for the fixture's newest
    release, as cdimage_pages.serve_newest says (the index, the pages add
    reads, every torrent file they link served; returns the release, what
    torrent() returned for each torrent add takes, and an older release's
    torrent name)."""
    headers = [("Content-Type", "text/html;charset=UTF-8")]
    page(HOST, INDEX, index_page(), headers)
    # The folder not out yet is read first and passed over; its image's
    # torrent is served, so taking it would show.
    page(HOST, image_folder(PRE_RELEASE), folder_page(PRE_RELEASE, beta_images(PRE_RELEASE)),
         headers)
    for name in beta_images(PRE_RELEASE):
        torrent(HOST, torrent_path(PRE_RELEASE, name), name)
    newest = "16.0"
    page(HOST, image_folder(newest), folder_page(newest), headers)
    taken = [torrent(HOST, torrent_path(newest, name), name) for name in images(newest)]
    return newest, taken, ["openSUSE-Leap-15.6-DVD-x86_64-Media.iso"]
