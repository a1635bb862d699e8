"""Writes the add-in's UNO interface from the library's own list of functions.

    PYTHONPATH=PYTHONPATH_OF_THE_ADD_IN generate_idl.py LIBRARY OUTPUT.idl

Every function the library lists (TALPIREN_FUNCTION) becomes one method under its
exported name, taking its parameters as doubles and answering a double, so the
interface can never drift from the library it ships with.
"""

import sys

import talpiren_cells  # as the build stages it for the extension, with talpiren_binding

MODULE = ("org", "talpiren", "calc")
INTERFACE = "XFunctions"


def idl_parameter(name):
    """The parameter's name as UNO IDL takes it (no underscores in parameter names):
    dividend_time becomes dividendTime. The names the Function Wizard shows come from
    the library's list, not from here."""
    head, *rest = name.split("_")
    return head + "".join(part[:1].upper() + part[1:] for part in rest)


def idl(library):
    lines = [f"// Generated at build time from the function list of talpiren {library.version}.",
             "",
             " ".join(f"module {m} {{" for m in MODULE),
             "",
             f"interface {INTERFACE} : com::sun::star::uno::XInterface",
             "{"]
    for function in library.functions:
        parameters = ", ".join(f"[in] double {idl_parameter(p)}" for p in function.parameters)
        lines.append(f"    double {function.name}({parameters});")
    lines += ["};", "", " ".join("};" for _ in MODULE), ""]
    return "\n".join(lines)


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: generate_idl.py LIBRARY OUTPUT.idl")
    library = talpiren_cells.Library(argv[1])
    if not library.functions:
        sys.exit(f"{argv[1]} lists no functions")
    with open(argv[2], "w", encoding="ascii") as out:
        out.write(idl(library))


if __name__ == "__main__":
    main(sys.argv)
