"""The binding's argument tables against the public headers: every export
a module binds is declared in include/quillapi/ with the same number of
arguments, and each argument and the result with the same C type.  A
mismatch is a call that reads or writes the wrong bytes, which no other
test may notice until it corrupts something."""

import ctypes
import importlib
import pathlib
import re

import pytest

import quillapi

HEADERS = pathlib.Path(__file__).resolve().parents[2] / "include" / "quillapi"

pytestmark = pytest.mark.skipif(not HEADERS.is_dir(), reason="needs the source tree's public headers")

MODULES = ["lifecycle", "tuning", "repositories", "filesets", "archive", "launch", "synchronization", "history"]

# The ctypes type that stands for a C scalar type.
SCALARS = {
    "int8_t": ctypes.c_int8,
    "uint8_t": ctypes.c_uint8,
    "unsigned char": ctypes.c_uint8,
    "char": ctypes.c_char,
    "int16_t": ctypes.c_int16,
    "uint16_t": ctypes.c_uint16,
    "int32_t": ctypes.c_int32,
    "uint32_t": ctypes.c_uint32,
    "int64_t": ctypes.c_int64,
    "uint64_t": ctypes.c_uint64,
    "float": ctypes.c_float,
    "double": ctypes.c_double,
    "intptr_t": ctypes.c_ssize_t,
    "size_t": ctypes.c_size_t,
}

PROTOTYPE = re.compile(r"QUILLAPI_EXPORT\s+([\w\s\*]+?)\s*\b(\w+)\s*\(([^)]*)\)\s*;", re.S)


def declarations():
    """{name: (result type, [argument types])} of every exported function."""
    found = {}
    for header in sorted(HEADERS.glob("*.h")):
        text = re.sub(r"/\*.*?\*/|//[^\n]*", "", header.read_text(), flags=re.S)
        for result, name, arguments in PROTOTYPE.findall(text):
            types = []
            for argument in arguments.split(","):
                argument = " ".join(argument.split())
                if argument in ("", "void"):
                    continue
                # Drop the argument's name (the last word when not a '*').
                match = re.fullmatch(r"(.*?[\s\*])(\w+)", argument)
                types.append(match.group(1).strip() if match else argument)
            found[name] = (" ".join(result.split()), types)
    return found


def same_type(c_type, bound):
    """Whether ctypes type `bound` passes what C type `c_type` names."""
    c_type = c_type.replace("const ", "").strip()
    if c_type.endswith("*"):
        pointee = c_type[:-1].strip()
        if pointee in ("char", "unsigned char", "uint8_t"):
            return bound in (ctypes.c_char_p, ctypes.c_void_p) or (
                hasattr(bound, "_type_") and bound._type_ in (ctypes.c_char, ctypes.c_ubyte, ctypes.c_uint8)
            )
        if pointee == "void":
            return bound in (ctypes.c_void_p, ctypes.c_char_p) or hasattr(bound, "_type_")
        if bound is ctypes.c_void_p:
            return True  # an opaque record passed as bytes
        target = getattr(bound, "_type_", None)
        if not isinstance(target, type):
            return False
        if pointee in SCALARS:
            return ctypes.sizeof(target) == ctypes.sizeof(SCALARS[pointee]) and target._type_ == SCALARS[pointee]._type_
        return target.__name__ == pointee  # a record: the binding's class keeps the C name
    expected = SCALARS.get(c_type)
    return expected is not None and ctypes.sizeof(bound) == ctypes.sizeof(expected) and bound._type_ == expected._type_


def bound_tables():
    for module_name in [""] + MODULES:
        module = importlib.import_module(f"quillapi.{module_name}" if module_name else "quillapi")
        table = getattr(module, "_TABLE", None)
        if table:
            for name, (result, arguments) in table.items():
                yield module_name, name, result, list(arguments)


def test_every_bound_export_matches_its_declaration():
    declared = declarations()
    assert len(declared) > 100, "the headers' prototypes were not found"
    mismatches = []
    for module_name, name, result, arguments in bound_tables():
        if name not in declared:
            mismatches.append(f"{module_name}.{name}: not declared in include/quillapi")
            continue
        c_result, c_arguments = declared[name]
        if len(c_arguments) != len(arguments):
            mismatches.append(f"{name}: {len(arguments)} arguments bound, {len(c_arguments)} declared")
            continue
        if not same_type(c_result, result):
            mismatches.append(f"{name}: result {getattr(result, '__name__', result)} for {c_result}")
        for k, (c_type, bound) in enumerate(zip(c_arguments, arguments)):
            if not same_type(c_type, bound):
                mismatches.append(f"{name}: argument {k + 1} {getattr(bound, '__name__', bound)} for {c_type}")
    assert mismatches == []


def test_the_comparison_catches_a_wrong_width():
    assert same_type("int32_t", ctypes.c_int32)
    assert not same_type("int16_t", ctypes.c_int32)
    assert not same_type("int32_t *", ctypes.POINTER(ctypes.c_int16))
    assert same_type("const char *", ctypes.c_char_p)
    assert quillapi is not None
