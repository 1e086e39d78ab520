#!/usr/bin/env python3
"""make_page.py -- one self-contained page from the shell, the module and the page's script

The linker writes the module as one script with its WebAssembly code inlined as a base64 data
address. The code goes into the page gzip-compressed instead (about a third of its size, since
the issue's screens and articles compress well), in base64 in a string of its own; the page
unpacks it with the browser's own DecompressionStream. The module's own copy of the address is
emptied, so the code is carried once.

    make_page.py --shell shell.html --module module.js --page page.js --title T --output page.html
"""

import argparse
import base64
import gzip
import html
import os
import re
import sys

DATA_ADDRESS = re.compile(r'"data:application/octet-stream;base64,([A-Za-z0-9+/=]+)"')
WASM_MAGIC = b"\0asm"


def fail(message):
    print(f"make_page.py: {message}", file=sys.stderr)
    sys.exit(1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--shell", "--module", "--page", "--title", "--output"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()

    with open(args.module, encoding="utf-8") as f:
        module = f.read()
    addresses = DATA_ADDRESS.findall(module)
    if len(addresses) != 1:
        fail(f"{args.module}: expected one inlined WebAssembly module, found {len(addresses)}")
    code = base64.b64decode(addresses[0], validate=True)
    if not code.startswith(WASM_MAGIC):
        fail(f"{args.module}: the inlined data is not WebAssembly")
    module = DATA_ADDRESS.sub('"data:application/octet-stream;base64,"', module)
    packed = base64.b64encode(gzip.compress(code, compresslevel=9, mtime=0)).decode("ascii")

    with open(args.shell, encoding="utf-8") as f:
        page = f.read()
    with open(args.page, encoding="utf-8") as f:
        script = f.read()
    for name, text in (("module", module), ("page script", script)):
        if re.search(r"</script", text, re.IGNORECASE):
            fail(f"the {name} contains </script and cannot be inlined")
    # Width 76 lines, as MIME writes base64: the page stays readable in an editor.
    lines = "\n".join(packed[i:i + 76] for i in range(0, len(packed), 76))
    values = {"TITLE": html.escape(args.title), "CODE": lines, "MODULE": module.strip(),
              "PAGE": script.strip()}
    for name in values:
        if f"@{name}@" not in page:
            fail(f"{args.shell} has no @{name}@")
    page = re.sub(r"@(TITLE|CODE|MODULE|PAGE)@", lambda m: values[m.group(1)], page)

    temporary = args.output + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(temporary, args.output)


if __name__ == "__main__":
    main()
