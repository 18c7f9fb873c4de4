"""Raspberry Pi OS's download server as it writes its pages: per variant a
plain Apache autoindex (HTMLTable, the stock icons, link texts cut to 23
characters as Apache does without NameWidth) of dated folders
"VARIANT-YYYY-MM-DD/"; in a folder the images of a day, each beside its
checksum, signature and torrent. A folder is dated a day or two after the
images it holds, and the variants' folders need not share a date."""

import datetime
import html

from e2e.cdimage_pages import apache_table_page

HOST = "downloads.raspberrypi.org"  # as in the catalog row of src/distros/catalog.cpp

# The variants in the order add reads them, with what each image's name
# carries after "arm64".
VARIANTS = ["raspios_arm64", "raspios_lite_arm64", "raspios_full_arm64"]
_IMAGE_KIND = {"raspios_arm64": "", "raspios_lite_arm64": "-lite", "raspios_full_arm64": "-full"}

# What a folder holds of each image: the image, its checksum, its signature
# and its torrent, in the listing's (name) order.
BESIDE_IMAGE = ["", ".sha256", ".sig", ".torrent"]

NAME_WIDTH = 23  # Apache's default: longer link texts are cut to 20 and "..>"


def days_after(date, days):
    """The day `days` after `date` ("YYYY-MM-DD"), written the same way."""
    return (datetime.date.fromisoformat(date) + datetime.timedelta(days=days)).isoformat()


def index_path(variant):
    return "/%s/images/" % variant


def index_address(variant):
    return "https://%s%s" % (HOST, index_path(variant))


def folder_path(variant, folder_date):
    return "%s%s-%s/" % (index_path(variant), variant, folder_date)


def image_name(variant, date):
    """The image file of a variant's day, which is also its torrent's name."""
    return "%s-raspios-bookworm-arm64%s.img.xz" % (date, _IMAGE_KIND[variant])


def torrent_file(variant, date):
    return image_name(variant, date) + ".torrent"


def image_files(variant, date):
    """The files a folder holds for one image."""
    return [image_name(variant, date) + beside for beside in BESIDE_IMAGE]


def _row(icon, alt, target, text, modified, size):
    if len(text) > NAME_WIDTH:
        text = text[:NAME_WIDTH - 3] + "..>"
    return ('<tr><td valign="top"><img src="/icons/%s" alt="%s"></td><td><a href="%s">%s</a>'
            '</td><td align="right">%s  </td><td align="right">%s</td><td>&nbsp;</td></tr>'
            % (icon, alt, html.escape(target), html.escape(text, quote=False), modified, size))


def _file_row(name):
    """A file's row: a link relative to the folder, or an absolute one."""
    text = name.rsplit("/", 1)[-1]
    if text.endswith(".xz"):
        return _row("compressed.gif", "[   ]", name, text, "2025-05-13 14:07", "1.1G")
    return _row("unknown.gif", "[   ]", name, text, "2025-05-13 14:07", "  95 ")


def autoindex(path, rows):
    """An Apache autoindex page of `path` (ending in "/") with `rows` after
    the parent's."""
    title = path.rstrip("/")
    parent = path[:path.rstrip("/").rfind("/") + 1]
    return apache_table_page("Index of " + title, "<h1>Index of %s</h1>" % title, parent, rows,
                             HOST, "Apache/2.4.62 (Debian)")


def index_page(variant, folder_dates):
    """A variant's image index: its folders "VARIANT-D/" in the order given
    (the server's own order is by name, so oldest first)."""
    return autoindex(index_path(variant), [
        _row("folder.gif", "[DIR]", "%s-%s/" % (variant, date), "%s-%s/" % (variant, date),
             "%s 10:21" % date, "  - ") for date in folder_dates])


def folder_page(variant, folder_date, files):
    """A dated folder's page listing `files` (names in the folder, or
    absolute addresses)."""
    return autoindex(folder_path(variant, folder_date), [_file_row(name) for name in files])


# The world that follow reads: per variant (folder date, image date) in
# index order. The newest folder of raspios_arm64 is dated two days after
# its images; the oldest folder holds the first arm64 release's zip, which
# carries a name of another shape.
NEWEST = "2025-05-13"
OLDER = "2024-11-19"
NEWEST_WORLD = {
    "raspios_arm64": [("2020-05-28", None), (OLDER, OLDER), ("2025-05-15", NEWEST)],
    "raspios_lite_arm64": [("2020-05-28", None), (OLDER, OLDER), (NEWEST, NEWEST)],
    "raspios_full_arm64": [(OLDER, OLDER), ("2025-05-14", NEWEST)],
}
FIRST_ARM64_FILES = ["2020-05-27-raspios-buster-arm64.zip",
                     "2020-05-27-raspios-buster-arm64.zip.sha256"]


def newest_world_files(variant, folder_date, image_date):
    return FIRST_ARM64_FILES if image_date is None else image_files(variant, image_date)


def serve_newest(page, torrent):
    """Serves what `follow -distro raspios` reads for the fixture's newest
    release, as cdimage_pages.serve_newest says (the index, the pages add
    reads, every torrent file they link served; returns the release, what
    torrent() returned for each torrent add takes, and an older release's
    torrent name)."""
    headers = [("Content-Type", "text/html;charset=UTF-8")]
    taken = []
    for variant in VARIANTS:
        folders = NEWEST_WORLD[variant]
        page(HOST, index_path(variant), index_page(variant, [d for d, _ in folders]), headers)
        for folder_date, image_date in folders:
            files = newest_world_files(variant, folder_date, image_date)
            page(HOST, folder_path(variant, folder_date),
                 folder_page(variant, folder_date, files), headers)
            if image_date is None:
                continue
            served = torrent(HOST, folder_path(variant, folder_date)
                             + torrent_file(variant, image_date), image_name(variant, image_date))
            if image_date == NEWEST:
                taken.append(served)
    return NEWEST, taken, [image_name("raspios_arm64", OLDER)]
