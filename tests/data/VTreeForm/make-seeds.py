#!/usr/bin/env python3
"""Writes a few well-formed form streams holding the program's string tree
into seeds/ for the fuzzer of form streams with the tree classes."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")

def s(text):
    b = text.encode("cp1251")
    return bytes([len(b)]) + b

def int16(value):
    return b"\x03" + struct.pack("<h", value)

def column(width, tag, position, text):
    return (b"\x01" + s("Width") + int16(width) + s("Tag") + b"\x02" + bytes([tag])
            + s("Position") + b"\x02" + bytes([position]) + s("Text") + b"\x06" + s(text)
            + b"\x00")

def tree(kind, name, props):
    return s(kind) + s(name) + props + b"\x00" + b"\x00"

HEAD = b"TPF0" + s("TForm") + s("FormTree")
FORM = s("Left") + int16(40) + s("Top") + int16(30) + s("ClientWidth") + int16(640) \
    + s("ClientHeight") + int16(380) + s("Caption") + b"\x06" + s("Настройки") + b"\x00"
COLUMNS = s("Columns") + b"\x0e" + column(30, 99, 0, "№") + column(150, 1, 1, "Слово") \
    + column(300, 2, 2, "Значение") + b"\x00"
TREE = s("Left") + b"\x02\x08" + s("Top") + b"\x02\x08" + s("Width") + int16(616) \
    + s("Height") + int16(354) + s("DefaultNodeHeight") + b"\x02\x14" \
    + s("Header.Height") + b"\x02\x16" \
    + s("Header.Options") + b"\x0b" + s("hoColumnResize") + s("hoDrag") + s("hoVisible") + b"\x00" \
    + s("TreeOptions.SelectionOptions") + b"\x0b" + s("toMultiSelect") + b"\x00" \
    + s("Header.AutoSizeIndex") + b"\x02\x02" + COLUMNS
FILES = {
    "keyword-tree.bin": HEAD + FORM + tree("Tyl_VirtualStringTree", "Tree", TREE) + b"\x00",
    "plain-string-tree.bin": HEAD + FORM + tree("TVirtualStringTree", "Plain", TREE) + b"\x00",
    "two-trees.bin": HEAD + FORM + tree("Tyl_VirtualStringTree", "Left", TREE)
    + tree("Tyl_VirtualStringTree", "Right", s("Align") + b"\x07" + s("alClient")) + b"\x00",
}

os.makedirs(HERE, exist_ok=True)
for name, data in FILES.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
