#!/usr/bin/env python3
"""The layers of the sources, read from their #include lines.

    layering_test.py SRC

- Each folder includes only its own files and those of the floors below it: base at the bottom,
  net and forms over it, nts (NTS's records, fields and AEAD) over net, timeproto over nts, sync
  over timeproto, app on top. The backends under platform/ stand on base and net; the window
  systems (qt, win32) take only the forms layer's value interface (forms/backend.h), never its
  classes; GnuTLS's (gnutls) and Windows' (win32, with Mbed TLS) take nts, and Linux's only the
  table of GnuTLS's module. Only the two mains (app/main.cpp,
  app/main_windows.cpp) reach into the backends, to wire them to the core.
- The portable core (everything outside platform/) includes no OS or Qt header: of the headers in
  angle brackets, only the C++ standard library's.
- No module (a header and its source) includes itself through others: no include circle.
- platform/ holds only the backend folders of the systems.
"""
import pathlib
import re
import sys

src = pathlib.Path(sys.argv[1])
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)

PORTABLE = {
    "base": {"base"},
    "net": {"base", "net"},
    "forms": {"base", "forms"},
    "nts": {"base", "net", "nts"},
    "timeproto": {"base", "net", "nts", "timeproto"},
    "sync": {"base", "net", "nts", "timeproto", "sync"},
    "app": {"base", "net", "forms", "nts", "timeproto", "sync", "app"},
}
BACKENDS = {
    "platform/linux": {"base", "net", "nts", "platform/gnutls/nts_module.h", "platform/linux"},
    "platform/gnutls": {"base", "net", "nts", "platform/gnutls"},
    "platform/qt": {"base", "forms/backend.h", "platform/qt"},
    "platform/win32": {"base", "net", "nts", "forms/backend.h", "platform/win32"},
}
MAINS = {
    "app/main.cpp": {"platform/linux", "platform/qt"},
    "app/main_windows.cpp": {"platform/win32"},
}
STANDARD = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono
cinttypes climits clocale cmath codecvt compare complex concepts condition_variable coroutine
csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque
exception execution filesystem format forward_list fstream functional future initializer_list
iomanip ios iosfwd iostream istream iterator latch limits list locale map memory memory_resource
mutex new numbers numeric optional ostream queue random ranges ratio regex scoped_allocator
semaphore set shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
string_view syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map
unordered_set utility valarray variant vector version
""".split())

failures = []


def folder_of(relative):
    parts = relative.split("/")
    return "/".join(parts[:2]) if parts[0] == "platform" else parts[0]


def allowed(rule, included):
    return any(included == entry or included.startswith(entry + "/") for entry in rule)


def module_of(path):
    """A header and its source are one module: "net/tcpclient" for both."""
    return re.sub(r"\.(h|cpp)(\.in)?$", "", path)


files = sorted(p for p in src.rglob("*") if p.is_file() and re.search(r"\.(h|cpp)(\.in)?$", p.name))
graph = {}
for path in files:
    relative = path.relative_to(src).as_posix()
    folder = folder_of(relative)
    rule = PORTABLE.get(folder) or BACKENDS.get(folder)
    if rule is None:
        failures.append(f"{relative}: in no layer")
        continue
    rule = rule | MAINS.get(relative, set())
    module = module_of(relative)
    for kind, included in INCLUDE.findall(path.read_text(encoding="utf-8")):
        if kind == "<":
            if folder in PORTABLE and included not in STANDARD:
                failures.append(f"{relative}: the portable core includes <{included}>")
            continue
        if not allowed(rule, included):
            failures.append(f'{relative}: includes "{included}", outside its floors')
        target = module_of(included)
        if target != module:
            graph.setdefault(module, set()).add(target)

# A circle of modules, found by a depth-first walk.
state = {}


def walk(module, trail):
    state[module] = "open"
    for target in sorted(graph.get(module, ())):
        if state.get(target) == "open":
            circle = trail[trail.index(target):] + [target]
            failures.append("an include circle: " + " -> ".join(circle))
        elif target not in state:
            walk(target, trail + [target])
    state[module] = "done"


for module in sorted(graph):
    if module not in state:
        walk(module, [module])

others = sorted(p.name for p in (src / "platform").iterdir()
                if f"platform/{p.name}" not in BACKENDS)
if others:
    failures.append(f"platform/ holds more than the systems' backends: {', '.join(others)}")

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print(f"PASS: {len(files)} files in {len(set(map(folder_of, graph)))} layers, no include circle")
