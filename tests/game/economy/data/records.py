#!/usr/bin/env python3
# Reads saved economy records from their offset tables alone and prints their fields as name=value
# lines: records.py KIND FILE. Every block is guard, bytes, guard.
import struct
import sys

GUARD = 0xAAAAAAAA


def blocks(data, sizes):
    at, out = 0, []
    for size in sizes:
        assert struct.unpack_from("<I", data, at)[0] == GUARD, "guard at %d" % at
        out.append(data[at + 4:at + 4 + size])
        assert struct.unpack_from("<I", data, at + 4 + size)[0] == GUARD, "guard at %d" % (at + 4 + size)
        at += size + 8
    assert at == len(data), "bytes after the records"
    return out


def text(b):
    return b.split(b"\0", 1)[0].decode("latin-1")


def date(b, at):
    d, m, y = struct.unpack_from("<hhh", b, at)
    return "%d.%d.%d" % (d, m, y)


def labourer(b, p):
    u16 = lambda o: struct.unpack_from("<H", b, o)[0]
    i16 = lambda o: struct.unpack_from("<h", b, o)[0]
    return {p + "firstName": text(b[0:12]), p + "lastName": text(b[12:24]), p + "jobGroup": u16(24),
            p + "professionality": u16(26), p + "learning": u16(28), p + "descriptionLine": u16(30),
            p + "wage": struct.unpack_from("<I", b, 32)[0], p + "hired": date(b, 36), p + "activities": u16(42),
            p + "employer": i16(44), p + "applicant": b[46], p + "state": chr(b[47]), p + "activityId": i16(48),
            p + "role": i16(50), p + "trainingEnd": date(b, 52),
            p + "trainingEndHour": struct.unpack_from("<f", b, 60)[0], p + "guardLocation": i16(64),
            p + "fighterKind": b[66]}


def main():
    kind, path = sys.argv[1], sys.argv[2]
    data = open(path, "rb").read()
    f = {}
    if kind == "employees":
        count = struct.unpack_from("<H", data, 6)[0]
        head, *people = blocks(data, [8] + [68] * count)
        f["initialised"], f["count"] = head[0], count
        for i, b in enumerate(people):
            f.update(labourer(b, "%d." % i))
    elif kind == "stocks":
        count = struct.unpack_from("<H", data, 6)[0]
        head, *stocks = blocks(data, [12] + [184] * (count + 1))
        f["initialised"], f["mood"], f["count"] = head[0], head[1], count
        for i, b in enumerate(stocks):
            p = "%d." % i
            f[p + "name"] = text(b[0:40])
            f[p + "low"], f[p + "high"] = struct.unpack_from("<hh", b, 40)
            f[p + "history0"] = struct.unpack_from("<h", b, 44)[0]
            f[p + "course"] = struct.unpack_from("<h", b, 164)[0]
            f[p + "tendency"] = b[166]
            f[p + "total"], f[p + "offered"], f[p + "held"] = struct.unpack_from("<III", b, 172)
    elif kind == "fleet":
        count = struct.unpack_from("<H", data, 4)[0]
        head, *cars = blocks(data, [404] + [52] * count)
        f["count"] = count
        for i, b in enumerate(cars):
            p = "%d." % i
            f[p + "type"] = struct.unpack_from("<H", b, 0)[0]
            f[p + "typeName"] = text(b[2:22])
            f[p + "price"] = struct.unpack_from("<I", b, 28)[0]
            f[p + "speed"], f[p + "runningCost"], f[p + "seats"], f[p + "payload"] = struct.unpack_from("<HHHH", b, 32)
            f[p + "value"] = struct.unpack_from("<I", b, 40)[0]
            f[p + "condition"], f[p + "state"] = b[44], chr(b[45])
            f[p + "activityId"] = struct.unpack_from("<h", b, 46)[0]
            f[p + "repairDays"] = struct.unpack_from("<H", b, 50)[0]
    elif kind == "warehouses":
        count = struct.unpack_from("<H", data, 4)[0]
        head, *lager = blocks(data, [104] + [868] * count)
        f["count"] = count
        f["salesLastMonth"] = struct.unpack_from("<I", head, 92)[0]
        f["autoSaleThreshold"] = head[100]
        for i, b in enumerate(lager):
            p = "%d." % i
            f[p + "locationId"], f[p + "screenPos"] = struct.unpack_from("<hh", b, 0)
            f[p + "capacity"], f[p + "used"] = struct.unpack_from("<II", b, 4)
            f[p + "fill0"] = b[16]
            f[p + "amount5"] = struct.unpack_from("<H", b, 106 + 2 * 5)[0]
            f[p + "average5"] = struct.unpack_from("<I", b, 360 + 4 * 5)[0]
    elif kind == "weapons":
        (b,) = blocks(data, [964])
        f["name3"] = text(b[90:120])
        f["plural3"] = text(b[440 + 30:440 + 40])
        f["base_price3"] = struct.unpack_from("<I", b, 552 + 12)[0]
        f["demand3"] = struct.unpack_from("<H", b, 596 + 6)[0]
        f["room3"] = struct.unpack_from("<H", b, 662 + 6)[0]
        f["stock_1_3"] = struct.unpack_from("<I", b, 772 + 4 * 14)[0]
        f["factor_1_3"] = struct.unpack_from("<h", b, 860 + 2 * 14)[0]
        f["tender_open"] = b[904]
        f["bid1"] = struct.unpack_from("<I", b, 916 + 16)[0]
        f["client"], f["count"] = struct.unpack_from("<HH", b, 916 + 28)
        f["weapon0"] = struct.unpack_from("<h", b, 916 + 32)[0]
        f["amount0"] = struct.unpack_from("<H", b, 916 + 40)[0]
        f["deadline"] = date(b, 916)
    elif kind == "donations":
        (b,) = blocks(data, [44])
        f["active"] = b[0]
        f["reason"], f["caller"] = struct.unpack_from("<hh", b, 2)
        f["target"], f["collected"] = struct.unpack_from("<II", b, 8)
        f["largest_donor"] = struct.unpack_from("<h", b, 16)[0]
        f["largest_gift"] = struct.unpack_from("<I", b, 20)[0]
        f["last_donor"] = struct.unpack_from("<h", b, 24)[0]
        f["given2"] = struct.unpack_from("<I", b, 28 + 8)[0]
    for k, v in f.items():
        print("%s=%s" % (k, ("%.2f" % v) if isinstance(v, float) else v))


main()
