// Draft frames drawn in a few calls: while a PrimitiveFrame is open and the
// frame is a draft in the Normal style, primitives are tessellated on the
// processor, taken into world space and gathered per material; the frame's
// end draws each gathering with one call. A software renderer spends more on
// each call and matrix than on the few triangles a draft needs.
//
//   draftBatchOpen()              primitives may gather now
//   gatherDraftSphere / gatherDraftCylinder
//                                 one primitive under `modelview`, with the
//                                 current material; `cull` when its back faces
//                                 may go
//   beginDraftBatch / endDraftBatch   the frame's scope (PrimitiveFrame)
#pragma once

bool draftBatchOpen();
void gatherDraftSphere(const double modelview[16], double radius, int slices, int stacks, bool cull);
void gatherDraftCylinder(const double modelview[16], double height, double bottom, double top, int slices,
                         bool bottomCap, bool topCap, bool cull);

void beginDraftBatch();
void endDraftBatch();  // draws what gathered and restores the state it touched
