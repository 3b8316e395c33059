// The host faces of one body that touch given host faces of another body.
#pragma once

#include <glib.h>

#include "forge/ForgeBody.h"
#include "mfc/ComPtr.h"

/// Adds to `result` (integer set: key and value the id) the host ids of the faces E of `q`
/// that touch a face F of `p` whose id is in `faceIds`: E's box meets F's box widened by 0.1
/// (host units), and an interior sample point of E (the first centroid of E's tessellation
/// whose closest point on E lies farther than 0.001 from every boundary curve of E) lies
/// within 0.0001 of F. A face whose every sample lies near its boundary has no sample and
/// touches nothing. Ids are the entity numbers under ForgeEntityKey. Faces already in
/// `result` are not tested again. Host calls that fail drop that sample or that test.
void FindContactFacesOfBody(CComPtr<IForgeBody> p, CComPtr<IForgeBody> q, GHashTable* faceIds,
                            GHashTable* result);
