#!/usr/bin/env python3
"""Regenerates the committed generated files into a scratch folder and compares them byte for byte.

Usage: check_generated.py REPOSITORY_ROOT IFC_CHECK_TABLES_DIR

Runs platform/rose/tables/gen_tables.py and config/gen_model_library.py with --out, then
compares every file they write with the committed file of the same name; a file in
platform/rose/generated/ that the generator no longer writes also fails. The agreement test's
random plant (tests/fixtures/primitive/random-plant.xml) is written again by
tests/sceneexport/randomplant.py with its seed and size and compared the same way. Exits 1 on any
difference, naming the files.
"""
import os
import shutil
import subprocess
import sys
import tempfile

# The seed and size of the agreement test's random plant (named in the fixture's own comment).
RANDOM_PLANT_SEED = 20261218
RANDOM_PLANT_ELEMENTS = 150


def regenerate(command, scratch):
    os.makedirs(scratch)
    run = subprocess.run([sys.executable] + command + ['--out', scratch], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit('%s failed (%d):\n%s%s' % (command[0], run.returncode, run.stdout, run.stderr))
    return sorted(os.listdir(scratch))


def compare(written, scratch, committed_dir, every_committed):
    problems = []
    for name in written:
        committed = os.path.join(committed_dir, name)
        if not os.path.isfile(committed):
            problems.append('%s: written by the generator but not committed' % committed)
            continue
        with open(os.path.join(scratch, name), 'rb') as a, open(committed, 'rb') as b:
            if a.read() != b.read():
                problems.append('%s: differs from what the generator writes (edited by hand, or stale)' % committed)
    for name in every_committed:
        if name not in written:
            problems.append('%s: committed but no longer generated' % os.path.join(committed_dir, name))
    return problems


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root, tables = sys.argv[1], sys.argv[2]
    scratch = tempfile.mkdtemp(prefix='varnox-generated-')
    try:
        problems = []
        rose_out = os.path.join(scratch, 'rose')
        rose_dir = os.path.join(root, 'platform', 'rose', 'generated')
        written = regenerate([os.path.join(root, 'platform', 'rose', 'tables', 'gen_tables.py'), tables], rose_out)
        committed = [n for n in os.listdir(rose_dir) if n != 'CMakeLists.txt']
        problems += compare(written, rose_out, rose_dir, committed)
        config_out = os.path.join(scratch, 'config')
        written = regenerate([os.path.join(root, 'config', 'gen_model_library.py')], config_out)
        problems += compare(written, config_out, os.path.join(root, 'config'), [])
        plant_out = os.path.join(scratch, 'plant')
        os.makedirs(plant_out)
        run = subprocess.run([sys.executable, os.path.join(root, 'tests', 'sceneexport', 'randomplant.py'),
                              str(RANDOM_PLANT_SEED), str(RANDOM_PLANT_ELEMENTS),
                              os.path.join(plant_out, 'random-plant.xml')], capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit('randomplant.py failed (%d):\n%s%s' % (run.returncode, run.stdout, run.stderr))
        problems += compare(['random-plant.xml'], plant_out, os.path.join(root, 'tests', 'fixtures', 'primitive'), [])
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if problems:
        sys.exit('\n'.join(problems))
    print('generated files are current')


if __name__ == '__main__':
    main()
