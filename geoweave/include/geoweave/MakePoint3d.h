// MakePoint3d: fills a point of three doubles.
#pragma once

/// Stores x, y, z in p[0..2] and returns p.
double* MakePoint3d(double* p, double x, double y, double z);
