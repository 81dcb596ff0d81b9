#pragma once

class CMapNode;

// Linking an instance gives every node of its old and new contents a new place, so each of them must tell the
// ray-trace environment and the document's physics world. Told at once, a chain of nested instances pays for that
// with the square of its depth: linking one level walks every level below it again. The link only queues its target
// here; whoever reads those marks (the ray-trace update, the physics world) flushes the queue first, and the flush
// walks each queued target and every nested target it reaches once. Entries are element handles, so a target that
// dies before the flush is simply skipped.
void QueueInstanceContentMarks(CMapNode* target);
// Tells every pending target, its descendants and the contents of the instances among them (each node once) that
// it changed: InvalidateRayTraceEnvironment and NotifyDocumentChanged (3). Cheap when nothing is pending.
void FlushInstanceContentMarks();
