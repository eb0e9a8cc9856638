#!/usr/bin/env python3
"""The apply on the drives people carry media on, mounted here for real.

    drives_test.py KIND CLARIMO_INVOKE [SCENARIO]

KIND is one of:
  exfat      exFAT (mkfs.exfat) through mount.exfat-fuse on a loop device:
             the no-replace rename is refused, hard links too, names fold case
  vfat       FAT (mkfs.vfat) through fusefat on a loop device: names fold
             case and folders cannot be renamed at all
  ntfs       NTFS (mkntfs) through ntfs-3g on a loop device: the no-replace
             rename is refused, names keep their case
  lowntfs    NTFS through lowntfs-3g with ignore_case: the no-replace rename
             is refused, names fold case, a name holds at most 255 bytes
  tmpfs      the kernel's tmpfs, which takes the no-replace rename
  full-disk  a small full tmpfs as the working folder: the apply must fail
             before any move, then succeed once there is room
  kill-tmpfs, kill-exfat
             a long apply (20,000 files on tmpfs, 3,000 on exFAT) killed with
             SIGKILL at several moments: the run record left on the drive is
             valid JSON, every move it lists is on disk, and every move on
             disk is listed but the last one or two

SCENARIO, on the first four kinds, is one of:
  long-names  names of 236 to 240 characters, ASCII and beyond
  saves       another process saves under the new names during the moves
  held-open   moves of files another process holds open (exFAT's daemon)

Each runs one apply through clarimo-invoke (the real dispatcher and apply)
on a small tree, and checks the reply, every entry on disk afterwards and
the run record. Mounting needs the superuser, loop devices and FUSE: where
any of them is missing the test says why and exits 77, which ctest reports
as skipped. Whatever happens, what was mounted is unmounted and the loop
device detached.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
OPTIONS = {
    "caseMode": "lower", "ignoreHiddenSystem": False, "filesOnly": False,
    "ignoreSubfolders": False, "hidePaths": False, "spaceMode": "underscore",
    "numberPaddingMode": "auto", "numberPadding": "auto", "maxLength": 120,
}
TAKEN = "File exists (os error 17)"
NOT_PERMITTED = "Operation not permitted (os error 1)"
NO_SPACE = "No space left on device (os error 28)"

# How each kind is made and mounted; IMAGE, DEVICE and FOLDER are filled in.
# `folds`: names fold case; `folders_move`: folders can be renamed;
# `lists_lower`: every name is listed in lower case.
KINDS = {
    "exfat": {"make": ["mkfs.exfat", "IMAGE"], "mount": ["mount.exfat-fuse", "DEVICE", "FOLDER"],
              "folds": True, "folders_move": True},
    "vfat": {"make": ["mkfs.vfat", "IMAGE"], "mount": ["fusefat", "-o", "rw+", "DEVICE", "FOLDER"],
             "folds": True, "folders_move": False},
    "ntfs": {"make": ["mkntfs", "-F", "-Q", "IMAGE"], "mount": ["ntfs-3g", "DEVICE", "FOLDER"],
             "folds": False, "folders_move": True},
    "lowntfs": {"make": ["mkntfs", "-F", "-Q", "IMAGE"],
                "mount": ["lowntfs-3g", "-o", "ignore_case", "DEVICE", "FOLDER"],
                "folds": True, "folders_move": True, "lists_lower": True},
    "tmpfs": {"make": None, "mount": ["mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", "FOLDER"],
              "folds": False, "folders_move": True},
}


class Skip(Exception):
    pass


def run(argv):
    done = subprocess.run(argv, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)}: exit {done.returncode}: {done.stderr.strip()}")
    return done.stdout.strip()


def check_can_mount(kind):
    if os.geteuid() != 0:
        raise Skip("mounting file systems needs the superuser")
    how = KINDS[kind]
    tools = [how["mount"][0]] + ([how["make"][0]] if how["make"] else [])
    if how["make"]:
        tools.append("losetup")
        if not os.path.exists("/dev/loop-control") and not os.path.exists("/dev/loop0"):
            raise Skip("this machine has no loop devices")
        if not os.path.exists("/dev/fuse"):
            raise Skip("this machine has no FUSE (/dev/fuse)")
    for tool in tools:
        if not shutil.which(tool):
            raise Skip(f"{tool} is not installed (scripts/deps installs it)")


class Mounted:
    """The file system of `kind` mounted on a fresh folder under `work`."""

    def __init__(self, kind, work):
        self.kind, self.work = kind, work
        self.folder = os.path.join(work, "mnt")
        self.device = None
        self.mounted = False

    def __enter__(self):
        how = KINDS[self.kind]
        os.mkdir(self.folder)
        try:
            if how["make"]:
                image = os.path.join(self.work, "drive.img")
                with open(image, "wb") as f:
                    f.truncate(64 << 20)
                run([image if a == "IMAGE" else a for a in how["make"]])
                try:
                    # -f picks a free device, so parallel runs do not collide.
                    self.device = run(["losetup", "-f", "--show", image])
                except RuntimeError as error:
                    raise Skip(f"no loop device could be attached: {error}")
            fill = {"DEVICE": self.device, "FOLDER": self.folder}
            run([fill.get(a, a) for a in how["mount"]])
            self.mounted = True
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self.mounted:
            if subprocess.run(["umount", self.folder], capture_output=True).returncode != 0:
                subprocess.run(["umount", "-l", self.folder], capture_output=True)
            self.mounted = False
        if self.device:
            subprocess.run(["losetup", "-d", self.device], capture_output=True)
            self.device = None
        return False


def invoke(tool, command, args, cwd):
    done = subprocess.run([tool, command, json.dumps(args)], capture_output=True, cwd=cwd)
    if done.stderr:
        sys.stderr.write(done.stderr.decode(errors="replace"))
    return done.returncode, json.loads(done.stdout)


def tree_of(root):
    """Every entry below `root`: relative path -> content, or None for a folder."""
    entries = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs:
            entries[os.path.relpath(os.path.join(folder, name), root)] = None
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                entries[os.path.relpath(os.path.join(folder, name), root)] = f.read()
    return entries


def apply_everything(tool, root, cwd):
    code, scanned = invoke(tool, "scan_folder", {"root": root, "options": OPTIONS}, cwd)
    assert code == 0, scanned
    ids = [item["id"] for item in scanned["items"]]
    return invoke(tool, "apply_changes", {"root": root, "options": OPTIONS, "selectedIds": ids},
                  cwd)


def check_record(reply):
    with open(reply["logPath"], "rb") as f:
        content = f.read()
    record = json.loads(content)
    assert content.endswith(b"\n}"), content[-20:]
    assert not os.path.exists(reply["logPath"] + ".tmp"), "the final record's own file stays"
    assert list(record) == ["applied", "failed", "options", "root"], list(record)
    assert record["applied"] == [{"from": a["from"], "to": a["to"], "type": a["type"]}
                                 for a in reply["applied"]], record["applied"]
    assert record["failed"] == [{"error": f["error"], "from": f["from"], "to": f["to"],
                                 "type": f["type"]} for f in reply["failed"]], record["failed"]


def scenario(kind, tool, work):
    """Plain renames of files and folders, case changes of both, a nested
    folder, and a proposal that names another entry in other letter case."""
    how = KINDS[kind]
    with Mounted(kind, work) as drive:
        media = os.path.join(drive.folder, "media")
        files = {
            "Clip Uno.MOV": b"clip",
            "FOTO.JPG": b"foto",
            "ok.txt": b"ok",
            "A .B": b"file a .b",  # proposes "A.b": the folder "A.B" where case folds
            "A.B/inside.txt": b"inside",
            "DCIM/IMG 0001.JPG": b"img",
            "Mis Videos/Toma 1.MP4": b"toma",
            "Mis Videos/Sub Dir/x y.txt": b"xy",
        }
        for rel, content in files.items():
            os.makedirs(os.path.dirname(os.path.join(media, rel)), exist_ok=True)
            with open(os.path.join(media, rel), "wb") as f:
                f.write(content)
        records = os.path.join(drive.folder, "records")
        os.mkdir(records)

        code, reply = apply_everything(tool, media, records)
        assert code == 0, reply

        folds, folders_move = how["folds"], how["folders_move"]
        a_b = "A-B" if folders_move else "A.B"
        dcim = "dcim" if folders_move else "DCIM"
        videos = "mis_videos" if folders_move else "Mis Videos"
        sub = "sub_dir" if folders_move else "Sub Dir"
        want = {
            "clip_uno.mov": b"clip", "foto.jpg": b"foto", "ok.txt": b"ok",
            ("A .B" if folds else "A.b"): b"file a .b",
            a_b: None, f"{a_b}/inside.txt": b"inside",
            dcim: None, f"{dcim}/img_0001.jpg": b"img",
            videos: None, f"{videos}/toma_1.mp4": b"toma",
            f"{videos}/{sub}": None, f"{videos}/{sub}/x_y.txt": b"xy",
        }
        if how.get("lists_lower"):
            want = {rel.lower(): content for rel, content in want.items()}
        got = tree_of(media)
        assert got == want, f"on disk {sorted(got)}, want {sorted(want)}"

        failed = {(f["from"][len(media) + 1:], f["error"]) for f in reply["failed"]}
        want_failed = {("A .B", TAKEN)} if folds else set()
        if not folders_move:
            want_failed |= {(rel, NOT_PERMITTED) for rel in
                            ["A.B", "DCIM", "Mis Videos", "Mis Videos/Sub Dir"]}
        if how.get("lists_lower"):
            want_failed = {(rel.lower(), error) for rel, error in want_failed}
        assert failed == want_failed, f"failed {sorted(failed)}, want {sorted(want_failed)}"
        # Where names are listed in lower case, the two changes of case only
        # (FOTO.JPG, DCIM) are not proposed.
        proposed = 8 if how.get("lists_lower") else 10
        assert reply["appliedCount"] == len(reply["applied"]) == proposed - len(want_failed), reply
        assert reply["failedCount"] == len(want_failed), reply
        assert os.path.dirname(reply["logPath"]) == os.path.join(records, "outputs"), reply
        check_record(reply)

        # What is left to rename is what failed.
        code, again = invoke(tool, "scan_folder", {"root": media, "options": OPTIONS}, records)
        assert code == 0 and again["changeCount"] == len(want_failed), again
    print(f"{kind}: {reply['appliedCount']} moved, {reply['failedCount']} refused as expected")


def full_disk(tool, work):
    """A full working folder fails the apply before any move, with the
    system's text; with room again, the same apply succeeds."""
    tree = os.path.join(work, "tree")
    os.mkdir(tree)
    for k in range(300):
        open(os.path.join(tree, f"clip {k} final take.mov"), "wb").close()
    before = tree_of(tree)
    KINDS["full-disk"] = dict(KINDS["tmpfs"], mount=["mount", "-t", "tmpfs", "-o", "size=1m",
                                                     "tmpfs", "FOLDER"])
    with Mounted("full-disk", work) as drive:
        filler = os.path.join(drive.folder, "filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(fd, b"\0" * 4096):
                pass
        except OSError:
            pass
        os.close(fd)
        code, reply = apply_everything(tool, tree, drive.folder)
        assert (code, reply) == (1, NO_SPACE), (code, reply)
        assert tree_of(tree) == before, "entries were moved although the record had no room"
        outputs = os.path.join(drive.folder, "outputs")
        assert os.listdir(outputs) == [], os.listdir(outputs)

        os.remove(filler)
        code, reply = apply_everything(tool, tree, drive.folder)
        assert code == 0 and reply["appliedCount"] == 300, reply
        check_record(reply)
    print("full-disk: refused before any move, then 300 moved")


def write_tree(root, files):
    for rel, content in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if content is None:
            os.makedirs(path, exist_ok=True)
        else:
            with open(path, "wb") as f:
                f.write(content)


def hidden_names(root):
    return sorted(name for _, dirs, files in os.walk(root) for name in dirs + files
                  if name.startswith("."))


def plain_renames(root, moves):
    """The moves of an apply made by plain renames, in its order: the error
    text of each that fails, by source path."""
    errors = {}
    for source, target in moves:
        try:
            os.rename(source, target)
        except OSError as error:
            errors[source] = f"{os.strerror(error.errno)} (os error {error.errno})"
    return errors


def long_names(kind, tool, work):
    """New names of 236 to 240 characters, the longest that maxLength allows
    (ASCII, as the naming rules make them), from old names in ASCII and, where
    the file system takes them, of 240 letters beyond it (480 bytes): the
    apply moves each entry as a plain rename to the same name does on that
    file system, with nothing left beside. Folders only where they can be
    renamed."""
    how = KINDS[kind]
    options = dict(OPTIONS, maxLength=240)
    # fusefat takes no name beyond ASCII, lowntfs-3g none beyond 255 bytes.
    wide = kind in ("exfat", "ntfs")
    files = {}
    for n in range(236, 241):
        files["Largo " + "a" * (n - 10) + ".MOV"] = b"largo"
        files["B" * (n - 4) + ".JPG"] = b"b"
        if wide:
            files["Año " + "ñ" * (n - 8) + ".MOV"] = b"ano"
            files["ñ" * (n - 4) + ".JPG"] = b"n"
        if how["folders_move"]:
            files["Carpeta " + "c" * (n - 8) + "/x"] = b"x"
    trees = []
    for run in ("apply", "plain"):
        os.mkdir(os.path.join(work, run))
        with Mounted(kind, os.path.join(work, run)) as drive:
            media = os.path.join(drive.folder, "media")
            write_tree(media, files)
            if run == "apply":
                records = os.path.join(drive.folder, "records")
                os.mkdir(records)
                code, scanned = invoke(tool, "scan_folder", {"root": media, "options": options},
                                       records)
                assert code == 0, scanned
                lengths = sorted({len(i["suggestedName"]) for i in scanned["items"] if i["changed"]})
                assert lengths == list(range(236, 241)), lengths
                ids = [item["id"] for item in scanned["items"]]
                code, reply = invoke(tool, "apply_changes",
                                     {"root": media, "options": options, "selectedIds": ids},
                                     records)
                assert code == 0, reply
                check_record(reply)
                moves = [(m["from"], m["to"]) for m in reply["applied"] + reply["failed"]]
                errors = {f["from"]: f["error"] for f in reply["failed"]}
                wide_moves = [source for source, _ in moves if any(ord(c) > 127 for c in source)]
                assert not wide or wide_moves, "no name beyond ASCII"
            else:
                # The same moves, from this drive.
                prefix = os.path.dirname(moves[0][0]) if moves else media
                same = [(media + a[len(prefix):], media + b[len(prefix):]) for a, b in moves]
                # The order of the apply: files first, deeper first.
                plain = plain_renames(media, same)
                want = {media + k[len(prefix):]: v for k, v in errors.items()}
                assert plain == want, f"plain renames refused {plain}, the apply {want}"
            trees.append(tree_of(media))
            assert hidden_names(media) == [], hidden_names(media)
    assert trees[0] == trees[1], (f"only after the apply {sorted(set(trees[0]) - set(trees[1]))}, "
                                  f"only after plain renames {sorted(set(trees[1]) - set(trees[0]))}")
    print(f"{kind}: {len(reply['applied'])} names of 236-240 characters moved as plain renames "
          f"move them, {len(reply['failed'])} refused as they refuse them")


SAVER = r"""
import os, sys, time
names = sys.argv[1:]
saved = []
def save(name):
    with open(name, "wb") as f:
        f.write(b"saved " + os.path.basename(name).encode())
    saved.append(name)
sys.stdout.write("ready\n"); sys.stdout.flush()
# Once the moves have begun at one end of the names (the order of the
# folder's listing), documents under ten names at the other end, which the
# moves reach last; then, while they run, into every file found empty under
# a new name.
while not os.path.exists(names[0]) and not os.path.exists(names[-1]):
    time.sleep(0.0005)
late = names[-100::10] if os.path.exists(names[0]) else names[:100:10]
for name in late:
    if not os.path.exists(name):
        save(name)
done = os.path.join(os.path.dirname(names[0]), "done")
deadline = time.time() + 60
while time.time() < deadline and not os.path.exists(done):
    for name in names:
        try:
            if os.path.getsize(name) == 0:
                save(name)
        except OSError:
            pass
sys.stdout.write("\n".join(saved) + "\n")
"""


def saves_during_apply(kind, tool, work):
    """Another program saves documents while a batch of moves runs: under new
    names that the moves have not reached yet, and into any empty file it
    finds under a new name. Every document survives, every entry too, and
    the record says which moves found their name taken."""
    how = KINDS[kind]
    # fusefat spins in a folder of a thousand files.
    count = 300 if kind == "vfat" else 1000
    old = [f"Doc {k:03}.TXT" for k in range(count)]
    new = [f"doc_{k:03}.txt" for k in range(count)]
    with Mounted(kind, work) as drive:
        media = os.path.join(drive.folder, "media")
        write_tree(media, {name: f"original {k}".encode() for k, name in enumerate(old)})
        records = os.path.join(drive.folder, "records")
        os.mkdir(records)
        code, scanned = invoke(tool, "scan_folder", {"root": media, "options": OPTIONS}, records)
        assert code == 0, scanned
        ids = [item["id"] for item in scanned["items"]]
        paths = [os.path.join(media, name) for name in new]
        saver = subprocess.Popen([sys.executable, "-c", SAVER] + paths,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        assert saver.stdout.readline() == "ready\n"
        code, reply = invoke(tool, "apply_changes",
                             {"root": media, "options": OPTIONS, "selectedIds": ids}, records)
        open(os.path.join(media, "done"), "wb").close()
        saved = [line for line in saver.communicate()[0].splitlines() if line]
        os.remove(os.path.join(media, "done"))
        assert code == 0, reply
        assert len(saved) >= 10, f"{len(saved)} documents saved before their moves"
        lower = (lambda name: name.lower()) if how.get("lists_lower") else (lambda name: name)
        got = tree_of(media)
        for path in saved:
            name = lower(os.path.basename(path))
            assert got.get(name) == b"saved " + os.path.basename(path).encode(), \
                f"{name} holds {got.get(name)!r}"
        originals = sorted(content for content in got.values() if content.startswith(b"original"))
        assert originals == sorted(f"original {k}".encode() for k in range(count)), \
            f"{count - len(originals)} entries lost"
        assert len(got) == count + len(saved), f"{len(got)} entries, {count} + {len(saved)} wanted"
        assert hidden_names(media) == [], hidden_names(media)
        taken = sorted(lower(os.path.basename(f["to"])) for f in reply["failed"])
        assert taken == sorted(lower(os.path.basename(p)) for p in saved), taken
        assert {f["error"] for f in reply["failed"]} == {TAKEN}, reply["failed"]
        for a in reply["applied"]:
            k = int(os.path.basename(a["to"])[4:7])
            assert got[lower(os.path.basename(a["to"]))] == f"original {k}".encode(), a
        assert reply["appliedCount"] + reply["failedCount"] == count
        check_record(reply)
    print(f"{kind}: {len(saved)} documents saved during {count} moves, all kept; "
          f"{reply['failedCount']} moves found their name taken")


HOLDER = r"""
import os, sys
fds = [os.open(name, os.O_RDONLY) for name in sys.argv[1:]]
sys.stdout.write("holding\n"); sys.stdout.flush()
sys.stdin.readline()
for fd in fds:
    os.close(fd)
"""


def held_open(kind, tool, work):
    """Changes of case and plain moves of files that another process holds
    open, under their own names and, where names fold case, under the new
    names: the file system's daemon survives (exfat-fuse died on a rename
    onto a file open in other case), and no file is lost, hidden or
    doubled, also once the other process lets go."""
    how = KINDS[kind]
    files = {"FOTO1.JPG": b"one", "FOTO2.JPG": b"two", "Clip 3.MOV": b"three",
             "Clip 4.MOV": b"four"}
    # As the other process names them.
    held = ["FOTO1.JPG", "foto2.jpg", "Clip 3.MOV", "clip 4.mov"] if how["folds"] else list(files)
    with Mounted(kind, work) as drive:
        media = os.path.join(drive.folder, "media")
        write_tree(media, files)
        records = os.path.join(drive.folder, "records")
        os.mkdir(records)
        holder = subprocess.Popen([sys.executable, "-c", HOLDER] +
                                  [os.path.join(media, name) for name in held],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        assert holder.stdout.readline() == "holding\n"
        code, reply = apply_everything(tool, media, records)
        assert code == 0, reply
        os.listdir(media)  # the drive is still there
        holder.communicate("done\n")
        got = tree_of(media)
        assert sorted(got.values()) == sorted(files.values()), got
        assert hidden_names(media) == [], hidden_names(media)
        lower = (lambda name: name.lower()) if how.get("lists_lower") else (lambda name: name)
        for a in reply["applied"]:
            assert lower(os.path.basename(a["to"])) in got, a
        for f in reply["failed"]:
            assert lower(os.path.basename(f["from"])) in got, f
        check_record(reply)
    print(f"{kind}: {reply['appliedCount']} of {len(files)} held files moved, "
          f"the drive still there, nothing lost")


# Scenarios beside the plain one, run as `drives_test.py KIND TOOL SCENARIO`.
SCENARIOS = {"long-names": long_names, "saves": saves_during_apply, "held-open": held_open}


KILLED_FILES = {"tmpfs": 20_000, "exfat": 3_000}
KILL_MOMENTS = [0.15, 0.3, 0.45, 0.6, 0.8]


def build_kill_tree(root, files):
    """`files` files with spaces in their names, in folders of 1,000 whose
    names stay, so that every move is a file's and its old and new paths are
    known from its name."""
    os.mkdir(root)
    for k in range(files):
        folder = os.path.join(root, f"d{k // 1000:02d}")
        if k % 1000 == 0:
            os.mkdir(folder)
        open(os.path.join(folder, f"take {k} final.mov"), "wb").close()


def check_killed_record(root, outputs):
    """The record of an apply killed at some moment, against the disk; the
    number of moves made."""
    names = os.listdir(outputs) if os.path.isdir(outputs) else []
    # Beside the record, until the final record takes its place, the file
    # that the final record is written into, named after it.
    finals = [name for name in names if name.endswith(".json.tmp")]
    names = [name for name in names if name not in finals]
    assert len(names) <= 1 and len(finals) <= 1, names + finals
    assert all(final == names[0] + ".tmp" for final in finals), (names, finals)
    content = b""
    if names:
        with open(os.path.join(outputs, names[0]), "rb") as f:
            content = f.read()
    moved = set()
    for folder in os.listdir(root):
        names = set(os.listdir(os.path.join(root, folder)))
        for name in names:
            # A new name beside the old one is no move made (a placeholder).
            if " " not in name and name.replace("_", " ") not in names:
                moved.add(os.path.join(root, folder, name.replace("_", " ")))
    frame_start = b'{\n  "applied": ['
    if not content.strip(b" ") or (content.startswith(frame_start) and not content.endswith(b"}")
                                   and b'"from"' not in content):
        # Killed before the record was made, while its room was taken (blank),
        # or while its frame was written, all before the first move: no move
        # yet.
        assert not moved, f"{len(moved)} moves made, record {content[:40]}"
        return 0
    record = json.loads(content)  # whitespace around the values is allowed
    assert list(record) == ["applied", "failed", "options", "root"], list(record)
    assert record["failed"] == [], record["failed"][:3]
    listed = [a["from"] for a in record["applied"]]
    for a in record["applied"]:
        assert not os.path.exists(a["from"]) and os.path.exists(a["to"]), a
    unlisted = moved - set(listed)
    assert len(unlisted) <= 2, f"{len(unlisted)} moves on disk not listed: {sorted(unlisted)[:3]}"
    return len(moved)


def killed_apply(kind, tool, work):
    """SIGKILL at several moments of a long apply, each on a fresh tree, the
    moments spread over the time that a whole apply took."""
    files = KILLED_FILES[kind]
    how = dict(KINDS[kind])
    if kind == "tmpfs":
        how["mount"] = ["mount", "-t", "tmpfs", "-o", "size=512m", "tmpfs", "FOLDER"]
    KINDS["kill-" + kind] = how
    with Mounted("kill-" + kind, work) as drive:
        def fresh(label):
            root = os.path.join(drive.folder, label)
            build_kill_tree(root, files)
            cwd = os.path.join(drive.folder, label + "-records")
            os.mkdir(cwd)
            code, scanned = invoke(tool, "scan_folder", {"root": root, "options": OPTIONS}, cwd)
            assert code == 0, scanned
            ids = [item["id"] for item in scanned["items"] if item["changed"]]
            assert len(ids) == files, len(ids)
            args = json.dumps({"root": root, "options": OPTIONS, "selectedIds": ids})
            return root, cwd, args

        root, cwd, args = fresh("whole")
        start = time.monotonic()
        done = subprocess.run([tool, "apply_changes", args], capture_output=True, cwd=cwd)
        whole = time.monotonic() - start
        assert done.returncode == 0, done.stdout[:300]
        reply = json.loads(done.stdout)
        assert reply["appliedCount"] == files, reply["appliedCount"]
        check_record(reply)
        made = []
        for i, moment in enumerate(KILL_MOMENTS):
            root, cwd, args = fresh(f"killed-{i}")
            child = subprocess.Popen([tool, "apply_changes", args], cwd=cwd,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(whole * moment)
            child.send_signal(signal.SIGKILL)
            child.wait()
            made.append(check_killed_record(root, os.path.join(cwd, "outputs")))
            shutil.rmtree(root)
    print(f"kill-{kind}: whole apply {whole:.2f} s; killed with {made} of {files} moves made; "
          "every record valid and true")


def main():
    kill_kinds = ["kill-" + kind for kind in KILLED_FILES]
    if (len(sys.argv) not in (3, 4) or
            sys.argv[1] not in list(KINDS) + ["full-disk"] + kill_kinds or
            (len(sys.argv) == 4 and sys.argv[3] not in SCENARIOS)):
        print(__doc__)
        return 2
    kind, tool = sys.argv[1], os.path.abspath(sys.argv[2])
    extra = SCENARIOS[sys.argv[3]] if len(sys.argv) == 4 else None
    # A run stopped from outside (a timeout) still unmounts and detaches.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix=f"clarimo-drives-{kind}-")
    try:
        check_can_mount("tmpfs" if kind == "full-disk" else kind.removeprefix("kill-"))
        if extra:
            extra(kind, tool, work)
        elif kind == "full-disk":
            full_disk(tool, work)
        elif kind in kill_kinds:
            killed_apply(kind.removeprefix("kill-"), tool, work)
        else:
            scenario(kind, tool, work)
    except Skip as why:
        print(f"skipped: {why}")
        return SKIP
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
