# volume_mesh_check.py SURFACE.mesh VOLUME.mesh: whether a volume mesh `molvex volume` wrote
# (GMF text, right-handed cells) fills the closed surface it was made from: every face of a
# cell shared with one other cell or a triangle of the surface (each triangle once, matched by
# single-precision coordinates, as the writer stores them), no cell with a repeated vertex, no
# vertex outside every cell, and the cells' volume within 1e-3 of the enclosed volume (a
# twisted quadrangle side may be split one way in one cell and the other in its neighbour).
# One line "OK|BAD cells N unmatched N missing N orphans N volume V surface V"; exit 0 for OK.
import sys, struct
f32 = lambda p: struct.unpack('3f', struct.pack('3f', *p))
def read(path):
    f = open(path).read().split('\n'); i = 0; out = {}
    counts = {'Vertices': 3, 'Triangles': 3, 'Tetrahedra': 4, 'Pyramids': 5, 'Prisms': 6, 'Hexahedra': 8}
    while i < len(f):
        w = f[i].split()
        if w and w[0] in counts:
            n = int(f[i + 1]); k = counts[w[0]]
            if w[0] == 'Vertices':
                out[w[0]] = [tuple(float(x) for x in f[i + 2 + j].split()[:3]) for j in range(n)]
            else:
                out[w[0]] = [tuple(int(x) - 1 for x in f[i + 2 + j].split()[:k]) for j in range(n)]
            i += 2 + n; continue
        i += 1
    return out
S = read(sys.argv[1]); V = read(sys.argv[2])
P = V['Vertices']
FACES = {'Tetrahedra': [(0,1,2),(0,1,3),(0,2,3),(1,2,3)],
         'Pyramids': [(0,1,2,3),(0,1,4),(1,2,4),(2,3,4),(3,0,4)],
         'Prisms': [(0,1,2),(3,4,5),(0,1,4,3),(1,2,5,4),(2,0,3,5)],
         'Hexahedra': [(0,1,2,3),(4,5,6,7),(0,1,5,4),(1,2,6,5),(2,3,7,6),(3,0,4,7)]}
TETS = {'Tetrahedra': [(0,1,2,3)], 'Pyramids': [(0,1,2,4),(0,2,3,4)],
        'Prisms': [(0,1,2,3),(1,2,3,4),(2,3,4,5)],
        'Hexahedra': [(0,1,3,4),(1,2,3,6),(1,4,5,6),(3,4,6,7),(1,3,4,6)]}
def det(a, b, c, d):
    u = [b[k]-a[k] for k in range(3)]; v = [c[k]-a[k] for k in range(3)]; w = [d[k]-a[k] for k in range(3)]
    return (u[0]*(v[1]*w[2]-v[2]*w[1]) - u[1]*(v[0]*w[2]-v[2]*w[0]) + u[2]*(v[0]*w[1]-v[1]*w[0]))
count = {}; vol = 0.0; cells = 0; used = set()
for kind, faces in FACES.items():
    for c in V.get(kind, []):
        cells += 1; used.update(c)
        if len(set(c)) != len(c): print('DEGENERATE', kind, c); sys.exit(1)
        for f in faces:
            key = tuple(sorted(c[j] for j in f)); count[key] = count.get(key, 0) + 1
        for t in TETS[kind]:
            vol += abs(det(*(P[c[j]] for j in t))) / 6
key_of = {}
for i, p in enumerate(P): key_of.setdefault(f32(p), i)
SP = S['Vertices']
surface = set()
for t in S['Triangles']:
    surface.add(tuple(sorted(key_of.get(f32(SP[v]), -1 - v) for v in t)))
bad = [k for k, n in count.items() if n > 2 or (n == 1 and k not in surface)]
missing = [k for k in surface if count.get(k, 0) != 1]
svol = 0.0
for a, b, c in S['Triangles']:
    svol += det((0, 0, 0), SP[a], SP[b], SP[c]) / 6
svol = abs(svol)
orphans = len(P) - len(used)
ok = not bad and not missing and abs(vol - svol) <= 1e-3 * svol and orphans == 0
print('%s cells %d unmatched %d missing %d orphans %d volume %.6g surface %.6g' % (
    'OK' if ok else 'BAD', cells, len(bad), len(missing), orphans, vol, svol))
sys.exit(0 if ok else 1)
