// Reads an IFC file with web-ifc (the reader that ifc-dump uses) and writes, per product with
// geometry, what its meshes say about the solid it shows: name, triangle count, world box (IFC
// axes, Z up, file units), the enclosed volume (positive when the triangles face outwards), the
// surface area, the centroid of the enclosed volume (world), the edges that do not pair up with an edge running the other way in the same mesh, and whether any
// coordinate is not a number.
// usage: node ifcmesh.cjs FILE.ifc OUT.json    exit: 0 read, 2 not opened, 70 web-ifc missing
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { createRequire } = require('module');

const [file, outFile] = process.argv.slice(2);
const toolsDir = process.env.IFC_TOOLS || path.join(os.homedir(), '.cache', 'ifc-check');
let W;
try { W = createRequire(path.join(toolsDir, 'package.json'))('web-ifc'); } catch (e) { process.exit(70); }

async function main() {
  const api = new W.IfcAPI();
  await api.Init();
  api.SetLogLevel(W.LogLevel.LOG_LEVEL_ERROR);
  const mid = api.OpenModel(new Uint8Array(fs.readFileSync(file)), { COORDINATE_TO_ORIGIN: false, CIRCLE_SEGMENTS: 16 });
  if (mid < 0) process.exit(2);
  const products = {};
  api.StreamAllMeshes(mid, (mesh) => {
    const pid = mesh.expressID;
    let rec = products[`#${pid}`];
    if (!rec) {
      let name = null;
      try { const l = api.GetLine(mid, pid, false); name = l.Name ? l.Name.value : null; } catch (e) { /* optional */ }
      rec = products[`#${pid}`] = { name, triangles: 0, min: [Infinity, Infinity, Infinity], max: [-Infinity, -Infinity, -Infinity],
                                    volume: 0, area: 0, moment: [0, 0, 0], openEdges: 0, nan: false };
    }
    for (let g = 0; g < mesh.geometries.size(); g++) {
      const pg = mesh.geometries.get(g);
      const geom = api.GetGeometry(mid, pg.geometryExpressID);
      const v = api.GetVertexArray(geom.GetVertexData(), geom.GetVertexDataSize());
      const ix = api.GetIndexArray(geom.GetIndexData(), geom.GetIndexDataSize());
      const m = pg.flatTransformation; // column-major 4x4
      const o = [m[12], -m[14], m[13]];
      rec.triangles += ix.length / 3;
      // world points relative to the mesh's own origin (m[12..14]) keep their digits far out
      const n = v.length / 6, local = new Float64Array(3 * n);
      for (let k = 0; k < n; k++) {
        const x = v[6 * k], y = v[6 * k + 1], z = v[6 * k + 2];
        const p = [m[0] * x + m[4] * y + m[8] * z, m[1] * x + m[5] * y + m[9] * z, m[2] * x + m[6] * y + m[10] * z];
        const w = [p[0], -p[2], p[1]]; // web-ifc meshes are Y-up
        for (let a = 0; a < 3; a++) {
          local[3 * k + a] = w[a];
          if (!Number.isFinite(w[a] + o[a])) rec.nan = true;
          if (w[a] + o[a] < rec.min[a]) rec.min[a] = w[a] + o[a];
          if (w[a] + o[a] > rec.max[a]) rec.max[a] = w[a] + o[a];
        }
      }
      // points that coincide (within 1e-6 of the mesh's size) are one point
      let size = 0;
      for (let k = 0; k < 3 * n; k++) size = Math.max(size, Math.abs(local[k]));
      const cell = Math.max(size, 1e-30) * 1e-6, ids = new Map(), id = new Int32Array(n);
      for (let k = 0; k < n; k++) {
        const key = `${Math.round(local[3 * k] / cell)},${Math.round(local[3 * k + 1] / cell)},${Math.round(local[3 * k + 2] / cell)}`;
        if (!ids.has(key)) ids.set(key, ids.size);
        id[k] = ids.get(key);
      }
      const edges = new Map();
      const use = (a, b) => { const key = `${a},${b}`; edges.set(key, (edges.get(key) || 0) + 1); };
      for (let t = 0; t + 2 < ix.length; t += 3) {
        const [a, b, c] = [ix[t], ix[t + 1], ix[t + 2]];
        const A = local.subarray(3 * a, 3 * a + 3), B = local.subarray(3 * b, 3 * b + 3), C = local.subarray(3 * c, 3 * c + 3);
        const volume = (A[0] * (B[1] * C[2] - B[2] * C[1]) - A[1] * (B[0] * C[2] - B[2] * C[0]) + A[2] * (B[0] * C[1] - B[1] * C[0])) / 6;
        rec.volume += volume;
        for (let a = 0; a < 3; a++) rec.moment[a] += volume * ((A[a] + B[a] + C[a]) / 4 + o[a]);
        const u = [B[0] - A[0], B[1] - A[1], B[2] - A[2]], w = [C[0] - A[0], C[1] - A[1], C[2] - A[2]];
        rec.area += Math.hypot(u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]) / 2;
        const [i, j, k] = [id[a], id[b], id[c]];
        if (i === j || j === k || k === i) continue; // a sliver of welded points has no edges
        use(i, j); use(j, k); use(k, i);
      }
      for (const [key, count] of edges) {
        const [a, b] = key.split(',');
        if ((edges.get(`${b},${a}`) || 0) !== count) rec.openEdges += 1;
      }
      geom.delete();
    }
  }, false);
  api.CloseModel(mid);
  for (const rec of Object.values(products)) {
    rec.centroid = rec.moment.map((v) => v / rec.volume);
    delete rec.moment;
  }
  fs.writeFileSync(outFile, JSON.stringify({ products }));
}
main().catch((e) => { process.stderr.write(`ifcmesh: ${(e && e.stack) || e}\n`); process.exit(70); });
