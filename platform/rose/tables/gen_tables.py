#!/usr/bin/env python3
"""Generates the schema tables and the early-bound IFC classes of the STEP toolkit stand-in.

Reads used.txt (the entities, selects and enumerations the exporter creates) and the EXPRESS
tables of ifc-check (IFC4.json, IFC2X3.json), checks the literal and member lists of used.txt
against the tables' fingerprints, and writes into platform/rose/generated/:
  ifc4.inc, ifc2x3.inc           per-schema entity tables that the writer walks
  ifcentities.h, ifcentities.cpp one class per entity, select and enumeration (IFC4 layout)

Run from anywhere:  python3 platform/rose/tables/gen_tables.py [--out DIR] [IFC_CHECK_TABLES_DIR]
(default tables: ../shared/tools/ifc-check/tables beside the repository; --out writes the four
files into DIR instead, which the regeneration test compares with the committed ones).
"""
import argparse
import hashlib
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROSE = os.path.dirname(HERE)
REPO = os.path.dirname(os.path.dirname(ROSE))
GENERATED = os.path.join(ROSE, 'generated')
SCHEMAS = ['IFC4', 'IFC2X3']
MAX_ATTRS = 32  # RoseObject keeps a 32-bit mask of set attributes


def fingerprint(names):
    text = ','.join(sorted(n.upper() for n in names))
    return '%d:%s' % (len(names), hashlib.sha256(text.encode()).hexdigest()[:12])


def read_used():
    entities, selects, enums = [], {}, {}
    with open(os.path.join(HERE, 'used.txt')) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith('#'):
                continue
            if words[0] == 'entity':
                entities.append(words[1])
            elif words[0] == 'select':
                selects[words[1]] = words[2:]
            elif words[0] == 'enum':
                enums[words[1]] = words[2:]
            else:
                sys.exit('used.txt: unknown line: ' + line)
    return entities, selects, enums


class Schema:
    def __init__(self, path):
        with open(path) as f:
            self.d = json.load(f)
        self.entities = self.d['entities']
        self.types = self.d['types']

    def underlying(self, name):
        """The underlying type text of a defined type (followed through chains)."""
        while name in self.types:
            name = self.types[name]
            if ' ' in name:
                break
        return name

    def closure(self, names):
        out = set()
        for n in names:
            while n:
                if n not in self.entities:
                    break
                out.add(n)
                n = self.entities[n]['super']
        return out

    def flattened(self, name):
        chain = []
        n = name
        while n:
            chain.append(n)
            n = self.entities[n]['super']
        attrs = []
        for n in reversed(chain):
            attrs += self.entities[n].get('attrs', [])
        return attrs


def topo(names, schema):
    order, seen = [], set()

    def visit(n):
        if n in seen:
            return
        sup = schema.entities[n]['super']
        if sup:
            visit(sup)
        seen.add(n)
        order.append(n)
    for n in sorted(names):
        visit(n)
    return order


def scalar_kind(schema, t, ents, selects, enums):
    """Kind of a non-aggregate type text in our IFC4 layout, with the class it refers to."""
    if t in ents:
        return 'Entity', t
    if t in schema.d['selects']:
        return ('Select', t) if t in selects else ('Unsupported', None)
    if t in schema.d['enums']:
        return ('Enum', t) if t in enums else ('Unsupported', None)
    u = schema.underlying(t)
    if ' ' in u:
        return 'Unsupported', None
    if u.startswith('STRING'):
        return 'String', None
    if u in ('REAL', 'NUMBER'):
        return 'Real', None
    if u == 'INTEGER':
        return 'Integer', None
    if u == 'BOOLEAN':
        return 'Boolean', None
    if u == 'LOGICAL':
        return 'Logical', None
    return 'Unsupported', None


def attr_kind(schema, typetext, ents, selects, enums):
    words = typetext.split()
    base = words[-1]
    aggs = words[:-1]
    if not aggs:
        u = schema.underlying(base) if base in schema.types else base
        if ' ' in u:  # aggregate defined type
            return 'Unsupported', None
        return scalar_kind(schema, base, ents, selects, enums)
    if len(aggs) > 1:
        return 'Unsupported', None
    kind, ref = scalar_kind(schema, base, ents, selects, enums)
    agg = aggs[0]
    if kind == 'Real' and agg.startswith('LIST'):
        return 'ListOfDouble', None
    if kind == 'String' and agg.startswith('LIST'):
        return 'ListOfString', None
    if kind in ('Entity', 'Select'):
        if agg.startswith('LIST'):
            return 'PtrList', ref
        if agg.startswith('SET'):
            return 'PtrSet', ref
    return 'Unsupported', None


def coarse(schema, typetext):
    """A rough class of a type, to warn when one attribute name means different data in two schemas."""
    words = typetext.split()
    if len(words) > 1:
        return 'aggregate'
    t = words[0]
    if t in schema.entities or t in schema.d['selects']:
        return 'reference'
    if t in schema.d['enums']:
        return 'enumeration'
    u = schema.underlying(t)
    if ' ' in u:
        return 'aggregate'
    if u.startswith('STRING'):
        return 'string'
    return {'REAL': 'real', 'NUMBER': 'real', 'INTEGER': 'integer', 'BOOLEAN': 'boolean', 'LOGICAL': 'logical'}.get(u, u)


def write_table(schema, names, path, label):
    order = topo(names, schema)
    lines = [
        '// %s entity table of our classes (supertype, ABSTRACT, own attributes: name, EXPRESS type, '
        'optional; DERIVE redeclarations), regenerated by platform/rose/tables/gen_tables.py from '
        "ifc-check's %s.json (source sha256 %s); never edit by hand." % (
            label, schema.d['schema'], schema.d['source']['sha256'][:16]),
    ]
    for n in order:
        e = schema.entities[n]
        lines.append('ROSE_ENTITY("%s", "%s", %d)' % (n, e['super'] or '', 1 if e.get('abstract') else 0))
        for a in e.get('attrs', []):
            lines.append('ROSE_ATTR("%s", "%s", %d)' % (a[0], a[1], 1 if len(a) > 2 and a[2] else 0))
        for dname in e.get('derived', []):
            lines.append('ROSE_DERIVED("%s")' % dname)
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


def main():
    args = argparse.ArgumentParser(description='Generates the IFC schema tables and classes.')
    args.add_argument('--out', default=GENERATED, help='folder for the generated files')
    args.add_argument('tables', nargs='?', default=os.path.join(REPO, '..', 'shared', 'tools', 'ifc-check', 'tables'))
    opts = args.parse_args()
    tables, out = opts.tables, opts.out
    schemas = {s: Schema(os.path.join(tables, s + '.json')) for s in SCHEMAS}
    ifc4, ifc2x3 = schemas['IFC4'], schemas['IFC2X3']
    used, selects, enums = read_used()

    problems = []
    for n, lits in enums.items():
        if ifc4.d['enums'].get(n) != fingerprint(lits):
            problems.append('enumeration %s: literals differ from IFC4' % n)
    for n, mem in selects.items():
        if ifc4.d['selects'].get(n) != fingerprint(mem):
            problems.append('select %s: members differ from IFC4' % n)
    for n in used:
        if n not in ifc4.entities:
            problems.append('entity %s is not in IFC4' % n)
        elif n not in ifc2x3.entities:
            problems.append('entity %s is not in IFC2X3' % n)
    if problems:
        sys.exit('\n'.join(problems))

    ents = ifc4.closure(used)
    order = topo(ents, ifc4)
    index = {n: i for i, n in enumerate(order)}

    # Warnings: same attribute name, different kind of data in IFC2X3.
    for n in used:
        a4 = {a[0]: a[1] for a in ifc4.flattened(n)}
        for a in ifc2x3.flattened(n):
            if a[0] in a4 and coarse(ifc4, a4[a[0]]) != coarse(ifc2x3, a[1]):
                print('warning: %s.%s is %s in IFC4 and %s in IFC2X3' % (n, a[0], a4[a[0]], a[1]), file=sys.stderr)

    write_table(ifc4, ents, os.path.join(out, 'ifc4.inc'), 'IFC4 ADD2 TC1')
    write_table(ifc2x3, ifc2x3.closure(used), os.path.join(out, 'ifc2x3.inc'), 'IFC2X3 TC1')

    # Select members: kind, the class or value type, and in which schemas the typed name exists.
    def member_info(sel, m):
        if m in ents:
            return 'Entity', m
        if m in selects:
            return 'Select', m
        if m in ifc4.types:
            k, _ = scalar_kind(ifc4, m, ents, selects, enums)
            if k in ('String', 'Real', 'Integer', 'Boolean', 'Logical'):
                return k, None
        return None, None

    h, c = [], []
    h.append('// Early-bound IFC classes: one per entity, select and enumeration that the exporter uses,')
    h.append('// laid out as IFC4 (ADD2 TC1). Generated by platform/rose/tables/gen_tables.py from')
    h.append('// platform/rose/tables/used.txt and the ifc-check schema tables; never edit by hand.')
    h.append('#pragma once')
    h.append('')
    h.append('#include <cstdint>')
    h.append('#include <string>')
    h.append('')
    h.append('#include "platform/rose/roseobject.h"')
    h.append('#include "platform/rose/roseaggregate.h"')
    h.append('')
    for n, lits in sorted(enums.items()):
        h.append('enum class %s : uint8_t { %s };' % (n, ', '.join(lits)))
    h.append('')
    for n in order:
        h.append('class %s;' % n)
    for n in sorted(selects):
        h.append('class %s;' % n)
    h.append('')

    c.append('// Type descriptors and accessors of the early-bound IFC classes. Generated by')
    c.append('// platform/rose/tables/gen_tables.py; never edit by hand.')
    c.append('#include "platform/rose/generated/ifcentities.h"')
    c.append('')
    c.append('#include "platform/rose/rosetypes.h"')
    c.append('')
    for n in order:
        c.append('extern const RoseType rose_type_%s;' % n)
    for n in sorted(selects):
        c.append('extern const RoseType rose_type_%s;' % n)
    c.append('')
    for n, lits in sorted(enums.items()):
        c.append('static const char* const kLiterals_%s[] = {%s};' % (n, ', '.join('"%s"' % l for l in lits)))
        c.append('const RoseEnumDesc rose_enum_%s = {"%s", %d, kLiterals_%s};' % (n, n, len(lits), n))
    c.append('')

    def cpp_value_type(kind, ref):
        return {'String': 'const char*', 'Real': 'double', 'Integer': 'int64_t', 'Boolean': 'bool',
                'Logical': 'RoseLogical'}.get(kind) or (ref + '*' if kind in ('Entity', 'Select') else ref)

    type_index = 0
    for n in order:
        e = ifc4.entities[n]
        flat = ifc4.flattened(n)
        if len(flat) > MAX_ATTRS:
            sys.exit('%s has %d attributes, more than %d' % (n, len(flat), MAX_ATTRS))
        own = e.get('attrs', [])
        first_own = len(flat) - len(own)
        base = e['super'] or 'RoseObject'
        # Only the entities of used.txt are made; their supertypes are bases of the classes.
        instantiable = n in used and not e.get('abstract')
        h.append('class %s : public %s {' % (n, base))
        h.append(' public:')
        h.append('  static const RoseType* Type();')
        if instantiable:
            h.append('  static %s* NewInDesign(RoseDesign* design);' % n)
        c.append('const RoseType* %s::Type() { return &rose_type_%s; }' % (n, n))
        if instantiable:
            c.append('%s* %s::NewInDesign(RoseDesign* design) { return RoseObject::NewInDesign<%s>(design); }' % (n, n, n))
        descs = []
        for i, a in enumerate(flat):
            kind, ref = attr_kind(ifc4, a[1], ents, selects, enums)
            opt = 'true' if len(a) > 2 and a[2] else 'false'
            elem = '&rose_type_%s' % ref if kind in ('Entity', 'Select', 'PtrList', 'PtrSet') else 'nullptr'
            en = '&rose_enum_%s' % ref if kind == 'Enum' else 'nullptr'
            descs.append('    {"%s", RoseKind::%s, %s, %s, %s},' % (a[0], kind, opt, elem, en))
            if i < first_own or kind == 'Unsupported':
                continue
            an = a[0]
            if kind == 'String':
                h.append('  const char* %s() const;' % an)
                h.append('  void %s(const char* value);' % an)
                h.append('  void %s(const std::string& value);' % an)
                c.append('const char* %s::%s() const { return GetStringSlot(%d); }' % (n, an, i))
                c.append('void %s::%s(const char* value) { PutStringSlot(%d, value); }' % (n, an, i))
                c.append('void %s::%s(const std::string& value) { PutStringSlot(%d, value.c_str()); }' % (n, an, i))
            elif kind in ('Real', 'Integer', 'Boolean', 'Logical'):
                t = cpp_value_type(kind, ref)
                getter = {'Real': 'GetRealSlot', 'Integer': 'GetIntegerSlot', 'Boolean': 'GetBooleanSlot',
                          'Logical': 'GetLogicalSlot'}[kind]
                putter = getter.replace('Get', 'Put')
                h.append('  %s %s() const;' % (t, an))
                h.append('  void %s(%s value);' % (an, t))
                c.append('%s %s::%s() const { return %s(%d); }' % (t, n, an, getter, i))
                c.append('void %s::%s(%s value) { %s(%d, value); }' % (n, an, t, putter, i))
            elif kind == 'Enum':
                h.append('  %s %s() const;' % (ref, an))
                h.append('  void %s(%s value);' % (an, ref))
                c.append('%s %s::%s() const { return static_cast<%s>(GetEnumSlot(%d)); }' % (ref, n, an, ref, i))
                c.append('void %s::%s(%s value) { PutEnumSlot(%d, static_cast<int>(value)); }' % (n, an, ref, i))
            elif kind in ('Entity', 'Select'):
                h.append('  %s* %s() const;' % (ref, an))
                h.append('  void %s(%s* value);' % (an, ref))
                c.append('%s* %s::%s() const { return static_cast<%s*>(GetObjectSlot(%d)); }' % (ref, n, an, ref, i))
                c.append('void %s::%s(%s* value) { PutObjectSlot(%d, value); }' % (n, an, ref, i))
            elif kind in ('ListOfDouble', 'ListOfString'):
                h.append('  %s* %s();  // created empty on first access' % (kind, an))
                c.append('%s* %s::%s() { return AggregateSlot<%s>(%d); }' % (kind, n, an, kind, i))
            elif kind in ('PtrList', 'PtrSet'):
                t = 'Rose%sOf<%s>' % (kind, ref)
                h.append('  %s* %s();  // created empty on first access' % (t, an))
                c.append('%s* %s::%s() { return static_cast<%s*>(AggregateSlot<Rose%s>(%d)); }' % (t, n, an, t, kind, i))
        h.append('};')
        h.append('')
        c.append('static const RoseAttrDesc kAttrs_%s[] = {' % n)
        c += descs or ['    {"", RoseKind::Unsupported, true, nullptr, nullptr},']
        c.append('};')
        c.append('const RoseType rose_type_%s = {"%s", "%s", %s, false, %s, %d, kAttrs_%s, 0, nullptr, %d};' % (
            n, n, n.upper(), '&rose_type_' + e['super'] if e['super'] else 'nullptr',
            'false' if instantiable else 'true', len(flat), n, type_index))
        c.append('')
        type_index += 1

    for n in sorted(selects):
        h.append('class %s : public RoseUnion {' % n)
        h.append(' public:')
        h.append('  static const RoseType* Type();')
        h.append('  static %s* NewInDesign(RoseDesign* design);' % n)
        c.append('const RoseType* %s::Type() { return &rose_type_%s; }' % (n, n))
        c.append('%s* %s::NewInDesign(RoseDesign* design) { return RoseObject::NewInDesign<%s>(design); }' % (n, n, n))
        mdescs = []
        for m in selects[n]:
            kind, ref = member_info(n, m)
            if kind is None:
                continue
            i = len(mdescs)
            in2x3 = 'true' if (m in ifc2x3.entities or m in ifc2x3.types or m in ifc2x3.d['selects']) else 'false'
            tref = '&rose_type_%s' % ref if ref else 'nullptr'
            typed = '"%s"' % m.upper() if kind not in ('Entity', 'Select') else 'nullptr'
            mdescs.append('    {"_%s", RoseKind::%s, %s, %s, %s},' % (m, kind, tref, typed, in2x3))
            t = cpp_value_type(kind, ref)
            h.append('  %s _%s() const;  // %s when another member is chosen' % (
                t, m, 'null' if kind in ('Entity', 'Select', 'String') else 'zero'))
            h.append('  void _%s(%s value);' % (m, t))
            getter = {'String': 'GetMemberString', 'Real': 'GetMemberReal', 'Integer': 'GetMemberInteger',
                      'Boolean': 'GetMemberBoolean', 'Logical': 'GetMemberLogical'}.get(kind)
            if getter:
                putter = getter.replace('Get', 'Put')
                c.append('%s %s::_%s() const { return %s(%d); }' % (t, n, m, getter, i))
                c.append('void %s::_%s(%s value) { %s(%d, value); }' % (n, m, t, putter, i))
            else:
                c.append('%s %s::_%s() const { return static_cast<%s>(GetMemberObject(%d)); }' % (t, n, m, t, i))
                c.append('void %s::_%s(%s value) { PutMemberObject(%d, value); }' % (n, m, t, i))
        h.append('};')
        h.append('')
        c.append('static const RoseMemberDesc kMembers_%s[] = {' % n)
        c += mdescs
        c.append('};')
        c.append('const RoseType rose_type_%s = {"%s", "%s", nullptr, true, false, 0, nullptr, %d, kMembers_%s, %d};' % (
            n, n, n.upper(), len(mdescs), n, type_index))
        c.append('')
        type_index += 1

    c.append('const RoseType* const rose_ifc_types[] = {')
    for n in order + sorted(selects):
        c.append('    &rose_type_%s,' % n)
    c.append('};')
    c.append('const unsigned rose_ifc_type_count = %d;' % type_index)
    h.append('// Every class above, in this order (RoseType::index).')
    h.append('extern const RoseType* const rose_ifc_types[];')
    h.append('extern const unsigned rose_ifc_type_count;')

    with open(os.path.join(out, 'ifcentities.h'), 'w') as f:
        f.write('\n'.join(h) + '\n')
    with open(os.path.join(out, 'ifcentities.cpp'), 'w') as f:
        f.write('\n'.join(c) + '\n')


if __name__ == '__main__':
    main()
