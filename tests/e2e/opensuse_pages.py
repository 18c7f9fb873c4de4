"""openSUSE's download server as it writes its pages for a client that is no
browser: a folder is a table, a "Parent Directory" row first, then a row per
entry whose date and size link the file's mirror list. An image folder lists
the images with their checksum, signature and metalink beside them; the
torrent of a file is made when its address with ".torrent" is asked for, and
is never listed. Beside each image a folder lists copies of its builds and
an alias of the newest build; the image's torrent is named after that build.
Leap's release index is the same table of release folders; a release in
development has its folder and final image names there months before it is
out, and openSUSE-current/ lists the images of the release that is."""

import html

HOST = "download.opensuse.org"  # as in the catalog row of src/distros/catalog.cpp
INDEX = "/distribution/leap/"

# What an image folder lists beside each image.
BESIDE_IMAGES = [".sha256", ".sha256.asc", ".meta4"]
ARCHS_15 = ["x86_64", "aarch64", "ppc64le", "s390x"]
ARCHS_16 = ["x86_64", "aarch64"]

# The release index as the tests serve it: three releases and the folder of
# one not out yet, whose image folder holds its images under their final
# names (or only Beta images, or nothing yet).
INDEX_FOLDERS = ["15.5/", "15.6/", "16.0/", "16.1/"]
PRE_RELEASE = "16.1"
CURRENT = "16.0"  # the release openSUSE-current/ holds
CURRENT_FOLDER = "/distribution/openSUSE-current/"
# The builds of each image that its folder lists beside it, oldest first:
# the image's own name and its alias are the newest's.
BUILDS = ["178.9", "178.27"]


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


def current_folder(release=CURRENT):
    """Where openSUSE-current/ lists the images of `release`."""
    return CURRENT_FOLDER + ("offline/" if is_offline(release) else "iso/")


def _build_place(name):
    """The ending of an image's name that a build's number comes before, or
    None for 42.x's names, which no build copies are served for."""
    for ending in ("-Media.iso", ".install.iso"):
        if name.endswith(ending):
            return ending
    return None


def build_name(name, build):
    """The name of build `build` of image `name`:
    openSUSE-Leap-15.6-DVD-x86_64-Build710.3-Media.iso."""
    ending = _build_place(name)
    return name[:-len(ending)] + "-Build" + build + ending


def alias(name):
    """The alias of an image's newest build: openSUSE-Leap-15.6-DVD-x86_64-Current.iso."""
    ending = _build_place(name)
    return name[:-len(ending)] + "-Current" + (".install.iso" if ending == ".install.iso" else ".iso")


def copies(release):
    """The build copies and aliases a release's folder lists beside its
    images, in the folder's order."""
    return sorted([build_name(name, build) for name in images(release) if _build_place(name)
                   for build in BUILDS] + [alias(name) for name in images(release)
                                           if _build_place(name)])


def torrent_name(name):
    """The name of the torrent the server makes for image `name`: its newest
    build's file name (42.x: its own)."""
    return build_name(name, BUILDS[-1]) if _build_place(name) else name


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


def folder_files(release):
    """What a release's image folder lists: its images with their build
    copies and aliases, each with its siblings."""
    return with_siblings(images(release) + copies(release))


def folder_page(release, names=None):
    """A release's image folder listing `names` (by default its images, their
    copies and aliases), each with its siblings."""
    return listing_page(image_folder(release),
                        folder_files(release) if names is None else with_siblings(names))


def current_page(release=CURRENT):
    """openSUSE-current/'s folder of images while `release` is current."""
    return listing_page(current_folder(release), folder_files(release))


def serve_newest(page, torrent):
    """Serves what `follow -distro opensuse` reads for the fixture's newest
    release, as cdimage_pages.serve_newest says (the folder of the current
    release's images, the pages add reads, every torrent file they link
    served; returns the release, what torrent() returned for each torrent
    add takes, and an older release's torrent name). The index and the
    folder of 16.1, in development with its final names, are served too:
    neither is to be read, and its images' torrents are served, so taking
    one would show."""
    headers = [("Content-Type", "text/html;charset=UTF-8")]
    page(HOST, current_folder(), current_page(), headers)
    page(HOST, INDEX, index_page(), headers)
    page(HOST, image_folder(PRE_RELEASE), folder_page(PRE_RELEASE), headers)
    for name in images(PRE_RELEASE):
        torrent(HOST, torrent_path(PRE_RELEASE, name), torrent_name(name))
    page(HOST, image_folder(CURRENT), folder_page(CURRENT), headers)
    taken = [torrent(HOST, torrent_path(CURRENT, name), torrent_name(name))
             for name in images(CURRENT)]
    return CURRENT, taken, [build_name("openSUSE-Leap-15.6-DVD-x86_64-Media.iso", "710.3")]
