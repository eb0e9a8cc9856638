#!/usr/bin/env python3
"""Reads the resources back from a built Windows executable with wrestool
(icoutils) and holds them against what the program carries: the version
information, the icon group 32512 made of the favicon's six PNG images byte
for byte, and a manifest that asks for the common controls version 6 and
nothing else.

    resources_test.py EXECUTABLE FAVICON
"""

import re
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_GROUP = 32512

EXECUTABLE = FAVICON = None


def resource(kind, name):
    return subprocess.run(
        ["wrestool", "-x", "--raw", f"--type={kind}", f"--name={name}", EXECUTABLE],
        check=True, capture_output=True).stdout


def listed_resources():
    """(type, name) of every resource, from wrestool's listing."""
    out = subprocess.run(["wrestool", "-l", EXECUTABLE], check=True, capture_output=True,
                         text=True).stdout
    return sorted((int(kind), int(name))
                  for kind, name in re.findall(r"--type=(\d+) --name=(\d+)", out))


def version_block(data, offset=0):
    """One block of the version resource: (key, value, children). A block is
    its length, the length of its value, its type (1: text), a key in UTF-16
    ending in 0, the value and the child blocks, each aligned to 4 bytes."""
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_end = offset + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[offset + 6:key_end].decode("utf-16-le")
    at = (key_end + 2 + 3) & ~3
    size = value_length * 2 if kind == 1 else value_length
    value = data[at:at + size]
    at = (at + size + 3) & ~3
    children = []
    while at < end:
        child = version_block(data, at)
        children.append(child[:3])
        at = (child[3] + 3) & ~3
    return key, value, children, end


def favicon_images():
    """(width, height, planes, bit count, image bytes) of each image of the
    .ico file, in its order."""
    with open(FAVICON, "rb") as f:
        data = f.read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    assert kind == 1, "favicon is no icon file"
    images = []
    for i in range(count):
        width, height, _, _, planes, bits, size, offset = struct.unpack_from(
            "<BBBBHHII", data, 6 + 16 * i)
        images.append((width or 256, height or 256, planes, bits, data[offset:offset + size]))
    return images


class ResourcesTest(unittest.TestCase):
    def test_nothing_but_the_version_icons_and_manifest(self):
        self.assertEqual(listed_resources(),
                         [(RT_ICON, n) for n in range(1, 7)] +
                         [(RT_GROUP_ICON, ICON_GROUP), (RT_VERSION, 1), (RT_MANIFEST, 1)])

    def test_version_information(self):
        key, fixed, children, _ = version_block(resource(RT_VERSION, 1))
        self.assertEqual(key, "VS_VERSION_INFO")
        (signature, _, file_ms, file_ls, product_ms, product_ls, _, flags, os, file_type,
         _, _, _) = struct.unpack("<13I", fixed)
        self.assertEqual(signature, 0xFEEF04BD)
        self.assertEqual((file_ms, file_ls), (0x00000001, 0), "file version 0.1.0.0")
        self.assertEqual((product_ms, product_ls), (0x00000001, 0), "product version 0.1.0.0")
        self.assertEqual(flags, 0)
        self.assertEqual(os, 0x00040004, "VOS_NT_WINDOWS32")
        self.assertEqual(file_type, 1, "VFT_APP")
        string_info = [c for c in children if c[0] == "StringFileInfo"]
        self.assertEqual(len(string_info), 1)
        tables = string_info[0][2]
        self.assertEqual([t[0] for t in tables], ["000004b0"])
        strings = {name: value.decode("utf-16-le").rstrip("\0") for name, value, _ in tables[0][2]}
        self.assertEqual(strings, {
            "CompanyName": "velmorastudio",
            "FileDescription": "Clarimo",
            "FileVersion": "0.1.0",
            "ProductName": "Clarimo",
            "ProductVersion": "0.1.0",
        })

    def test_icon_group_holds_the_favicon_images(self):
        group = resource(RT_GROUP_ICON, ICON_GROUP)
        _, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual(kind, 1)
        images = favicon_images()
        self.assertEqual([(w, h) for w, h, *_ in images],
                         [(s, s) for s in (16, 32, 48, 64, 128, 256)])
        self.assertEqual(count, len(images))
        for i, (width, height, planes, bits, png) in enumerate(images):
            w, h, _, _, p, b, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            self.assertEqual((w or 256, h or 256, p, b, size), (width, height, planes, bits,
                                                                 len(png)), f"entry {i}")
            self.assertTrue(png.startswith(b"\x89PNG\r\n\x1a\n"), f"image {i} is a PNG")
            self.assertEqual(resource(RT_ICON, icon_id), png, f"image {i}, {width} px")

    def test_manifest_asks_for_common_controls_6_only(self):
        root = ElementTree.fromstring(resource(RT_MANIFEST, 1))
        ns = "{urn:schemas-microsoft-com:asm.v1}"
        self.assertEqual(root.tag, ns + "assembly")
        self.assertEqual([e.tag for e in root.iter()],
                         [ns + "assembly", ns + "dependency", ns + "dependentAssembly",
                          ns + "assemblyIdentity"],
                         "no execution level, no display-scaling awareness, nothing else")
        identity = root.find(f"{ns}dependency/{ns}dependentAssembly/{ns}assemblyIdentity")
        self.assertEqual(identity.attrib, {
            "type": "win32",
            "name": "Microsoft.Windows.Common-Controls",
            "version": "6.0.0.0",
            "processorArchitecture": "*",
            "publicKeyToken": "6595b64144ccf1df",
            "language": "*",
        })


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    EXECUTABLE, FAVICON = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
