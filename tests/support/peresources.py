"""A small reader of a PE image's resources, independent of the builder's: the tree
(type, name, language) with each resource's bytes, the program icon's group and the
version resource's numbers and strings."""

import struct

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def _sections(data: bytes):
    h = struct.unpack_from("<I", data, 60)[0]
    count, opt_size = struct.unpack_from("<H", data, h + 6)[0], struct.unpack_from("<H", data, h + 20)[0]
    table = h + 24 + opt_size
    for i in range(count):
        name, vsize, rva, raw_size, raw_ptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
        yield name.rstrip(b"\0").decode(), rva, max(vsize, raw_size), raw_ptr, raw_size


def resources(data: bytes) -> dict:
    """{(type, name, language): bytes}; a type or name is an int or a str."""
    h = struct.unpack_from("<I", data, 60)[0]
    base, size = struct.unpack_from("<II", data, h + 24 + 96 + 8 * 2)
    if not base:
        return {}
    sections = list(_sections(data))

    def at(rva, n):
        for _, s_rva, s_size, raw_ptr, raw_size in sections:
            if s_rva <= rva < s_rva + s_size:
                offset = rva - s_rva
                assert offset + n <= raw_size, "resource outside the raw data"
                return data[raw_ptr + offset:raw_ptr + offset + n]
        raise AssertionError(f"RVA {rva:#x} in no section")

    def ident(field):
        if field & 0x80000000:
            offset = field & 0x7FFFFFFF
            length = struct.unpack("<H", at(base + offset, 2))[0]
            return at(base + offset + 2, 2 * length).decode("utf-16-le")
        return field

    def directory(offset):
        named, numbered = struct.unpack("<HH", at(base + offset + 12, 4))
        for i in range(named + numbered):
            yield struct.unpack("<II", at(base + offset + 16 + 8 * i, 8))

    out = {}
    for type_field, type_target in directory(0):
        for name_field, name_target in directory(type_target & 0x7FFFFFFF):
            for language, entry in directory(name_target & 0x7FFFFFFF):
                rva, length = struct.unpack("<II", at(base + entry, 8))
                out[(ident(type_field), ident(name_field), language)] = at(rva, length)
    return out


def program_icon(res: dict):
    """Group 1's frames: [(width, height, bit count, image bytes)]."""
    group = next(v for (t, n, _), v in res.items() if t == RT_GROUP_ICON and n == 1)
    count = struct.unpack_from("<H", group, 4)[0]
    icons = {n: v for (t, n, _), v in res.items() if t == RT_ICON}
    frames = []
    for i in range(count):
        w, h, _, _, _, bits, size, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        assert len(icons[ident]) == size
        frames.append((w or 256, h or 256, bits, icons[ident]))
    return frames


def version_info(res: dict) -> dict:
    """{"FileVersion#": (a, b, c, d), "ProductVersion#": ..., "Translation": [...], strings...}"""
    data = next(v for (t, n, _), v in res.items() if t == RT_VERSION and n == 1)

    def node(offset):
        length, value_length, kind = struct.unpack_from("<HHH", data, offset)
        end = data.index(b"\0\0", offset + 6)
        while (end - offset) % 2:
            end = data.index(b"\0\0", end + 1)
        key = data[offset + 6:end].decode("utf-16-le")
        p = (end + 2 + 3) & ~3
        value_bytes = value_length * 2 if kind == 1 else value_length
        value = data[p:p + value_bytes]
        p = (p + value_bytes + 3) & ~3
        children = []
        while p < offset + length:
            child = node(p)
            children.append(child)
            p = (p + struct.unpack_from("<H", data, p)[0] + 3) & ~3
        return key, value, children

    key, fixed, children = node(0)
    assert key == "VS_VERSION_INFO"
    sig, _, fms, fls, pms, pls = struct.unpack_from("<6I", fixed)
    assert sig == 0xFEEF04BD
    info = {"FileVersion#": (fms >> 16, fms & 0xFFFF, fls >> 16, fls & 0xFFFF),
            "ProductVersion#": (pms >> 16, pms & 0xFFFF, pls >> 16, pls & 0xFFFF)}
    for block, _, tables in children:
        for table, value, entries in tables:
            if block == "StringFileInfo":
                info["table"] = table
                for name, text, _ in entries:
                    info[name] = text.decode("utf-16-le").rstrip("\0")
            else:
                info[table] = list(struct.unpack(f"<{len(value) // 4}I", value))
    return info
